// TreeView: the front end's own tree and list control, drawn by hand in a
// viewport with scroll bars inside an XmScrolledWindow. Rows are TreeItems with
// an optional expander, connector lines, an optional icon and one line of text
// in the font "fixed"; one row at a time can be selected. The view does not
// redraw by itself after its items change: owners call Update.
//
// Only the visible part of the content exists as a window: the drawing area is
// the size of the viewport and the scroll values pick the content shown, so any
// number of rows stays reachable. Rows are found through an index of the
// visible rows, kept in step by the item operations below (change items through
// them, not by writing the fields), and Update only schedules one redraw for
// the next turn of the event loop, so a burst of changes costs one redraw.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

class TreeView;

// TreeItem::icon values besides an index into the view's icon table.
enum { TREE_NO_ICON_COLUMN = -2, TREE_EMPTY_ICON_COLUMN = -1 };

// The horizontal geometry of a row, in pixels: each level of depth indents it
// by TREE_INDENT; the expander box and the connector take TREE_EXPANDER_WIDTH
// after the indent; then come the icon column, TREE_ICON_WIDTH wide, when the
// item has one, and the text, with TREE_TEXT_MARGIN of the selection's fill
// on either side.
const int TREE_INDENT = 20;
const int TREE_EXPANDER_WIDTH = 18;
const int TREE_ICON_WIDTH = 20;
const int TREE_TEXT_MARGIN = 2;

// The left edge of the text column (where the selection's fill starts) of a
// row at `depth`, in content pixels.
long TreeViewTextX(long depth, bool iconColumn);
// The content width of a row at `depth` whose text is `textWidth` wide.
long TreeViewRowWidth(long textWidth, long depth, bool iconColumn);

class TreeItem {
public:
    TreeItem(const char* text, TreeItem* parent, void* data);
    ~TreeItem();  // deletes the children

    TreeItem* parent;  // NULL for a root
    TreeItem* next;
    TreeItem* prev;
    TreeItem* firstChild;
    TreeItem* lastChild;
    char* text;  // own copy
    char open;   // non-zero: children shown
    char selected;
    void* data;
    int icon;         // TREE_NO_ICON_COLUMN, TREE_EMPTY_ICON_COLUMN or an index into the icon table
    int useOpenIcon;  // non-zero: while open the icon drawn is icon + 1
    size_t row;       // the view's visible-row index of the item, when the index holds it there
};

struct TreeIcon {
    Pixmap pixmap;
    int width;
    int height;
};

class TreeView {
public:
    typedef void (*FreeDataFn)(void* data);
    typedef void (*SelectionFn)(TreeView* view, TreeItem* newItem, void* client, TreeItem* oldItem);
    typedef void (*DoubleClickFn)(TreeView* view, TreeItem* item, void* client);
    typedef void (*Button3Fn)(TreeView* view, TreeItem* item, void* client, XButtonEvent* event);
    typedef void (*Button2Fn)(XButtonEvent* event, Widget drawingArea, TreeItem* item, void* client);
    // `item` is the row under the pointer, NULL below the last row.
    typedef bool (*DropCheckFn)(int numExportTargets, Atom* exportTargets, TreeItem* item, void* client,
                                Atom* chosenTarget);
    // `target` is the row the drop was accepted on; NULL below the last row or
    // when that row was removed before the data arrived. The view frees `value`
    // after the call.
    typedef void (*DropTransferFn)(Atom type, TreeItem* target, void* client, XtPointer value, unsigned long length,
                                   int format);

    // The scrolled window is created unmanaged: the owner attaches and manages it.
    // `emptyText` is kept as a pointer and must outlive the view.
    TreeView(Widget parent, FreeDataFn freeDataFn, const char* emptyText);
    // Removes every item (freeDataFn is called for their data) and destroys the
    // widgets when they still exist.
    virtual ~TreeView();

    // Schedules one recomputation of the content size and scroll bars and one
    // redraw of the viewport for the next turn of the event loop; calls during
    // one burst of changes share it.
    void Update();
    // Scrolls so that the item's row is visible, unless it is already half a row
    // inside the viewport.
    void ShowItem(TreeItem* item);
    // Creates the class-wide drawing resources (on w's screen) when missing.
    static void InitGraphics(Widget w);

    TreeItem* AddItem(const char* text, TreeItem* parent, void* data);
    // Removes the item and its subtree. A selection or drop target inside the
    // removed subtree becomes NULL; the selection callback is not called.
    void RemoveItem(TreeItem* item);
    void Clear();
    void SetItemData(TreeItem* item, void* data) { item->data = data; }
    void* GetItemData(TreeItem* item) { return item->data; }
    void SetItemIcon(TreeItem* item, int icon);
    int GetItemIcon(TreeItem* item) { return item->icon; }
    void SetItemOpen(TreeItem* item, char open);
    void SetItemUseOpenIcon(TreeItem* item, int use) { item->useOpenIcon = use; }
    bool IsItemOpen(TreeItem* item) { return item->open != 0; }
    void ToggleItemOpen(TreeItem* item) { SetItemOpen(item, item->open == 1 ? 0 : 1); }
    const char* GetItemText(TreeItem* item) { return item->text; }
    void SetItemText(TreeItem* item, const char* text);
    void SetIcons(TreeIcon* table) { icons = table; }
    void SetSelectionCallback(SelectionFn fn, void* client) { selectionCallback = fn, selectionClient = client; }
    void SetDoubleClickCallback(DoubleClickFn fn, void* client) {
        doubleClickCallback = fn, doubleClickClient = client;
    }
    void SetButton3Callback(Button3Fn fn, void* client) { button3Callback = fn, button3Client = client; }
    void SetButton2Callback(Button2Fn fn, void* client) { button2Callback = fn, button2Client = client; }
    TreeItem* SelectItem(TreeItem* item);
    TreeItem* GetSelectedItem() { return selected; }
    void CollapseAll();
    void ExpandAll();
    TreeItem* FindItemByData(void* data);
    TreeItem* GetNextItem(TreeItem* item);
    TreeItem* GetNextSkipChildren(TreeItem* item);
    TreeItem* GetFirstItem() { return firstRoot; }
    TreeItem* GetPrevSibling(TreeItem* item) { return item->prev; }
    TreeItem* GetNextSibling(TreeItem* item) { return item->next; }
    TreeItem* GetFirstChild(TreeItem* item) { return item ? item->firstChild : firstRoot; }
    TreeItem* GetLastChild(TreeItem* item) { return item ? item->lastChild : lastRoot; }
    int GetScrollValue();
    void SetDropSite(Atom* importTargets, int count, DropCheckFn check, DropTransferFn transfer, void* client);

    // The row at (x, y) of the drawing area (scroll offsets applied), NULL below
    // the last row; *onExpander tells whether the point is on its expander box.
    TreeItem* FindItemAt(int x, int y, bool* onExpander);

    // Xt callbacks (client data: the view).
    static void ExposeCallback(Widget w, XtPointer client, XtPointer call);
    static void InputCallback(Widget w, XtPointer client, XtPointer call);
    static void ResizeCallback(Widget w, XtPointer client, XtPointer call);
    static void ScrollCallback(Widget w, XtPointer client, XtPointer call);
    static void DestroyCallback(Widget w, XtPointer client, XtPointer call);
    static void UpdateTimeout(XtPointer client, XtIntervalId* id);
    static void DropProc(Widget w, XtPointer client, XtPointer call);
    static void DragProc(Widget w, XtPointer client, XtPointer call);
    static void TransferProc(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                             unsigned long* length, int* format);

    Widget scrolledWindow;     // "scrolled_window"; NULL once destroyed
    Widget drawingArea;        // "drawing_area": the viewport
    Widget verticalScrollBar;  // "VertScrollBar", shown while the content is taller than the viewport
    int contentWidth;
    int contentHeight;
    const char* emptyText;
    TreeIcon* icons;
    Time lastPressTime;
    FreeDataFn freeDataFn;
    SelectionFn selectionCallback;
    void* selectionClient;
    DoubleClickFn doubleClickCallback;
    void* doubleClickClient;
    Button3Fn button3Callback;
    void* button3Client;
    void* button2Client;
    Button2Fn button2Callback;
    void* dropClient;
    DropCheckFn dropCheckFn;
    DropTransferFn dropTransferFn;
    TreeItem* dropTarget;
    TreeItem* firstRoot;
    TreeItem* lastRoot;
    TreeItem* selected;

    // Viewport and scrolling.
    Widget workArea;             // lays out the frame and the two scroll bars
    Widget frame;                // the shadow around the drawing area
    Widget horizontalScrollBar;  // "HorScrollBar", shown while the content is wider than the viewport
    int scrollX, scrollY;        // content coordinates of the viewport's top left corner
    int viewWidth, viewHeight;   // the drawing area's size

    // Class-wide drawing resources, made by the first view.
    static GC treeGC;
    static XFontStruct* treeFont;
    static int rowHeight;  // font ascent + descent + 4
    static bool graphicsReady;

private:
    bool IsVisible(TreeItem* item);
    int Depth(TreeItem* item);
    int RowWidth(TreeItem* item, int depth);
    void RowWidthChanged(TreeItem* item, int oldWidth);
    void EnsureIndex();
    void Layout();
    void SetScrollBar(Widget bar, int content, int view, int value, int increment, int pageIncrement);
    void Flush();
    void ScrollTo(int x, int y);
    void RedrawAll();
    void Draw(int x, int y, int width, int height);
    void DrawRow(size_t row);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawText(int x, int y, const char* text);
    void DrawOutline(TreeItem* item);
    void StrokeOutline();
    void ForgetRemoved(TreeItem* item);
    void Click(int x, int y);
    void DoubleClick(int x, int y);
    void Button2Press(XButtonEvent* event, int x, int y);
    void Button3Press(XButtonEvent* event);

    std::vector<TreeItem*> rows;  // the visible rows in pre-order, valid while !indexDirty
    bool indexDirty;
    XtIntervalId updateTimer;  // the pending Update, 0 when none
    int barValues[2][4];       // last maximum, slider, value and page increment set per bar
    TreeItem* outlined;        // the row outlined while a drag is over it
};

// The bits of a press code.
enum TreePress {
    TREE_PRESS_BUTTON1 = 0x01, TREE_PRESS_BUTTON2 = 0x02, TREE_PRESS_BUTTON3 = 0x04,
    TREE_PRESS_SHIFT = 0x20, TREE_PRESS_CONTROL = 0x40, TREE_PRESS_DOUBLE = 0x80,
};

// Press code of a button press in the view: the bit of button 1, 2 or 3 (none
// for any other button), with TREE_PRESS_SHIFT and TREE_PRESS_CONTROL for those
// modifiers, and TREE_PRESS_DOUBLE when it comes 199 ms or less after
// *lastPressTime, which otherwise becomes the press time.
int TreeViewPressCode(unsigned button, unsigned state, Time time, Time* lastPressTime);

// The scroll value that shows a row whose top is y (content pixels) in a
// viewport at `value` of height `slider` over `maximum`, or -1 when the row
// lies more than half a row inside the viewport already.
int TreeViewShowValue(int y, int value, int slider, int maximum, int rowHeight);

// Which scroll bars a content of contentWidth x contentHeight needs in an area
// of areaWidth x areaHeight (the viewport without bars), when a vertical bar
// takes barWidth and a horizontal one barHeight of it.
void TreeViewScrollBarsNeeded(int contentWidth, int contentHeight, int areaWidth, int areaHeight, int barWidth,
                              int barHeight, bool* horizontal, bool* vertical);
