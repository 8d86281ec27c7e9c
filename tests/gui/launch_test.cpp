// Starting outside programs: the database editor and browser commands (our
// own recording script), and the Netscape remote-control client against a
// browser of our own that answers as each case scripts it.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <unistd.h>

#include <string>
#include <vector>

#include "controller.h"
#include "fake_netscape.h"
#include "globals.h"
#include "gui_fixture.h"
#include "launch.h"
#include "launch_fixtures.h"
#include "preferences.h"
#include "property_lock.h"

namespace {

const char* const pageUrl = "http://127.0.0.1/page.html";

class LaunchTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // At 1.5 s the unanswered and never-unlocked cases end quickly, while a lock released
        // after 300 ms is still obtained in time.
        netscapeLockWaitMs = 1500;
        netscapeReplyWaitMs = 1500;
    }

    // A fresh recording command as BROWSER (and DATABASE_EDITOR) with OPTIONS.
    void UseCommand(RecordingCommand& command, int options) {
        // UsePreferences replaces the store, so options and BROWSER are set after it; %s marks
        // where OpenUrl puts the URL, as the expected "trying to exec" lines show.
        command.UsePreferences();
        preferences->SetOptions(options);
        preferences->SetString("BROWSER", (command.path + " --new %s").c_str(), "netscape %s");
    }

    // OpenUrl, with what it printed on standard output.
    std::string OpenUrlPrinting(const char* url) {
        // OpenUrl announces a started BROWSER command here; nothing is printed when the browser
        // took the URL itself.
        testing::internal::CaptureStdout();
        OpenUrl(url);
        return testing::internal::GetCapturedStdout();
    }

    // Waits until the started program has ended; then no child of ours may be
    // left as a zombie.
    void ExpectNoZombieAfter(const CommandRecord& record) {
        // Waiting for the end first keeps the zombie check from running before the program exits;
        // a finished child left unreaped would then be listed.
        EXPECT_TRUE(PumpUntil([&] { return ProcessEnded(record.pid); }));
        EXPECT_TRUE(ZombieChildren().empty());
    }

    static std::string LockOf(Window w) {
        // The lock property as text, empty when nobody holds it.
        return PropertyRead(display, w, XInternAtom(display, "_MOZILLA_LOCK", False), PROPERTY_READ_UNITS, false)
            .Text();
    }
};

// By default there is no other holder's lock, a held lock with release delay -1 is never released,
// and the browser reads its command.
FakeNetscapeScript Script(const char* version, std::vector<std::string> replies, bool destroyOnCommand = false,
                          const char* heldLock = "", int releaseLockAfterMs = -1, bool hung = false) {
    FakeNetscapeScript script;
    script.version = version;
    script.replies = replies;
    script.destroyOnCommand = destroyOnCommand;
    script.heldLock = heldLock;
    script.releaseLockAfterMs = releaseLockAfterMs;
    script.hung = hung;
    return script;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

}  // namespace

TEST_F(LaunchTest, DatabaseEditorRunsInItsOwnGroupWithWordsSplitAtBlanks) {
    RecordingCommand command;
    command.UsePreferences();
    preferences->SetString("DATABASE_EDITOR", (command.path + "  -x\tone  two ").c_str(), "ostreldb");
    StartDatabaseEditor();
    CommandRecord record;
    ASSERT_TRUE(command.Wait(&record));
    // Words split at runs of spaces only: "  -x\tone  two " gives "-x\tone" and "two", with the
    // tab kept and no empty words from the blanks at either end.
    EXPECT_EQ(record.args, (std::vector<std::string>{"-x\tone", "two"}));
    // The editor leads a process group of its own, and its parent is not this process, so it is
    // not a direct child.
    EXPECT_EQ(record.pgid, record.pid);
    EXPECT_NE(record.pgid, getpgrp());
    EXPECT_NE(record.ppid, getpid());
    EXPECT_TRUE(ShownMessageBoxes().empty());
    ExpectNoZombieAfter(record);
}

TEST_F(LaunchTest, BrowserCommandWithoutNetscapeTouchesNoProperty) {
    FakeNetscape browser({});
    ASSERT_NE(browser.window, 0u);
    RecordingCommand command;
    // OPTION_NO_NETSCAPE goes straight to the BROWSER command even though a browser window exists.
    UseCommand(command, DEFAULT_OPTIONS | OPTION_NO_NETSCAPE);
    std::string printed = OpenUrlPrinting("http://h/a b?%d%n");
    EXPECT_EQ(printed, "trying to exec <" + command.path + " --new http://h/a b?%d%n>.\n");
    CommandRecord record;
    ASSERT_TRUE(command.Wait(&record));
    // The substituted URL is split at its space like the rest of the command, and its % signs pass
    // through untouched.
    EXPECT_EQ(record.args, (std::vector<std::string>{"--new", "http://h/a", "b?%d%n"}));
    // An empty report means the browser saw no property change at all.
    EXPECT_TRUE(browser.Report(display).empty());
    ExpectNoZombieAfter(record);
}

// A command that cannot be executed shows a box that names it and gives the
// system's reason; the child still says so on standard error.
TEST_F(LaunchTest, ExecFailureShowsABoxNamingTheCommandAndTheReason) {
    struct Case {
        const char* name;
        bool browser;
        std::string setting;  // DATABASE_EDITOR, or BROWSER (with OPTIONS 0x40)
        std::string command;  // as the box names it
        const char* reason;
    };
    RecordingCommand command;
    // An empty file created without execute permission, so exec fails with "Permission denied".
    std::string notExecutable = command.home.path + "/not-executable";
    FILE* file = fopen(notExecutable.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    const Case cases[] = {
        {"missing editor", false, "/nonexistent/ostreldb -x", "/nonexistent/ostreldb -x", "No such file or directory"},
        {"editor not in the path", false, "ostreldb-not-installed", "ostreldb-not-installed",
         "No such file or directory"},
        {"not executable", false, notExecutable, notExecutable, "Permission denied"},
        {"missing browser", true, "/nonexistent/netscape %s", std::string("/nonexistent/netscape ") + pageUrl,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new store, so one case's setting never reaches the next.
        command.UsePreferences();
        preferences->SetOptions(DEFAULT_OPTIONS | OPTION_NO_NETSCAPE);
        preferences->SetString(c.browser ? "BROWSER" : "DATABASE_EDITOR", c.setting.c_str(), "");
        // Made before the launch so the child inherits descriptor 2 pointing at the capture.
        StderrCapture errors;
        if (c.browser) {
            OpenUrlPrinting(pageUrl);
        } else {
            StartDatabaseEditor();
        }
        // The box puts the system's reason between the command and the advice.
        std::string box = "Could not exec the command '" + c.command + "'.\n" + c.reason +
                          ".\nCheck your path and preferences are correct.";
        EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{box});
        std::string title;
        MessageBoxText(&title);
        EXPECT_EQ(title, "Ostrel Error");
        // The child's own message names the command but leaves out the reason.
        EXPECT_TRUE(errors.WaitFor("Could not exec the command '" + c.command +
                                   "'.\nCheck your path and preferences are correct.\n"));
        EXPECT_TRUE(ZombieChildren().empty());
        // The box is answered and gone before the next case, which expects exactly one box.
        ASSERT_TRUE(AnswerMessageBox(box));
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes().empty(); }));
    }
}

// Each case: how the browser answers, whether the BROWSER command is started
// instead, and what the exchange printed on standard error.
TEST_F(LaunchTest, NetscapeRepliesDecideWhetherTheBrowserCommandRuns) {
    struct Case {
        const char* name;
        FakeNetscapeScript script;
        bool fallback;
        const char* printed;
    } cases[] = {
        {"progress, then 200", Script("1.1", {"101 Loading the page", "200 done"}), false, "Loading the page\n"},
        {"other 2xx", Script("1.1", {"250 opened"}), false, "opened\n"},
        {"3xx", Script("1.1", {"300 which window?"}), true,
         "Internal error: server wants more information?  (300 which window?)\n"},
        {"4xx", Script("1.1", {"404 no such command"}), true, "no such command\n"},
        {"5xx", Script("1.1", {"500 out of memory"}), true, "out of memory\n"},
        {"garbage", Script("1.1", {"garbage reply"}), true, "Unrecognised _MOZILLA_RESPONSE from window 0x"},
        {"too short", Script("1.1", {"200"}), true, "Invalid data on _MOZILLA_RESPONSE property of window 0x"},
        {"read, never answered", Script("1.1", {}), true, "No answer on _MOZILLA_RESPONSE from window 0x"},
        {"hung", Script("1.1", {}, false, "", -1, true), true, "No answer on _MOZILLA_RESPONSE from window 0x"},
        {"destroyed mid-exchange", Script("1.1", {}, true), true, " was destroyed.\n"},
        {"lock released by its holder", Script("1.1", {"200 done"}, false, "pid1@elsewhere", 300), false,
         "is locked by pid1@elsewhere; waiting...\nObtained lock.\n"},
        {"lock never released", Script("1.1", {"200 done"}, false, "pid1@elsewhere"), true,
         "is still locked by pid1@elsewhere; gave up"},
        {"another version", Script("4.0", {"200 done"}), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new browser window and recording command for each case, so reports and records never
        // carry over.
        FakeNetscape browser(c.script);
        ASSERT_NE(browser.window, 0u);
        RecordingCommand command;
        UseCommand(command, DEFAULT_OPTIONS & ~OPTION_NO_NETSCAPE);
        StderrCapture errors;
        std::string printed = OpenUrlPrinting(pageUrl);
        // The text is read as soon as OpenUrl returns, so the whole exchange must have been
        // printed by then.
        std::string messages = errors.Text();
        EXPECT_NE(messages.find(c.printed), std::string::npos) << messages;

        std::vector<std::string> report = browser.Report(display);
        // Another holder's lock with no release delay keeps the command from being sent; a hung
        // browser never reads it, so the report lacks it too.
        bool lockedOut = !c.script.heldLock.empty() && c.script.releaseLockAfterMs < 0;
        EXPECT_EQ(Contains(report, std::string("command openurl(") + pageUrl + ",new-window)"),
                  !lockedOut && !c.script.hung);
        // A destroyed window has no property left to read.
        if (!c.script.destroyOnCommand) {
            // Our lock is never left behind; another holder's stays untouched.
            EXPECT_EQ(LockOf(browser.window), lockedOut ? c.script.heldLock : "");
        }
        if (c.script.hung) {
            // The unanswered command is taken back before the browser command runs.
            EXPECT_TRUE(Contains(report, "touched _MOZILLA_COMMAND new"));
            EXPECT_TRUE(Contains(report, "touched _MOZILLA_COMMAND deleted"));
        }

        // Only on fallback does the BROWSER command run, with the URL after --new as its one extra
        // argument.
        if (c.fallback) {
            EXPECT_EQ(printed, std::string("trying to exec <") + command.path + " --new " + pageUrl + ">.\n");
            CommandRecord record;
            ASSERT_TRUE(command.Wait(&record));
            EXPECT_EQ(record.args, (std::vector<std::string>{"--new", pageUrl}));
        } else {
            EXPECT_EQ(printed, "");
        }
    }
}

// From the top of the stacking order: the first window with version 1.1, or
// the second with any version, whichever comes first; else the only one.
TEST_F(LaunchTest, NetscapeWindowChosenByVersionAndStackingOrder) {
    struct Case {
        std::vector<const char*> versions;  // bottom to top (creation order)
        int chosen;                         // index into versions, -1 none
    } cases[] = {
        {{}, -1},
        {{"4.0"}, 0},
        {{"4.0", "4.0"}, 0},
        {{"4.0", "4.0", "4.0"}, 1},
        {{"1.1", "4.0"}, 0},
        {{"4.0", "1.1"}, 1},
        {{"1.1", "1.1"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<FakeNetscape*> browsers;
        for (const char* version : c.versions) {
            FakeNetscapeScript script;
            script.version = version;
            browsers.push_back(new FakeNetscape(script));
        }
        // With no windows NetscapeFindWindow must return 0.
        Window expected = c.chosen >= 0 ? browsers[c.chosen]->window : 0;
        EXPECT_EQ(NetscapeFindWindow(display), expected) << c.versions.size() << " windows";
        // Deleted at the end of each case so the next one sees only its own windows.
        for (FakeNetscape* browser : browsers) delete browser;
    }
}

TEST_F(LaunchTest, NoRaiseCommandReachesTheBrowser) {
    FakeNetscapeScript script;
    script.replies = {"200 done"};
    FakeNetscape browser(script);
    // With 0 as the last argument the command reaches the browser with noraise added inside its
    // parentheses, and after the 200 reply the result is null.
    EXPECT_EQ(NetscapeRemoteCommand(display, "openurl(http://h/,new-window)", 0), nullptr);
    EXPECT_TRUE(Contains(browser.Report(display), "command openurl(http://h/,new-window, noraise)"));
}
