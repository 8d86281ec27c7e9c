// The help browser on a real X server: opening at an entry, the window's
// lifetime (its Close button, the window manager, its parent's end), and rows
// chosen with the real pointer.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "globals.h"
#include "gui_fixture.h"
#include "controller.h"
#include "help.h"
#include "help_topics.h"
#include "launch.h"
#include "launch_fixtures.h"
#include "preferences.h"
#include "remote_control.h"
#include "tree_view.h"

namespace {

// Gives the open help window as its own class, or null when none is open, since static_cast keeps
// null as null; callers that dereference it must first make sure helpWindow is set.
HelpWindow* Window() {
    return static_cast<HelpWindow*>(helpWindow);
}

std::string ShownText() {
    // XmTextGetString hands back an allocated copy, so the text is copied into a std::string and
    // the copy freed with XtFree.
    char* value = XmTextGetString(Window()->textWidget);
    std::string text = value;
    XtFree(value);
    return text;
}

// The registered entry with this title: its text, and its topic's record.
struct Entry {
    // The title's text, the topic that holds it (for a subtopic, its parent topic), and its tree
    // row; all three stay null when no title matches, and item is null while no window shows the
    // row.
    const char* text = nullptr;
    Topic* topic = nullptr;
    TreeItem* item = nullptr;
};
// Searches topics in registration order, each topic before its subtopics, and gives the first
// match. For example, "Preferences" is found as a subtopic, so topic is its parent topic and item
// its row under "Dialog Boxes".
Entry Find(const char* title) {
    Entry e;
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* t = MyList<Topic>::Item(l);
        if (std::string(t->title) == title) return {t->text, t, t->item};
        for (MyListLink* s = t->subtopics.first; s; s = s->next) {
            SubTopic* sub = MyList<SubTopic>::Item(s);
            if (std::string(sub->title) == title) return {sub->text, t, sub->item};
        }
    }
    return e;
}

class HelpTest : public GuiTest {
protected:
    // A skipped base set-up leaves no toolkit, so nothing else may run. Otherwise the topics are
    // registered and topLevel is realised with a fixed 200 x 100 form before any help window is
    // opened from it.
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        RegisterHelpTopics();
        XtVaCreateManagedWidget("form", xmFormWidgetClass, topLevel, XmNwidth, 200, XmNheight, 100, nullptr);
        XtRealizeWidget(topLevel);
    }

    // Opens the window and waits until it can take input.
    void Open(int helpId, Widget parent = nullptr) {
        ShowHelp(parent != nullptr ? parent : topLevel, helpId);
        ASSERT_NE(helpWindow, nullptr);
        // Waits on the tree's drawing area rather than the shell, because pointer clicks land on
        // its rows; PumpIdle then lets the server finish the pending drawing.
        ASSERT_TRUE(WaitViewable(Window()->tree->drawingArea));
        PumpIdle();
    }

    void ExpectWelcome() {
        // The welcome page means no row is selected and the text holds "Welcome".
        EXPECT_EQ(Window()->tree->GetSelectedItem(), nullptr);
        EXPECT_NE(ShownText().find("Welcome"), std::string::npos);
    }
};

TEST_F(HelpTest, AnIdOpensTheWindowAtItsEntryUnderItsOpenTopic) {
    ASSERT_EQ(helpWindow, nullptr);
    Open(HELP_PREFERENCES);
    TreeItem* selected = Window()->tree->GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->text, "Preferences");
    EXPECT_EQ(selected, Find("Preferences").item);
    ASSERT_NE(selected->parent, nullptr);
    EXPECT_STREQ(selected->parent->text, "Dialog Boxes");
    EXPECT_TRUE(selected->parent->open);
    EXPECT_EQ(ShownText(), Find("Preferences").text);
    EXPECT_STREQ(XtName(Window()->GetShell()), "Ostrel Help");
}

TEST_F(HelpTest, EveryAddressedIdSelectsItsEntry) {
    const struct {
        int id;
        const char* title;
    } cases[] = {{HELP_MENU, "Menu"}, {HELP_ADD_FILE, "Add File"}, {HELP_OPEN_FILE, "Open File"},
                 {HELP_CONSOLE, "Console"}, {HELP_PREFERENCES, "Preferences"}};
    // The window is opened once; each later ShowHelp reuses it and must move the selection and
    // text to the addressed entry.
    Open(HELP_NONE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ShowHelp(topLevel, c.id);
        ASSERT_NE(Window()->tree->GetSelectedItem(), nullptr);
        EXPECT_STREQ(Window()->tree->GetSelectedItem()->text, c.title);
        EXPECT_EQ(ShownText(), Find(c.title).text);
    }
}

TEST_F(HelpTest, IdZeroOrAnUnknownIdChangesNothing) {
    Open(HELP_NONE);
    ExpectWelcome();
    // With nothing selected, an unknown id leaves the welcome page; after Console is chosen, ids
    // 0, 999 and -1 keep the same window, row and text.
    ShowHelp(topLevel, 999);
    ExpectWelcome();

    ShowHelp(topLevel, HELP_CONSOLE);
    MWindow* open = helpWindow;
    for (int id : {0, 999, -1}) {
        ShowHelp(topLevel, id);
        EXPECT_EQ(helpWindow, open);
        EXPECT_STREQ(Window()->tree->GetSelectedItem()->text, "Console");
        EXPECT_EQ(ShownText(), Find("Console").text);
    }
}

TEST_F(HelpTest, CloseButtonEndsTheWindowAndTheNextOneStartsAfresh) {
    Open(HELP_CONSOLE);
    Widget close = XtNameToWidget(Window()->GetShell(), "*button_form.Close");
    ASSERT_NE(close, nullptr);
    ClickWidget(close);
    // The window goes away only once the click's event is processed, hence the polling; afterwards
    // no topic keeps a row, so the next window builds its tree afresh.
    ASSERT_TRUE(PumpUntil([] { return helpWindow == nullptr; }));
    EXPECT_EQ(Find("Console").item, nullptr);
    EXPECT_EQ(Find("Panels").item, nullptr);

    Open(HELP_NONE);
    ExpectWelcome();
}

TEST_F(HelpTest, WindowManagerCloseClearsTheSlot) {
    Open(HELP_MENU);
    // The window manager's close request must clear helpWindow as the Close button does, or the
    // next Open would find a stale window.
    CloseFromWindowManager(Window()->GetShell());
    ASSERT_TRUE(PumpUntil([] { return helpWindow == nullptr; }));
    Open(HELP_MENU);
    EXPECT_STREQ(Window()->tree->GetSelectedItem()->text, "Menu");
}

TEST_F(HelpTest, TheWindowEndsWithTheDialogItWasOpenedFrom) {
    Widget dialogShell = XtVaCreatePopupShell("dialog", topLevelShellWidgetClass, topLevel, nullptr);
    Widget dialog =
        XtVaCreateManagedWidget("box", xmFormWidgetClass, dialogShell, XmNwidth, 100, XmNheight, 50, nullptr);
    XtPopup(dialogShell, XtGrabNone);
    Open(HELP_ADD_FILE, dialog);
    // Destroying the shell of the dialog the help window was opened from must end the help window
    // too and drop its rows.
    XtDestroyWidget(dialogShell);
    ASSERT_TRUE(PumpUntil([] { return helpWindow == nullptr; }));
    EXPECT_EQ(Find("Add File").item, nullptr);
    Open(HELP_OPEN_FILE);
    EXPECT_STREQ(Window()->tree->GetSelectedItem()->text, "Open File");
}

TEST_F(HelpTest, ARowChosenWithThePointerShowsItsText) {
    Open(HELP_NONE);
    for (const char* title : {"Command Line", "Panels", "Track", "Legal Notice"}) {
        SCOPED_TRACE(title);
        ClickTreeItem(Window()->tree, Find(title).item);
        // The row's text appears only after the click is handled, so the test polls until the
        // shown text matches that title's registered text.
        ASSERT_TRUE(PumpUntil([&] { return ShownText() == Find(title).text; }));
        EXPECT_STREQ(Window()->tree->GetSelectedItem()->text, title);
    }
}

TEST_F(HelpTest, TheRemoteHelpWordOpensTheWindowWithoutATopic) {
    // The literal's own closing NUL makes sizeof 7: the words "-h", "-h" and an empty one. Two
    // help words still open just the one window, at the welcome page.
    static const char twice[] = "-h\0-h\0";  // and the closing empty word
    RemoteExecuteCommands(twice, sizeof twice);
    ASSERT_NE(helpWindow, nullptr);
    ASSERT_TRUE(WaitViewable(Window()->GetShell()));
    ExpectWelcome();
}

TEST_F(HelpTest, OpenUrlInBrowserStartsTheBrowserAtThePlayersPage) {
    RecordingCommand command;
    command.UsePreferences();
    preferences->SetOptions(DEFAULT_OPTIONS | OPTION_NO_NETSCAPE);
    // The browser command becomes the recording program followed by " %s", so the click's launch
    // is captured as a record of arguments instead of starting a browser.
    preferences->SetString("BROWSER", (command.path + " %s").c_str(), "netscape %s");
    Open(HELP_NONE);
    Widget button = XtNameToWidget(Window()->GetShell(), "*button_form.Open URL in Browser");
    ASSERT_NE(button, nullptr);
    ClickWidget(button);
    CommandRecord record;
    ASSERT_TRUE(command.Wait(&record));
    // The one argument passed is the player's web page, and the help window stays open after the
    // launch.
    EXPECT_EQ(record.args, std::vector<std::string>{ostrelWebPage});
    PumpIdle();
    EXPECT_NE(helpWindow, nullptr);
}

// The extra button calls what was registered, with its client data; without
// one, Close sits alone in the middle of the row.
int extraCalls = 0;
XtPointer extraClient = nullptr;
// Counts calls and keeps the last client data, so the test can check the callback received the
// pointer given to SetHelpButton.
void RecordExtra(Widget, XtPointer client, XtPointer) {
    extraCalls++;
    extraClient = client;
}

TEST_F(HelpTest, TheExtraButtonCallsItsCallback) {
    int client = 0;
    SetHelpButton("Extra", RecordExtra, &client);
    Open(HELP_NONE);
    Widget extra = XtNameToWidget(Window()->GetShell(), "*button_form.Extra");
    ASSERT_NE(extra, nullptr);
    ClickWidget(extra);
    ASSERT_TRUE(PumpUntil([] { return extraCalls == 1; }));
    EXPECT_EQ(extraClient, &client);
    EXPECT_NE(helpWindow, nullptr);
    Window()->Close();
    ASSERT_TRUE(PumpUntil([] { return helpWindow == nullptr; }));

    // Clearing the registration removes the extra button; Close then spans positions 30 to 70,
    // which centres it in the button row.
    SetHelpButton(nullptr, nullptr, nullptr);
    Open(HELP_NONE);
    Widget close = XtNameToWidget(Window()->GetShell(), "*button_form.Close");
    int left = 0, right = 0;
    XtVaGetValues(close, XmNleftPosition, &left, XmNrightPosition, &right, nullptr);
    EXPECT_EQ(left, 30);
    EXPECT_EQ(right, 70);
    EXPECT_EQ(XtNameToWidget(Window()->GetShell(), "*button_form.Extra"), nullptr);
}

}  // namespace
