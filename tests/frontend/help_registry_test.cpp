// The help registry without a window: where topics and subtopics go, and the
// tree that start-up registers (the ids that menus and dialogs rely on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help.h"
#include "help_topics.h"

namespace {

// A registered entry flattened into a row. The subtopic flag tells a topic from one of its
// children.
struct Row {
    std::string title;
    bool subtopic;
    int id;
};

// Walks helpTopics in order and lists each topic's subtopics right after it. The rows therefore
// read as a depth-first listing of the tree, which the expected table mirrors.
std::vector<Row> Registered() {
    std::vector<Row> rows;
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* t = MyList<Topic>::Item(l);
        rows.push_back({t->title, false, t->id});
        for (MyListLink* s = t->subtopics.first; s; s = s->next) {
            SubTopic* sub = MyList<SubTopic>::Item(s);
            rows.push_back({sub->title, true, sub->id});
        }
    }
    return rows;
}

class HelpRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { InitHelpTopics(); }
    void TearDown() override { DestroyHelpTopics(); }
};

TEST_F(HelpRegistryTest, SubtopicsGoToTheLastTopicAndNeedOne) {
    // A subtopic added before any topic exists is dropped, so the registry still holds zero
    // topics.
    AddHelpSubTopic("orphan", "text", 7);
    EXPECT_EQ(helpTopics.Count(), 0);

    AddHelpTopic("first", "a", 0);
    AddHelpTopic("second", "b", 1);
    // A subtopic attaches to the topic added most recently, "second", and never to an earlier one.
    AddHelpSubTopic("child", "c", 2);
    ASSERT_EQ(helpTopics.Count(), 2);
    EXPECT_EQ(MyList<Topic>::Item(helpTopics.first)->subtopics.Count(), 0);
    Topic* second = MyList<Topic>::Item(helpTopics.last);
    ASSERT_EQ(second->subtopics.Count(), 1);
    SubTopic* child = MyList<SubTopic>::Item(second->subtopics.first);
    EXPECT_STREQ(child->title, "child");
    EXPECT_STREQ(child->text, "c");
    EXPECT_EQ(child->id, 2);
    // A new subtopic starts with a null item.
    EXPECT_EQ(child->item, nullptr);
}

TEST_F(HelpRegistryTest, StartUpRegistersTheHelpTreeAndTheBrowserButton) {
    // Registers the whole start-up tree. The nonzero ids in the expected table (100 and 200 to
    // 203) are the ones the file's header says menus and dialogs rely on.
    RegisterHelpTopics();
    const std::vector<Row> expected = {
        {"Panels", false, 0},        {"Menu", true, 100},         {"Driver", true, 0},
        {"Playlist", true, 0},       {"Radio", true, 0},          {"Led", true, 0},
        {"Track", true, 0},          {"Dialog Boxes", false, 0},  {"Add File", true, 200},
        {"Open File", true, 201},    {"Console", true, 202},      {"Preferences", true, 203},
        {"Miscelaneous", false, 0},  {"Command Line", true, 0},   {"Legal Notice", true, 0},
    };
    std::vector<Row> rows = Registered();
    // The counts are compared first so that the indexed loop below cannot read past the end of
    // expected.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].title, expected[i].title) << i;
        EXPECT_EQ(rows[i].subtopic, expected[i].subtopic) << rows[i].title;
        EXPECT_EQ(rows[i].id, expected[i].id) << rows[i].title;
    }
    for (MyListLink* l = helpTopics.first; l; l = l->next) {
        Topic* t = MyList<Topic>::Item(l);
        // Every topic must have some text, and every subtopic more than 80 characters, so an empty
        // or very short help text fails here.
        EXPECT_GT(strlen(t->text), 0u) << t->title;
        for (MyListLink* s = t->subtopics.first; s; s = s->next)
            EXPECT_GT(strlen(MyList<SubTopic>::Item(s)->text), 80u) << MyList<SubTopic>::Item(s)->title;
    }
    // Start-up also gives the help window a button that opens a web page, with a null client.
    EXPECT_STREQ(helpButtonLabel, "Open URL in Browser");
    EXPECT_EQ(helpButtonCallback, HelpOpenWebPage);
    EXPECT_EQ(helpButtonClient, nullptr);
}

}  // namespace
