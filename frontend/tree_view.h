// TreeView: the front end's own tree and list control, drawn by hand on an
// XmDrawingArea inside an XmScrolledWindow. Rows are TreeItems with an
// optional expander, connector lines, an optional icon and one line of text
// in the font "fixed"; one row at a time can be selected. The view does not
// redraw by itself after its items change: owners call Update.
#pragma once

#include <X11/Intrinsic.h>

class TreeView;

class TreeItem {
public:
    TreeItem(const char* text, TreeItem* parent, void* data);
    ~TreeItem();  // deletes the children

    TreeItem* parent;  // NULL for a root
    TreeItem* next;
    TreeItem* prev;
    TreeItem* firstChild;
    TreeItem* lastChild;
    char* text;        // own copy
    char open;         // 1: children shown
    char selected;
    void* data;
    int icon;          // -2 no icon column, -1 an empty column, >= 0 index into the icon table
    int useOpenIcon;   // non-zero: while open the icon drawn is icon + 1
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
    typedef bool (*DropCheckFn)(int numExportTargets, Atom* exportTargets, TreeItem* item, void* client,
                                Atom* chosenTarget);
    typedef void (*DropTransferFn)(Atom type, TreeItem* target, void* client, XtPointer value,
                                   unsigned long length, int format);

    // The scrolled window is created unmanaged: the owner attaches and manages it.
    TreeView(Widget parent, FreeDataFn freeDataFn, const char* emptyText);
    virtual ~TreeView();

    void Update();
    void ShowItem(TreeItem* item);
    static void InitGraphics(Widget w);

    TreeItem* AddItem(const char* text, TreeItem* parent, void* data);
    void RemoveItem(TreeItem* item);
    void Clear();
    void SetItemData(TreeItem* item, void* data) { item->data = data; }
    void* GetItemData(TreeItem* item) { return item->data; }
    void SetItemIcon(TreeItem* item, int icon) { item->icon = icon; }
    int GetItemIcon(TreeItem* item) { return item->icon; }
    void SetItemOpen(TreeItem* item, char open) { item->open = open; }
    void SetItemUseOpenIcon(TreeItem* item, int use) { item->useOpenIcon = use; }
    bool IsItemOpen(TreeItem* item) { return item->open != 0; }
    void ToggleItemOpen(TreeItem* item) { item->open = item->open == 1 ? 0 : 1; }
    const char* GetItemText(TreeItem* item) { return item->text; }
    void SetItemText(TreeItem* item, const char* text);
    void SetIcons(TreeIcon* table) { icons = table; }
    void SetSelectionCallback(SelectionFn fn, void* client);
    void SetDoubleClickCallback(DoubleClickFn fn, void* client);
    void SetButton3Callback(Button3Fn fn, void* client);
    void SetButton2Callback(Button2Fn fn, void* client);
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

    Widget scrolledWindow;
    Widget drawingArea;
    Widget verticalScrollBar;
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
};
