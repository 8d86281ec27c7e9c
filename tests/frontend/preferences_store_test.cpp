// The preferences store without a toolkit, against real files under a HOME
// of its own: the directory question and the notices through the hooks it is
// given, value parsing, the write rule and what survives a save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "preferences.h"
#include "test_home.h"

namespace {

// Every test runs under its own HOME. Stores are made through Store so that the question and
// notice hooks record into asked and told.
class PreferencesStore : public testing::Test {
protected:
    void SetUp() override { testHome.Enter(); }
    // Deletes the last store made; StoreWith and EmptyStore delete the previous one before they
    // replace it.
    void TearDown() override { delete store; }
    // A store whose question gets `answer`; questions and notices are kept.
    Preferences* Store(bool answer) {
        // The constructor asks its directory question itself, which is why the tests read asked
        // straight after Store returns.
        store = new Preferences(
            [this, answer](const char* title, const char* question) {
                asked.push_back(std::string(title) + ": " + question);
                return answer;
            },
            [this](const char* title, const char* message) { told.push_back(std::string(title) + ": " + message); });
        return store;
    }
    // A store over a directory that exists, holding `text` as its file.
    Preferences* StoreWith(const std::string& text) {
        mkdir(dir.c_str(), 0700);
        // The file is written before the store is built, because the tests read values back with
        // no load call in between.
        std::ofstream(file, std::ios::binary) << text;
        delete store;
        return Store(true);
    }
    // A store over an existing directory without a file.
    Preferences* EmptyStore() {
        mkdir(dir.c_str(), 0700);
        delete store;
        return Store(true);
    }

    // The tests that want the folder make it themselves with mkdir. The others start without it
    // and so get the question.
    TestHome testHome{false};
    const std::string& home = testHome.path;
    const std::string& dir = testHome.preferencesFolder;
    const std::string& file = testHome.preferencesFile;
    Preferences* store = nullptr;
    std::vector<std::string> asked, told;
};

}  // namespace

TEST_F(PreferencesStore, YesCreatesThePrivateDirectory) {
    Store(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Create Corvane Preferences Directory ?: The directory where corvane needs\nto store its "
                        "preferences (" + dir + ")\ndoes not exist.\nDo you want to create it");
    EXPECT_TRUE(store->dirUsable);
    struct stat status;
    ASSERT_EQ(stat(dir.c_str(), &status), 0);
    // The new directory is private, readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    store->SetOptions(51);
    EXPECT_TRUE(store->Save());
    // A save writes a PREFERENCES list holding each key with its value in quotes.
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  OPTIONS \"51\"\n}\n");
    EXPECT_TRUE(told.empty());
}

TEST_F(PreferencesStore, NoLeavesTheDirectoryUnmade) {
    Store(false);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(store->dirUsable);
    // With no usable directory a save writes nothing to disk, yet still reports success.
    EXPECT_TRUE(store->Save());
    struct stat status;
    EXPECT_NE(stat(dir.c_str(), &status), 0);
    EXPECT_TRUE(told.empty());
}

TEST_F(PreferencesStore, AFailedCreationIsTold) {
    setenv("HOME", (home + "/gone/away").c_str(), 1);  // mkdir makes only the last part
    Store(true);
    EXPECT_FALSE(store->dirUsable);
    // The failure reaches the notice hook, carrying strerror's text for the missing parent
    // directory.
    EXPECT_EQ(told, std::vector<std::string>{"Ostrel Error: Cannot create preferences directory: "
                                             "No such file or directory"});
}

TEST_F(PreferencesStore, AnExistingDirectoryIsReadWithoutAQuestion) {
    mkdir(dir.c_str(), 0700);
    std::ofstream(file) << "PREFERENCES {\n  PANELS \"5\"\n  OPTIONS \"17\"\n}\n";
    Store(true);
    // An existing directory is used without asking. The values come from the file, so panels read
    // 5 instead of the default 63.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(store->GetPanels(63), 5);
    EXPECT_EQ(store->GetOptions(), 17);
}

TEST_F(PreferencesStore, ARootThatIsNotAListRefusesNewKeysAndTellsSo) {
    mkdir(dir.c_str(), 0700);
    std::ofstream(file) << "PREFERENCES \"not a list\"\n";
    Store(true);
    store->SetOptions(51);
    // A root that is a string cannot take a new key. The set fails and the notice hook reports a
    // bad file.
    EXPECT_EQ(told, std::vector<std::string>{"Ostrel: Bad preferences file error."});
}

// ------------------------------------------------------ reading and writing

TEST_F(PreferencesStore, IntValuesParseAsWholeDecimalNumbers) {
    // A value counts only when the whole string is a decimal int, optionally after leading
    // whitespace and a sign. Trailing characters, hex, overflow or whitespace alone give the
    // default 63, while an empty string gives 0.
    struct Case {
        const char* value;
        int expected;  // with the default 63
    } cases[] = {
        {"31", 31},   {"  31", 31},  {"-4", -4},         {"+12", 12},    {"", 0},
        {"31 ", 63},  {"3x", 63},    {"0x10", 63},       {" ", 63},      {"99999999999", 63},
        {"\t-9", -9},  {"1\n", 63},   {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        StoreWith(std::string("PREFERENCES {\n  PANELS \"") + c.value + "\"\n}\n");
        EXPECT_EQ(store->GetPanels(63), c.expected) << "value \"" << c.value << "\"";
    }
}

TEST_F(PreferencesStore, TheFirstOfTwoChildrenWithOneKeyCounts) {
    // Only the first of two children with the same key is read and changed; the second stays as
    // written.
    StoreWith("PREFERENCES {\n  OUTPUT \"4\"\n  OUTPUT \"1\"\n}\n");
    EXPECT_EQ(store->GetOutput(), 4);
    store->SetOutput(5);
    store->Save();
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  OUTPUT \"5\"\n  OUTPUT \"1\"\n}\n");
}

TEST_F(PreferencesStore, DefaultsAreNotAddedButPresentKeysAlwaysChange) {
    // In a new file, setting a key to its default adds nothing. Options 49, panels 63, output 2,
    // the browser at its default and the empty editor string are all skipped, so only VOLUME is
    // written.
    EmptyStore();
    store->SetOptions(49);
    store->SetPanels(63, 63);
    store->SetVolumes(80, 70);
    store->SetOutput(2);
    store->SetString("BROWSER", "netscape %s", "netscape %s");
    store->SetString("DATABASE_EDITOR", "", nullptr);
    store->Save();
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  VOLUME \"70\"\n}\n");

    store->SetOptions(51);
    store->SetString("BROWSER", "firefox %s", "netscape %s");
    store->SetOptions(49);   // present now: stored although it is the default
    store->SetVolumes(80, 80);
    store->Save();
    // New keys are appended after the existing ones in the order they were set. A key that is
    // already present is rewritten even when its value is the default.
    EXPECT_EQ(read_text_file(file), "PREFERENCES {\n  VOLUME \"80\"\n  OPTIONS \"49\"\n  BROWSER \"firefox %s\"\n}\n");
    EXPECT_EQ(store->GetOptions(), 49);
}

TEST_F(PreferencesStore, UnknownChildrenAndTheRootsTagsAndNameSurviveASave) {
    std::string text =
        "PREFERENCES #mine top = {\n"
        "  WINDOW_PLACE \"10 20\"\n"
        "  PANELS \"5\"\n"
        "  LAYOUT {\n"
        "    ROW \"a\"\n"
        "  }\n"
        "  PLUGIN &wave\n"
        "}\n";
    StoreWith(text);
    EXPECT_EQ(store->GetPanels(63), 5);
    store->SetPanels(9, 63);
    store->Save();
    // Everything except the changed value survives byte for byte: the root's tags and name,
    // unknown keys, the nested LAYOUT list and the &wave child.
    std::string expected = text;
    expected.replace(expected.find("\"5\""), 3, "\"9\"");
    EXPECT_EQ(read_text_file(file), expected);
}
