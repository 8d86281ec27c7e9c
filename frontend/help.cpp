// The help registry and the help browser window.
#include "help.h"

#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include "form_layout.h"
#include "tree_view.h"

// Each Topic is created with new by AddHelpTopic and appended here. The list is emptied by Clear
// in InitHelpTopics and DestroyHelpTopics.
MyList<Topic> helpTopics;
// The extra button's settings are read only in the HelpWindow constructor. A call to SetHelpButton
// while a window is open therefore changes only windows built later.
const char* helpButtonLabel = nullptr;
XtCallbackProc helpButtonCallback = nullptr;
XtPointer helpButtonClient = nullptr;
// ShowHelp passes this to OpenOnce and then casts it to HelpWindow, so nothing but a HelpWindow
// may be stored here.
MWindow* helpWindow = nullptr;

namespace {

// The registry exists before main and is emptied after it.
struct HelpTopicsLifetime {
    // helpTopics is defined above this object in the same file. It is therefore constructed before
    // this object and destroyed after it, so both Clear calls act on a live list.
    HelpTopicsLifetime() { InitHelpTopics(); }
    ~HelpTopicsLifetime() { DestroyHelpTopics(); }
} helpTopicsLifetime;

// Shown in the text pane from construction until the first row is selected.
const char welcomeText[] =
    "Welcome to the Ostrel help.\n\n"
    "Choose a category on the left to read about it. Click the box beside a category to show or hide its entries.";

}  // namespace

void InitHelpTopics() {
    helpTopics.Clear();
}

void DestroyHelpTopics() {
    helpTopics.Clear();  // each topic's list deletes its subtopics
}

// The Topic keeps the title and text pointers without copying them. An id of HELP_NONE leaves it
// out of ShowTopic's search.
void AddHelpTopic(const char* title, const char* text, int id) {
    helpTopics.Append(new Topic(title, text, id));
}

void AddHelpSubTopic(const char* title, const char* text, int id) {
    // A subtopic registered before any topic is dropped without notice.
    if (helpTopics.last == nullptr) return;
    // The subtopic goes under the topic appended last, so registration order alone decides each
    // subtopic's parent.
    MyList<Topic>::Item(helpTopics.last)->subtopics.Append(new SubTopic(title, text, id));
}

// Only the pointers are stored, so the label and client must stay valid for as long as help
// windows may be built.
void SetHelpButton(const char* label, XtCallbackProc callback, XtPointer client) {
    helpButtonLabel = label;
    helpButtonCallback = callback;
    helpButtonClient = client;
}

// If a window is already open it is reused as it is, and only the selection moves. For example,
// ShowHelp(w, 202) on an open window just selects that entry.
void ShowHelp(Widget parent, int helpId) {
    OpenOnce<HelpWindow>(helpWindow, parent);
    if (helpId != HELP_NONE) static_cast<HelpWindow*>(helpWindow)->ShowTopic(helpId);
}

// Every widget is created unmanaged so that the caller can add children first. The caller must
// then manage the tree's scrolled window, the button row, the form and the main window, as
// HelpWindow does.
SideTreeLayout CreateSideTreeLayout(Widget shell, void (*selectionFn)(TreeView*, TreeItem*, void*, TreeItem*),
                                    void* client) {
    SideTreeLayout layout;
    layout.mainWindow =
        XtVaCreateWidget("main_w", xmMainWindowWidgetClass, shell, XmNwidth, 500, XmNheight, 400, nullptr);
    layout.form = XtVaCreateWidget("form", xmFormWidgetClass, layout.mainWindow, XmNfractionBase, 100,
                                   XmNhorizontalSpacing, 5, XmNverticalSpacing, 5, nullptr);
    // Attached only at left, right and bottom, so the row's height comes from its buttons.
    layout.buttonForm = XtVaCreateWidget("button_form", xmFormWidgetClass, layout.form, XmNfractionBase, 100,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
    layout.tree = new TreeView(layout.form, nullptr, "No entry");
    layout.tree->SetSelectionCallback(selectionFn, client);
    // The list ends at position 32 and the pane from PlaceBesideSideTree starts at 33. On a form
    // 500 pixels wide, that puts the list's edge near x 160 and the pane's near x 165.
    XtVaSetValues(layout.tree->scrolledWindow, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 32, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, layout.buttonForm, nullptr);
    return layout;
}

void PlaceBesideSideTree(const SideTreeLayout& layout, Widget w) {
    XtVaSetValues(w, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_POSITION, XmNleftPosition, 33, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                  layout.buttonForm, nullptr);
}

Widget CreateRowButton(const char* name, Widget row, int left, int right, XtCallbackProc callback, XtPointer client,
                       char mnemonic) {
    // The button fills 10 to 90 of the row's height, so the row's height sets the button's height.
    Widget button = XtVaCreateWidget(name, xmPushButtonWidgetClass, row, XmNmarginHeight, 5, nullptr);
    AttachAtPositions(button, left, right, 10, 90);
    XtManageChild(button);
    if (mnemonic != 0) XtVaSetValues(button, XmNmnemonic, (KeySym)mnemonic, nullptr);
    if (callback != nullptr) XtAddCallback(button, XmNactivateCallback, callback, client);
    return button;
}

// The button slots are 30 units wide each. With the extra button, it takes 15 to 45 and Close
// takes 55 to 85. Without it, Close is centred at 30 to 70.
HelpWindow::HelpWindow(MWindow** ownerRef, Widget parent) : MWindow(ownerRef, "Ostrel Help", parent) {
    SideTreeLayout layout = CreateSideTreeLayout(shell, SelectCallback, this);
    mainWindow = layout.mainWindow;
    tree = layout.tree;
    if (helpButtonLabel != nullptr) {
        CreateRowButton(helpButtonLabel, layout.buttonForm, 15, 45, helpButtonCallback, helpButtonClient);
        CreateRowButton("Close", layout.buttonForm, 55, 85, CloseCallback, static_cast<MWindow*>(this));
    } else {
        CreateRowButton("Close", layout.buttonForm, 30, 70, CloseCallback, static_cast<MWindow*>(this));
    }
    XtManageChild(layout.buttonForm);

    // Each row's data is the entry's text pointer, which SelectCallback shows. Each row is
    // recorded in its Topic or SubTopic so that ShowTopic can find it. Topics are opened so that
    // their subtopics show at first.
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* topic = MyList<Topic>::Item(l);
        topic->item = tree->AddItem(topic->title, nullptr, const_cast<char*>(topic->text));
        tree->SetItemOpen(topic->item, 1);
        for (MyListLink* s = topic->subtopics.first; s; s = s->next) {
            SubTopic* sub = MyList<SubTopic>::Item(s);
            sub->item = tree->AddItem(sub->title, topic->item, const_cast<char*>(sub->text));
        }
    }
    // The list is managed and updated only after every row exists.
    XtManageChild(tree->scrolledWindow);
    tree->Update();

    // The text wraps words and has no horizontal scrolling, so long lines fold to the pane's
    // width.
    Widget scrolled = XtVaCreateWidget("scrolled_window", xmScrolledWindowWidgetClass, layout.form,
                                       XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                                       XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0, nullptr);
    PlaceBesideSideTree(layout, scrolled);
    textWidget = XtVaCreateManagedWidget("help_text", xmTextWidgetClass, scrolled, XmNeditMode, XmMULTI_LINE_EDIT,
                                         XmNeditable, False, XmNshadowThickness, 2, XmNscrollHorizontal, False,
                                         XmNwordWrap, True, XmNvalue, welcomeText, nullptr);
    XtManageChild(scrolled);
    XtManageChild(layout.form);
    XtManageChild(mainWindow);
    // XtGrabNone leaves the rest of the application usable while help is shown.
    XtPopup(shell, XtGrabNone);
}

// The rows belong to this window's tree. Clearing them first leaves no topic pointing into a tree
// that is about to be deleted, so a later window starts from NULL rows.
HelpWindow::~HelpWindow() {
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* topic = MyList<Topic>::Item(l);
        topic->item = nullptr;
        for (MyListLink* s = topic->subtopics.first; s; s = s->next) MyList<SubTopic>::Item(s)->item = nullptr;
    }
    delete tree;
}

// Topics are searched in registration order, and each topic is checked before its subtopics; the
// first match wins. For example, 202 fails on every topic id and is then found among the subtopics
// of "Dialog Boxes".
void HelpWindow::ShowTopic(int helpId) {
    if (helpId == HELP_NONE) return;  // the id of every entry that is not addressable
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* topic = MyList<Topic>::Item(l);
        if (topic->id == helpId) {
            // The row is NULL for a topic registered after this window was built.
            if (topic->item == nullptr) return;
            tree->ShowItem(topic->item);
            tree->SelectItem(topic->item);
            return;
        }
        for (MyListLink* s = topic->subtopics.first; s; s = s->next) {
            SubTopic* sub = MyList<SubTopic>::Item(s);
            if (sub->id != helpId) continue;
            if (topic->item == nullptr || sub->item == nullptr) return;
            // The parent is opened first because the user may have closed it, which would hide the
            // subtopic's row.
            tree->SetItemOpen(topic->item, 1);
            tree->ShowItem(sub->item);
            tree->SelectItem(sub->item);
            return;
        }
    }
}

void HelpWindow::SelectCallback(TreeView*, TreeItem* newItem, void* window, TreeItem*) {
    // Called with NULL when the selection is cleared; the text then stays as it was.
    if (newItem == nullptr) return;
    // The data is the const text stored in the constructor. It is only read here.
    XmTextSetString(static_cast<HelpWindow*>(window)->textWidget, static_cast<char*>(newItem->data));
}
