/*
 * Drives a running player by keyboard to open its console, then reads the console's pixels from
 * outside and counts the lines whose text starts with a given string. Up to three tries post the
 * Windows menu and pick "Console...". Then the player's widget windows are looked up, the console
 * is resized to show every line, and the string is drawn into a pixmap in the "fixed" font. Each
 * row of the drawing area is compared with that pixmap until every row holds ink. Each failure
 * returns -1 through Fail, with a reason.
 */
#include "console_reader.h"

#include <cstring>

#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"

namespace {

// Returning -1 lets each caller leave with one `return Fail(...)`.
int Fail(std::string* why, const char* text) {
    *why = text;
    return -1;
}

// A menu is posted: a viewable override-redirect window.
bool MenuPosted() {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool posted = false;
    // Errors are trapped, and a failed attribute query counts as not posted.
    IgnoreXErrors trap(display);  // a window may go between the query and its look
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes a;
        posted |= XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                  a.override_redirect && a.width > 40;
    }
    if (children) XFree(children);
    return posted;
}

}  // namespace

// The loop stops as soon as the console window exists; each try first presses Escape to close a
// menu left over from an earlier try and gives the main window the focus.
int ConsoleLinesBeginning(PlayerProcess& program, Window main, const char* text, std::string* why) {
    // A key may come before the menu takes the keyboard: try again.
    for (int attempt = 0; attempt < 3 && FindTopLevelByName(display, "Ostrel Console", 0) == 0; attempt++) {
        PressKey("Escape");
        XSetInputFocus(display, main, RevertToParent, CurrentTime);
        XSync(display, False);
        PressKey("w", {"Alt_L"});  // the Windows menu, "Database..." armed
        // When no menu shows within 5 seconds, the keys would go nowhere, so the next try starts
        // over.
        if (!PumpUntil(MenuPosted, 5000)) continue;
        // The menu takes the keyboard after it shows.
        for (const char* key : {"Down", "Down", "Return"}) {  // "Console..."
            // Pausing before each key gives the menu time to take the keyboard; from
            // "Database...", two Downs reach "Console...".
            PumpFor(200);
            PressKey(key);
        }
        // Waits up to 5 seconds for the window; the loop condition then checks it again without
        // waiting.
        FindTopLevelByName(display, "Ostrel Console", 5000);
    }
    Window console = FindTopLevelByName(display, "Ostrel Console", 0);
    if (console == 0) return Fail(why, "no console window");
    // The player must answer ReadWidgets before WidgetWindow can turn widget names into windows.
    if (!program.ReadWidgets()) return Fail(why, "the player did not answer");
    const std::string scrolled = "Ostrel Console.main_w.form.scrolled_window.ClipWindow";
    Window clip = program.WidgetWindow(scrolled), area = program.WidgetWindow(scrolled + ".drawing_area");
    XFontStruct* fixed = XLoadQueryFont(display, "fixed");
    if (clip == 0 || area == 0 || fixed == nullptr) return Fail(why, "no drawing area in the console");
    // This is the console's line spacing: with an ascent of 10 and a descent of 3, one line is 14
    // pixels tall.
    int spacing = fixed->ascent + fixed->descent + 1;
    // Comparison starts right of "9 ", the widest level prefix, so the prefix never takes part.
    int textX = XTextWidth(fixed, "9 ", 2);  // right of the widest level prefix
    int width = XTextWidth(fixed, text, static_cast<int>(strlen(text)));
    XWindowAttributes areaSize, clipSize;
    XGetWindowAttributes(display, area, &areaSize);
    // An empty area is one pixel wide and one line high, so a width of 1 means no lines; otherwise
    // the area height divided by the spacing gives the line count.
    int lines = areaSize.width == 1 ? 0 : areaSize.height / spacing;  // an empty area is one line high
    // Obscured parts of a window read back undefined, so the console is made tall enough for its
    // clip window to show the whole area.
    XResizeWindow(display, console, 600, 1000);
    bool shown = PumpUntil(
        [&] { return XGetWindowAttributes(display, clip, &clipSize) && clipSize.height >= areaSize.height; },
        5000);
    // The text as the console draws it, black on white.
    Pixmap sample = XCreatePixmap(display, area, width, spacing, areaSize.depth);
    GC gc = XCreateGC(display, sample, 0, nullptr);
    XSetFont(display, gc, fixed->fid);
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, sample, gc, 0, 0, width, spacing);
    XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    XDrawString(display, sample, gc, 0, fixed->ascent, text, static_cast<int>(strlen(text)));
    XImage* expected = XGetImage(display, sample, 0, 0, width, spacing, AllPlanes, ZPixmap);
    int found = 0;
    // Each line is drawn once the resized window is exposed: every row
    // holds ink then.
    bool drawn = shown && PumpUntil(
                              [&] {
                                  // found starts again at 0 on each poll, so rows from an earlier,
                                  // incomplete pass are not counted twice.
                                  found = 0;
                                  for (int i = 0; i < lines; i++) {
                                      // Only the text's own width is read, so a longer line that
                                      // begins with the text also counts.
                                      XImage* row = XGetImage(display, area, textX, i * spacing, width, spacing,
                                                              AllPlanes, ZPixmap);
                                      if (row == nullptr) return false;
                                      bool ink = false, same = true;
                                      for (int y = 0; y < spacing; y++)
                                          for (int x = 0; x < width; x++) {
                                              unsigned long pixel = XGetPixel(row, x, y);
                                              ink |= pixel != WhitePixel(display, DefaultScreen(display));
                                              same &= pixel == XGetPixel(expected, x, y);
                                          }
                                      XDestroyImage(row);
                                      // A row without ink is taken as not yet drawn, and the poll
                                      // tries again.
                                      if (!ink) return false;
                                      found += same;
                                  }
                                  return true;
                              },
                              5000);
    // The sample and font are freed whether or not drawing finished.
    XDestroyImage(expected);
    XFreeGC(display, gc);
    XFreePixmap(display, sample);
    XFreeFont(display, fixed);
    // The temporary string lives until the end of the full expression, and Fail copies it into
    // `why`.
    if (!drawn) return Fail(why, ("the console's " + std::to_string(lines) + " lines are not all shown").c_str());
    // Between 0 and the number of lines counted above.
    return found;
}
