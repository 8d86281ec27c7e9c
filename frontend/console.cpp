/*
 * Keeps the console history and draws it. ConsolePrint drops lines above consoleDebugLevel, then
 * stores each remaining line either directly through StoreLine or, when the window is open,
 * through AddLine, which also resizes the drawing area, scrolls to the bottom and repaints.
 * StoreLine hands the line to AppendConsoleLine, which applies the line limit and the consoleWidth
 * rule; the history lives in globals, so it outlasts the window. Draw repaints from consoleLines
 * alone with the shared GC and the font "fixed", and ExposeCallback, AddLine and Clear all call
 * it.
 */
#include "console.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <cstdint>

#include "form_layout.h"
#include "globals.h"
#include "help.h"
#include "help_topics.h"
#include "images.h"

MyList<ConsoleWindowLine> consoleLines;
int consoleDebugLevel = 0;
const int consoleLineLimit = CONSOLE_LINE_LIMIT;
int consoleWidth = 1;
int consoleTextX = 0;
MWindow* consoleWindow = nullptr;
void (*consoleLevelHook)(int level) = nullptr;

namespace {

// X coordinates are 16-bit signed: a window larger than this cannot be drawn
// into, and a Dimension resource would wrap around.
const int maxAreaExtent = 32767;

// Its constructor and destructor run ConsoleLinesInit and ConsoleLinesFini at static
// initialization and at exit, so the history exists even if no window is ever opened.
struct ConsoleLinesLifetime {
    ConsoleLinesLifetime() { ConsoleLinesInit(); }
    ~ConsoleLinesLifetime() { ConsoleLinesFini(); }
} consoleLinesLifetime;

// Width of the first `count` characters in the font "fixed"; 0 without it.
int FixedTextWidth(const char* text, size_t count) {
    // Without the font every width is 0, so consoleTextX stays 0 and EnsureTextColumn measures
    // again on its next call.
    if (fixedFont == nullptr) return 0;
    // Past this many characters the width exceeds any drawable area anyway,
    // and the sum stays far from int overflow.
    if (count > 1u << 20) count = 1u << 20;
    return XTextWidth(fixedFont, text, (int)count);
}

// The text column starts right of the widest prefix, "9 ".
void EnsureTextColumn() {
    // Measured once the font exists; e.g. with "9" and the blank each 6 pixels wide, the text
    // column starts at x 12.
    if (consoleTextX == 0) consoleTextX = FixedTextWidth("9 ", 2);
}

Dimension AreaExtent(int pixels) {
    // Keeps every size within 1 to 32767; e.g. 100 rows of 14 pixels give 1400, while 40000 gives
    // 32767 and 0 gives 1.
    if (pixels < 1) return 1;
    return pixels > maxAreaExtent ? maxAreaExtent : (Dimension)pixels;
}

// Appends a line, drops the oldest when the limit is reached and applies the
// width rule. Returns true when the oldest line was dropped; *widthChanged
// tells whether consoleWidth was set.
bool StoreLine(int source, int level, const char* text, bool* widthChanged) {
    EnsureTextColumn();
    ConsoleWindowLine* line = new ConsoleWindowLine;
    line->text = text;
    line->source = source;
    line->prefix = ConsoleLevelPrefix(level);
    // The stored width includes the prefix column, so consoleWidth covers the whole drawn row.
    line->width = FixedTextWidth(line->text.Text(), line->text.Length()) + consoleTextX;
    ConsoleAppend append = AppendConsoleLine(consoleLines, line, &consoleWidth);
    *widthChanged = append.widthChanged;
    return append.dropped;
}

}  // namespace

void ConsoleLinesInit() {
    ClearConsoleLines(consoleLines, &consoleWidth);
}

void ConsoleLinesFini() {
    consoleLines.Clear();
}

void ConsolePrint(int source, int level, const char* text) {
    if (!ConsoleKeepsLevel(level, consoleDebugLevel)) return;
    if (consoleWindow != nullptr) {
        // AddLine stores the line itself, so the line is stored once on either path.
        static_cast<ConsoleWindow*>(consoleWindow)->AddLine(source, level, MyString(text));
        return;
    }
    bool widthChanged;
    // Without a window the drop and width results are not needed: the constructor sizes the area
    // from the globals when it opens.
    StoreLine(source, level, text, &widthChanged);
}

ConsoleWindow::ConsoleWindow(MWindow** ownerRef)
    : MWindow(ownerRef, "Ostrel Console", topLevel), drawingArea(nullptr), scrollBar(nullptr) {
    EnsureTextColumn();
    // E.g. ascent 11 and descent 2 give 14 pixels per row; without the font the spacing is 1 and
    // Draw paints nothing.
    lineSpacing = fixedFont != nullptr ? fixedFont->ascent + fixedFont->descent + 1 : 1;

    Widget mainWindow = XtVaCreateWidget("main_w", xmMainWindowWidgetClass, shell, XmNwidth, 600, XmNheight, 300,
                                         nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, mainWindow, nullptr);
    // Fraction base 11 splits the row into 11 columns: the menu takes 0 to 2 and the three buttons
    // take 8 to 11, one column each, leaving 2 to 8 empty.
    Widget row = XtVaCreateManagedWidget("form", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNfractionBase, 11, nullptr);

    XmString label = XmStringCreateLocalized((char*)"Debug Level:");
    XmString digits[CONSOLE_LEVEL_MAX + 1];
    for (int i = 0; i <= CONSOLE_LEVEL_MAX; i++) {
        char digit[2] = {(char)('0' + i), 0};
        digits[i] = XmStringCreateLocalized(digit);
    }
    // The menu starts at consoleDebugLevel, and Motif passes each button's index as client data to
    // DebugLevelCallback.
    Widget optionMenu = XmVaCreateSimpleOptionMenu(
        row, (char*)"option_menu", label, (KeySym)'G', consoleDebugLevel, DebugLevelCallback,
        XmVaPUSHBUTTON, digits[0], (KeySym)'0', nullptr, nullptr, XmVaPUSHBUTTON, digits[1], (KeySym)'1', nullptr,
        nullptr, XmVaPUSHBUTTON, digits[2], (KeySym)'2', nullptr, nullptr, XmVaPUSHBUTTON, digits[3], (KeySym)'3',
        nullptr, nullptr, XmVaPUSHBUTTON, digits[4], (KeySym)'4', nullptr, nullptr, XmVaPUSHBUTTON, digits[5],
        (KeySym)'5', nullptr, nullptr, XmVaPUSHBUTTON, digits[6], (KeySym)'6', nullptr, nullptr, XmVaPUSHBUTTON,
        digits[7], (KeySym)'7', nullptr, nullptr, XmVaPUSHBUTTON, digits[8], (KeySym)'8', nullptr, nullptr,
        XmVaPUSHBUTTON, digits[9], (KeySym)'9', nullptr, nullptr, nullptr);
    XmStringFree(label);
    for (XmString digit : digits) XmStringFree(digit);

    struct RowPlace {
        Widget widget;
        int left, right;
    };
    auto button = [row](const char* name, char mnemonic) {
        return XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, row, XmNmnemonic, (KeySym)mnemonic, nullptr);
    };
    Widget clear = button("Clear", 'C');
    Widget help = button("Help", 'H');
    Widget close = button("Close", 'L');
    const RowPlace places[] = {{optionMenu, 0, 2}, {clear, 8, 9}, {help, 9, 10}, {close, 10, 11}};
    for (const RowPlace& p : places) AttachAtPositions(p.widget, p.left, p.right, 0, 11);
    XtManageChild(optionMenu);
    XtAddCallback(clear, XmNactivateCallback, ClearCallback, this);
    XtAddCallback(help, XmNactivateCallback, HelpCallback, this);
    XtAddCallback(close, XmNactivateCallback, CloseCallback, static_cast<MWindow*>(this));

    Widget scrolled = XtVaCreateWidget("scrolled_window", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy,
                                       XmAUTOMATIC, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, row,
                                       XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    int count = consoleLines.Count();
    // The area starts as wide as the widest line and as tall as all stored lines, or one row when
    // there are none, so lines printed before the window opened show at once.
    drawingArea = XtVaCreateManagedWidget("drawing_area", xmDrawingAreaWidgetClass, scrolled, XmNwidth,
                                          AreaExtent(consoleWidth), XmNheight,
                                          AreaExtent(count > 0 ? count * lineSpacing : lineSpacing), nullptr);
    XtAddCallback(drawingArea, XmNexposeCallback, ExposeCallback, this);
    Widget clip = nullptr;
    // The clip window is painted white to match Draw's background; scrollBar may stay NULL, which
    // AddLine checks.
    XtVaGetValues(scrolled, XmNclipWindow, &clip, XmNverticalScrollBar, &scrollBar, nullptr);
    if (clip != nullptr) XtVaSetValues(clip, XmNbackground, WhitePixelOfScreen(XtScreen(shell)), nullptr);

    XtManageChild(scrolled);
    XtManageChild(form);
    XtManageChild(mainWindow);
    XtPopup(shell, XtGrabNone);
}

void ConsoleWindow::AddLine(int source, int level, const MyString& text) {
    bool widthChanged;
    bool dropped = StoreLine(source, level, text.Text(), &widthChanged);
    int height = consoleLines.Count() * lineSpacing;
    // When the oldest line was dropped the count is unchanged, so the size and scroll position
    // stay and only the repaint shows the shifted rows.
    if (!dropped) {
        XtVaSetValues(drawingArea, XmNheight, AreaExtent(height), nullptr);
        if (scrollBar != nullptr) {
            int value, sliderSize, increment, pageIncrement;
            XmScrollBarGetValues(scrollBar, &value, &sliderSize, &increment, &pageIncrement);
            // There is only something to scroll when the content is taller than the slider; e.g.
            // height 1400, slider 300 and maximum 1386 give 1100, clamped to 1086. True makes the
            // scroll bar run its value-changed callbacks, so the view follows.
            if (sliderSize < height) {
                int maximum = 0;
                XtVaGetValues(scrollBar, XmNmaximum, &maximum, nullptr);
                int last = AreaExtent(height) - sliderSize;
                if (last > maximum - sliderSize) last = maximum - sliderSize;
                XmScrollBarSetValues(scrollBar, last, sliderSize, increment, pageIncrement, True);
            }
        }
    }
    if (widthChanged) XtVaSetValues(drawingArea, XmNwidth, AreaExtent(consoleWidth), nullptr);
    // The whole area is repainted, since a dropped line moves every row up by one.
    Draw(XtWindow(drawingArea), 0, 0, AreaExtent(consoleWidth), AreaExtent(height));
}

void ConsoleWindow::Draw(Window window, int x, int y, int width, int height) {
    // XtWindow is 0 before the widget is realized; without the shared GC or the font nothing can
    // be drawn.
    if (window == 0 || sharedGC == nullptr || fixedFont == nullptr) return;
    XSetForeground(display, sharedGC, WhitePixelOfScreen(screen));
    XFillRectangle(display, window, sharedGC, x, y, width, height);
    XSetForeground(display, sharedGC, BlackPixelOfScreen(screen));
    int ascent = fixedFont->ascent, descent = fixedFont->descent;
    int top = 0;
    for (MyListLink* link = consoleLines.first; link != nullptr; link = link->next, top += lineSpacing) {
        // Skips rows wholly outside the exposed band; e.g. with spacing 14, ascent 11, descent 2
        // and an exposure at y 100 of height 50, rows with tops 98 to 140 are drawn.
        if (top + ascent + descent < y || top > y + height) continue;
        const ConsoleWindowLine* line = MyList<ConsoleWindowLine>::Item(link);
        if (!line->prefix.IsEmpty())
            XDrawString(display, window, sharedGC, 0, top + ascent, line->prefix.Text(), (int)line->prefix.Length());
        // Characters past the largest drawable width are never visible.
        size_t length = line->text.Length();
        if (length > (size_t)maxAreaExtent) length = maxAreaExtent;
        XDrawString(display, window, sharedGC, consoleTextX, top + ascent, line->text.Text(), (int)length);
    }
}

void ConsoleWindow::Clear() {
    ClearConsoleLines(consoleLines, &consoleWidth);
    // With the history empty the area shrinks to 1 pixel by one row, and only that row needs
    // painting.
    XtVaSetValues(drawingArea, XmNwidth, 1, XmNheight, AreaExtent(lineSpacing), nullptr);
    Draw(XtWindow(drawingArea), 0, 0, 1, lineSpacing);
}

void ConsoleWindow::ExposeCallback(Widget, XtPointer client, XtPointer call) {
    XmDrawingAreaCallbackStruct* cbs = (XmDrawingAreaCallbackStruct*)call;
    // Other reasons, or a callback without an event, carry no rectangle to repaint.
    if (cbs->reason != XmCR_EXPOSE || cbs->event == nullptr) return;
    const XExposeEvent& e = cbs->event->xexpose;
    ((ConsoleWindow*)client)->Draw(cbs->window, e.x, e.y, e.width, e.height);
}

void ConsoleWindow::ClearCallback(Widget, XtPointer client, XtPointer) {
    ((ConsoleWindow*)client)->Clear();
}

void ConsoleWindow::HelpCallback(Widget, XtPointer, XtPointer) {
    ShowHelp(topLevel, HELP_CONSOLE);
}

void ConsoleWindow::DebugLevelCallback(Widget, XtPointer client, XtPointer) {
    // Buttons were created in order 0 to 9, so the index is the level itself.
    int level = (int)(intptr_t)client;
    consoleDebugLevel = level;
    // consoleLevelHook is called unchecked, so the application must set it before the window can
    // open.
    consoleLevelHook(level);
}
