// The preferences store with the front end's boxes, against real files under
// a HOME of its own: defaults, the exact file text, the boxes of a bad file,
// the directory question answered by real input, saves that fail without
// harm, and files that are garbage, FIFOs or huge.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "box_text.h"
#include "controller.h"
#include "cvml.h"
#include "engine_test_util.h"
#include "globals.h"
#include "gui_fixture.h"
#include "preferences.h"
#include "test_home.h"

namespace {

// Keeps the directory question's message once it shows and answers it with
// a real click on Yes or No.
struct QuestionAnswer {
    // Tests build this before the Preferences object, because the question is asked while that
    // constructor runs; WhenViewable looks for the first widget named "dialog" under topLevel and
    // runs the answer once it is viewable.
    explicit QuestionAnswer(bool yes) {
        WhenViewable([] { return XtNameToWidget(topLevel, "*dialog"); },
                     [this, yes](Widget box) {
                         // The message is read before the click, since clicking the button takes
                         // the box down.
                         asked = TextResource(box, XmNmessageString);
                         // Yes presses the box's OK button and No its Cancel button; the wording
                         // of the labels does not matter.
                         Widget button = XmMessageBoxGetChild(box, yes ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON);
                         int x, y;
                         WidgetRootPosition(button, 0, 0, &x, &y);
                         // Only the button's top-left corner is tested against the screen's size.
                         // With a message wider than the screen, a box centred on it could push
                         // this corner to a negative x, and then the button could not be reached
                         // by a real click.
                         clickable = x >= 0 && y >= 0 && x < WidthOfScreen(screen) && y < HeightOfScreen(screen);
                         ClickWidget(button);
                     });
    }
    std::string asked;  // empty until the question showed
    bool clickable = false;  // the button was on the screen
};

// The box of a save that failed, as ShownMessageBoxes(true) shows it.
std::string SaveFailedBox(const std::string& file, const std::string& reason) {
    // The expected text must match a ShownMessageBoxes(true) entry exactly: the "Ostrel: " title,
    // then the warning and the reason as BoundedBoxText lays them out, with the second argument
    // null.
    return "Ostrel: " + BoundedBoxText(("Warning: could not write preferences file (" + file + ").\n" + reason).c_str(), nullptr);
}

// The text goes through the same BoundedBoxText layout as the box, so a long directory name is
// wrapped or cut the same way. Tests compare it with QuestionAnswer::asked as it stands.
std::string Question(const std::string& dir) {
    return BoundedBoxText(("The directory where corvane needs\nto store its preferences (" + dir +
                           ")\ndoes not exist.\nDo you want to create it").c_str(),
                          nullptr);
}

// Each test runs under a private home entered in SetUp. The fixture owns `store`: the helpers
// replace it and TearDown deletes it.
class PreferencesTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // Entered only when GuiTest did not skip the test, so a skipped test never changes the
        // environment.
        testHome.Enter();
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so tests that never built a store need no special
        // case.
        delete store;
        GuiTest::TearDown();
    }
    // A store over a directory that exists, holding `text` as its file.
    Preferences* StoreWith(const std::string& text) {
        // The result is ignored: in loops the directory may already exist. An existing directory
        // means the constructor asks no question.
        mkdir(dir.c_str(), 0700);
        // The file must be in place before the constructor, because the constructor reads it.
        write_text_file(file, text);
        // The previous store is freed first, so loops can rebuild a store over a new file without
        // leaking.
        delete store;
        store = new Preferences();
        return store;
    }
    // A store over an existing directory without a file.
    Preferences* EmptyStore() {
        mkdir(dir.c_str(), 0700);
        delete store;
        store = new Preferences();
        return store;
    }
    // Names in the preferences directory other than the file itself.
    std::vector<std::string> StrayFiles() {
        // Any name left here after a save, other than the file itself, is a leftover temporary or
        // copy. A missing directory gives an empty list rather than a failure.
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return names;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != "ostrel-preferences") names.push_back(name);
        }
        closedir(d);
        return names;
    }

    // With false the preferences directory does not exist at first: YesCreatesThePrivateDirectory
    // expects the question to be asked for `dir`.
    TestHome testHome{false};
    // These references are bound to testHome's members. They work only because they are declared
    // after testHome, so testHome is built first.
    const std::string& home = testHome.path;
    const std::string& dir = testHome.preferencesFolder;
    const std::string& file = testHome.preferencesFile;
    Preferences* store = nullptr;
};

// --------------------------------------------------------------- reading

TEST_F(PreferencesTest, AbsentKeysGiveTheirDefaults) {
    StoreWith("PREFERENCES {\n  VOLUME \"35\"\n  BROWSER \"lynx %s\"\n}\n");
    // The argument is what GetPanels gives for an absent key: 63 in, 63 out.
    EXPECT_EQ(store->GetPanels(63), 63);
    EXPECT_EQ(store->GetOptions(), 49);
    // OPTIONS and OUTPUT are absent, so the built-in defaults 49 and 2 come back.
    EXPECT_EQ(store->GetOutput(), 2);
    int master = 0, volume = 0;
    store->GetVolumes(&master, &volume);
    // Only VOLUME is in the file, so master keeps its default of 80 while volume reads 35.
    EXPECT_EQ(master, 80);
    EXPECT_EQ(volume, 35);
    EXPECT_STREQ(store->GetString("BROWSER", "netscape %s").Text(), "lynx %s");
    EXPECT_STREQ(store->GetString("DATABASE_EDITOR", "ostreldb").Text(), "ostreldb");
    // A null default for an absent key gives an empty text, not a null one.
    EXPECT_STREQ(store->GetString("DATABASE_EDITOR", nullptr).Text(), "");
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
}

// --------------------------------------------------------------- writing

TEST_F(PreferencesTest, PanelsAndOptionsMakeTheFourLineFile) {
    EmptyStore();
    store->SetPanels(31, 63);
    store->SetOptions(51);
    store->Save();
    // Only keys that were set are written, in the order they were set: PANELS, then OPTIONS.
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  PANELS \"31\"\n  OPTIONS \"51\"\n}\n");
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
}

TEST_F(PreferencesTest, ARootThatIsNotAListGivesDefaultsAndRefusesNewKeys) {
    StoreWith("PREFERENCES \"not a list\"\n");
    EXPECT_EQ(store->GetPanels(63), 63);
    EXPECT_EQ(store->GetOptions(), 49);
    // 49 equals the default, so no key is added and no box shows. Only the non-default 51 tries to
    // add one to the string root.
    store->SetOptions(49);  // a default is never added: nothing to refuse
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
    store->SetOptions(51);
    EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{"Ostrel: Bad preferences file error."});
    store->Save();
    // The refused change leaves the store as it was, so the save writes back the old text
    // unchanged.
    EXPECT_EQ(read_text_file(file), "PREFERENCES \"not a list\"\n");
}

TEST_F(PreferencesTest, AKeyThatIsNotAStringKeepsItsValueAndShowsTheBox) {
    StoreWith("PREFERENCES {\n  PANELS 31\n  OPTIONS { X \"1\" }\n}\n");
    EXPECT_EQ(store->GetPanels(63), 31);
    store->SetPanels(5, 63);
    // The unquoted PANELS keeps 31 after the set: the write is refused, not half-applied.
    EXPECT_EQ(store->GetPanels(63), 31);
    EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{"Ostrel: Bad preferences file error."});
}

// ------------------------------------------------------------- directory

TEST_F(PreferencesTest, WithoutHomeTheDirectoryIsAtTheRoot) {
    struct stat status;
    // Remembered so the test never creates /.corvane, and so it can check at the end that its
    // existence did not change.
    bool exists = stat("/.corvane", &status) == 0;
    // An unset HOME and an empty HOME both have to fall back to the root.
    for (bool empty : {false, true}) {
        if (empty)
            setenv("HOME", "", 1);
        else
            unsetenv("HOME");
        // When /.corvane already exists no question comes, so there is nothing to answer.
        QuestionAnswer* no = exists ? nullptr : new QuestionAnswer(false);  // never create it there
        Preferences prefs;
        EXPECT_STREQ(prefs.dir.Text(), "/.corvane");
        if (no != nullptr) {
            EXPECT_EQ(no->asked, Question("/.corvane"));
        }
        EXPECT_STREQ(prefs.FilePath().Text(), "/.corvane/ostrel-preferences");
        // Freed after the Preferences has been built, because its callback writes into it.
        delete no;
    }
    EXPECT_EQ(stat("/.corvane", &status) == 0, exists);
}

TEST_F(PreferencesTest, YesCreatesThePrivateDirectoryAndSavesGoThere) {
    QuestionAnswer yes(true);
    store = new Preferences();
    EXPECT_EQ(yes.asked, Question(dir));
    EXPECT_TRUE(store->dirUsable);
    struct stat status;
    ASSERT_EQ(stat(dir.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The created directory is private: mode 0700 exactly, from the masked permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(access(file.c_str(), F_OK), -1) << "nothing is read or written until a save";
    store->SetOptions(51);
    store->Save();
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  OPTIONS \"51\"\n}\n");
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
}

TEST_F(PreferencesTest, NoLeavesEverySaveUndoneWithoutAWord) {
    // A home longer than any fixed buffer and wider than the screen: the
    // question shows its start and its end, and its buttons stay reachable.
    std::string deep = home + "/" + std::string(7000, 'h');
    setenv("HOME", deep.c_str(), 1);
    QuestionAnswer no(false);
    store = new Preferences();
    EXPECT_TRUE(no.clickable);
    // `shown` is the message up to the ")\n" that closes the path.
    std::string shown = no.asked.substr(0, no.asked.find(")\n"));
    // The line of the name is longer than a box's: it starts a line of its own.
    EXPECT_EQ(shown.substr(0, shown.find("hhh")), "The directory where corvane needs\nto store its preferences\n(" + home + "/");
    // The middle of the run of h's is left out and marked with "...".
    EXPECT_NE(shown.find("hhh...hhh"), std::string::npos);
    // 12 characters: the last three h's plus "/.corvane", which is nine.
    EXPECT_EQ(shown.substr(shown.size() - 12), "hhh/.corvane");
    EXPECT_EQ(no.asked.substr(shown.size()), ")\ndoes not exist.\nDo you want to create it");
    EXPECT_FALSE(store->dirUsable);
    store->SetOptions(51);
    EXPECT_EQ(store->GetOptions(), 51) << "the tree in memory still works";
    store->Save();
    struct stat status;
    // No means no directory, and a later save quietly does nothing.
    EXPECT_NE(stat((deep + "/.corvane").c_str(), &status), 0);
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
}

TEST_F(PreferencesTest, AnUnwritableHomeGivesTheCreationErrorBox) {
    // mkdir creates only the last part of a path, so the missing "gone" makes it fail with ENOENT.
    // That is the system text in the box.
    std::string missing = home + "/gone/away";  // mkdir makes only the last part
    setenv("HOME", missing.c_str(), 1);
    QuestionAnswer yes(true);
    store = new Preferences();
    EXPECT_FALSE(yes.asked.empty());
    EXPECT_FALSE(store->dirUsable);
    EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{"Ostrel Error: Cannot create preferences directory: "
                                                    "No such file or directory"});
    store->SetOptions(51);
    store->Save();
    // Still one box: a save with an unusable directory shows nothing new.
    EXPECT_EQ(ShownMessageBoxes(true).size(), 1u);
}

// ------------------------------------------------------------------ saving

TEST_F(PreferencesTest, SaveKeepsTheFilesPermissionsAndWritesThroughALink) {
    StoreWith("PREFERENCES {\n}\n");
    // The 07777 mask below also catches set-id and sticky bits, so the mode must be kept exactly,
    // not just rounded to rw bits.
    chmod(file.c_str(), 0640);
    store->SetOptions(51);
    store->Save();
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  OPTIONS \"51\"\n}\n");

    std::string elsewhere = home + "/dotfiles-preferences";
    ASSERT_EQ(rename(file.c_str(), elsewhere.c_str()), 0);
    // The file becomes a link to a file elsewhere. The save must write to the target and must not
    // replace the link.
    ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);
    store->SetOptions(17);
    store->Save();
    struct stat link;
    ASSERT_EQ(lstat(file.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_text_file(elsewhere), "PREFERENCES {\n  OPTIONS \"17\"\n}\n");
    // No temporary file may be left beside the file after either save.
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_TRUE(ShownMessageBoxes(true).empty());
}

TEST_F(PreferencesTest, AFailingSaveLeavesTheOldFileWholeAndSaysSo) {
    const std::string old = "PREFERENCES {\n  PANELS \"7\"\n  BROWSER \"lynx %s\"\n}\n";
    struct Way {
        const char* name;
        bool needsUnprivileged;  // permission bits do not stop root
        const char* reason;
        std::function<void(const std::string& dir, const std::string& file)> arrange, restore;
    } ways[] = {
        {"the file size limit cuts the write short", false, "File too large.",
         [](const std::string&, const std::string&) {
             // SIGXFSZ is ignored so that writing past the limit fails with EFBIG ("File too
             // large"), instead of the signal killing the test process.
             signal(SIGXFSZ, SIG_IGN);
             // A 16-byte soft limit is shorter than the new text, so the write is cut short.
             struct rlimit limit = {16, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [](const std::string&, const std::string&) {
             // Restored before any other write, because the next StoreWith writes a file too.
             struct rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"a read-only directory", true, "Permission denied.",
         [](const std::string& d, const std::string&) { chmod(d.c_str(), 0500); },
         [](const std::string& d, const std::string&) { chmod(d.c_str(), 0700); }},
        {"a read-only file", true, "Permission denied.",
         [](const std::string&, const std::string& f) { chmod(f.c_str(), 0444); },
         [](const std::string&, const std::string& f) { chmod(f.c_str(), 0644); }},
    };
    for (const Way& way : ways) {
        // For root the permission bits do not block the write, so those ways cannot fail and are
        // skipped.
        if (way.needsUnprivileged && geteuid() == 0) continue;
        SCOPED_TRACE(way.name);
        StoreWith(old);
        store->SetPanels(31, 63);
        store->SetOptions(51);
        // Boxes left over are reported before arranging, so the exact comparison below can only
        // see what the save showed.
        for (const std::string& box : ShownMessageBoxes(true)) ADD_FAILURE() << "box before the save: " << box;
        way.arrange(dir, file);
        store->Save();
        // Undone before the file is read and before the next way starts, so no way affects the
        // next.
        way.restore(dir, file);
        EXPECT_EQ(read_text_file(file), old);
        EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{SaveFailedBox(file, way.reason)});
        EXPECT_TRUE(StrayFiles().empty());
        // Dismiss the box for the next way.
        Widget box = XtNameToWidget(topLevel, "*Error");
        ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes(true).empty(); }));
    }
}

TEST_F(PreferencesTest, ADirectoryInTheFilesPlaceStaysAndTheSaveSaysSo) {
    EmptyStore();
    // A directory stands where the file should be. The save must leave it and its contents alone.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    write_text_file(file + "/keep", "mine");
    store->SetOptions(51);
    store->Save();
    EXPECT_EQ(read_text_file(file + "/keep"), "mine");
    EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{SaveFailedBox(file, "Not a regular file.")});
    EXPECT_TRUE(StrayFiles().empty());
}

// ------------------------------------------------------------- bad files

TEST_F(PreferencesTest, BadFilesGiveTheirWarningAndAnEmptyStore) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> make;
        const char* warning;  // %s: the file's path
    } cases[] = {
        {"unterminated string", [](const std::string& f) { write_text_file(f, "PREFERENCES {\n  PANELS \"31\n}\n"); },
         "Warning: error parsing preference file (CVML_PARSE_NO_QUOTE).\n"},
        {"unterminated list", [](const std::string& f) { write_text_file(f, "PREFERENCES {\n  PANELS \"31\"\n"); },
         "Warning: error parsing preference file (CVML_PARSE_NO_BRACKET).\n"},
        {"binary garbage", [](const std::string& f) { write_text_file(f, std::string("\x7f" "ELF\x02\x01 = = \x01", 12)); },
         "Warning: error parsing preference file (CVML_PARSE_DUP_EQUAL).\n"},
        {"empty file", [](const std::string& f) { write_text_file(f, ""); },
         "Warning: error parsing preference file (CVML_PARSE_NO_VALUE).\n"},
        {"value over the token limit",
         [](const std::string& f) { write_text_file(f, "PREFERENCES {\n  BROWSER \"" + std::string(1024, 'b') + "\"\n}\n"); },
         "Warning: error parsing preference file (CVML_PARSE_TOO_LONG).\n"},
        {"lists nested too deep", [](const std::string& f) { write_text_file(f, std::string(CVML_MAX_DEPTH + 1, '{')); },
         "Warning: error parsing preference file (CVML_PARSE_TOO_DEEP).\n"},
        {"FIFO", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "Warning: could not open preferences file (%s).\n"},
        {"directory", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0700), 0); },
         "Warning: could not open preferences file (%s).\n"},
        {"huge sparse file",
         [](const std::string& f) {
             write_text_file(f, "PREFERENCES {\n  PANELS \"5\"\n}\n");
             // 8LL << 30 is 8 GiB. The sparse size is far past the 1048576-byte limit without
             // using disk space.
             ASSERT_EQ(truncate(f.c_str(), 8LL << 30), 0);
         },
         "Warning: preferences file (%s) is too large (more than 1048576 bytes); using the defaults.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is made again for each case, so the FIFO or directory left by one case
        // does not affect the next.
        ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        c.make(file);
        // Read warnings go to standard error while the constructor runs, so they are captured
        // around it.
        testing::internal::CaptureStderr();
        delete store;
        store = new Preferences();
        std::string said = testing::internal::GetCapturedStderr();
        std::string expected = c.warning;
        size_t at = expected.find("%s");
        // The path is put in place of %s, so the warning is compared with the real file name.
        if (at != std::string::npos) expected.replace(at, 2, file);
        EXPECT_EQ(said, expected);
        EXPECT_EQ(store->GetPanels(63), 63);
        // Even after a failed read the root exists as an empty PREFERENCES, so later sets have a
        // list to go into.
        EXPECT_EQ(store->root->GetType(), MyString("PREFERENCES"));
        EXPECT_TRUE(ShownMessageBoxes(true).empty());
    }
}

// A FIFO in the file's place, or a link to one, stays what it is: the save
// refuses it at once and says why.
TEST_F(PreferencesTest, AFifoInTheFilesPlaceOrBehindALinkStaysAndTheSaveSaysWhy) {
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "link to a FIFO" : "FIFO");
        // Also removes the FIFO outside the directory that the link case made.
        ASSERT_EQ(std::system(("rm -rf " + dir + " " + home + "/fifo").c_str()), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string fifo = throughLink ? home + "/fifo" : file;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (throughLink) {
            ASSERT_EQ(symlink(fifo.c_str(), file.c_str()), 0);
        }
        testing::internal::CaptureStderr();
        delete store;
        store = new Preferences();
        // The read warning about the FIFO is checked elsewhere and dropped here.
        testing::internal::GetCapturedStderr();
        store->SetOptions(51);
        // Save reports the refusal in its result as well as in the box.
        EXPECT_FALSE(store->Save());
        struct stat status;
        ASSERT_EQ(lstat(file.c_str(), &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), throughLink);
        ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{SaveFailedBox(file, "Not a regular file.")});
        EXPECT_TRUE(StrayFiles().empty());
        // AnswerMessageBox takes the message without the "Ostrel: " title.
        ASSERT_TRUE(AnswerMessageBox(ShownMessageBoxes(true)[0].substr(std::string("Ostrel: ").size())));
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes(true).empty(); }));
    }
}

// A file that did not parse (here as an older writer left it, with a quote
// inside a text) is never replaced unseen: the first save keeps its text
// beside it, or, when it cannot, saves nothing and says why.
TEST_F(PreferencesTest, AFileThatDidNotParseIsKeptBesideBeforeASaveReplacesIt) {
    // The quotes inside the BROWSER text end it early, which leaves extra names on that line. That
    // is the TOO_MANY_NAMES parse error checked below.
    const std::string unread = "PREFERENCES {\n  PANELS \"55\"\n  BROWSER \"browser -remote \"openURL(%s)\"\"\n}\n";
    const std::string kept = file + ".bad";
    testing::internal::CaptureStderr();
    StoreWith(unread);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: error parsing preference file (CVML_PARSE_TOO_MANY_NAMES).\n");
    store->SetOptions(51);
    testing::internal::CaptureStderr();
    // The first save after a failed read copies the unread text to `kept` before it writes the
    // file.
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: the preferences file that could not be read is kept as " + kept + ".\n");
    EXPECT_EQ(read_text_file(kept), unread);
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  OPTIONS \"51\"\n}\n");
    store->SetOptions(17);
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(read_text_file(kept), unread) << "a later save keeps the copy";
    EXPECT_TRUE(ShownMessageBoxes(true).empty());

    // No room for the copy: nothing is saved.
    ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A directory stands at the copy's path, so the copy cannot be made and the save must refuse
    // outright.
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    StoreWith(unread);
    testing::internal::GetCapturedStderr();
    store->SetOptions(51);
    EXPECT_FALSE(store->Save());
    // The unread file stays as it was when its copy could not be made.
    EXPECT_EQ(read_text_file(file), unread);
    EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{SaveFailedBox(
                               file, "The file could not be read at start-up, and could not be kept as " + kept +
                                         " before it is replaced (not a regular file).")});
}

// A value that the file could not hold is never written: the old file stays
// whole and the box says why.
TEST_F(PreferencesTest, AValueTheFileCannotHoldIsNotWritten) {
    const std::string old = "PREFERENCES {\n  PANELS \"7\"\n}\n";
    struct Case {
        std::string value;
        const char* reason;
    } cases[] = {
        {"browser -remote \"openURL(%s)\"", "A text holds a double quote (\")."},
        {std::string(CVML_MAX_TOKEN + 1, 'b'), "A text is longer than 1023 bytes."},
    };
    for (const Case& c : cases) {
        StoreWith(old);
        // The set succeeds in memory. Only Save checks that the file can hold the value, and it
        // refuses before it touches the old file.
        store->SetString("BROWSER", c.value.c_str(), "netscape %s");
        EXPECT_FALSE(store->Save());
        EXPECT_EQ(read_text_file(file), old);
        EXPECT_EQ(ShownMessageBoxes(true), std::vector<std::string>{SaveFailedBox(file, c.reason)});
        EXPECT_TRUE(StrayFiles().empty());
        ASSERT_TRUE(AnswerMessageBox(ShownMessageBoxes(true)[0].substr(std::string("Ostrel: ").size())));
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes(true).empty(); }));
    }
}

}  // namespace
