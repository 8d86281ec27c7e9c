/*
 * Shows a forest of items as a hand-drawn, scrollable tree in a Motif drawing area. Items are
 * linked through parent, sibling and first/last-child pointers. The vector `rows` holds the
 * visible rows (roots, plus the children of open visible items) in pre-order, and EnsureIndex
 * rebuilds it only when indexDirty is set; the rebuild also sets contentWidth and contentHeight.
 * Changes to items either patch the index or mark it dirty, then Update queues one zero-delay
 * timeout that runs Flush, which calls Layout and then RedrawAll. Scrolling, exposure and ShowItem
 * flush a queued update first, so they work with the current geometry.
 */
#include "tree_view.h"

#include <X11/IntrinsicP.h>
#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Frame.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Static, so every TreeView shares them; InitGraphics fills them once.
GC TreeView::treeGC;
XFontStruct* TreeView::treeFont;
int TreeView::rowHeight;
bool TreeView::graphicsReady;

namespace {

const int kSpacing = 4;  // between the framed viewport and a scroll bar
// A press arriving no more than this many server milliseconds after the last recorded press counts
// as a double click.
const int kDoubleClickMs = 199;
// A row value no index ever reaches, so IsVisible rejects an item that was never indexed.
const size_t kNoRow = SIZE_MAX;

// Takes long so callers can pass sums computed in long without overflow; the result is cast to
// int, so the bounds must be int values.
int Clamp(long v, long low, long high) {
    return (int)(v < low ? low : v > high ? high : v);
}

// Pre-order successor of `item` that stays inside the subtree of `root`.
TreeItem* NextInSubtree(TreeItem* item, TreeItem* root) {
    // Climbing stops at root, so the walk never reaches root's own siblings. For root R with
    // children A and B: R gives A, A gives B, and B climbs to R and yields nullptr.
    if (item->firstChild) return item->firstChild;
    while (item != root && !item->next) item = item->parent;
    return item == root ? nullptr : item->next;
}

// Counts item itself as inside; a null item gives false.
bool InSubtree(TreeItem* item, TreeItem* root) {
    for (; item; item = item->parent)
        if (item == root) return true;
    return false;
}

}  // namespace

// Builds a bit code from the button, Shift, Control and the double flag. A double click leaves
// lastPressTime unchanged, and every button shares it. Example: last 1000, press at 1150 gives a
// difference of 150, so the press is a double; a press at 1300 gives 300, so it is single and last
// becomes 1300. Across a wrap, last 0xFFFFFFF0 and time 0x50 differ by 0x60 in unsigned
// arithmetic, so that press is also a double.
int TreeViewPressCode(unsigned button, unsigned state, Time time, Time* lastPressTime) {
    int code = button == 1   ? TREE_PRESS_BUTTON1
               : button == 2 ? TREE_PRESS_BUTTON2
               : button == 3 ? TREE_PRESS_BUTTON3
                             : 0;
    if (state & ShiftMask) code |= TREE_PRESS_SHIFT;
    if (state & ControlMask) code |= TREE_PRESS_CONTROL;
    // Server times are 32-bit and wrap.
    if ((uint32_t)(time - *lastPressTime) <= (uint32_t)kDoubleClickMs)
        code |= TREE_PRESS_DOUBLE;
    else
        *lastPressTime = time;
    return code;
}

// Content x where a row's text box starts: one indent per ancestor, then the expander, then the
// icon column if the row has one.
long TreeViewTextX(long depth, bool iconColumn) {
    return TREE_INDENT * depth + TREE_EXPANDER_WIDTH + (iconColumn ? TREE_ICON_WIDTH : 0);
}

long TreeViewRowWidth(long textWidth, long depth, bool iconColumn) {
    return TreeViewTextX(depth, iconColumn) + textWidth + 2 * TREE_TEXT_MARGIN;
}

// Returns -1 when y is already more than half a row inside both edges of the slider. Otherwise it
// puts y one and a half rows below the top, limited to 0 through maximum minus slider. Example:
// rowHeight 20, value 0, slider 200, maximum 1000, y 300: 300 is not below 190, so the result is
// 300 - 30 = 270.
int TreeViewShowValue(int y, int value, int slider, int maximum, int rowHeight) {
    if (value + rowHeight / 2 < y && y < value + slider - rowHeight / 2) return -1;
    int v = y - (3 * rowHeight) / 2;
    if (v > maximum - slider) v = maximum - slider;
    return v < 0 ? 0 : v;
}

// Decides the vertical bar first, then the horizontal bar in the width left beside it, then checks
// the vertical bar again because a horizontal bar takes height. Example: area 300x200, bars 20,
// content 310x190: vertical false, horizontal true, then 190 > 180 makes vertical true.
void TreeViewScrollBarsNeeded(int contentWidth, int contentHeight, int areaWidth, int areaHeight, int barWidth,
                              int barHeight, bool* horizontal, bool* vertical) {
    *vertical = contentHeight > areaHeight;
    *horizontal = contentWidth > areaWidth - (*vertical ? barWidth : 0);
    if (*horizontal && !*vertical) *vertical = contentHeight > areaHeight - barHeight;
}

// The text is copied, and a null text becomes empty. The item starts with no icon column and no
// row, so IsVisible is false for it until an index includes it.
TreeItem::TreeItem(const char* itemText, TreeItem* itemParent, void* itemData)
    : parent(itemParent),
      next(nullptr),
      prev(nullptr),
      firstChild(nullptr),
      lastChild(nullptr),
      text(strdup(itemText ? itemText : "")),
      open(0),
      selected(0),
      data(itemData),
      icon(TREE_NO_ICON_COLUMN),
      useOpenIcon(0),
      row(kNoRow) {}

// Iterative, so that a deep chain of items cannot exhaust the stack: each
// child's children are spliced in after it before it is deleted childless.
TreeItem::~TreeItem() {
    TreeItem* child = firstChild;
    while (child) {
        if (child->firstChild) {
            // Moves the child's own children to follow it in the chain, so the loop deletes them
            // next. Children A(A1, A2) and B become the chain A, A1, A2, B, and each delete then
            // finds a childless item.
            child->lastChild->next = child->next;
            child->next = child->firstChild;
            child->firstChild = child->lastChild = nullptr;
        }
        TreeItem* following = child->next;
        delete child;
        child = following;
    }
    // The text was allocated with strdup in the constructor or in SetItemText.
    free(text);
}

void TreeView::InitGraphics(Widget w) {
    // Runs only once per process, so every view uses the GC and font made for the display of the
    // first widget passed in.
    if (graphicsReady) return;
    Display* dpy = XtDisplay(w);
    Screen* scr = XtScreen(w);
    XGCValues values;
    values.foreground = BlackPixelOfScreen(scr);
    values.background = WhitePixelOfScreen(scr);
    values.function = GXcopy;
    values.graphics_exposures = False;  // icons come from pixmaps, never from obscured windows
    unsigned long mask = GCForeground | GCBackground | GCFunction | GCGraphicsExposures;
    treeFont = XLoadQueryFont(dpy, "fixed");
    if (treeFont) {
        values.font = treeFont->fid;
        mask |= GCFont;
    }
    treeGC = XCreateGC(dpy, RootWindowOfScreen(scr), mask, &values);
    if (!treeFont) {
        fprintf(stderr, "Warning: font \"fixed\" not found, the tree uses the server's default font.\n");
        // Asks for the metrics of the font the GC already uses, which is the server default.
        treeFont = XQueryFont(dpy, XGContextFromGC(treeGC));
        if (!treeFont) {
            fprintf(stderr, "Error: the X server gives no font for the tree.\n");
            exit(1);
        }
    }
    // DrawRow puts the baseline at ascent + 2, which leaves 2 pixels above the text and 2 below
    // it.
    rowHeight = treeFont->ascent + treeFont->descent + 4;
    graphicsReady = true;
}

TreeView::TreeView(Widget parent, FreeDataFn freeData, const char* empty)
    : contentWidth(0),
      contentHeight(0),
      emptyText(empty ? empty : ""),
      icons(nullptr),
      lastPressTime(0),
      freeDataFn(freeData),
      selectionCallback(nullptr),
      selectionClient(nullptr),
      doubleClickCallback(nullptr),
      doubleClickClient(nullptr),
      button3Callback(nullptr),
      button3Client(nullptr),
      button2Client(nullptr),
      button2Callback(nullptr),
      dropClient(nullptr),
      dropCheckFn(nullptr),
      dropTransferFn(nullptr),
      dropTarget(nullptr),
      firstRoot(nullptr),
      lastRoot(nullptr),
      selected(nullptr),
      scrollX(0),
      scrollY(0),
      viewWidth(1),
      viewHeight(1),
      indexDirty(true),
      updateTimer(0),
      barValues(),
      outlined(nullptr) {
    // The widget tree is scrolledWindow, then workArea, then frame and drawingArea plus the two
    // scroll bars. The bars start unmanaged, and Layout manages only the ones the content needs.
    InitGraphics(parent);
    // With no items this sizes the content for the empty text at one row high, and drawingArea is
    // created at that size.
    EnsureIndex();
    Pixel white = WhitePixelOfScreen(XtScreen(parent));
    // The scrolled window only frames the work area: the view lays out its
    // viewport and scroll bars itself, so showing a bar never asks the owner's
    // layout for more room. 100 x 100 is the size a scrolled window asks for
    // when it scrolls a work area by itself.
    scrolledWindow = XtVaCreateWidget("scrolled_window", xmScrolledWindowWidgetClass, parent, XmNscrollingPolicy,
                                      XmAPPLICATION_DEFINED, XmNshadowThickness, 0, XmNspacing, 0, nullptr);
    workArea =
        XtVaCreateManagedWidget("work_area", xmDrawingAreaWidgetClass, scrolledWindow, XmNresizePolicy, XmRESIZE_NONE,
                                XmNmarginWidth, 0, XmNmarginHeight, 0, XmNwidth, 100, XmNheight, 100, nullptr);
    frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, workArea, XmNshadowType, XmSHADOW_IN,
                                    XmNshadowThickness, 2, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    drawingArea = XtVaCreateManagedWidget("drawing_area", xmDrawingAreaWidgetClass, frame, XmNbackground, white,
                                          XmNresizePolicy, XmRESIZE_NONE, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                          XmNwidth, contentWidth, XmNheight, contentHeight, nullptr);
    verticalScrollBar =
        XtVaCreateWidget("VertScrollBar", xmScrollBarWidgetClass, workArea, XmNorientation, XmVERTICAL, nullptr);
    horizontalScrollBar =
        XtVaCreateWidget("HorScrollBar", xmScrollBarWidgetClass, workArea, XmNorientation, XmHORIZONTAL, nullptr);
    // Only the work area is handed over; the scroll bars are not given to the window.
    XmScrolledWindowSetAreas(scrolledWindow, nullptr, nullptr, workArea);
    XtAddCallback(drawingArea, XmNexposeCallback, ExposeCallback, this);
    XtAddCallback(drawingArea, XmNinputCallback, InputCallback, this);
    XtAddCallback(workArea, XmNresizeCallback, ResizeCallback, this);
    // Both reasons are connected, so the view scrolls while the thumb is dragged and not only when
    // it is released.
    for (Widget bar : {verticalScrollBar, horizontalScrollBar}) {
        XtAddCallback(bar, XmNvalueChangedCallback, ScrollCallback, this);
        XtAddCallback(bar, XmNdragCallback, ScrollCallback, this);
    }
    // If the widgets die before the view, this nulls the widget pointers so later calls skip the
    // widgets.
    XtAddCallback(scrolledWindow, XmNdestroyCallback, DestroyCallback, this);
    Layout();
}

TreeView::~TreeView() {
    // Unhooks every callback before destroying the widgets, so destruction cannot call back into a
    // view that is going away.
    if (updateTimer) XtRemoveTimeOut(updateTimer);
    updateTimer = 0;
    if (scrolledWindow) {
        XtRemoveCallback(scrolledWindow, XmNdestroyCallback, DestroyCallback, this);
        XtRemoveAllCallbacks(drawingArea, XmNexposeCallback);
        XtRemoveAllCallbacks(drawingArea, XmNinputCallback);
        XtRemoveAllCallbacks(workArea, XmNresizeCallback);
        for (Widget bar : {verticalScrollBar, horizontalScrollBar}) {
            XtRemoveAllCallbacks(bar, XmNvalueChangedCallback);
            XtRemoveAllCallbacks(bar, XmNdragCallback);
        }
        // With the user data cleared, drag callbacks find no view and refuse the drop.
        XtVaSetValues(drawingArea, XmNuserData, nullptr, nullptr);
        XtDestroyWidget(scrolledWindow);
    }
    // Clear passes each item's data to freeDataFn.
    Clear();
}

void TreeView::DestroyCallback(Widget, XtPointer client, XtPointer) {
    TreeView* view = (TreeView*)client;
    // The timer would otherwise fire into Flush after the widgets are gone; every widget-using
    // method checks these pointers for null.
    if (view->updateTimer) XtRemoveTimeOut(view->updateTimer);
    view->updateTimer = 0;
    view->scrolledWindow = view->workArea = view->frame = view->drawingArea = nullptr;
    view->verticalScrollBar = view->horizontalScrollBar = nullptr;
}

// ---- items and the visible-row index ----

bool TreeView::IsVisible(TreeItem* item) {
    // The cached row must point back to the item. An item hidden since the last rebuild keeps an
    // old row value, but that slot now holds another item. While the index is dirty, every item
    // counts as not visible.
    return !indexDirty && item->row < rows.size() && rows[item->row] == item;
}

int TreeView::Depth(TreeItem* item) {
    // Roots have depth 0.
    int depth = 0;
    for (TreeItem* p = item->parent; p; p = p->parent) depth++;
    return depth;
}

int TreeView::RowWidth(TreeItem* item, int depth) {
    long width = TreeViewRowWidth(XTextWidth(treeFont, item->text, (int)strlen(item->text)), depth,
                                  item->icon != TREE_NO_ICON_COLUMN);
    // Capped at half of INT_MAX so the sums made from widths elsewhere stay within int.
    return Clamp(width, 0, INT_MAX / 2);
}

// Keeps contentWidth right after a visible row's width changed from oldWidth
// (-1: the row was not in a clean index, which the next rebuild measures).
void TreeView::RowWidthChanged(TreeItem* item, int oldWidth) {
    if (oldWidth < 0 || !IsVisible(item)) return;
    int width = RowWidth(item, Depth(item));
    // Example: contentWidth 200. A row that was 120 wide and grows to 150 changes nothing. A row
    // that was 200 wide and shrinks to 150 forces a rebuild, because another row may now be the
    // widest.
    if (width >= contentWidth)
        contentWidth = width;
    else if (oldWidth >= contentWidth)
        indexDirty = true;  // the widest row shrank: measure them all again
}

// Walks the items in pre-order and descends only into open items with children. It sets each
// visited item's row and tracks the depth while it climbs back up.
void TreeView::EnsureIndex() {
    if (!indexDirty) return;
    rows.clear();
    int width = 0, depth = 0;
    for (TreeItem* item = firstRoot; item;) {
        item->row = rows.size();
        rows.push_back(item);
        int w = RowWidth(item, depth);
        if (w > width) width = w;
        if (item->open && item->firstChild) {
            item = item->firstChild;
            depth++;
            continue;
        }
        // Climbing past the last root makes item null, and that ends the walk.
        while (item && !item->next) {
            item = item->parent;
            depth--;
        }
        if (item) item = item->next;
    }
    indexDirty = false;
    // With no rows, the content is sized for the empty text, one row high.
    if (rows.empty()) {
        contentWidth = XTextWidth(treeFont, emptyText, (int)strlen(emptyText)) + 2 * TREE_TEXT_MARGIN;
        contentHeight = rowHeight;
    } else {
        contentWidth = width;
        // Clamped so the pixel arithmetic in Layout and Draw stays within int.
        contentHeight = Clamp((long)rows.size() * rowHeight, 0, INT_MAX / 2);
    }
}

TreeItem* TreeView::AddItem(const char* text, TreeItem* parent, void* data) {
    TreeItem* item = new TreeItem(text, parent, data);
    // A new item always becomes the last child of its parent, or the last root.
    TreeItem*& first = parent ? parent->firstChild : firstRoot;
    TreeItem*& last = parent ? parent->lastChild : lastRoot;
    item->prev = last;
    if (last)
        last->next = item;
    else
        first = item;
    last = item;
    // A dirty index will include the item when it is rebuilt. An item under a closed or hidden
    // parent is not a row at all.
    if (indexDirty || (parent && !(parent->open && IsVisible(parent)))) return item;  // hidden, or measured later
    // Appended below the last visible row (the common case: filling a list in
    // order), the row joins the index at its end; anywhere else the index is
    // rebuilt when next needed.
    bool atEnd = !rows.empty() && (!parent || InSubtree(rows.back(), parent));
    if (!atEnd) {
        indexDirty = true;
        return item;
    }
    item->row = rows.size();
    rows.push_back(item);
    // A root is at depth 0, so no ancestor walk is needed.
    int width = RowWidth(item, parent ? Depth(item) : 0);
    if (width > contentWidth) contentWidth = width;
    contentHeight = Clamp((long)rows.size() * rowHeight, 0, INT_MAX / 2);
    return item;
}

void TreeView::ForgetRemoved(TreeItem* item) {
    // A null pointer is never in a subtree, so empty fields stay as they are.
    if (InSubtree(selected, item)) selected = nullptr;
    if (InSubtree(dropTarget, item)) dropTarget = nullptr;
    if (InSubtree(outlined, item)) outlined = nullptr;
}

void TreeView::RemoveItem(TreeItem* item) {
    // Frees the data of the item and its descendants, but not its siblings, before the destructor
    // deletes them. The selection callback is not called for a removed selection.
    if (freeDataFn)
        for (TreeItem* it = item; it; it = NextInSubtree(it, item))
            if (it->data) freeDataFn(it->data);
    ForgetRemoved(item);
    // Removing a visible item shifts every row below it. A hidden item's subtree has no rows.
    if (IsVisible(item)) indexDirty = true;  // a hidden subtree leaves the rows as they are
    TreeItem*& first = item->parent ? item->parent->firstChild : firstRoot;
    TreeItem*& last = item->parent ? item->parent->lastChild : lastRoot;
    if (item->prev)
        item->prev->next = item->next;
    else
        first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        last = item->prev;
    // The destructor deletes the whole subtree and its texts.
    delete item;
}

void TreeView::Clear() {
    while (firstRoot) RemoveItem(firstRoot);
}

void TreeView::SetItemIcon(TreeItem* item, int icon) {
    // The width changes only when the item gains or loses the icon column. Switching from icon 3
    // to icon 5 keeps the width.
    bool columnChanges = (item->icon == TREE_NO_ICON_COLUMN) != (icon == TREE_NO_ICON_COLUMN);
    int oldWidth = columnChanges && IsVisible(item) ? RowWidth(item, Depth(item)) : -1;
    item->icon = icon;
    if (columnChanges) RowWidthChanged(item, oldWidth);
}

void TreeView::SetItemOpen(TreeItem* item, char open) {
    // Open state changes the rows only for a visible item with children. The values are compared
    // as true or false, so 1 and 2 count as the same state.
    if ((item->open != 0) != (open != 0) && item->firstChild && IsVisible(item)) indexDirty = true;
    item->open = open;
}

void TreeView::SetItemText(TreeItem* item, const char* text) {
    // A null text leaves the item unchanged. The old width is measured before the text is
    // replaced.
    if (!text) return;
    int oldWidth = IsVisible(item) ? RowWidth(item, Depth(item)) : -1;
    free(item->text);
    item->text = strdup(text);
    RowWidthChanged(item, oldWidth);
}

TreeItem* TreeView::SelectItem(TreeItem* item) {
    // Reselecting the current item fires no callback. Passing null clears the selection. The
    // callback receives the new item and the old one, and the old one is returned.
    if (item == selected) return selected;
    TreeItem* old = selected;
    if (old) old->selected = 0;
    selected = item;
    if (item) item->selected = 1;
    if (selectionCallback) selectionCallback(this, item, selectionClient, old);
    Update();
    return old;
}

void TreeView::CollapseAll() {
    // GetNextItem enters closed subtrees too, so every item in the forest is changed.
    for (TreeItem* item = firstRoot; item; item = GetNextItem(item)) item->open = 0;
    indexDirty = true;
    Update();
}

void TreeView::ExpandAll() {
    for (TreeItem* item = firstRoot; item; item = GetNextItem(item)) item->open = 1;
    indexDirty = true;
    Update();
}

TreeItem* TreeView::FindItemByData(void* data) {
    for (TreeItem* item = firstRoot; item; item = GetNextItem(item))
        if (item->data == data) return item;
    return nullptr;
}

TreeItem* TreeView::GetNextItem(TreeItem* item) {
    // Pre-order over the whole forest, whether items are open or closed.
    return item->firstChild ? item->firstChild : GetNextSkipChildren(item);
}

TreeItem* TreeView::GetNextSkipChildren(TreeItem* item) {
    while (item && !item->next) item = item->parent;
    return item ? item->next : nullptr;
}

// ---- layout, scrolling and updates ----

void TreeView::Update() {
    // Keeps at most one timeout queued, so many changes made in one callback cost a single layout
    // and redraw. Nothing is queued once the widgets are destroyed.
    if (!updateTimer && scrolledWindow)
        updateTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(scrolledWindow), 0, UpdateTimeout, this);
}

void TreeView::UpdateTimeout(XtPointer client, XtIntervalId*) {
    TreeView* view = (TreeView*)client;
    // Cleared before Flush so that Flush does not try to remove a timer that has already fired.
    view->updateTimer = 0;
    view->Flush();
}

void TreeView::Flush() {
    // Cancels the queued update and does its work now.
    if (updateTimer) XtRemoveTimeOut(updateTimer);
    updateTimer = 0;
    Layout();
    RedrawAll();
}

// Places the framed viewport and the scroll bars that the content needs in the
// work area, and sets the bars from the content size and scroll position.
void TreeView::Layout() {
    // After destruction there are no widgets to place.
    if (!workArea) return;
    EnsureIndex();
    Dimension width, height, shadow, barWidth, barHeight, barBorder;
    XtVaGetValues(workArea, XmNwidth, &width, XmNheight, &height, nullptr);
    XtVaGetValues(frame, XmNshadowThickness, &shadow, nullptr);
    XtVaGetValues(verticalScrollBar, XmNwidth, &barWidth, XmNborderWidth, &barBorder, nullptr);
    // The bar's full size, counting the border on both sides.
    int vBar = barWidth + 2 * barBorder;
    XtVaGetValues(horizontalScrollBar, XmNheight, &barHeight, XmNborderWidth, &barBorder, nullptr);
    int hBar = barHeight + 2 * barBorder;
    bool needH, needV;
    // The area passed in is the inside of the frame, and each bar costs its own size plus the
    // spacing. Example: work area 200x200, shadow 2, vBar 15: the inside is 196x196, and with a
    // vertical bar the content must fit in 196 - 19 = 177 pixels of width.
    TreeViewScrollBarsNeeded(contentWidth, contentHeight, width - 2 * shadow, height - 2 * shadow, vBar + kSpacing,
                             hBar + kSpacing, &needH, &needV);
    // The frame stays at least one pixel larger inside than its shadows, and at most SHRT_MAX,
    // which fits X geometry.
    int frameWidth = Clamp(width - (needV ? vBar + kSpacing : 0), 2 * shadow + 1, SHRT_MAX);
    int frameHeight = Clamp(height - (needH ? hBar + kSpacing : 0), 2 * shadow + 1, SHRT_MAX);
    XtConfigureWidget(frame, 0, 0, frameWidth, frameHeight, 0);
    if (needV) {
        XtManageChild(verticalScrollBar);
        // The bar is placed at the right edge and made as tall as the frame, so the corner below
        // it stays empty when both bars show.
        XtConfigureWidget(verticalScrollBar, Clamp(width - vBar, 0, SHRT_MAX), 0, barWidth, frameHeight, barBorder);
    } else {
        XtUnmanageChild(verticalScrollBar);
    }
    if (needH) {
        XtManageChild(horizontalScrollBar);
        XtConfigureWidget(horizontalScrollBar, 0, Clamp(height - hBar, 0, SHRT_MAX), frameWidth, barHeight, barBorder);
    } else {
        XtUnmanageChild(horizontalScrollBar);
    }
    viewWidth = frameWidth - 2 * shadow;
    viewHeight = frameHeight - 2 * shadow;
    // Keeps the view from scrolling past the end when the content shrinks or the view grows.
    // Example: content 500, view 300, scrollY 400 becomes 200.
    scrollX = Clamp(scrollX, 0, contentWidth > viewWidth ? contentWidth - viewWidth : 0);
    scrollY = Clamp(scrollY, 0, contentHeight > viewHeight ? contentHeight - viewHeight : 0);
    // Vertical steps are one row and pages are four rows; horizontal pages are the whole view
    // width.
    SetScrollBar(verticalScrollBar, contentHeight, viewHeight, scrollY, rowHeight, 4 * rowHeight);
    SetScrollBar(horizontalScrollBar, contentWidth, viewWidth, scrollX, rowHeight, viewWidth);
}

void TreeView::SetScrollBar(Widget bar, int content, int view, int value, int increment, int pageIncrement) {
    // The maximum is at least the view, so the slider always fits. Example: content 500, view 300,
    // value 250 gives maximum 500, slider 300 and value 200.
    int maximum = content > view ? content : view;
    if (maximum < 1) maximum = 1;
    int slider = Clamp(view, 1, maximum);
    int set[4] = {maximum, slider, Clamp(value, 0, maximum - slider), pageIncrement};
    // Slot 0 caches the vertical bar and slot 1 the horizontal; an unchanged setting is not sent
    // to the bar again.
    int* last = barValues[bar == verticalScrollBar ? 0 : 1];
    if (memcmp(set, last, sizeof set) == 0) return;
    memcpy(last, set, sizeof set);
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, set[0], XmNsliderSize, set[1], XmNvalue, set[2], XmNincrement,
                  increment, XmNpageIncrement, set[3], nullptr);
}

void TreeView::ScrollCallback(Widget w, XtPointer client, XtPointer call) {
    TreeView* view = (TreeView*)client;
    int value = ((XmScrollBarCallbackStruct*)call)->value;
    bool vertical = w == view->verticalScrollBar;
    // Records where the user moved the thumb, so the next SetScrollBar compares against the bar's
    // real value.
    view->barValues[vertical ? 0 : 1][2] = value;
    if (vertical)
        view->ScrollTo(view->scrollX, value);
    else
        view->ScrollTo(value, view->scrollY);
}

void TreeView::ScrollTo(int x, int y) {
    // Flushes a queued update so the drawing uses the current layout; otherwise a plain redraw is
    // enough.
    if (x == scrollX && y == scrollY) return;
    scrollX = x;
    scrollY = y;
    if (updateTimer)
        Flush();
    else
        RedrawAll();
}

void TreeView::ResizeCallback(Widget, XtPointer client, XtPointer) {
    ((TreeView*)client)->Flush();
}

void TreeView::ShowItem(TreeItem* item) {
    // A hidden item aims at the end of the content. Passing True for notify lets the bar's
    // value-changed callback run, and that calls ScrollTo.
    if (!verticalScrollBar) return;
    if (updateTimer)
        Flush();
    else
        Layout();
    long y = IsVisible(item) ? (long)item->row * rowHeight : contentHeight;
    int value, slider, increment, pageIncrement, maximum;
    XmScrollBarGetValues(verticalScrollBar, &value, &slider, &increment, &pageIncrement);
    XtVaGetValues(verticalScrollBar, XmNmaximum, &maximum, nullptr);
    int newValue = TreeViewShowValue(Clamp(y, 0, INT_MAX / 2), value, slider, maximum, rowHeight);
    if (newValue >= 0) XmScrollBarSetValues(verticalScrollBar, newValue, slider, increment, pageIncrement, True);
}

int TreeView::GetScrollValue() {
    if (!verticalScrollBar) return 0;
    // Flushes so the value includes the layout of any queued change.
    if (updateTimer) Flush();
    int value = 0;
    XtVaGetValues(verticalScrollBar, XmNvalue, &value, nullptr);
    return value;
}

// ---- drawing ----

void TreeView::RedrawAll() {
    // Redraws the whole viewport, in window coordinates.
    if (drawingArea && XtIsRealized(drawingArea)) Draw(0, 0, viewWidth, viewHeight);
}

void TreeView::ExposeCallback(Widget, XtPointer client, XtPointer call) {
    TreeView* view = (TreeView*)client;
    XEvent* event = ((XmDrawingAreaCallbackStruct*)call)->event;
    // Flush redraws everything, which also covers the exposed area.
    if (view->updateTimer) {
        view->Flush();  // redraws the whole viewport
        return;
    }
    if (event && event->type == Expose)
        view->Draw(event->xexpose.x, event->xexpose.y, event->xexpose.width, event->xexpose.height);
}

// Redraws the rectangle (drawing-area coordinates): white, then every row
// that crosses it, or the empty text when there is no item.
void TreeView::Draw(int x, int y, int width, int height) {
    // Clips the rectangle to the viewport, then picks rows by turning it into content coordinates.
    if (!drawingArea || !XtIsRealized(drawingArea)) return;
    int right = Clamp((long)x + width, 0, viewWidth), bottomEdge = Clamp((long)y + height, 0, viewHeight);
    x = Clamp(x, 0, viewWidth);
    y = Clamp(y, 0, viewHeight);
    if (right <= x || bottomEdge <= y) return;
    width = right - x;
    height = bottomEdge - y;
    Display* dpy = XtDisplay(drawingArea);
    Screen* scr = XtScreen(drawingArea);
    XSetForeground(dpy, treeGC, WhitePixelOfScreen(scr));
    XFillRectangle(dpy, XtWindow(drawingArea), treeGC, x, y, width, height);
    XSetForeground(dpy, treeGC, BlackPixelOfScreen(scr));
    if (!firstRoot) {
        // The empty text sits at the margin on the first row's baseline, moved by the scroll
        // offsets.
        DrawText(TREE_TEXT_MARGIN - scrollX, treeFont->ascent + 2 - scrollY, emptyText);
        return;
    }
    EnsureIndex();
    // Example: rowHeight 20, scrollY 35, y 0, height 50 gives top 35 and bottom 85, so first is 1
    // and end is (85 + 19) / 20 = 5, and rows 1 to 4 are drawn.
    long top = (long)y + scrollY, bottom = top + height;
    if (bottom <= 0) return;
    size_t first = top > 0 ? (size_t)(top / rowHeight) : 0;
    size_t end = (size_t)((bottom + rowHeight - 1) / rowHeight);
    if (end > rows.size()) end = rows.size();
    for (size_t row = first; row < end; row++) DrawRow(row);
    // Stroked after the rows so the outline lies on top of anything just repainted.
    StrokeOutline();
}

// Lines are clamped to just outside the viewport, which keeps horizontal and
// vertical lines exact and far coordinates inside the protocol's 16 bits.
void TreeView::DrawLine(int x1, int y1, int x2, int y2) {
    XDrawLine(XtDisplay(drawingArea), XtWindow(drawingArea), treeGC, Clamp(x1, -2, viewWidth + 2),
              Clamp(y1, -2, viewHeight + 2), Clamp(x2, -2, viewWidth + 2), Clamp(y2, -2, viewHeight + 2));
}

// Text from x (the left of its first character) on the baseline y; characters
// left of the viewport are skipped and those right of it not sent.
void TreeView::DrawText(int x, int y, const char* text) {
    // Skips characters that end left of x = 0 and moves left past them. Example: 6-pixel
    // characters at x -14: two are skipped, and drawing starts with the third at x -2.
    long left = x;
    while (*text && left + XTextWidth(treeFont, text, 1) < 0) left += XTextWidth(treeFont, text++, 1);
    int length = 0;
    // A character that starts at or before the right edge is counted, so the one cut by the edge
    // is still sent.
    for (long right = left; text[length] && right <= viewWidth; length++)
        right += XTextWidth(treeFont, text + length, 1);
    if (length > 0) XDrawString(XtDisplay(drawingArea), XtWindow(drawingArea), treeGC, (int)left, y, text, length);
}

void TreeView::DrawRow(size_t row) {
    Display* dpy = XtDisplay(drawingArea);
    Window window = XtWindow(drawingArea);
    Screen* scr = XtScreen(drawingArea);
    TreeItem* item = rows[row];
    int depth = Depth(item);
    const int h = rowHeight;
    int y = (int)((long)row * h - scrollY);
    int mid = y + h / 2;
    // Window x of the row's depth column, where the expander box is drawn.
    long left = (long)TREE_INDENT * depth - scrollX;  // the row's depth column, in window coordinates
    // Only items with children get a box; it is 10 pixels square and vertically centred in a
    // 14-pixel cell. The minus bar is always drawn, and the vertical bar that makes a plus only
    // when the item is closed.
    if (item->firstChild && left + 12 >= 0 && left <= viewWidth) {
        int x = (int)left, t = y + (h - 14) / 2;
        XDrawRectangle(dpy, window, treeGC, x + 2, t + 2, 10, 10);
        DrawLine(x + 4, mid, x + 10, mid);
        if (!item->open) DrawLine(x + 7, t + 4, x + 7, t + 10);
    }
    if (depth >= 1) {
        // The item's own connector, and the lines of the ancestors' sibling
        // lists that pass through this row on their way to a later sibling.
        int px = Clamp(left - TREE_INDENT + 11, INT_MIN / 2, INT_MAX / 2);
        // The connector column is one indent left of this row's column plus 11. It is clamped to
        // half the int range so the offsets added below cannot overflow.
        DrawLine(px, y, px, mid);
        // The line continues downward only when a later sibling follows.
        if (item->next) DrawLine(px, mid, px, y + h - 1);
        // The stub is 6 pixels for items with children and 20 for leaves.
        DrawLine(px + 1, mid, px + (item->firstChild ? 6 : 20), mid);
        int column = px;
        // Each ancestor below the roots that has a later sibling adds a line one indent further
        // left. Roots have no connector column, so the loop stops before them; lines outside the
        // viewport are skipped.
        for (TreeItem* a = item->parent; a && a->parent; a = a->parent) {
            column -= TREE_INDENT;
            if (a->next && column >= -1 && column <= viewWidth) DrawLine(column, y, column, y + h - 1);
        }
    }
    long textX = left + TREE_EXPANDER_WIDTH;
    if (item->icon != TREE_NO_ICON_COLUMN) {
        if (item->icon >= 0 && icons) {
            // With useOpenIcon set and the item open, the next entry after item->icon is used. A
            // negative icon draws nothing but keeps the column.
            const TreeIcon& icon = icons[item->icon + (item->useOpenIcon && item->open ? 1 : 0)];
            if (textX + icon.width >= 0 && textX <= viewWidth)
                XCopyArea(dpy, icon.pixmap, window, treeGC, 0, 0, icon.width, icon.height, (int)textX, y);
        }
        // The column is kept even without a pixmap, so the texts stay aligned.
        textX += TREE_ICON_WIDTH;
    }
    int textWidth = XTextWidth(treeFont, item->text, (int)strlen(item->text));
    if (item->selected) {
        // The highlight covers the text and both margins, clamped to just outside the viewport.
        // The text is then drawn in white, and black is restored after it.
        int x1 = Clamp(textX, -1, viewWidth + 1), x2 = Clamp(textX + textWidth + 2 * TREE_TEXT_MARGIN, -1, viewWidth + 1);
        if (x2 > x1) XFillRectangle(dpy, window, treeGC, x1, y, x2 - x1, h);
        XSetForeground(dpy, treeGC, WhitePixelOfScreen(scr));
    }
    DrawText(Clamp(textX + TREE_TEXT_MARGIN, INT_MIN / 2, INT_MAX / 2), y + treeFont->ascent + 2,
             item->text);
    if (item->selected) XSetForeground(dpy, treeGC, BlackPixelOfScreen(scr));
}

// ---- input ----

TreeItem* TreeView::FindItemAt(int x, int y, bool* onExpander) {
    *onExpander = false;
    // Any x on a row hits that row; rows are found by content y alone. onExpander means the point
    // lies 2 to 12 pixels right of the row's depth column and 2 to 12 pixels above the row's
    // bottom.
    EnsureIndex();
    long cx = (long)x + scrollX, cy = (long)y + scrollY;
    // The negative check comes before the division: -5 / 20 truncates to 0 and would hit row 0.
    if (cy < 0 || (size_t)(cy / rowHeight) >= rows.size()) return nullptr;
    size_t row = (size_t)(cy / rowHeight);
    TreeItem* item = rows[row];
    long column = (long)TREE_INDENT * Depth(item), bottom = (long)(row + 1) * rowHeight;
    *onExpander = column + 2 <= cx && cx <= column + 12 && bottom - 12 <= cy && cy <= bottom - 2;
    return item;
}

void TreeView::InputCallback(Widget, XtPointer client, XtPointer call) {
    TreeView* view = (TreeView*)client;
    XmDrawingAreaCallbackStruct* cb = (XmDrawingAreaCallbackStruct*)call;
    if (cb->reason != XmCR_INPUT || !cb->event || cb->event->type != ButtonPress) return;
    XButtonEvent* event = &cb->event->xbutton;
    // Only exact codes match, so presses with Shift or Control, and double clicks of buttons 2 and
    // 3, fall through and are ignored.
    switch (TreeViewPressCode(event->button, event->state, event->time, &view->lastPressTime)) {
        case TREE_PRESS_BUTTON1: view->Click(event->x, event->y); break;
        case TREE_PRESS_BUTTON1 | TREE_PRESS_DOUBLE: view->DoubleClick(event->x, event->y); break;
        case TREE_PRESS_BUTTON2: view->Button2Press(event, event->x, event->y); break;
        case TREE_PRESS_BUTTON3: view->Button3Press(event); break;
        default: break;
    }
}

void TreeView::Click(int x, int y) {
    bool onExpander;
    TreeItem* item = FindItemAt(x, y, &onExpander);
    if (!item) return;
    // The expander toggles open state first, then the item is selected. Selecting the same item
    // again does nothing, so Update queues the redraw for the toggle.
    if (onExpander) ToggleItemOpen(item);
    if (item != selected)
        SelectItem(item);
    else if (onExpander)
        Update();
}

void TreeView::DoubleClick(int x, int y) {
    bool onExpander;
    // Without a callback no lookup is done. Selection is not changed here; the first press of the
    // double click already selected the item.
    TreeItem* item = doubleClickCallback ? FindItemAt(x, y, &onExpander) : nullptr;
    if (item) doubleClickCallback(this, item, doubleClickClient);
}

void TreeView::Button2Press(XButtonEvent* event, int x, int y) {
    bool onExpander;
    TreeItem* item = button2Callback ? FindItemAt(x, y, &onExpander) : nullptr;
    // A press on empty space or on an expander does nothing; otherwise the item is selected before
    // the callback runs.
    if (!item || onExpander) return;
    SelectItem(item);
    button2Callback(event, drawingArea, item, button2Client);
}

void TreeView::Button3Press(XButtonEvent* event) {
    bool onExpander;
    TreeItem* item = button3Callback ? FindItemAt(event->x, event->y, &onExpander) : nullptr;
    if (!item) return;
    // Selects only when the item differs, so the selection callback does not fire again for the
    // current item.
    if (item != selected) SelectItem(item);
    button3Callback(this, item, button3Client, event);
}

// ---- drop site ----

void TreeView::SetDropSite(Atom* importTargets, int count, DropCheckFn check, DropTransferFn transfer, void* client) {
    // Stores the view in the widget's user data because the static drop and drag procedures
    // receive only the widget.
    if (!drawingArea) return;
    XtVaSetValues(drawingArea, XmNuserData, this, nullptr);
    dropCheckFn = check;
    dropTransferFn = transfer;
    dropClient = client;
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNimportTargets, importTargets), n++;
    XtSetArg(args[n], XmNnumImportTargets, count), n++;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY | XmDROP_MOVE), n++;
    XtSetArg(args[n], XmNdropProc, DropProc), n++;
    XtSetArg(args[n], XmNdragProc, DragProc), n++;
    XtSetArg(args[n], XmNanimationStyle, XmDRAG_UNDER_NONE), n++;
    XmDropSiteRegister(drawingArea, args, n);
}

namespace {

TreeView* ViewOfDropSite(Widget w) {
    XtPointer view = nullptr;
    XtVaGetValues(w, XmNuserData, &view, nullptr);
    // This is null after the destructor clears the user data.
    return (TreeView*)view;
}

// Asks the owner whether the drag's targets may drop on `item`.
bool DropAccepted(TreeView* view, Widget dragContext, TreeItem* item, Atom* chosen) {
    // Passes the drag's export targets and the item, which is null over empty space. Without a
    // check function every drop is refused.
    Atom* targets = nullptr;
    Cardinal count = 0;
    XtVaGetValues(dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, nullptr);
    return view->dropCheckFn && view->dropCheckFn((int)count, targets, item, view->dropClient, chosen);
}

}  // namespace

void TreeView::DropProc(Widget w, XtPointer, XtPointer call) {
    TreeView* view = ViewOfDropSite(w);
    XmDropProcCallbackStruct* cb = (XmDropProcCallbackStruct*)call;
    Arg args[3];
    int n = 0;
    // The transfer is always started, even to fail it, so the drag is ended.
    if (!view) {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0), n++;
        XmDropTransferStart(cb->dragContext, args, n);
        return;
    }
    // Removes the drag-over outline before the drop is handled.
    view->DrawOutline(nullptr);
    bool onExpander;
    TreeItem* item = view->FindItemAt(cb->x, cb->y, &onExpander);
    Atom chosen = None;
    bool accepted = DropAccepted(view, cb->dragContext, item, &chosen);
    // Recorded for TransferProc, which runs after this call.
    if (accepted) view->dropTarget = item;
    // Static, so every view shares one entry and each drop overwrites it.
    static XmDropTransferEntryRec transfer;
    // Data is requested when the action is a plain drop or the operation is a copy; anything else
    // is failed.
    if (accepted && (cb->dropAction == XmDROP || cb->operation == XmDROP_COPY)) {
        transfer.client_data = (XtPointer)view;
        transfer.target = chosen;
        XtSetArg(args[n], XmNdropTransfers, &transfer), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 1), n++;
        XtSetArg(args[n], XmNtransferProc, TransferProc), n++;
    } else {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0), n++;
    }
    XmDropTransferStart(cb->dragContext, args, n);
}

void TreeView::TransferProc(Widget, XtPointer closure, Atom*, Atom* type, XtPointer value, unsigned long* length,
                            int* format) {
    TreeView* view = (TreeView*)closure;
    // The data is handed over with the item DropProc recorded, then freed here, so the owner must
    // copy whatever it keeps.
    if (view->dropTransferFn && value)
        view->dropTransferFn(*type, view->dropTarget, view->dropClient, value, *length, *format);
    XtFree((char*)value);
}

void TreeView::DragProc(Widget w, XtPointer, XtPointer call) {
    TreeView* view = ViewOfDropSite(w);
    XmDragProcCallbackStruct* cb = (XmDragProcCallbackStruct*)call;
    if (!view) return;
    // When the pointer leaves the site, the outline is removed.
    if (cb->reason == XmCR_DROP_SITE_LEAVE_MESSAGE) {
        view->DrawOutline(nullptr);
        return;
    }
    bool onExpander;
    TreeItem* item = view->FindItemAt(cb->x, cb->y, &onExpander);
    Atom chosen = None;
    bool valid = DropAccepted(view, cb->dragContext, item, &chosen);
    // On each drag message the item under the pointer is checked again; only valid items get an
    // outline.
    cb->dropSiteStatus = valid ? XmVALID_DROP_SITE : XmINVALID_DROP_SITE;
    view->DrawOutline(valid ? item : nullptr);
}

// Moves the drag outline to `item` (NULL: no outline): the old row is redrawn
// without it, the new one outlined.
void TreeView::DrawOutline(TreeItem* item) {
    // Before the widget is realized, only the pointer is updated. Draw repaints the old row
    // without the outline, and StrokeOutline then draws the new one.
    if (item == outlined) return;
    TreeItem* old = outlined;
    outlined = item;
    if (!drawingArea || !XtIsRealized(drawingArea)) return;
    EnsureIndex();
    if (old && IsVisible(old)) Draw(0, (int)((long)old->row * rowHeight - scrollY), viewWidth, rowHeight);
    StrokeOutline();
}

// The outline: a black rectangle around the outlined row's band.
void TreeView::StrokeOutline() {
    // The outline spans the full content width from content x 0, moved by the scroll offsets, and
    // one row high.
    if (!outlined || !IsVisible(outlined)) return;
    int x = -scrollX, y = (int)((long)outlined->row * rowHeight - scrollY);
    int right = x + contentWidth - 1, bottom = y + rowHeight - 1;
    DrawLine(x, y, right, y);
    DrawLine(x, bottom, right, bottom);
    DrawLine(x, y, x, bottom);
    DrawLine(right, y, right, bottom);
}
