/*
 * Builds the program's Motif dialogs, status-line help and icon bars, tying each dialog's buttons
 * and window-manager close to static callbacks that get the owning object as client data. Prompt
 * and message objects free themselves inside those callbacks, so nothing may touch them after a
 * button. File and directory dialogs share template helpers and on OK or Cancel either hide or
 * delete themselves according to `reusable`. Message text is bounded by BoundedBoxText first, and
 * message boxes made while a holding shell is set wait in module state until that shell's first
 * MapNotify. QuestionDialog alone blocks, running the event loop until a callback sets its answer.
 */
#include "dialogs.h"

#include <Xm/AtomMgr.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box_text.h"
#include "form_layout.h"
#include "globals.h"

// Called without a NULL check by every Help callback below, so it must be set before any dialog
// with a nonzero help id is built.
void (*dialogHelpHook)(Widget parent, int helpId) = nullptr;
// Optional: ShownMessage checks it for NULL before calling.
void (*messageCutHandler)(const char* message) = nullptr;

namespace {

// Motif takes texts as non-const char*, never writing them.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

void SetLabel(Widget w, const char* label) {
    // XtNameToWidget returns NULL for a missing child; passing that result straight in then does
    // nothing.
    if (w == nullptr) return;
    XmString s = XmStringCreateLocalized(Text(label));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// `message` as a box shows it; what it leaves out goes to messageCutHandler.
std::string ShownMessage(const char* message) {
    bool cut = false;
    std::string shown = BoundedBoxText(message, &cut);
    // The handler gets the original message, not the bounded one, so it sees every line that the
    // box left out.
    if (cut && messageCutHandler != nullptr) messageCutHandler(message);
    return shown;
}

void UnmanageChild(Widget box, const char* name) {
    // A box without a child of that name is left as it is.
    Widget child = XtNameToWidget(box, name);
    if (child != nullptr) XtUnmanageChild(child);
}

// The characters of `s` in the default character set (XtFree them), or NULL
// when it has none.
char* StringText(XmString s) {
    char* text = nullptr;
    // Both a NULL `s` and a string without text in the default tag give NULL; callers check the
    // result before use.
    if (s == nullptr || !XmStringGetLtoR(s, Text(XmFONTLIST_DEFAULT_TAG), &text)) return nullptr;
    return text;
}

XtPointer HelpIdPointer(int helpId) {
    // Help ids travel in the callback's client pointer; going through intptr_t keeps the int
    // unchanged on the way back in HelpIdOf.
    return reinterpret_cast<XtPointer>(static_cast<intptr_t>(helpId));
}

int HelpIdOf(XtPointer pointer) {
    return static_cast<int>(reinterpret_cast<intptr_t>(pointer));
}

// ------------------------------------------------------- file selection
// FileDialog and DirDialog have the same fields and differ only where noted,
// so both run on these.

template <class Dialog>
void BuildSelection(Dialog* d, Widget parent, const char* name, int helpId, bool directoriesOnly) {
    // The shell made here is XtParent(d->dialog); hiding, showing and destruction all act on that
    // shell.
    d->dialog = XmCreateFileSelectionDialog(parent, Text(name), nullptr, 0);
    // The name is phrased as the window's title ("Choose a file"); left to
    // itself the toolkit would show the shell's name, "Choose a file_popup".
    XmString title = XmStringCreateLocalized(Text(name));
    XtVaSetValues(d->dialog, XmNdialogTitle, title, nullptr);
    XmStringFree(title);
    // OK, Cancel and close all get `d`, so the object must live as long as its widgets; the
    // destructors destroy the widgets.
    XtAddCallback(d->dialog, XmNokCallback, Dialog::OkCallback, d);
    XtAddCallback(d->dialog, XmNcancelCallback, Dialog::CancelCallback, d);
    // Help gets the id instead of `d`, so HelpCallback never touches the object.
    if (helpId != 0)
        XtAddCallback(d->dialog, XmNhelpCallback, Dialog::HelpCallback, HelpIdPointer(helpId));
    else
        UnmanageChild(d->dialog, "Help");
    if (directoriesOnly) {
        // Removes the file list's label and scrolled window, leaving the directory list and the
        // path field.
        UnmanageChild(d->dialog, "Items");
        UnmanageChild(d->dialog, "ItemsListSW");
    }
    // A window-manager close takes the Cancel path with `d`: cancelFn runs, then the dialog is
    // hidden or deleted.
    OnWindowManagerClose(XtParent(d->dialog), Dialog::CancelCallback, d);
    XtManageChild(d->dialog);
    // XtGrabNone: the selection is modeless, and other windows keep taking input.
    XtPopup(XtParent(d->dialog), XtGrabNone);
}

// Hides a reusable dialog, else deletes it (with its widgets).
template <class Dialog>
void HideOrDelete(Dialog* d) {
    // Unmapping keeps the widgets and their contents for Show to map again; deleting runs the
    // destructor, which destroys the shell.
    if (d->reusable)
        XUnmapWindow(XtDisplay(d->dialog), XtWindow(XtParent(d->dialog)));
    else
        delete d;
}

template <class Dialog>
void SelectionOk(Dialog* d, XtPointer call, bool directory) {
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
    // A NULL call struct or a value without default-tag text leaves `path` NULL, and then okFn is
    // not called.
    char* path = StringText(cbs != nullptr ? cbs->value : nullptr);
    if (directory && path != nullptr) DropTrailingSlash(path);
    if (d->okFn != nullptr && path != nullptr) d->okFn(path, d->client);
    if (!d->keepOpen) HideOrDelete(d);
    // `path` is a separate copy, not part of `d`, so it is still valid after HideOrDelete and is
    // freed last.
    XtFree(path);
}

template <class Dialog>
void SelectionCancel(Dialog* d) {
    // cancelFn gets `d` before HideOrDelete may delete it; the pointer stays usable afterwards
    // only for a reusable dialog.
    if (d->cancelFn != nullptr) d->cancelFn(d->client, d);
    HideOrDelete(d);
}

void SelectionFilter(Widget dialog, const char* mask) {
    XmString s = XmStringCreateLocalized(Text(mask));
    // Runs the search at once with `mask` as the directory mask and refreshes the lists.
    XmFileSelectionDoSearch(dialog, s);
    XmStringFree(s);
}

void SelectionShow(Widget dialog) {
    // Undoes HideOrDelete's unmap; the shell's window already exists because BuildSelection popped
    // it up.
    XMapWindow(XtDisplay(dialog), XtWindow(XtParent(dialog)));
}

// ------------------------------------------------- boxes held at start-up

// The shell whose first map the boxes in `heldBoxes` wait for (NULL: none).
Widget holdingShell = nullptr;
// Boxes made while holdingShell is set, in creation order; each has a destroy callback that takes
// it out if it dies first.
std::vector<Widget> heldBoxes;

void ForgetHeldBox(Widget box, XtPointer, XtPointer) {
    // A destroyed box leaves the list, so ShowHeldBoxes never manages a dead widget.
    heldBoxes.erase(std::remove(heldBoxes.begin(), heldBoxes.end(), box), heldBoxes.end());
}

void ShowHeldBoxes(Widget shell, XtPointer, XEvent* event, Boolean*) {
    // Only a map counts; other structure events, such as configure or unmap, leave the handler in
    // place.
    if (event->type != MapNotify) return;
    // The handler goes and holdingShell is cleared before managing, so later maps do nothing and
    // boxes made from now on show at once.
    XtRemoveEventHandler(shell, StructureNotifyMask, False, ShowHeldBoxes, nullptr);
    holdingShell = nullptr;
    std::vector<Widget> boxes;
    // Swapped out first: ForgetHeldBox, if it runs during the loop, then edits the empty heldBoxes
    // and not the list being walked.
    boxes.swap(heldBoxes);
    for (Widget box : boxes) {
        // The box is no longer held, so its ForgetHeldBox callback must not run for it later.
        XtRemoveCallback(box, XmNdestroyCallback, ForgetHeldBox, nullptr);
        XtManageChild(box);
    }
}

// Shows the box now, or once the holding shell is mapped.
void ShowBox(Widget box) {
    if (holdingShell == nullptr) {
        // Managing a message box's child pops up its dialog shell.
        XtManageChild(box);
        return;
    }
    heldBoxes.push_back(box);
    XtAddCallback(box, XmNdestroyCallback, ForgetHeldBox, nullptr);
}

}  // namespace

void HoldMessagesUntilMapped(Widget shell) {
    // Must be called before the shell's first map: the handler waits for a MapNotify, and one that
    // has already passed never comes again.
    holdingShell = shell;
    XtAddEventHandler(shell, StructureNotifyMask, False, ShowHeldBoxes, nullptr);
}

void OnWindowManagerClose(Widget shell, XtCallbackProc fn, XtPointer client) {
    // XmDO_NOTHING keeps the shell from unmapping or destroying itself on close, so only the added
    // callbacks act.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    // False: the atom is created if the server does not know it yet.
    Atom deleteWindow = XmInternAtom(XtDisplay(shell), Text("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, deleteWindow, fn, client);
}

void DropTrailingSlash(char* path) {
    size_t length = std::strlen(path);
    // length > 1 spares "/" itself; "/a/" becomes "/a", while "a//" loses only one slash and
    // becomes "a/".
    if (length > 1 && path[length - 1] == '/') path[length - 1] = '\0';
}

// ----------------------------------------------------------------- prompt

PromptDialog::PromptDialog(Widget parent, const char* title, const char* label, OkFn okFn, CancelFn cancelFn,
                           void* client)
    : text(nullptr), okFn(okFn), cancelFn(cancelFn), client(client), shell(nullptr) {
    // The shell's close does nothing, and no close callback is added, so only OK and Cancel end
    // the prompt.
    shell = XtVaCreatePopupShell(title, xmDialogShellWidgetClass, parent, XmNdeleteResponse, XmDO_NOTHING,
                                 XmNmappedWhenManaged, False, nullptr);
    XmString labelString = XmStringCreateLocalized(Text(label));
    // Modal through Motif, not through an Xt grab at the pop-up: when a window
    // opened earlier goes, Motif takes its grab off Xt's list with every grab
    // added after it and puts back only its own. An Xt grab of the prompt would
    // be lost then, and the prompt's pop-down would remove a grab not there.
    Widget box = XtVaCreateWidget("select", xmSelectionBoxWidgetClass, shell, XmNdialogType, XmDIALOG_PROMPT,
                                  XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, XmNselectionLabelString,
                                  labelString, nullptr);
    XmStringFree(labelString);
    // `this` is client data for OK and Cancel, and both end in Finish.
    XtAddCallback(box, XmNokCallback, OkCallback, this);
    XtAddCallback(box, XmNcancelCallback, CancelCallback, this);
    // NULL when the box has no "Text" child; ClearCallback receives it as it is and checks it
    // there.
    text = XtNameToWidget(box, "Text");
    if (text != nullptr)
        XtVaSetValues(text, XmNcolumns, 50, XmNbackground, WhitePixelOfScreen(XtScreen(parent)), nullptr);
    Widget help = XtNameToWidget(box, "Help");
    if (help != nullptr) {
        // The Help button becomes Clear; its callback gets the text field, not `this`, so it needs
        // no object.
        SetLabel(help, "Clear");
        XtAddCallback(box, XmNhelpCallback, ClearCallback, text);
    }
    XtManageChild(box);
    XtPopup(shell, XtGrabNone);
}

void PromptDialog::Finish() {
    // Destroying the shell takes the box and its children with it; after `delete this` the calling
    // callback must not touch the object.
    XtDestroyWidget(shell);
    delete this;
}

void PromptDialog::OkCallback(Widget w, XtPointer client, XtPointer) {
    auto* d = static_cast<PromptDialog*>(client);
    XmString value = nullptr;
    // XmNtextString hands back a copy, which is freed right after its text is read.
    XtVaGetValues(w, XmNtextString, &value, nullptr);
    char* typed = StringText(value);
    XmStringFree(value);
    // `typed` is freed once okFn returns, so the text is the callee's only during the call.
    if (d->okFn != nullptr && typed != nullptr) d->okFn(typed, d->client);
    XtFree(typed);
    d->Finish();
}

void PromptDialog::CancelCallback(Widget, XtPointer client, XtPointer) {
    auto* d = static_cast<PromptDialog*>(client);
    // cancelFn receives the dialog just before Finish; a pointer kept from it dangles afterwards.
    if (d->cancelFn != nullptr) d->cancelFn(d->client, d);
    d->Finish();
}

void PromptDialog::ClearCallback(Widget, XtPointer text, XtPointer) {
    // Empties the field without closing the prompt.
    if (text != nullptr) XtVaSetValues(static_cast<Widget>(text), XmNvalue, "", nullptr);
}

// ------------------------------------------------------------ file dialog

FileDialog::FileDialog(Widget parent, const char* name, OkFn okFn, CancelFn cancelFn, void* client, int helpId)
    : dialog(nullptr), keepOpen(false), reusable(false), okFn(okFn), cancelFn(cancelFn), client(client) {
    // BuildSelection shows the dialog at once; keepOpen and reusable are still false here and
    // first count at OK or Cancel.
    BuildSelection(this, parent, name, helpId, false);
}

FileDialog::~FileDialog() {
    // Destroys the shell, not only the box, so the window goes too.
    XtDestroyWidget(XtParent(dialog));
}

void FileDialog::SetFilter(const char* mask) {
    SelectionFilter(dialog, mask);
}

void FileDialog::SetLabels(const char* okLabel, const char* cancelLabel) {
    // A missing button makes SetLabel do nothing.
    if (okLabel != nullptr) SetLabel(XtNameToWidget(dialog, "OK"), okLabel);
    if (cancelLabel != nullptr) SetLabel(XtNameToWidget(dialog, "Cancel"), cancelLabel);
}

void FileDialog::Show() {
    SelectionShow(dialog);
}

void FileDialog::OkCallback(Widget, XtPointer client, XtPointer call) {
    SelectionOk(static_cast<FileDialog*>(client), call, false);
}

void FileDialog::CancelCallback(Widget, XtPointer client, XtPointer) {
    SelectionCancel(static_cast<FileDialog*>(client));
}

void FileDialog::HelpCallback(Widget w, XtPointer helpId, XtPointer) {
    // The help id came through the client pointer, so no object is needed here.
    dialogHelpHook(w, HelpIdOf(helpId));
}

// ------------------------------------------------------- directory dialog

DirDialog::DirDialog(Widget parent, const char* name, OkFn okFn, CancelFn cancelFn, void* client, int helpId)
    : dialog(nullptr), keepOpen(false), reusable(false), okFn(okFn), cancelFn(cancelFn), client(client) {
    // true: the file list is removed.
    BuildSelection(this, parent, name, helpId, true);
}

DirDialog::~DirDialog() {
    XtDestroyWidget(XtParent(dialog));
}

void DirDialog::SetFilter(const char* mask) {
    SelectionFilter(dialog, mask);
}

void DirDialog::Show() {
    SelectionShow(dialog);
}

void DirDialog::OkCallback(Widget, XtPointer client, XtPointer call) {
    // true: one trailing slash of the chosen path is dropped before okFn.
    SelectionOk(static_cast<DirDialog*>(client), call, true);
}

void DirDialog::CancelCallback(Widget, XtPointer client, XtPointer) {
    SelectionCancel(static_cast<DirDialog*>(client));
}

void DirDialog::HelpCallback(Widget w, XtPointer helpId, XtPointer) {
    dialogHelpHook(w, HelpIdOf(helpId));
}

// ---------------------------------------------------------- message box

MessageDialog::MessageDialog(Widget parent, const char* title, const char* message, int helpId, bool withCancel,
                             ButtonFn okFn, ButtonFn cancelFn, void* client)
    : dialog(nullptr), okFn(okFn), cancelFn(cancelFn), client(client), helpId(helpId) {
    // Bounded before the widget is made, so the box never gets the raw text; the full text goes to
    // messageCutHandler.
    std::string shown = ShownMessage(message);
    XmString messageString = XmStringCreateLocalized(Text(shown.c_str()));
    Arg args[2];
    XtSetArg(args[0], XmNmessageString, messageString);
    XtSetArg(args[1], XmNtitle, title);
    dialog = XmCreateMessageDialog(parent != nullptr ? parent : topLevel, Text("Error"), args, 2);
    XmStringFree(messageString);
    // With Cancel the box takes the question type, otherwise the plain message type.
    XtVaSetValues(dialog, XmNdialogType, withCancel ? XmDIALOG_QUESTION : XmDIALOG_MESSAGE, nullptr);
    XtAddCallback(dialog, XmNokCallback, OkCallback, this);
    Widget help = XtNameToWidget(dialog, "Help");
    // The Help button may be absent; without a help id it is hidden instead of left without a
    // callback.
    if (help != nullptr) {
        if (helpId != 0)
            XtAddCallback(help, XmNactivateCallback, HelpCallback, this);
        else
            XtUnmanageChild(help);
    }
    if (withCancel)
        XtAddCallback(dialog, XmNcancelCallback, CancelCallback, this);
    else
        UnmanageChild(dialog, "Cancel");
    OnWindowManagerClose(XtParent(dialog), WindowCloseCallback, this);
    // Managed now, or queued until the holding shell maps; from here on the object is reached only
    // through its callbacks.
    ShowBox(dialog);
}

MessageDialog::~MessageDialog() {
    XtDestroyWidget(XtParent(dialog));
}

void MessageDialog::OkCallback(Widget, XtPointer client, XtPointer) {
    auto* d = static_cast<MessageDialog*>(client);
    if (d->okFn != nullptr) d->okFn(d->client, d);
    // The function runs while the object is still whole; then the object and its widgets go.
    delete d;
}

void MessageDialog::CancelCallback(Widget, XtPointer client, XtPointer) {
    auto* d = static_cast<MessageDialog*>(client);
    if (d->cancelFn != nullptr) d->cancelFn(d->client, d);
    delete d;
}

void MessageDialog::HelpCallback(Widget, XtPointer client, XtPointer) {
    auto* d = static_cast<MessageDialog*>(client);
    // Help opens over the box's shell, not over the button.
    dialogHelpHook(XtParent(d->dialog), d->helpId);
}

void MessageDialog::WindowCloseCallback(Widget, XtPointer client, XtPointer) {
    // Neither okFn nor cancelFn runs: a close is neither answer.
    delete static_cast<MessageDialog*>(client);
}

void ShowMessage(const char* title, const char* message) {
    if (topLevel == nullptr) {
        std::fprintf(stderr, "%s: %s\n", title, message);
        return;
    }
    // The pointer is not kept: the object deletes itself on OK or close.
    new MessageDialog(topLevel, title, message, 0, false, nullptr, nullptr, nullptr);
}

// -------------------------------------------------------------- question

QuestionDialog::QuestionDialog(Widget parent, const char* title, const char* message)
    : dialog(nullptr), answer(0) {
    dialog = XmCreateQuestionDialog(parent != nullptr ? parent : topLevel, Text("dialog"), nullptr, 0);
    std::string shown = ShownMessage(message);
    // Unlike XmStringCreateLocalized, XmStringCreateLtoR turns "\n" into line breaks.
    XmString messageString = XmStringCreateLtoR(Text(shown.c_str()), Text(XmFONTLIST_DEFAULT_TAG));
    // The title goes on the shell, whose title the window manager shows.
    XtVaSetValues(XtParent(dialog), XmNtitle, title, nullptr);
    XtVaSetValues(dialog, XmNmessageString, messageString, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL,
                  nullptr);
    XmStringFree(messageString);
    // A window-manager close pops the shell down, and this answers No while the answer is still 0.
    XtAddCallback(XtParent(dialog), XmNpopdownCallback, NoCallback, this);
    XtAddCallback(dialog, XmNokCallback, YesCallback, this);
    SetLabel(XtNameToWidget(dialog, "OK"), "Yes");
    UnmanageChild(dialog, "Help");
    XtAddCallback(dialog, XmNcancelCallback, NoCallback, this);
    SetLabel(XtNameToWidget(dialog, "Cancel"), "No");
    // Managing the box pops up its dialog shell; Wait then blocks until an answer is set.
    XtManageChild(dialog);
}

QuestionDialog::~QuestionDialog() {
    // The destruction may be deferred past the object's end.
    XtRemoveCallback(XtParent(dialog), XmNpopdownCallback, NoCallback, this);
    XtDestroyWidget(XtParent(dialog));
}

int QuestionDialog::Wait() {
    while (answer == 0) XtAppProcessEvent(appContext, XtIMAll);
    return answer;
}

void QuestionDialog::YesCallback(Widget, XtPointer client, XtPointer) {
    // Sets 1 whether or not an answer exists; only NoCallback checks for 0.
    static_cast<QuestionDialog*>(client)->answer = 1;
}

// Also the pop-down that follows Yes, which must not turn the answer into No.
void QuestionDialog::NoCallback(Widget, XtPointer client, XtPointer) {
    auto* q = static_cast<QuestionDialog*>(client);
    // Cancel and the pop-down after it both arrive here; only the first sets 2.
    if (q->answer == 0) q->answer = 2;
}

// ------------------------------------------------------- status-line help

namespace {

// What a widget with a help text shows in which label; kept as long as the widget.
struct HelpLineRecord {
    Widget label;
    // Owned by the record: FreeHelpLineRecord frees it when the widget is destroyed.
    XmString text;
};

// Shared by every help label; made once in InitHelpLine and not freed in this code.
XmString defaultHelpLine = nullptr;
// Guards InitHelpLine so the action and the default string are made only once.
bool helpLineReady = false;

const char* const defaultHelpText = "Point to an area to get help";

// The destroy callback of the widget holding the record: frees the text and the record together.
void FreeHelpLineRecord(Widget, XtPointer client, XtPointer) {
    auto* record = static_cast<HelpLineRecord*>(client);
    XmStringFree(record->text);
    delete record;
}

void SetHelpLine(Widget label, XmString text) {
    XtVaSetValues(label, XmNlabelString, text, nullptr);
}

}  // namespace

void InitHelpLine() {
    if (helpLineReady) return;
    helpLineReady = true;
    static XtActionsRec actions[] = {{Text("focus"), HelpLineFocusAction}};
    XtAppAddActions(appContext, actions, XtNumber(actions));
    // Made after the action is registered; helpLineReady keeps either from happening twice.
    defaultHelpLine = XmStringCreateLocalized(Text(defaultHelpText));
}

Widget CreateHelpLine(Widget parent) {
    InitHelpLine();
    // The text is the widget's name, and a Motif label without a labelString shows its name, so
    // the line starts with the default text.
    return XtVaCreateManagedWidget(defaultHelpText, xmLabelWidgetClass, parent, nullptr);
}

void AddHelpLineText(Widget w, Widget helpLabel, const char* text) {
    InitHelpLine();  // the action must exist before the translations name it
    // Parsed on the first call only, then shared by every widget given a help text.
    static XtTranslations translations =
        XtParseTranslationTable("<EnterWindow>: focus(enter)  \n<LeaveWindow>: focus(leave)  \n");
    // The text is turned into the record's own XmString, so the caller's string need not outlive
    // this call.
    auto* record = new HelpLineRecord{helpLabel, XmStringCreateLocalized(Text(text))};
    // The record rides in XmNuserData; any other setting of this widget's userData replaces it.
    XtVaSetValues(w, XmNuserData, record, nullptr);
    // Merged into the widget's existing translations, adding the enter and leave bindings.
    XtOverrideTranslations(w, translations);
    XtAddCallback(w, XmNdestroyCallback, FreeHelpLineRecord, record);
}

void HelpLineFocusAction(Widget w, XEvent*, String* params, Cardinal* count) {
    if (*count != 1) XtError(Text("Wrong number of args!"));
    bool enter = std::strcmp(params[0], "enter") == 0;
    // Any parameter other than "enter" or "leave" is ignored silently.
    if (!enter && std::strcmp(params[0], "leave") != 0) return;
    HelpLineRecord* record = nullptr;
    XtVaGetValues(w, XmNuserData, &record, nullptr);
    // A widget with this action but no record in userData is left alone.
    if (record == nullptr) return;
    // Leaving restores the shared default line, not whatever text the label had before.
    SetHelpLine(record->label, enter ? record->text : defaultHelpLine);
}

// ---------------------------------------------------------------- icon bar

namespace {

// Places `w` at the top of its form, right of `left` (or at the form's left edge).
void AttachIcon(Widget w, Widget left) {
    AttachBelow(w, nullptr);
    AttachRightOf(w, left);
}

// AttachIcon, and `fn` (none when NULL) on the button's activation.
Widget AttachIconButton(Widget button, Widget left, XtCallbackProc fn, XtPointer client) {
    AttachIcon(button, left);
    // With `fn` NULL the button exists but does nothing when pressed.
    if (fn != nullptr) XtAddCallback(button, XmNactivateCallback, fn, client);
    return button;
}

Widget ChainOn(IconBarEntry* next, Widget parent, Widget w) {
    // Each entry builds the next one to its right, so the chain appears left to right in list
    // order; the return is this entry's widget, not the last one.
    if (next != nullptr) next->MakeIconBar(parent, w);
    return w;
}

}  // namespace

Widget IconBarSeparator::MakeIconBar(Widget parent, Widget left) {
    // A blank label serves as the spacer.
    Widget w = XtVaCreateManagedWidget(" ", xmLabelWidgetClass, parent, nullptr);
    AttachIcon(w, left);
    return ChainOn(next, parent, w);
}

Widget IconBarIcon::MakeIconBar(Widget parent, Widget left) {
    // Pixmap label with no margins and no highlight, so the icons sit close together.
    Widget b = XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, parent, XmNlabelType, XmPIXMAP,
                                       XmNlabelPixmap, pixmap, XmNmarginHeight, 0, XmNmarginWidth, 0,
                                       XmNhighlightThickness, 0, nullptr);
    return ChainOn(next, parent, AttachIconButton(b, left, fn, client));
}

Widget IconBarIconHelp::MakeIconBar(Widget parent, Widget left) {
    // The base call has already built the rest of the chain; the help text is then added to this
    // button alone.
    Widget b = IconBarIcon::MakeIconBar(parent, left);
    AddHelpLineText(b, helpLabel, helpText);
    return b;
}

Widget IconBarText::MakeIconBar(Widget parent, Widget left) {
    // The button's text is its widget name.
    Widget b = XtVaCreateManagedWidget(text, xmPushButtonWidgetClass, parent, XmNhighlightThickness, 0, nullptr);
    return ChainOn(next, parent, AttachIconButton(b, left, fn, client));
}

Widget IconBarTextHelp::MakeIconBar(Widget parent, Widget left) {
    Widget b = IconBarText::MakeIconBar(parent, left);
    AddHelpLineText(b, helpLabel, helpText);
    return b;
}

Widget CreateIconBar(Widget parent, IconBarEntry* first) {
    // Made unmanaged, so every child is created and attached before the form is managed.
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, parent, nullptr);
    if (first != nullptr) first->MakeIconBar(form, nullptr);
    XtManageChild(form);
    // Deleting the first entry deletes the whole chain through each destructor's `delete next`;
    // the widgets stay.
    delete first;
    return form;
}
