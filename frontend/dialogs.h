// Short exchanges with the user on Motif's ready-made dialogs: a one-line
// prompt, a file selection, a modeless message box and a modal Yes/No
// question. Prompt and message objects delete themselves when answered.
#pragma once

#include <X11/Intrinsic.h>

// Opens the help entry `helpId` (never 0) over `parent`: the Help buttons of
// the dialogs below go through it. The application sets it before it makes a
// dialog with a help id.
extern void (*dialogHelpHook)(Widget parent, int helpId);

class PromptDialog {
public:
    typedef void (*OkFn)(char* text, void* client);
    typedef void (*CancelFn)(void* client, PromptDialog* dialog);

    // Shows the prompt modal to the whole application (only the prompt takes
    // input); the window manager cannot close it. On OK or Cancel it calls the
    // function, destroys its widgets and frees itself (create it with new; keep
    // no pointer). OK's text is the caller's only while the call lasts.
    PromptDialog(Widget parent, const char* title, const char* label, OkFn okFn, CancelFn cancelFn, void* client);

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);

    Widget text;  // the box's "Text" child, or NULL
    OkFn okFn;
    CancelFn cancelFn;
    void* client;
    Widget shell;

private:
    ~PromptDialog() = default;  // only its own callbacks free it
    void Finish();
};

class FileDialog {
public:
    typedef void (*OkFn)(const char* path, void* client);
    typedef void (*CancelFn)(void* client, FileDialog* dialog);

    // A file selection dialog named `name` (the title), shown at once without
    // a grab. helpId 0: no Help button. The owner sets keepOpen and reusable
    // right after. OK and Cancel destroy the dialog and delete the object,
    // unless it is reusable: then they only hide it, and its owner shows it
    // again with Show; keepOpen keeps it on the screen after OK. A
    // window-manager close acts as Cancel.
    FileDialog(Widget parent, const char* name, OkFn okFn, CancelFn cancelFn, void* client, int helpId);
    ~FileDialog();

    // Searches with `mask` ("*.pls", or a directory and a pattern) at once;
    // the search is not repeated when the dialog is shown again.
    void SetFilter(const char* mask);
    // Relabels OK and Cancel; NULL keeps a label.
    void SetLabels(const char* okLabel, const char* cancelLabel);
    // Maps a hidden reusable dialog again, with the contents it had.
    void Show();

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer helpId, XtPointer call);

    Widget dialog;    // the XmFileSelectionBox
    bool keepOpen;    // OK leaves the dialog on the screen
    bool reusable;    // OK and Cancel only hide the dialog
    OkFn okFn;
    CancelFn cancelFn;
    void* client;
};

// A directory chooser: a file dialog without the file list, whose OK drops one
// trailing "/" of the path (not of "/" itself). Otherwise as FileDialog.
class DirDialog {
public:
    typedef void (*OkFn)(const char* path, void* client);
    typedef void (*CancelFn)(void* client, DirDialog* dialog);

    DirDialog(Widget parent, const char* name, OkFn okFn, CancelFn cancelFn, void* client, int helpId);
    ~DirDialog();

    void SetFilter(const char* mask);
    void Show();

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer helpId, XtPointer call);

    Widget dialog;
    bool keepOpen;
    bool reusable;
    OkFn okFn;
    CancelFn cancelFn;
    void* client;
};

class MessageDialog {
public:
    typedef void (*ButtonFn)(void* client, MessageDialog* dialog);

    // A modeless box named "Error" under `parent` (NULL: topLevel), shown at
    // once (or as HoldMessagesUntilMapped says). helpId 0: no Help button;
    // withCancel false: no Cancel button. The box shows `message` as
    // BoundedBoxText bounds it; a message whose lines it cannot all show is
    // also given whole to messageCutHandler.
    // Create it with new and keep no pointer: OK and Cancel call their
    // function, then delete the object and its widgets; a window-manager
    // close deletes them without calling either.
    MessageDialog(Widget parent, const char* title, const char* message, int helpId, bool withCancel,
                  ButtonFn okFn, ButtonFn cancelFn, void* client);
    ~MessageDialog();

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer client, XtPointer call);
    static void WindowCloseCallback(Widget w, XtPointer client, XtPointer call);

    Widget dialog;  // the XmMessageBox
    ButtonFn okFn;
    ButtonFn cancelFn;
    void* client;
    int helpId;
};

// Takes the whole text of a message whose box could not show all its lines
// (the console, set at start-up); NULL: nobody.
extern void (*messageCutHandler)(const char* message);

// Message boxes made from now until `shell` (the main window's) is first
// mapped wait and come up right after it. Shown at once while the program
// starts, a box would be mapped before the main window, and the window
// manager would then put the main window over it.
void HoldMessagesUntilMapped(Widget shell);

// Calls `fn` with `client` when the window manager asks to close `shell`,
// which then does nothing else of its own. Several may be added; they run in
// the order added.
void OnWindowManagerClose(Widget shell, XtCallbackProc fn, XtPointer client);

// A box on topLevel with OK only, no help, no functions: the common error or
// notice. Without a toolkit (topLevel NULL) the text goes to standard error.
void ShowMessage(const char* title, const char* message);

class QuestionDialog {
public:
    // Shows a Yes/No box named "dialog" under `parent` (NULL: topLevel),
    // modal for the whole application; "\n" in `message` breaks lines.
    QuestionDialog(Widget parent, const char* title, const char* message);
    // Destroys the box; the user deletes the object after Wait.
    ~QuestionDialog();
    // Runs a local event loop (every event source is served) until answered:
    // 1 Yes, 2 No or any other pop-down (a window-manager close). An already
    // answered question returns its answer at once.
    int Wait();

    static void YesCallback(Widget w, XtPointer client, XtPointer call);
    static void NoCallback(Widget w, XtPointer client, XtPointer call);

    Widget dialog;
    int answer;  // 0 unanswered, 1 Yes, 2 No
};

// Status-line help texts and icon bars (library facilities for windows).
// While the pointer is in `w`, `helpLabel` shows `text` (then the default
// line again). Keeps the text in w's "userData" while w lives.
void AddHelpLineText(Widget w, Widget helpLabel, const char* text);
// A managed label "Point to an area to get help" under `parent`.
Widget CreateHelpLine(Widget parent);
// Registers the "focus" action and the default line; once per process.
void InitHelpLine();
// The "focus" action: focus(enter) shows w's help text, focus(leave) the
// default line. Any count of parameters but one is a fatal toolkit error.
void HelpLineFocusAction(Widget w, XEvent* event, String* params, Cardinal* count);

// Drops one trailing "/" of a path longer than one byte, in place.
void DropTrailingSlash(char* path);

class IconBarEntry {
public:
    explicit IconBarEntry(IconBarEntry* next) : next(next) {}
    virtual ~IconBarEntry() { delete next; }
    virtual Widget MakeIconBar(Widget parent, Widget left) { (void)parent; (void)left; return nullptr; }

    IconBarEntry* next;
};

class IconBarSeparator : public IconBarEntry {
public:
    explicit IconBarSeparator(IconBarEntry* next) : IconBarEntry(next) {}
    Widget MakeIconBar(Widget parent, Widget left) override;
};

class IconBarIcon : public IconBarEntry {
public:
    IconBarIcon(Pixmap pixmap, XtCallbackProc fn, XtPointer client, IconBarEntry* next)
        : IconBarEntry(next), fn(fn), client(client), pixmap(pixmap) {}
    Widget MakeIconBar(Widget parent, Widget left) override;

    XtCallbackProc fn;
    XtPointer client;
    Pixmap pixmap;
};

class IconBarIconHelp : public IconBarIcon {
public:
    IconBarIconHelp(Pixmap pixmap, XtCallbackProc fn, XtPointer client, Widget helpLabel, const char* helpText,
                    IconBarEntry* next)
        : IconBarIcon(pixmap, fn, client, next), helpText(helpText), helpLabel(helpLabel) {}
    Widget MakeIconBar(Widget parent, Widget left) override;

    const char* helpText;
    Widget helpLabel;
};

class IconBarText : public IconBarEntry {
public:
    IconBarText(const char* text, XtCallbackProc fn, XtPointer client, IconBarEntry* next)
        : IconBarEntry(next), text(text), fn(fn), client(client) {}
    Widget MakeIconBar(Widget parent, Widget left) override;

    const char* text;
    XtCallbackProc fn;
    XtPointer client;
};

class IconBarTextHelp : public IconBarText {
public:
    IconBarTextHelp(const char* text, XtCallbackProc fn, XtPointer client, Widget helpLabel, const char* helpText,
                    IconBarEntry* next)
        : IconBarText(text, fn, client, next), helpText(helpText), helpLabel(helpLabel) {}
    Widget MakeIconBar(Widget parent, Widget left) override;

    const char* helpText;
    Widget helpLabel;
};

// Makes a form under `parent` holding the chain's widgets, then deletes the chain.
Widget CreateIconBar(Widget parent, IconBarEntry* first);
