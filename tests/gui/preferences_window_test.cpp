// The preferences window on a real X server: toggles read from OPTIONS, the
// category list switching pages, and Ok, Cancel and Help pressed with the
// real pointer against the real preferences store and a scripted engine.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "controller.h"
#include "globals.h"
#include "gui_fixture.h"
#include "help.h"
#include "help_topics.h"
#include "preferences.h"
#include "preferences_window.h"
#include "tree_view.h"

namespace {

// The global is held as an MWindow*, so the fixture casts it back to reach the toggles, fields and
// category tree that the tests inspect.
PreferencesWindow* Window() {
    return static_cast<PreferencesWindow*>(preferencesWindow);
}

class PreferencesWindowTest : public GuiTest {
protected:
    // Preferences and help topics are set up before any window opens. The small form gives
    // topLevel a child so that it can be realized. The scripted engine is attached last, and it is
    // what receives the mode command that Ok sends.
    void SetUp() override {
        GuiTest::SetUp();
        // The base fixture can mark the test as skipped; in that case nothing else is built, and
        // the test bodies then skip as well.
        if (IsSkipped()) return;
        UsePreferences();
        RegisterHelpTopics();
        XtVaCreateManagedWidget("form", xmFormWidgetClass, topLevel, XmNwidth, 200, XmNheight, 100, nullptr);
        XtRealizeWidget(topLevel);
        UseEngine();
    }

    // Opens the preferences window, or reuses the open one. It waits until the shell and the
    // category tree's drawing area are viewable, because pointer clicks sent before mapping would
    // miss them. PumpIdle then handles the events still pending.
    void Open() {
        ShowPreferences();
        ASSERT_NE(preferencesWindow, nullptr);
        ASSERT_TRUE(WaitViewable(Window()->GetShell()));
        ASSERT_TRUE(WaitViewable(Window()->categoryTree->drawingArea));
        PumpIdle();
    }

    // Chooses a category with the real pointer and waits for its page.
    void ChooseCategory(const char* name) {
        // Walks the top-level items from the first one by sibling links and matches the visible
        // text exactly. If no item matches, the assertion names the category that was asked for.
        TreeView* tree = Window()->categoryTree;
        TreeItem* item = tree->GetFirstItem();
        while (item != nullptr && std::string(item->text) != name) item = tree->GetNextSibling(item);
        ASSERT_NE(item, nullptr) << name;
        ClickTreeItem(tree, item);
        // Each tree item carries its page in data. The page's first widget is used as a header
        // whose visibility proves the page has really been mapped, not just marked as shown.
        PreferencesPanel* page = static_cast<PreferencesPanel*>(item->data);
        Widget header = *MyList<Widget>::Item(page->widgets.first);
        ASSERT_TRUE(PumpUntil([&] { return page->shown && WaitViewable(header, 0); }));
    }

    void Press(const char* button) {
        // The buttons are looked up by name under button_form in the window's shell. Ok, Cancel
        // and Help are all found this way.
        Widget w = XtNameToWidget(Window()->GetShell(), (std::string("*button_form.") + button).c_str());
        ASSERT_NE(w, nullptr) << button;
        ClickWidget(w);
    }

    // Replaces a text field's contents with the keyboard.
    void Retype(Widget field, const char* text) {
        // The click focuses the field, and End puts the cursor after the last character. That way
        // one BackSpace per byte of the old text empties the field before the new text is typed.
        ClickWidget(field);
        PressKey("End");
        char* old = XmTextFieldGetString(field);
        size_t length = strlen(old);
        XtFree(old);
        for (size_t i = 0; i < length; i++) PressKey("BackSpace");
        TypeText(text);
        // Keystrokes arrive asynchronously through the X server, so the check waits until the
        // field holds exactly the new text.
        ASSERT_TRUE(PumpUntil([&] {
            char* now = XmTextFieldGetString(field);
            bool done = std::string(now) == text;
            XtFree(now);
            return done;
        }));
    }

    // The test only checks whether the preferences file exists. Tests use this to tell whether a
    // step wrote the file to disk or only changed the store in memory.
    bool FileWritten() {
        struct stat st;
        return stat(home->preferencesFile.c_str(), &st) == 0;
    }
};

bool Set(Widget toggle) {
    return XmToggleButtonGetState(toggle);
}

// Each case opens a fresh window, so that the toggles are read from OPTIONS as they stand at that
// opening. For 0x31, bits 0x01, 0x10 and 0x20 set save on exit, close when stopped and auto play.
// Bit 0x40 is clear, so the Netscape toggle is set.
TEST_F(PreferencesWindowTest, TogglesShowTheOptionBits) {
    // Each case: OPTIONS, then the expected toggles in the order save on exit,
    // save volume, save output, close when paused, close when stopped,
    // auto play, Netscape (0x40 inverted).
    const struct {
        int options;
        bool expected[7];
    } cases[] = {
        {0x31, {true, false, false, false, true, true, true}},
        {0x00, {false, false, false, false, false, false, true}},
        {0x4e, {false, true, true, true, false, false, false}},
        {0x7f, {true, true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        preferences->SetOptions(c.options);
        Open();
        PreferencesWindow* w = Window();
        Widget toggles[7] = {w->saveOnExitToggle,   w->saveVolumeToggle,   w->saveOutputToggle, w->closePausedToggle,
                             w->closeStoppedToggle, w->autoPlayToggle, w->netscapeToggle};
        for (int i = 0; i < 7; i++) EXPECT_EQ(Set(toggles[i]), c.expected[i]) << "toggle " << i;
        // The window is closed between cases, because Open on a window that is still open would
        // reuse it instead of reading the new options.
        w->Close();
        ASSERT_EQ(preferencesWindow, nullptr);
    }
}

TEST_F(PreferencesWindowTest, FieldsShowTheStoredCommandsOrTheirDefaults) {
    Open();
    char* editor = XmTextFieldGetString(Window()->editorField);
    char* browser = XmTextFieldGetString(Window()->browserField);
    // Nothing is stored yet, so both fields show the defaults passed to GetString.
    EXPECT_STREQ(editor, "ostreldb");
    EXPECT_STREQ(browser, "netscape %s");
    XtFree(editor);
    XtFree(browser);
    Window()->Close();

    preferences->SetString("DATABASE_EDITOR", "my-editor --flag", "ostreldb");
    // An empty stored browser command is shown as empty; the window does not replace it with the
    // default.
    preferences->SetString("BROWSER", "", "netscape %s");
    Open();
    editor = XmTextFieldGetString(Window()->editorField);
    browser = XmTextFieldGetString(Window()->browserField);
    EXPECT_STREQ(editor, "my-editor --flag");
    EXPECT_STREQ(browser, "");
    XtFree(editor);
    XtFree(browser);
}

TEST_F(PreferencesWindowTest, OneWindowAtATime) {
    Open();
    MWindow* first = preferencesWindow;
    // Showing the preferences again while the window is open keeps the same window instead of
    // creating a second one.
    ShowPreferences();
    EXPECT_EQ(preferencesWindow, first);
    Press("Cancel");
    ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
    // Once Cancel has destroyed the window, a new one can be opened.
    Open();
    EXPECT_NE(preferencesWindow, nullptr);
}

TEST_F(PreferencesWindowTest, CategoriesSwitchPages) {
    Open();
    PreferencesWindow* w = Window();
    // The window opens on the General category, and only the widgets of that page are managed.
    EXPECT_STREQ(w->categoryTree->GetSelectedItem()->text, "General");
    EXPECT_TRUE(XtIsManaged(w->saveOnExitToggle));
    for (Widget hidden : {w->autoPlayToggle, w->saveVolumeToggle, w->editorField, w->browserField})
        EXPECT_FALSE(XtIsManaged(hidden));

    ChooseCategory("Output");
    for (Widget shown : {w->saveVolumeToggle, w->saveOutputToggle, w->closeStoppedToggle, w->closePausedToggle})
        EXPECT_TRUE(XtIsManaged(shown));
    EXPECT_FALSE(XtIsManaged(w->saveOnExitToggle));

    ChooseCategory("General");
    // Choosing the category that is already selected must leave its page shown and not hide it.
    ChooseCategory("General");  // the selected category again changes nothing
    int shown = 0;
    // For every page, each of its widgets must be managed exactly when the page is shown, and
    // exactly one page may be shown.
    for (MyListLink* l = w->pages.first; l; l = l->next) {
        PreferencesPanel* page = MyList<PreferencesPanel>::Item(l);
        shown += page->shown;
        for (MyListLink* c = page->widgets.first; c; c = c->next)
            EXPECT_EQ(XtIsManaged(*MyList<Widget>::Item(c)), page->shown);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(XtIsManaged(w->saveOnExitToggle));

    ChooseCategory("Help");
    EXPECT_TRUE(XtIsManaged(w->netscapeToggle));
    EXPECT_TRUE(XtIsManaged(w->browserField));
    EXPECT_FALSE(XtIsManaged(w->saveOnExitToggle));
}

TEST_F(PreferencesWindowTest, OkStoresTheValuesAndSendsThePlayerMode) {
    Open();
    PreferencesWindow* w = Window();
    ChooseCategory("Output");
    // Every click flips the default state of its toggle. The Netscape toggle is inverted, so
    // clearing it sets 0x40.
    ClickWidget(w->closePausedToggle);  // 0x08 on
    ClickWidget(w->closeStoppedToggle);  // 0x10 off
    ClickWidget(w->saveVolumeToggle);  // 0x02 on
    ChooseCategory("Help");
    ClickWidget(w->netscapeToggle);  // 0x40 on
    Retype(w->browserField, "firefox -new %s");
    ChooseCategory("Playlist");
    Retype(w->editorField, "  editor ");
    // Waits until the pointer clicks have taken effect, then drains the commands received so far.
    // This way the next command read is the one that Ok sends.
    ASSERT_TRUE(PumpUntil([&] { return Set(w->closePausedToggle) && !Set(w->netscapeToggle); }));
    engine->DrainCodes(0);

    Press("Ok");
    ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
    // The default 0x01 and 0x20 stay set, 0x02, 0x08 and 0x40 are added by the clicks, and 0x10 is
    // removed.
    EXPECT_EQ(preferences->GetOptions(), 0x01 | 0x02 | 0x08 | 0x20 | 0x40);
    EXPECT_STREQ(preferences->GetString("BROWSER", "netscape %s").Text(), "firefox -new %s");
    // Leading and trailing spaces are stored as typed, not trimmed.
    EXPECT_STREQ(preferences->GetString("DATABASE_EDITOR", "ostreldb").Text(), "  editor ");
    // Ok also updates the global currentOptions, not only the store.
    EXPECT_EQ(currentOptions, 0x01 | 0x02 | 0x08 | 0x20 | 0x40);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_SET_PLAYER_MODE);
    EXPECT_EQ(m.mode.mode, 2);  // closes when paused, not when stopped
    // Ok alone does not write the preferences file; only an explicit Save does.
    EXPECT_FALSE(FileWritten());
}

// What Ok stored reaches the file with the next save, and a new run's
// window shows it.
TEST_F(PreferencesWindowTest, SavedValuesComeBackAfterARestart) {
    Open();
    PreferencesWindow* w = Window();
    ChooseCategory("Player");
    ClickWidget(w->autoPlayToggle);
    ChooseCategory("Playlist");
    Retype(w->editorField, "dbedit");
    ASSERT_TRUE(PumpUntil([&] { return !Set(w->autoPlayToggle); }));
    Press("Ok");
    ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
    // Save writes to disk what Ok stored, so that the new Preferences object created below can
    // read it back.
    preferences->Save();
    ASSERT_TRUE(FileWritten());

    delete preferences;
    // A fresh Preferences stands in for a new run. It reads the file just written.
    preferences = new Preferences();
    Open();
    EXPECT_FALSE(Set(Window()->autoPlayToggle));
    // Save on exit was not touched, so it keeps its default and stays set.
    EXPECT_TRUE(Set(Window()->saveOnExitToggle));
    char* editor = XmTextFieldGetString(Window()->editorField);
    EXPECT_STREQ(editor, "dbedit");
    XtFree(editor);
}

// With no edits, Ok leaves both command keys absent and OPTIONS at the default, yet it still sends
// the player mode. Here that mode is 1.
TEST_F(PreferencesWindowTest, OkWithoutChangesAddsNoKeysButSendsTheMode) {
    Open();
    Press("Ok");
    ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
    EXPECT_STREQ(preferences->GetString("BROWSER", "absent").Text(), "absent");
    EXPECT_STREQ(preferences->GetString("DATABASE_EDITOR", "absent").Text(), "absent");
    EXPECT_EQ(preferences->GetOptions(), DEFAULT_OPTIONS);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_SET_PLAYER_MODE);
    EXPECT_EQ(m.mode.mode, 1);
}

TEST_F(PreferencesWindowTest, AnEmptiedBrowserFieldIsStoredEmpty) {
    Open();
    ChooseCategory("Help");
    // Emptying the field stores an empty string, not the default.
    Retype(Window()->browserField, "");
    Press("Ok");
    ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
    EXPECT_STREQ(preferences->GetString("BROWSER", "netscape %s").Text(), "");
}

// A command that the preferences file could not hold is refused with a box
// that says why: nothing at all is stored, no mode is sent, and the window
// stays open for a correction.
TEST_F(PreferencesWindowTest, OkRefusesACommandTheFileCannotHold) {
    struct Case {
        const char* category;
        const char* expected;
        bool browser;
        // A 1024-byte command is one byte over the 1023-byte limit quoted in the box.
        std::string text;  // typed; a long one is put in place
    } cases[] = {
        {"Help",
         "The browser command holds a double quote (\"):\nthe preferences file cannot hold it. Nothing was stored.",
         true, "browser -remote \"openURL(%s)\""},
        {"Playlist",
         "The database editor command is longer than 1023 bytes:\nthe preferences file cannot hold it. Nothing was "
         "stored.",
         false, std::string(1024, 'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        Open();
        PreferencesWindow* w = Window();
        // The toggle edit is made first, so that the test can show the refusal also drops pending
        // option changes.
        ClickWidget(w->saveOnExitToggle);  // 0x01 off
        ChooseCategory(c.category);
        Widget field = c.browser ? w->browserField : w->editorField;
        // Long texts are put in place directly rather than typed, to avoid 1024 keystrokes.
        if (c.text.size() > 100) {
            XmTextFieldSetString(field, const_cast<char*>(c.text.c_str()));
        } else {
            Retype(field, c.text.c_str());
        }
        ASSERT_TRUE(PumpUntil([&] { return !Set(w->saveOnExitToggle); }));
        engine->DrainCodes(0);

        Press("Ok");
        ASSERT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
        // Exactly one box is shown, with the text of the refused command. The options and both
        // keys are still untouched, and the engine has received no command.
        EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{c.expected});
        EXPECT_EQ(preferencesWindow, w) << "the window stays open";
        EXPECT_EQ(preferences->GetOptions(), DEFAULT_OPTIONS);
        EXPECT_STREQ(preferences->GetString("BROWSER", "absent").Text(), "absent");
        EXPECT_STREQ(preferences->GetString("DATABASE_EDITOR", "absent").Text(), "absent");
        EXPECT_TRUE(engine->DrainCodes().empty());

        // After the box is answered, the window still holds every edit. Once the field is
        // corrected, Ok stores the new command together with the earlier toggle change, giving the
        // default options without 0x01.
        ASSERT_TRUE(AnswerMessageBox(c.expected));
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes().empty(); }));
        Retype(field, "fixed %s");
        Press("Ok");
        ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
        EXPECT_STREQ(preferences->GetString(c.browser ? "BROWSER" : "DATABASE_EDITOR", "absent").Text(), "fixed %s");
        EXPECT_EQ(preferences->GetOptions(), DEFAULT_OPTIONS & ~0x01);
        // Drains the mode command that this Ok sent, so the next case starts with no command
        // waiting.
        engine->DrainCodes();
        delete preferences;
        preferences = new Preferences();  // the next case starts from nothing stored
    }
}

// Cancel and a close by the window manager both forget the edits.
TEST_F(PreferencesWindowTest, CancelAndWindowManagerCloseStoreNothing) {
    // The same edits are made in both passes. Only the way the window closes differs.
    for (bool byWindowManager : {false, true}) {
        SCOPED_TRACE(byWindowManager);
        Open();
        PreferencesWindow* w = Window();
        ClickWidget(w->saveOnExitToggle);
        ChooseCategory("Help");
        ClickWidget(w->netscapeToggle);
        Retype(w->browserField, "other %s");
        ASSERT_TRUE(PumpUntil([&] { return !Set(w->saveOnExitToggle) && !Set(w->netscapeToggle); }));
        if (byWindowManager) {
            CloseFromWindowManager(w->GetShell());
        } else {
            Press("Cancel");
        }
        ASSERT_TRUE(PumpUntil([] { return preferencesWindow == nullptr; }));
        EXPECT_EQ(preferences->GetOptions(), DEFAULT_OPTIONS);
        EXPECT_STREQ(preferences->GetString("BROWSER", "absent").Text(), "absent");
        // No mode command reaches the engine when the edits are thrown away.
        EXPECT_TRUE(engine->DrainCodes().empty());
    }
}

TEST_F(PreferencesWindowTest, HelpOpensThePreferencesTopic) {
    Open();
    Press("Help");
    // The help window opens on its own and selects the Preferences topic in its tree.
    ASSERT_TRUE(PumpUntil([] { return helpWindow != nullptr; }));
    HelpWindow* help = static_cast<HelpWindow*>(helpWindow);
    ASSERT_NE(help->tree->GetSelectedItem(), nullptr);
    EXPECT_STREQ(help->tree->GetSelectedItem()->text, "Preferences");
    EXPECT_NE(preferencesWindow, nullptr);  // Help leaves the window open
}

}  // namespace
