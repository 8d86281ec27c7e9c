// The window base class and the dialogs on a real X server, driven by real
// pointer and key input: lifetimes, buttons, grabs and what reaches the
// callers' functions.
#include <gtest/gtest.h>

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs.h"
#include "globals.h"
#include "gui_fixture.h"
#include "windows.h"

namespace {

// Sets *flag when `w` is destroyed.
void WatchDestroy(Widget w, bool* flag) {
    // The lambda captures nothing, so it converts to a plain Xt callback, and the flag travels as
    // client data. The flag must stay alive until the widget is destroyed. Because the flag is set
    // in the destroy phase, it turns true only when the destruction has really happened, and the
    // tests wait for that with PumpUntil.
    XtAddCallback(
        w, XmNdestroyCallback, [](Widget, XtPointer f, XtPointer) { *static_cast<bool*>(f) = true; }, flag);
}

using DialogsTest = GuiTest;

// ------------------------------------------------------------------ MWindow

// A window as the front end's windows are made: contents, a Close button, popped up.
class TestWindow : public MWindow {
public:
    // The form is created unmanaged, gets its button, and is then managed before the shell pops
    // up. The Close callback receives `this` as client data and calls MWindow::Close. The tests
    // show that this clears the owner's slot and runs this destructor.
    explicit TestWindow(MWindow** ownerRef) : MWindow(ownerRef, "Test Window", topLevel) {
        Widget form = XtVaCreateWidget("form", xmFormWidgetClass, shell, nullptr);
        closeButton = XtVaCreateManagedWidget("Close", xmPushButtonWidgetClass, form, nullptr);
        XtAddCallback(
            closeButton, XmNactivateCallback,
            [](Widget, XtPointer self, XtPointer) { static_cast<MWindow*>(self)->Close(); }, this);
        XtManageChild(form);
        XtPopup(shell, XtGrabNone);
    }
    // destroyed is static, so it counts destructions of every TestWindow in the process. The
    // window-slot test relies on this when it expects 1 and then 2.
    ~TestWindow() override { destroyed++; }

    Widget closeButton;
    static int destroyed;
};
int TestWindow::destroyed = 0;

// The slot that each TestWindow receives as ownerRef. The tests show it returns to nullptr once
// the window is gone.
MWindow* testWindow = nullptr;

// The opener's rule: one window per slot.
void OpenTestWindow() {
    // Passing &testWindow lets the window clear the slot itself, so the next call builds a new
    // window.
    if (testWindow == nullptr) testWindow = new TestWindow(&testWindow);
}

// The slot must be cleared by all three ways of closing: the Close button, the window manager, and
// a direct Close(). The last Close() also leaves no window behind for later tests.
TEST_F(DialogsTest, WindowSlotIsClearedByItsCloseButtonAndByTheWindowManager) {
    OpenTestWindow();
    MWindow* first = testWindow;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitViewable(first->GetShell()));
    char* name = XtName(first->GetShell());
    EXPECT_STREQ(name, "Test Window");
    OpenTestWindow();
    EXPECT_EQ(testWindow, first) << "a second opening while one is open makes nothing";

    // The cast holds because OpenTestWindow is the only code that fills the slot, and it always
    // creates a TestWindow.
    ClickWidget(static_cast<TestWindow*>(first)->closeButton);
    ASSERT_TRUE(PumpUntil([] { return testWindow == nullptr; }));
    EXPECT_EQ(TestWindow::destroyed, 1);

    OpenTestWindow();
    ASSERT_NE(testWindow, nullptr);
    ASSERT_TRUE(WaitViewable(testWindow->GetShell()));
    CloseFromWindowManager(testWindow->GetShell());
    ASSERT_TRUE(PumpUntil([] { return testWindow == nullptr; }));
    EXPECT_EQ(TestWindow::destroyed, 2);

    OpenTestWindow();
    EXPECT_NE(testWindow, nullptr) << "after a close the next opening builds a new window";
    testWindow->Close();
    ASSERT_TRUE(PumpUntil([] { return testWindow == nullptr; }));
}

// ------------------------------------------------------------ MessageDialog

struct ButtonCalls {
    // Keeps which button functions ran, in order, and the dialog pointer each one was handed. This
    // lets a test check that exactly one ran and that it received the same object the test
    // created.
    std::vector<std::string> calls;
    MessageDialog* dialog = nullptr;  // as handed to the last function
};

// Matches the (client, dialog) order that MessageDialog calls with. The client is the test's
// ButtonCalls.
void RecordOk(void* client, MessageDialog* dialog) {
    auto* record = static_cast<ButtonCalls*>(client);
    record->calls.push_back("ok");
    record->dialog = dialog;
}

void RecordCancel(void* client, MessageDialog* dialog) {
    auto* record = static_cast<ButtonCalls*>(client);
    record->calls.push_back("cancel");
    record->dialog = dialog;
}

// Help id 0 and false give a plain message box that shows only OK. The box widget is named Error,
// and the shell's title comes from the argument. The test never deletes d: clicking OK must call
// only the OK function and then destroy the shell, which is seen through the destroy flag.
TEST_F(DialogsTest, MessageBoxShowsOnlyOkAndItsOkCallsTheFunctionThenDestroysTheBox) {
    ButtonCalls record;
    auto* d = new MessageDialog(topLevel, "Ostrel Error", "The engine has gone.", 0, false, RecordOk, RecordCancel,
                                &record);
    Widget box = d->dialog;
    Widget shell = XtParent(box);
    bool destroyed = false;
    WatchDestroy(shell, &destroyed);
    ASSERT_TRUE(WaitViewable(shell));
    EXPECT_STREQ(XtName(box), "Error");
    char* title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Ostrel Error");
    unsigned char type = 0;
    XtVaGetValues(box, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, XmDIALOG_MESSAGE);
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON))) << "helpId 0: no Help button";
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)));
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON)));

    ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_EQ(record.calls, std::vector<std::string>{"ok"});
    EXPECT_EQ(record.dialog, d);
}

TEST_F(DialogsTest, MessageBoxWithHelpAndCancel) {
    ButtonCalls record;
    // A non-zero help id and true give a question box with Help and Cancel. Cancel must call only
    // the cancel function, pass d, and destroy the box.
    auto* d = new MessageDialog(topLevel, "Ostrel", "Really?", 300, true, RecordOk, RecordCancel, &record);
    Widget box = d->dialog;
    bool destroyed = false;
    WatchDestroy(XtParent(box), &destroyed);
    ASSERT_TRUE(WaitViewable(XtParent(box)));
    unsigned char type = 0;
    XtVaGetValues(box, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, XmDIALOG_QUESTION);
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON)));
    ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_EQ(record.calls, std::vector<std::string>{"cancel"});
    EXPECT_EQ(record.dialog, d);
}

TEST_F(DialogsTest, MessageBoxClosedByTheWindowManagerGoesWithoutCallingAnything) {
    ButtonCalls record;
    auto* d = new MessageDialog(topLevel, "Ostrel", "Notice", 0, true, RecordOk, RecordCancel, &record);
    Widget shell = XtParent(d->dialog);
    bool destroyed = false;
    WatchDestroy(shell, &destroyed);
    ASSERT_TRUE(WaitViewable(shell));
    // A close from the window manager destroys the shell without calling either function, so the
    // record stays empty.
    CloseFromWindowManager(shell);
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(DialogsTest, ShowMessageIsAnOkOnlyBoxOnTheTopLevel) {
    // ShowMessage returns no handle, so the box is found by its name under topLevel. The test
    // checks that its shell is a direct child of topLevel.
    ShowMessage("Ostrel", "Hello there");
    Widget box = XtNameToWidget(topLevel, "*Error");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitViewable(XtParent(box)));
    EXPECT_EQ(XtParent(XtParent(box)), topLevel);
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)));
    bool destroyed = false;
    WatchDestroy(XtParent(box), &destroyed);
    ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
}

// ------------------------------------------------------------- PromptDialog

struct PromptResult {
    // texts collects every text passed on OK, in order. cancels counts the calls to the cancel
    // function.
    std::vector<std::string> texts;
    int cancels = 0;
};

void PromptOk(char* text, void* client) {
    // Unlike the cancel function, the OK function takes the text first and the client second.
    // push_back copies the text into a std::string, so the pointer is not kept beyond the call.
    static_cast<PromptResult*>(client)->texts.push_back(text);
}

void PromptCancel(void* client, PromptDialog*) {
    static_cast<PromptResult*>(client)->cancels++;
}

// A prompt as the menu makes it, with its widgets found for the test.
struct OpenPrompt {
    // The selection box is found by the name "select" under the prompt's shell. destroyed gets its
    // default value before this body runs, so WatchDestroy points at an initialised member. This
    // object must outlive the shell, because the callback writes into it.
    explicit OpenPrompt(PromptResult* result) {
        auto* prompt = new PromptDialog(topLevel, "Open a URL", "Enter URL:", PromptOk, PromptCancel, result);
        shell = prompt->shell;
        text = prompt->text;
        box = XtNameToWidget(shell, "select");
        WatchDestroy(shell, &destroyed);
    }
    Widget shell, box, text;
    bool destroyed = false;
};

// The text field is 50 columns wide, and the Help button is relabelled Clear. Clear must empty the
// field and leave the prompt open. OK must pass the typed text exactly once and then destroy the
// prompt, with no cancel.
TEST_F(DialogsTest, PromptOkPassesTheTypedTextAndClearEmptiesTheField) {
    PromptResult result;
    OpenPrompt prompt(&result);
    ASSERT_NE(prompt.box, nullptr);
    ASSERT_NE(prompt.text, nullptr);
    ASSERT_TRUE(WaitViewable(prompt.shell));
    EXPECT_STREQ(XtName(prompt.shell), "Open a URL");
    short columns = 0;
    XtVaGetValues(prompt.text, XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 50);
    Widget clear = XmSelectionBoxGetChild(prompt.box, XmDIALOG_HELP_BUTTON);
    EXPECT_EQ(LabelText(clear), "Clear");

    ClickWidget(prompt.text);
    TypeText("junk");
    // The typed keys go through the X server, so the field is polled until the text has arrived.
    ASSERT_TRUE(PumpUntil([&] { return std::string(XmTextFieldGetString(prompt.text)) == "junk"; }));
    ClickWidget(clear);
    char* value = XmTextFieldGetString(prompt.text);
    EXPECT_STREQ(value, "");
    XtFree(value);
    EXPECT_TRUE(WidgetViewable(prompt.shell)) << "Clear leaves the prompt open";
    EXPECT_FALSE(prompt.destroyed);

    ClickWidget(prompt.text);
    TypeText("http://radio.example/live.mp3");
    ClickWidget(XmSelectionBoxGetChild(prompt.box, XmDIALOG_OK_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return prompt.destroyed; }));
    EXPECT_EQ(result.texts, std::vector<std::string>{"http://radio.example/live.mp3"});
    EXPECT_EQ(result.cancels, 0);
}

// A separate top-level shell with a button shows the grab at work: the click counts before the
// prompt, is lost while the prompt is up, and counts again once the prompt is gone. Closing from
// the window manager must neither hide nor destroy the prompt, so only its Cancel button ends it.
TEST_F(DialogsTest, PromptKeepsTheInputToItselfAndOnlyItsButtonsEndIt) {
    // Another window of the application, whose button the grab must keep away.
    int pressed = 0;
    Widget other = XtVaCreatePopupShell("other", topLevelShellWidgetClass, topLevel, XmNx, 600, XmNy, 600, nullptr);
    Widget button = XtVaCreateManagedWidget("Press", xmPushButtonWidgetClass, other, XmNwidth, 120, XmNheight, 60,
                                            nullptr);
    XtAddCallback(
        button, XmNactivateCallback, [](Widget, XtPointer n, XtPointer) { ++*static_cast<int*>(n); }, &pressed);
    XtPopup(other, XtGrabNone);
    ASSERT_TRUE(WaitViewable(other));
    ClickWidget(button);
    ASSERT_TRUE(PumpUntil([&] { return pressed == 1; })) << "the button works before the prompt";

    PromptResult result;
    OpenPrompt prompt(&result);
    ASSERT_TRUE(WaitViewable(prompt.shell));
    ClickWidget(button);
    // A click that must not arrive cannot be waited for, so the loop runs for a fixed 100 before
    // the count is checked.
    PumpFor(100);
    EXPECT_EQ(pressed, 1) << "the prompt's exclusive grab keeps the click away";

    CloseFromWindowManager(prompt.shell);
    PumpFor(100);
    EXPECT_TRUE(WidgetViewable(prompt.shell)) << "the window manager cannot close a prompt";
    EXPECT_FALSE(prompt.destroyed);

    ClickWidget(XmSelectionBoxGetChild(prompt.box, XmDIALOG_CANCEL_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return prompt.destroyed; }));
    EXPECT_EQ(result.cancels, 1);
    EXPECT_TRUE(result.texts.empty());
    ClickWidget(button);
    EXPECT_TRUE(PumpUntil([&] { return pressed == 2; })) << "the grab ends with the prompt";
}

// --------------------------------------------------------------- FileDialog

class FileDialogTest : public DialogsTest {
protected:
    // Calls GuiTest::SetUp (DialogsTest is only an alias of it). If that skipped the test, no file
    // is made. Otherwise every test starts with one.mp3 in its own temporary directory.
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        Touch("one.mp3");
    }
    void Touch(const char* name) {
        // Opening with "w" creates an empty file or truncates an existing one. The ASSERT in this
        // void helper leaves only the helper, not the test.
        FILE* f = fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // The file names the dialog's list shows.
    static std::vector<std::string> ListedFiles(Widget dialog) {
        XmStringTable items = nullptr;
        int count = 0;
        // Reads the list that the dialog's last search produced, so it shows exactly what is on
        // the screen.
        XtVaGetValues(dialog, XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back(TextOf(items[i]));
        return names;
    }
    // Puts `path` in the selection field with real keys.
    static void TypeSelection(Widget dialog, const std::string& path) {
        // The field is emptied with real BackSpace presses from its end. The limit of 200 stops
        // the loop if the field never empties. Then the path is typed.
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        ClickWidget(text);
        PressKey("End");
        for (int i = 0; i < 200 && XmTextFieldGetLastPosition(text) > 0; i++) PressKey("BackSpace");
        TypeText(path.c_str());
    }

    // folder is declared before dir, so it is constructed first, and dir can take its root in a
    // default member initialiser.
    TempDir folder;
    const std::string dir = folder.root();
};

struct FileCalls {
    // paths collects every path the OK function receives. cancels counts the calls to the cancel
    // function.
    std::vector<std::string> paths;
    int cancels = 0;
};

// Like the prompt's OK function, this takes the path before the client, and it copies the path
// into the vector.
void FileOk(const char* path, void* client) {
    static_cast<FileCalls*>(client)->paths.push_back(path);
}

void FileCancel(void* client, FileDialog*) {
    static_cast<FileCalls*>(client)->cancels++;
}

// keepOpen makes each OK call FileOk once and leave the dialog up, so two clicks give two
// identical paths. Help id 0 hides Help, and SetLabels renames OK and Cancel. The dialog is not
// reusable, so Cancel calls FileCancel and destroys it.
TEST_F(FileDialogTest, KeepOpenCallsOncePerOkAndStays) {
    FileCalls calls;
    auto* d = new FileDialog(topLevel, "Add a file to the PlayList", FileOk, FileCancel, &calls, 0);
    d->keepOpen = true;
    d->SetLabels("Append", "Close");
    d->SetFilter((dir + "/*.mp*").c_str());
    Widget shell = XtParent(d->dialog);
    bool destroyed = false;
    WatchDestroy(shell, &destroyed);
    ASSERT_TRUE(WaitViewable(shell));
    EXPECT_FALSE(XtIsManaged(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_HELP_BUTTON)));
    Widget ok = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON);
    Widget cancel = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_EQ(LabelText(ok), "Append");
    EXPECT_EQ(LabelText(cancel), "Close");

    std::string path = dir + "/one.mp3";
    TypeSelection(d->dialog, path);
    ClickWidget(ok);
    ASSERT_TRUE(PumpUntil([&] { return calls.paths.size() == 1; }));
    ClickWidget(ok);
    ASSERT_TRUE(PumpUntil([&] { return calls.paths.size() == 2; }));
    // A short extra wait lets a third, unexpected call arrive before the exact comparison.
    PumpFor(50);
    EXPECT_EQ(calls.paths, (std::vector<std::string>{path, path}));
    EXPECT_TRUE(WidgetViewable(shell)) << "keepOpen: OK leaves the dialog on the screen";

    ClickWidget(cancel);  // not reusable: Cancel destroys it all the same
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_EQ(calls.cancels, 1);
}

// reusable makes OK and Cancel hide the dialog instead of destroying it. Show then brings it back
// unchanged: the same directory and the same list, even though two.mp3 was created while it was
// hidden. A null cancel function is accepted, and help id 201 shows Help.
TEST_F(FileDialogTest, ReusableHidesAndShowBringsItBackAsItWas) {
    FileCalls calls;
    auto* d = new FileDialog(topLevel, "Choose a file", FileOk, nullptr, &calls, 201);
    d->reusable = true;
    d->SetFilter((dir + "/*.mp*").c_str());
    Widget shell = XtParent(d->dialog);
    bool destroyed = false;
    WatchDestroy(shell, &destroyed);
    ASSERT_TRUE(WaitViewable(shell));
    char* title = nullptr;
    // XFetchName reads the name the X window itself carries, not the widget's resource. The
    // returned string is freed with XFree.
    XFetchName(display, XtWindow(shell), &title);  // what the window manager shows
    EXPECT_STREQ(title, "Choose a file");
    XFree(title);
    EXPECT_TRUE(XtIsManaged(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_HELP_BUTTON)));
    EXPECT_EQ(ListedFiles(d->dialog), std::vector<std::string>{dir + "/one.mp3"});

    TypeSelection(d->dialog, dir + "/one.mp3");
    ClickWidget(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return !WidgetViewable(shell); }));
    EXPECT_EQ(calls.paths, std::vector<std::string>{dir + "/one.mp3"});
    EXPECT_FALSE(destroyed);

    Touch("two.mp3");  // the search is not run again when the dialog comes back
    d->Show();
    ASSERT_TRUE(WaitViewable(shell));
    XmString dirString = nullptr;
    XtVaGetValues(d->dialog, XmNdirectory, &dirString, nullptr);
    EXPECT_EQ(TextOf(dirString), dir + "/");
    XmStringFree(dirString);
    EXPECT_EQ(ListedFiles(d->dialog), std::vector<std::string>{dir + "/one.mp3"});

    ClickWidget(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_CANCEL_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return !WidgetViewable(shell); }));
    // A close from the window manager while the dialog is hidden must do nothing. While it is
    // shown, the close acts as Cancel and hides it. Only delete d destroys the shell.
    CloseFromWindowManager(shell);  // while hidden: it stays hidden and whole
    PumpIdle();
    EXPECT_FALSE(destroyed);
    d->Show();
    ASSERT_TRUE(WaitViewable(shell));
    CloseFromWindowManager(shell);  // acts as Cancel: hides
    ASSERT_TRUE(PumpUntil([&] { return !WidgetViewable(shell); }));
    d->Show();
    ASSERT_TRUE(WaitViewable(shell));
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(calls.paths.size(), 1u);
    delete d;
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
}

// DirDialog unmanages the file list and its scrolled window, so only directories can be picked. A
// selection typed with a trailing slash reaches the OK function as the bare directory path, and
// the dialog is destroyed after OK.
TEST_F(FileDialogTest, DirectoryChooserShowsNoFilesAndDropsTheTrailingSlash) {
    FileCalls calls;
    auto* d = new DirDialog(topLevel, "Choose a directory", FileOk, nullptr, &calls, 0);
    d->SetFilter((dir + "/*").c_str());
    Widget shell = XtParent(d->dialog);
    bool destroyed = false;
    WatchDestroy(shell, &destroyed);
    ASSERT_TRUE(WaitViewable(shell));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(d->dialog, "ItemsListSW")));
    EXPECT_FALSE(XtIsManaged(XtNameToWidget(d->dialog, "Items")));
    TypeSelection(d->dialog, dir + "/");
    ClickWidget(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    EXPECT_EQ(calls.paths, std::vector<std::string>{dir});
}

// ----------------------------------------------------------- QuestionDialog

// Asks, answers with `act` on the box once it is shown, and gives Wait's result.
int AskAndAnswer(const std::function<void(Widget box)>& act) {
    // Wait runs its own loop until the question is answered, so the answer has to be scheduled
    // beforehand. WhenViewable runs act once the box's shell is on the screen. The dialog is
    // deleted only after Wait has returned.
    auto* q = new QuestionDialog(topLevel, "Create Corvane Preferences Directory ?", "Line one\nline two");
    Widget box = q->dialog;
    WhenViewable([box] { return XtParent(box); }, [box, act](Widget) { act(box); });
    int answer = q->Wait();
    delete q;
    return answer;
}

// Yes gives 1. No and a close from the window manager both give 2. The first case also checks the
// labels, that Help is hidden, the title, and that the dialog style is full-application modal.
TEST_F(DialogsTest, QuestionAnswersYesOneNoTwoAndWindowManagerCloseTwo) {
    int yes = AskAndAnswer([](Widget box) {
        Widget ok = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
        EXPECT_EQ(LabelText(ok), "Yes");
        EXPECT_EQ(LabelText(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)), "No");
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON)));
        char* title = nullptr;
        XtVaGetValues(XtParent(box), XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, "Create Corvane Preferences Directory ?");
        unsigned char style = 0;
        XtVaGetValues(box, XmNdialogStyle, &style, nullptr);
        EXPECT_EQ(style, XmDIALOG_FULL_APPLICATION_MODAL);
        ClickWidget(ok);
    });
    EXPECT_EQ(yes, 1) << "the pop-down that follows Yes does not make it No";
    EXPECT_EQ(AskAndAnswer([](Widget box) { ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)); }), 2);
    EXPECT_EQ(AskAndAnswer([](Widget box) { CloseFromWindowManager(XtParent(box)); }), 2);
}

// --------------------------------------------------- status line and icon bar

void CountPress(Widget, XtPointer n, XtPointer) {
    // Has the XtCallbackProc signature, so it can be given directly as a button's callback with a
    // counter as client data.
    ++*static_cast<int*>(n);
}

TEST_F(DialogsTest, IconBarChainsLeftToRightAndHelpTextsFollowThePointer) {
    Widget shell = XtVaCreatePopupShell("bar", topLevelShellWidgetClass, topLevel, XmNx, 100, XmNy, 100, nullptr);
    Widget column = XtVaCreateWidget("column", xmFormWidgetClass, shell, nullptr);
    Widget helpLine = CreateHelpLine(column);
    int presses = 0;
    // The items form a chain, and each constructor takes the item that follows it as its last
    // argument: Play, then a separator named " ", then Stop. The bar lays them out left to right
    // in that order. Stop has no function and no help text.
    Widget bar = CreateIconBar(
        column, new IconBarTextHelp("Play", CountPress, &presses, helpLine, "Starts playing",
                                    new IconBarSeparator(new IconBarText("Stop", nullptr, nullptr, nullptr))));
    // The bar is attached to the top of the form, and the help line is attached below it.
    XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(helpLine, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, bar, nullptr);
    XtManageChild(column);
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(WaitViewable(shell));

    Widget play = XtNameToWidget(bar, "Play");
    Widget separator = XtNameToWidget(bar, " ");
    Widget stop = XtNameToWidget(bar, "Stop");
    ASSERT_TRUE(play && separator && stop);
    Position playX, sepX, stopX;
    XtVaGetValues(play, XmNx, &playX, nullptr);
    XtVaGetValues(separator, XmNx, &sepX, nullptr);
    XtVaGetValues(stop, XmNx, &stopX, nullptr);
    EXPECT_LT(playX, sepX);
    EXPECT_LT(sepX, stopX);
    EXPECT_EQ(LabelText(helpLine), "Point to an area to get help");

    ClickWidget(play);
    EXPECT_TRUE(PumpUntil([&] { return presses == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return LabelText(helpLine) == "Starts playing"; }));
    // The pointer moves onto Stop to click it, so it leaves Play. The default line must return
    // even though Stop has no help text of its own.
    ClickWidget(stop);  // leaving Play brings the default line back
    EXPECT_TRUE(PumpUntil([&] { return LabelText(helpLine) == "Point to an area to get help"; }));
    // The test made this shell itself, so it destroys it.
    XtDestroyWidget(shell);
}

}  // namespace
