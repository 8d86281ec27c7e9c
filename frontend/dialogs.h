// Short exchanges with the user on Motif's ready-made dialogs: a one-line
// prompt, a file selection, a modeless message box and a modal Yes/No
// question. Prompt and message objects delete themselves when answered.
#pragma once

#include <X11/Intrinsic.h>

class PromptDialog {
public:
    typedef void (*OkFn)(char* text, void* client);
    typedef void (*CancelFn)(void* client, PromptDialog* dialog);

    // Shows the prompt with an exclusive grab; the object frees itself on OK or Cancel.
    PromptDialog(Widget parent, const char* title, const char* label, OkFn okFn, CancelFn cancelFn, void* client);

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);

    Widget text;  // the box's "Text" child, or NULL
    OkFn okFn;
    CancelFn cancelFn;
    void* client;
    Widget shell;
};

class FileDialog {
public:
    typedef void (*OkFn)(const char* path, void* client);
    typedef void (*CancelFn)(void* client, FileDialog* dialog);

    // helpId 0: no Help button.
    FileDialog(Widget parent, const char* name, OkFn okFn, CancelFn cancelFn, void* client, int helpId);
    ~FileDialog();

    void SetFilter(const char* mask);
    void SetLabels(const char* okLabel, const char* cancelLabel);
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

// A directory chooser: a file dialog without the file list.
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

    // Modeless; the object deletes itself after OK or Cancel.
    MessageDialog(Widget parent, const char* title, const char* message, int helpId, bool withCancel,
                  ButtonFn okFn, ButtonFn cancelFn, void* client);
    ~MessageDialog();

    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void CancelCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer client, XtPointer call);

    Widget dialog;  // the XmMessageBox
    ButtonFn okFn;
    ButtonFn cancelFn;
    void* client;
    int helpId;
};

// A box with OK only, no help, no functions: the common error or notice.
void ShowMessage(const char* title, const char* message);

class QuestionDialog {
public:
    QuestionDialog(Widget parent, const char* title, const char* message);
    ~QuestionDialog();
    // Runs a local event loop until answered: 1 Yes, 2 No.
    int Wait();

    static void YesCallback(Widget w, XtPointer client, XtPointer call);
    static void NoCallback(Widget w, XtPointer client, XtPointer call);

    Widget dialog;
    int answer;  // 0 unanswered, 1 Yes, 2 No
};

// Status-line help texts and icon bars (library facilities for windows).
void AddHelpLineText(Widget w, Widget helpLabel, const char* text);
Widget CreateHelpLine(Widget parent);
void InitHelpLine();
void HelpLineFocusAction(Widget w, XEvent* event, String* params, Cardinal* count);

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
