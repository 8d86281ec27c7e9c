// The help registry and the help browser. The topics form a fixed two-level
// list registered once at start-up; the help window shows them as a tree on
// the left and the chosen entry's text on the right. At most one help window
// exists at a time.
#pragma once

#include <X11/Intrinsic.h>

#include "mylist.h"
#include "windows.h"

class TreeItem;
class TreeView;

// The id of entries that no one addresses; ShowHelp with it selects nothing.
enum { HELP_NONE = 0 };

// Titles and texts are constant strings of the program: the records point at
// them, they do not copy them.
struct SubTopic {
    SubTopic(const char* title, const char* text, int id) : title(title), text(text), id(id), item(nullptr) {}
    const char* title;
    const char* text;
    int id;          // 0: not addressable
    TreeItem* item;  // its row while a help window exists, else NULL
};

struct Topic {
    Topic(const char* title, const char* text, int id) : title(title), text(text), id(id), item(nullptr) {}
    const char* title;
    const char* text;
    int id;
    TreeItem* item;
    MyList<SubTopic> subtopics;  // in registration order
};

// Every topic in registration order; empty before main runs and emptied at exit.
extern MyList<Topic> helpTopics;
void InitHelpTopics();
void DestroyHelpTopics();

// The extra button of help windows created from now on (label NULL: none).
extern const char* helpButtonLabel;
extern XtCallbackProc helpButtonCallback;
extern XtPointer helpButtonClient;

class HelpWindow : public MWindow {
public:
    // Builds the window on a dialog shell under `parent` and pops it up: the
    // topic tree with every entry, and a welcome text.
    HelpWindow(MWindow** ownerRef, Widget parent);
    // Forgets the rows recorded in the topics and frees the tree object.
    ~HelpWindow() override;

    // Selects the first entry (a topic before its subtopics) with this id,
    // opening its topic and scrolling to it; an unknown id changes nothing.
    void ShowTopic(int helpId);

    // The tree's selection callback: shows the new row's text.
    static void SelectCallback(TreeView* view, TreeItem* newItem, void* window, TreeItem* oldItem);

    TreeView* tree;
    Widget mainWindow;  // "main_w"
    Widget textWidget;  // "help_text"
};

// The open help window, or NULL.
extern MWindow* helpWindow;

// Appends a topic with no subtopics.
void AddHelpTopic(const char* title, const char* text, int id);
// Appends a subtopic to the last topic; before any topic it does nothing.
void AddHelpSubTopic(const char* title, const char* text, int id);
void SetHelpButton(const char* label, XtCallbackProc callback, XtPointer client);

// Opens the help window on `parent` when none is open (an open one is neither
// recreated nor raised); then, for a non-zero id, selects that entry.
void ShowHelp(Widget parent, int helpId);

// The frame shared by the help and preferences windows: in `shell` an
// unmanaged XmMainWindow "main_w" of 500 x 400 holding the unmanaged XmForm
// "form" (fraction base 100, spacing 5); along the form's bottom the unmanaged
// XmForm "button_form"; on the left, up to position 32 and down to the button
// row, a list (its scrolled window unmanaged) with that selection callback.
struct SideTreeLayout {
    Widget mainWindow;
    Widget form;
    Widget buttonForm;
    TreeView* tree;
};
SideTreeLayout CreateSideTreeLayout(Widget shell, void (*selectionFn)(TreeView*, TreeItem*, void*, TreeItem*),
                                    void* client);
// Attaches `w` right of the list: to the form's top and right, from position 33
// to the button row.
void PlaceBesideSideTree(const SideTreeLayout& layout, Widget w);
// A managed push button of the button row, from position `left` to `right`
// across and 10 to 90 down, margin height 5; `callback` may be NULL, mnemonic 0 is none.
Widget CreateRowButton(const char* name, Widget row, int left, int right, XtCallbackProc callback, XtPointer client,
                       char mnemonic = 0);
