// The preferences store without a toolkit: the directory question and the
// notices go through the hooks it is given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "preferences.h"

namespace {

class PreferencesStore : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostrel-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        dir = home + "/.corvane";
        file = dir + "/ostrel-preferences";
    }
    void TearDown() override {
        delete store;
        ASSERT_EQ(std::system(("rm -rf " + home).c_str()), 0);
    }
    // A store whose question gets `answer`; questions and notices are kept.
    Preferences* Store(bool answer) {
        store = new Preferences(
            [this, answer](const char* title, const char* question) {
                asked.push_back(std::string(title) + ": " + question);
                return answer;
            },
            [this](const char* title, const char* message) { told.push_back(std::string(title) + ": " + message); });
        return store;
    }
    std::string ReadFile() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string home, dir, file;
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
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    store->SetOptions(51);
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(), "PREFERENCES {\n  OPTIONS \"51\"\n}\n");
    EXPECT_TRUE(told.empty());
}

TEST_F(PreferencesStore, NoLeavesTheDirectoryUnmade) {
    Store(false);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(store->dirUsable);
    EXPECT_TRUE(store->Save());
    struct stat status;
    EXPECT_NE(stat(dir.c_str(), &status), 0);
    EXPECT_TRUE(told.empty());
}

TEST_F(PreferencesStore, AFailedCreationIsTold) {
    setenv("HOME", (home + "/gone/away").c_str(), 1);  // mkdir makes only the last part
    Store(true);
    EXPECT_FALSE(store->dirUsable);
    EXPECT_EQ(told, std::vector<std::string>{"Ostrel Error: Cannot create preferences directory: "
                                             "No such file or directory"});
}

TEST_F(PreferencesStore, AnExistingDirectoryIsReadWithoutAQuestion) {
    mkdir(dir.c_str(), 0700);
    std::ofstream(file) << "PREFERENCES {\n  PANELS \"5\"\n  OPTIONS \"17\"\n}\n";
    Store(true);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(store->GetPanels(63), 5);
    EXPECT_EQ(store->GetOptions(), 17);
}

TEST_F(PreferencesStore, ARootThatIsNotAListRefusesNewKeysAndTellsSo) {
    mkdir(dir.c_str(), 0700);
    std::ofstream(file) << "PREFERENCES \"not a list\"\n";
    Store(true);
    store->SetOptions(51);
    EXPECT_EQ(told, std::vector<std::string>{"Ostrel: Bad preferences file error."});
}
