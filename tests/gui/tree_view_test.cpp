// The tree view on a real X server: pixels read back where the row geometry
// puts them, real pointer input for selection, expanders, double clicks and
// modifiers, scrolling to a row, and a view of 100,000 rows.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "globals.h"
#include "gui_fixture.h"
#include "tree_view.h"

namespace {

const unsigned long kBlack = 0x000000, kWhite = 0xffffff, kRed = 0xff0000, kBlue = 0x0000ff;

std::vector<void*> freedData;
void RecordFree(void* data) {
    freedData.push_back(data);
}

struct Selection {
    int calls = 0;
    TreeItem* newItem = nullptr;
    TreeItem* oldItem = nullptr;
};
void RecordSelection(TreeView*, TreeItem* newItem, void* client, TreeItem* oldItem) {
    Selection* s = (Selection*)client;
    s->calls++;
    s->newItem = newItem;
    s->oldItem = oldItem;
}

std::vector<TreeItem*> doubleClicks;
void RecordDoubleClick(TreeView*, TreeItem* item, void*) {
    doubleClicks.push_back(item);
}

std::vector<TreeItem*> button3Presses;
void RecordButton3(TreeView*, TreeItem* item, void*, XButtonEvent*) {
    button3Presses.push_back(item);
}

// A drag source of our own offering one target, and the owner's side of the
// view's drop site.
Atom titleTarget;
const char kDropText[] = "dropped title";

struct Drop {
    int calls = 0;
    Atom type = None;
    TreeItem* target = nullptr;
    std::string value;
} dropped;

bool CheckDrop(int count, Atom* targets, TreeItem* item, void*, Atom* chosen) {
    for (int i = 0; item && i < count; i++)
        if (targets[i] == titleTarget) {
            *chosen = titleTarget;
            return true;
        }
    return false;
}

void TransferDrop(Atom type, TreeItem* target, void*, XtPointer value, unsigned long length, int) {
    dropped.calls++;
    dropped.type = type;
    dropped.target = target;
    dropped.value.assign((const char*)value, length);
}

Boolean ConvertDrag(Widget, Atom*, Atom* target, Atom* type, XtPointer* value, unsigned long* length, int* format) {
    if (*target != titleTarget) return False;
    char* copy = XtMalloc(sizeof kDropText);
    memcpy(copy, kDropText, sizeof kDropText);
    *value = copy;
    *length = strlen(kDropText);
    *format = 8;
    *type = titleTarget;
    return True;
}

void StartDrag(Widget w, XtPointer, XtPointer call) {
    XEvent* event = ((XmDrawingAreaCallbackStruct*)call)->event;
    if (event->type != ButtonPress || event->xbutton.button != 2) return;
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNexportTargets, &titleTarget), n++;
    XtSetArg(args[n], XmNnumExportTargets, 1), n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_COPY), n++;
    XtSetArg(args[n], XmNconvertProc, ConvertDrag), n++;
    XmDragStart(w, event, args, n);
}

// Steps run one after the other from a timer: each returns true when done
// (a condition met or an action taken). A step not done within 5 s fails the
// script; either way the script ends with the button released (the drop).
struct DragScript {
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    int failedStep = -1;
    int waitedMs = 0;
};

void RunDragScript(XtPointer client, XtIntervalId*) {
    DragScript* script = (DragScript*)client;
    while (script->next < script->steps.size() && script->steps[script->next]()) {
        script->next++;
        script->waitedMs = 0;
    }
    if (script->next < script->steps.size() && (script->waitedMs += 10) <= 5000) {
        XtAppAddTimeOut(appContext, 10, RunDragScript, script);
        return;
    }
    if (script->next < script->steps.size()) script->failedStep = (int)script->next;
    ReleaseButton(2);
}

void RecordDestroyed(Widget, XtPointer client, XtPointer) {
    *(bool*)client = true;
}

// Processes events until the server has handled every request and no event,
// time-out or redraw is left.
void Settle() {
    for (;;) {
        XSync(display, False);
        if (!XtAppPending(appContext)) return;
        while (XtAppPending(appContext)) XtAppProcessEvent(appContext, XtIMAll);
    }
}

// How many pixels of the rectangle (window coordinates) have the value.
int CountPixels(Widget w, int x, int y, int width, int height, unsigned long pixel) {
    XImage* image = XGetImage(display, XtWindow(w), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return -1;
    int count = 0;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) count += XGetPixel(image, i, j) == pixel;
    XDestroyImage(image);
    return count;
}

Pixmap SolidIcon(unsigned long pixel) {
    Window root = RootWindowOfScreen(screen);
    Pixmap p = XCreatePixmap(display, root, 16, 16, DefaultDepthOfScreen(screen));
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, p, gc, 0, 0, 16, 16);
    XFreeGC(display, gc);
    return p;
}

int TextWidth(const char* text) {
    return XTextWidth(TreeView::treeFont, text, (int)strlen(text));
}

class TreeViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        freedData.clear();
        doubleClicks.clear();
        button3Presses.clear();
        XtVaSetValues(topLevel, XmNwidth, 300, XmNheight, 200, nullptr);
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, topLevel, nullptr);
        view = new TreeView(form, RecordFree, "No entry");
        XtVaSetValues(view->scrolledWindow, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                      XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(view->scrolledWindow);
        icons[0] = {SolidIcon(kRed), 16, 16};
        icons[1] = {SolidIcon(kBlue), 16, 16};
        view->SetIcons(icons);
        view->SetSelectionCallback(RecordSelection, &selection);
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(view->drawingArea));
        H = TreeView::rowHeight;
        t = (H - 14) / 2;
    }

    // Rows: 0 "Root" (depth 0, open), 1 "Alpha" (1, open), 2 "A1" (2),
    // 3 "Beta" (1, icon 0), 4 "Gamma" (1, empty icon column).
    void BuildTree() {
        root = view->AddItem("Root", nullptr, (void*)1);
        alpha = view->AddItem("Alpha", root, (void*)2);
        a1 = view->AddItem("A1", alpha, (void*)3);
        beta = view->AddItem("Beta", root, nullptr);
        gamma = view->AddItem("Gamma", root, (void*)5);
        view->SetItemOpen(root, 1);
        view->SetItemOpen(alpha, 1);
        view->SetItemIcon(beta, 0);
        view->SetItemIcon(gamma, TREE_EMPTY_ICON_COLUMN);
        view->Update();
        Settle();
    }

    unsigned long Pixel(int x, int y) { return PixelAt(view->drawingArea, x, y); }
    // Black pixels of the text of a row at depth d (with or without icon column).
    int TextInk(int row, int depth, bool iconColumn, const char* text, unsigned long pixel = kBlack) {
        int x = (int)TreeViewTextX(depth, iconColumn) + TREE_TEXT_MARGIN;
        return CountPixels(view->drawingArea, x, row * H + 2, TextWidth(text), H - 4, pixel);
    }
    // A single click (never part of a double click) at a point of the drawing area.
    void ClickAt(int x, int y, int button = 1) {
        int rx, ry;
        WidgetRootPosition(view->drawingArea, x, y, &rx, &ry);
        MovePointer(rx, ry);
        PressButton(button, 250);
        ReleaseButton(button);
        Settle();
    }

    // Depth 1: the left edges of the icon column and of the text after it.
    const int iconX = (int)TreeViewTextX(1, false), textX = (int)TreeViewTextX(1, true);
    TreeView* view = nullptr;
    TreeIcon icons[2];
    Selection selection;
    int H = 0, t = 0;
    TreeItem *root = nullptr, *alpha = nullptr, *a1 = nullptr, *beta = nullptr, *gamma = nullptr;
};

TEST_F(TreeViewTest, EmptyViewShowsItsTextOneRowHigh) {
    Settle();
    EXPECT_EQ(view->contentHeight, H);
    EXPECT_EQ(view->contentWidth, TextWidth("No entry") + 2 * TREE_TEXT_MARGIN);
    EXPECT_GT(CountPixels(view->drawingArea, 2, 0, TextWidth("No entry"), H, kBlack), 10);
    EXPECT_EQ(CountPixels(view->drawingArea, 0, H, 100, 40, kBlack), 0);
    EXPECT_FALSE(XtIsManaged(view->verticalScrollBar));
}

TEST_F(TreeViewTest, RowsAreDrawnWhereTheGeometryPutsThem) {
    BuildTree();
    // Root's expander: a box with a minus sign (open), no vertical stroke.
    EXPECT_EQ(Pixel(2, t + 2), kBlack);
    EXPECT_EQ(Pixel(12, t + 12), kBlack);
    EXPECT_EQ(Pixel(3, t + 3), kWhite);
    EXPECT_EQ(Pixel(4, H / 2), kBlack);
    EXPECT_EQ(Pixel(10, H / 2), kBlack);
    EXPECT_EQ(Pixel(7, t + 4), kWhite);
    // Alpha: connector from Root's bottom through its middle on to Beta; a short
    // stroke to its own expander box.
    EXPECT_EQ(Pixel(11, H), kBlack);
    EXPECT_EQ(Pixel(11, 2 * H - 1), kBlack);
    EXPECT_EQ(Pixel(17, H + H / 2), kBlack);
    EXPECT_EQ(Pixel(18, H + H / 2), kWhite);
    EXPECT_EQ(Pixel(22, H + t + 2), kBlack);
    // A1, the last of its list: its line stops at its middle, its stroke is
    // long; Root's list passes beside it towards Beta.
    EXPECT_EQ(Pixel(31, 2 * H + H / 2), kBlack);
    EXPECT_EQ(Pixel(31, 2 * H + H / 2 + 1), kWhite);
    EXPECT_EQ(Pixel(51, 2 * H + H / 2), kBlack);
    EXPECT_EQ(Pixel(52, 2 * H + H / 2), kWhite);
    EXPECT_EQ(Pixel(11, 2 * H + 1), kBlack);
    EXPECT_GT(TextInk(2, 2, false, "A1"), 5);
    // Beta: icon 0 copied whole at the icon column.
    EXPECT_EQ(CountPixels(view->drawingArea, iconX, 3 * H, 16, 16, kRed), 256);
    EXPECT_GT(TextInk(3, 1, true, "Beta"), 5);
    // Gamma, last child: empty icon column, line ends at its middle.
    EXPECT_EQ(CountPixels(view->drawingArea, iconX, 4 * H, 16, 16, kWhite), 256);
    EXPECT_EQ(Pixel(11, 4 * H + H / 2), kBlack);
    EXPECT_EQ(Pixel(11, 4 * H + H / 2 + 1), kWhite);
    EXPECT_GT(TextInk(4, 1, true, "Gamma"), 5);
    EXPECT_EQ(CountPixels(view->drawingArea, 0, 5 * H, 200, 2 * H, kBlack), 0);
    EXPECT_EQ(view->contentHeight, 5 * H);
    EXPECT_EQ(view->contentWidth, TreeViewRowWidth(TextWidth("Gamma"), 1, true));
}

TEST_F(TreeViewTest, SelectedRowIsBlackWithWhiteTextAndOpenIconShows) {
    BuildTree();
    view->SelectItem(beta);
    view->SetItemUseOpenIcon(beta, 1);
    view->SetItemOpen(beta, 1);
    view->Update();
    Settle();
    int w = TextWidth("Beta");
    EXPECT_EQ(Pixel(textX, 3 * H), kBlack);
    EXPECT_EQ(Pixel(textX + w + 3, 4 * H - 1), kBlack);
    EXPECT_EQ(Pixel(textX + w + 4, 3 * H + 1), kWhite);
    EXPECT_EQ(Pixel(iconX + 15, 3 * H + 1), kBlue);  // icon + 1 while open
    EXPECT_GT(TextInk(3, 1, true, "Beta", kWhite), 5);
    EXPECT_GT(TextInk(3, 1, true, "Beta", kBlack), 5);
}

TEST_F(TreeViewTest, ClicksSelectAndFlipExpanders) {
    BuildTree();
    ClickAt(70, 4 * H + H / 2);
    EXPECT_EQ(view->GetSelectedItem(), gamma);
    EXPECT_EQ(selection.calls, 1);
    EXPECT_EQ(selection.newItem, gamma);
    EXPECT_EQ(selection.oldItem, nullptr);

    // The expander of an unselected row closes it and selects it.
    ClickAt(27, 2 * H - 7);
    EXPECT_EQ(alpha->open, 0);
    EXPECT_EQ(view->GetSelectedItem(), alpha);
    EXPECT_EQ(Pixel(27, H + t + 4), kBlack);                                  // plus sign
    EXPECT_EQ(CountPixels(view->drawingArea, iconX, 2 * H, 16, 16, kRed), 256);  // Beta moved up

    // Again, on the selected row: opens it, selection unchanged.
    ClickAt(27, 2 * H - 7);
    EXPECT_EQ(alpha->open, 1);
    EXPECT_EQ(selection.calls, 2);
    EXPECT_EQ(CountPixels(view->drawingArea, iconX, 3 * H, 16, 16, kRed), 256);

    // Below the last row: nothing changes.
    ClickAt(70, 5 * H + 5);
    EXPECT_EQ(view->GetSelectedItem(), alpha);

    // The expander area of a leaf flips its flag; children added later show.
    ClickAt(27, 5 * H - 7);
    EXPECT_EQ(gamma->open, 1);
    view->AddItem("G1", gamma, nullptr);
    view->Update();
    Settle();
    EXPECT_GT(TextInk(5, 2, false, "G1"), 5);
}

TEST_F(TreeViewTest, ClicksWithShiftOrControlDoNothing) {
    BuildTree();
    for (const char* modifier : {"Shift_L", "Control_L"}) {
        HoldKey(modifier, true);
        ClickAt(70, 3 * H + H / 2);
        ClickAt(27, 2 * H - 7);
        HoldKey(modifier, false);
        EXPECT_EQ(view->GetSelectedItem(), nullptr) << modifier;
        EXPECT_EQ(alpha->open, 1) << modifier;
    }
    EXPECT_EQ(selection.calls, 0);
}

TEST_F(TreeViewTest, DoubleClickWithin199MsAndThirdPress) {
    BuildTree();
    view->SetDoubleClickCallback(RecordDoubleClick, nullptr);
    int rx, ry;
    WidgetRootPosition(view->drawingArea, 70, 3 * H + H / 2, &rx, &ry);
    MovePointer(rx, ry);
    PressButton(1, 250);
    ReleaseButton(1);
    PressButton(1);
    ReleaseButton(1);
    Settle();
    EXPECT_EQ(view->GetSelectedItem(), beta);  // by the first press
    ASSERT_EQ(doubleClicks.size(), 1u);
    EXPECT_EQ(doubleClicks[0], beta);
    // A third press soon after the first counts as a double click again.
    PressButton(1);
    ReleaseButton(1);
    Settle();
    EXPECT_EQ(doubleClicks.size(), 2u);
    // A press 250 ms later is a single click.
    PressButton(1, 250);
    ReleaseButton(1);
    Settle();
    EXPECT_EQ(doubleClicks.size(), 2u);
}

TEST_F(TreeViewTest, Button3SelectsAndReportsTheRow) {
    BuildTree();
    ClickAt(70, 4 * H + H / 2, 3);
    EXPECT_EQ(view->GetSelectedItem(), nullptr);  // no callback set: ignored
    view->SetButton3Callback(RecordButton3, nullptr);
    ClickAt(70, 4 * H + H / 2, 3);
    EXPECT_EQ(view->GetSelectedItem(), gamma);
    ASSERT_EQ(button3Presses.size(), 1u);
    EXPECT_EQ(button3Presses[0], gamma);
    ClickAt(70, 6 * H, 3);  // below the rows
    EXPECT_EQ(button3Presses.size(), 1u);
}

TEST_F(TreeViewTest, ExposedAreaIsRedrawn) {
    BuildTree();
    int rx, ry;
    WidgetRootPosition(view->drawingArea, 0, 0, &rx, &ry);
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = kRed;
    Window cover = XCreateWindow(display, RootWindowOfScreen(screen), rx, ry, 120, 3 * H, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display, cover);
    Settle();
    XDestroyWindow(display, cover);
    EXPECT_TRUE(PumpUntil([&] { return Pixel(2, t + 2) == kBlack && Pixel(11, 2 * H + 1) == kBlack; }));
    EXPECT_GT(TextInk(2, 2, false, "A1"), 5);
}

TEST_F(TreeViewTest, ShowItemScrollsOnlyWhenTheRowIsOutsideTheBand) {
    root = view->AddItem("Root", nullptr, nullptr);
    view->SetItemOpen(root, 1);
    std::vector<TreeItem*> items;
    for (int i = 0; i < 100; i++) items.push_back(view->AddItem(("row " + std::to_string(i)).c_str(), root, nullptr));
    view->Update();
    Settle();
    ASSERT_TRUE(XtIsManaged(view->verticalScrollBar));
    int slider = 0, maximum = 0;
    XtVaGetValues(view->verticalScrollBar, XmNsliderSize, &slider, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(maximum, 101 * H);
    // Row 5 lies inside the band: no scroll.
    view->ShowItem(items[4]);
    EXPECT_EQ(view->GetScrollValue(), 0);
    // Row 60: scrolled so that its top is one and a half rows down.
    view->ShowItem(items[59]);
    int value = 60 * H - (3 * H) / 2;
    EXPECT_EQ(view->GetScrollValue(), value);
    Settle();
    EXPECT_GT(CountPixels(view->drawingArea, 40, 60 * H - value + 2, TextWidth("row 59"), H - 4, kBlack), 5);
    // The row above now has its top exactly half a row below the viewport's
    // top, which is outside the band: it scrolls by one row.
    view->ShowItem(items[58]);
    value -= H;
    EXPECT_EQ(view->GetScrollValue(), value);
    // Bottom edge: the last row inside the band does not scroll, the next does.
    int lastInside = (value + slider - H / 2 - 1) / H;
    view->ShowItem(items[lastInside - 1]);
    EXPECT_EQ(view->GetScrollValue(), value);
    view->ShowItem(items[lastInside]);
    EXPECT_EQ(view->GetScrollValue(), std::min((lastInside + 1) * H - (3 * H) / 2, maximum - slider));
    // The first row always scrolls, to the top.
    view->ShowItem(root);
    EXPECT_EQ(view->GetScrollValue(), 0);
    // An item inside a closed subtree counts as below the last row.
    TreeItem* hidden = view->AddItem("hidden", items[10], nullptr);
    view->ShowItem(hidden);
    EXPECT_EQ(view->GetScrollValue(), maximum - slider);
}

TEST_F(TreeViewTest, LongRowScrollsHorizontally) {
    std::string text(200, 'x');
    TreeItem* item = view->AddItem(text.c_str(), nullptr, nullptr);
    view->SelectItem(item);
    Settle();
    ASSERT_TRUE(XtIsManaged(view->horizontalScrollBar));
    EXPECT_FALSE(XtIsManaged(view->verticalScrollBar));
    const int fillX = (int)TreeViewTextX(0, false);  // the selection fill's left edge
    EXPECT_EQ(Pixel(fillX - 1, 1), kWhite);
    EXPECT_EQ(Pixel(fillX, 1), kBlack);
    int value, slider, increment, page, maximum;
    XmScrollBarGetValues(view->horizontalScrollBar, &value, &slider, &increment, &page);
    XtVaGetValues(view->horizontalScrollBar, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(maximum, TreeViewRowWidth(TextWidth(text.c_str()), 0, false));
    XmScrollBarSetValues(view->horizontalScrollBar, 10, slider, increment, page, True);
    Settle();
    EXPECT_EQ(Pixel(fillX - 10 - 1, 1), kWhite);
    EXPECT_EQ(Pixel(fillX - 10, 1), kBlack);
    XmScrollBarSetValues(view->horizontalScrollBar, maximum - slider, slider, increment, page, True);
    Settle();
    EXPECT_EQ(Pixel(0, 1), kBlack);
    EXPECT_EQ(Pixel(slider - 1, H - 1), kBlack);  // the fill reaches the content's right edge
}

TEST_F(TreeViewTest, RemovalFreesDataDepthFirstAndForgetsSelectionAndDropTarget) {
    BuildTree();
    view->SelectItem(a1);
    view->dropTarget = a1;
    selection = Selection();
    view->RemoveItem(alpha);
    EXPECT_EQ(freedData, (std::vector<void*>{(void*)2, (void*)3}));
    EXPECT_EQ(view->GetSelectedItem(), nullptr);
    EXPECT_EQ(view->dropTarget, nullptr);
    EXPECT_EQ(selection.calls, 0);
    view->SelectItem(gamma);
    view->dropTarget = beta;
    view->RemoveItem(beta);  // neither the selection nor an ancestor of it
    EXPECT_EQ(view->GetSelectedItem(), gamma);
    EXPECT_EQ(view->dropTarget, nullptr);
    view->Update();
    Settle();
    // Rows now: Root, Gamma.
    EXPECT_EQ(view->contentHeight, 2 * H);
    EXPECT_EQ(Pixel(textX, H), kBlack);  // Gamma's selection fill
    EXPECT_EQ(Pixel(11, H + H / 2 + 1), kWhite);
    view->Clear();
    EXPECT_EQ(freedData, (std::vector<void*>{(void*)2, (void*)3, (void*)1, (void*)5}));
    EXPECT_EQ(view->GetSelectedItem(), nullptr);
    view->Update();
    Settle();
    EXPECT_GT(CountPixels(view->drawingArea, 2, 0, TextWidth("No entry"), H, kBlack), 10);
}

TEST_F(TreeViewTest, HundredThousandRowsAreReachable) {
    const int count = 100000;
    root = view->AddItem("Album", nullptr, nullptr);
    view->SetItemOpen(root, 1);
    TreeItem* last = nullptr;
    for (int i = 0; i < count; i++) {
        last = view->AddItem(("Track " + std::to_string(i)).c_str(), root, nullptr);
        view->SetItemIcon(last, TREE_EMPTY_ICON_COLUMN);
        view->Update();
    }
    Settle();
    int maximum = 0, slider = 0;
    XtVaGetValues(view->verticalScrollBar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    EXPECT_EQ(maximum, (count + 1) * H);
    Dimension height = 0;
    XtVaGetValues(view->drawingArea, XmNheight, &height, nullptr);
    EXPECT_LT(height, 200);
    EXPECT_EQ(slider, height);

    view->ShowItem(last);
    EXPECT_EQ(view->GetScrollValue(), maximum - slider);
    Settle();
    int y = count * H - view->scrollY;  // the last row, at the bottom of the viewport
    EXPECT_EQ(y + H, (int)height);
    const char* text = "Track 99999";
    EXPECT_GT(CountPixels(view->drawingArea, 60, y + 2, TextWidth(text), H - 4, kBlack), 5);
    ClickAt(70, y + H / 2);
    EXPECT_EQ(view->GetSelectedItem(), last);
    EXPECT_EQ(Pixel(textX, y), kBlack);
    EXPECT_EQ(Pixel(textX, y - 1), kWhite);
}

TEST_F(TreeViewTest, DropOnARowReachesTheOwnerWithThatRow) {
    BuildTree();
    titleTarget = XInternAtom(display, "CORVANE_TITLE", False);
    dropped = Drop();
    view->SetDropSite(&titleTarget, 1, CheckDrop, TransferDrop, nullptr);
    XtVaSetValues(XmGetXmDisplay(display), XmNdragInitiatorProtocolStyle, XmDRAG_PREFER_DYNAMIC, nullptr);
    Widget shell = XtVaCreatePopupShell("source", topLevelShellWidgetClass, topLevel, XmNx, 400, XmNy, 50, XmNwidth, 60,
                                        XmNheight, 60, nullptr);
    Widget source =
        XtVaCreateManagedWidget("source_area", xmDrawingAreaWidgetClass, shell, XmNwidth, 60, XmNheight, 60, nullptr);
    XtAddCallback(source, XmNinputCallback, StartDrag, nullptr);
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(WaitViewable(source));

    // The drag runs its own event loop until the drop: the steps run from a
    // timer inside it. Over Beta the row is outlined; below the rows the owner
    // refuses and the outline goes; over Alpha it comes back, and the drop is made.
    auto moveTo = [&](int x, int y) {
        return [=] {
            int rx, ry;
            WidgetRootPosition(view->drawingArea, x, y, &rx, &ry);
            MovePointer(rx, ry);
            return true;
        };
    };
    DragScript script;
    script.steps = {
        moveTo(70, 3 * H + H / 2),
        [&] { return Pixel(0, 3 * H) == kBlack && Pixel(0, 4 * H - 1) == kBlack; },
        moveTo(70, 6 * H),
        [&] { return Pixel(0, 3 * H) == kWhite; },
        [&] { return CountPixels(view->drawingArea, iconX, 3 * H, 16, 16, kRed) == 256; },  // the row is whole again
        moveTo(70, H + H / 2),
        [&] { return Pixel(0, H) == kBlack; },
    };
    int rx, ry;
    WidgetRootPosition(source, 30, 30, &rx, &ry);
    MovePointer(rx, ry);
    PumpIdle();
    XtAppAddTimeOut(appContext, 10, RunDragScript, &script);
    PressButton(2);
    ASSERT_TRUE(PumpUntil([&] { return dropped.calls == 1; }, 10000));
    EXPECT_EQ(script.failedStep, -1);
    EXPECT_EQ(dropped.target, alpha);
    EXPECT_EQ(dropped.type, titleTarget);
    EXPECT_EQ(dropped.value, kDropText);
    EXPECT_TRUE(PumpUntil([&] { return Pixel(0, H) == kWhite; }));
}

TEST_F(TreeViewTest, WidgetsAndViewEndInEitherOrder) {
    BuildTree();
    // The widgets go first, with an update pending: the view lives on without them.
    view->AddItem("late", nullptr, nullptr);
    view->Update();
    XtDestroyWidget(XtParent(view->scrolledWindow));
    Settle();
    EXPECT_EQ(view->scrolledWindow, nullptr);
    EXPECT_EQ(view->drawingArea, nullptr);
    view->Update();
    view->ShowItem(beta);
    view->SelectItem(gamma);
    EXPECT_EQ(view->GetScrollValue(), 0);
    Settle();
    delete view;
    view = nullptr;
    EXPECT_EQ(freedData.size(), 4u);  // 1, 2, 3 and 5; Beta and "late" have no data

    // A view deleted with an update pending takes its widgets along.
    Widget form = XtVaCreateManagedWidget("form2", xmFormWidgetClass, topLevel, nullptr);
    TreeView* second = new TreeView(form, nullptr, "No entry");
    XtManageChild(second->scrolledWindow);
    bool destroyed = false;
    XtAddCallback(second->scrolledWindow, XmNdestroyCallback, RecordDestroyed, &destroyed);
    second->AddItem("row", nullptr, nullptr);
    second->Update();
    delete second;
    Settle();
    EXPECT_TRUE(destroyed);
}

}  // namespace
