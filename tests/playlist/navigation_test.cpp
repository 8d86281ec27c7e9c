// PlayList navigation and editing: every scenario is a list of adds, a list
// of operations and the exact events they must produce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "playlist.h"
#include "recorder.h"

namespace {

// Walks the groups in order and each group's elements in order, comparing the location text, so
// when two elements share a location the earlier one is returned; nullptr when none matches.
PlayListElement* FindElement(PlayList& list, const std::string& location) {
    for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next)
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next)
            if (location == e->GetLocation().Text()) return e;
    return nullptr;
}

// Only directory groups are compared, so the cast follows the type check; groups appended as
// "empty" are also directory groups named "empty", and the first of them would be the match.
PlayListGroup* FindGroup(PlayList& list, const std::string& name) {
    for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next)
        if (g->GetType() == PLAYLIST_GROUP_DIR && name == static_cast<PlayListGroupDir*>(g)->name.Text()) return g;
    return nullptr;
}

// Runs one operation of a scenario: "next", "prev", "clear", "reset",
// "random", "loop", "select LOC", "select-group NAME", "remove LOC",
// "remove-group NAME", "add PATH".
void RunOperation(PlayList& list, const std::string& op) {
    // Splits at the first space only, so "select /d/C" gives verb "select" and arg "/d/C", while
    // "next" has no space and gets an empty arg.
    size_t space = op.find(' ');
    std::string verb = op.substr(0, space);
    std::string arg = space == std::string::npos ? "" : op.substr(space + 1);
    if (verb == "next") {
        list.Next();
    } else if (verb == "prev") {
        list.Previous();
    } else if (verb == "clear") {
        list.Clear();
    } else if (verb == "reset") {
        list.ResetPlayed();
    } else if (verb == "random") {
        list.SetRandom(1);
    } else if (verb == "loop") {
        list.SetLoop(1);
    } else if (verb == "select") {
        // ASSERT_NE inside a void helper returns from this helper only; the test records the
        // failure and carries on with the next operation.
        ASSERT_NE(FindElement(list, arg), nullptr) << arg;
        list.Select(FindElement(list, arg));
    } else if (verb == "select-group") {
        ASSERT_NE(FindGroup(list, arg), nullptr) << arg;
        list.Select(FindGroup(list, arg));
    } else if (verb == "remove") {
        ASSERT_NE(FindElement(list, arg), nullptr) << arg;
        list.Remove(FindElement(list, arg));
    } else if (verb == "remove-group") {
        ASSERT_NE(FindGroup(list, arg), nullptr) << arg;
        list.Remove(FindGroup(list, arg));
    } else if (verb == "add") {
        // The result of AddFile is not checked here, unlike the setup loop, so an add that is
        // refused shows only through the recorded events.
        list.AddFile(arg.c_str());
    } else {
        // FAIL marks the test failed and returns, so a misspelt operation cannot pass silently.
        FAIL() << "unknown operation " << op;
    }
}

// Checks the chain's links both ways.
void ExpectChainConsistent(PlayList& list) {
    // previous trails the forward walk, so each group's prev link is compared with the group
    // actually met before it.
    PlayListGroup* previous = nullptr;
    for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next) {
        EXPECT_EQ(g->prev, previous);
        PlayListElement* before = nullptr;
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
            EXPECT_EQ(e->prev, before);
            // Every element must report the group whose chain holds it.
            EXPECT_EQ(e->GetGroup(), g);
            before = e;
        }
        // After the inner loop, before is the last element met, or nullptr for a group without
        // elements, whose lastElement must then be null too.
        EXPECT_EQ(g->lastElement, before);
        previous = g;
    }
    EXPECT_EQ(list.lastGroup, previous);
    // A current group and a current element must be set or unset together; the same rule holds for
    // the pending pair.
    EXPECT_EQ(list.currentGroup == nullptr, list.currentElement == nullptr);
    EXPECT_EQ(list.pendingGroup == nullptr, list.pendingElement == nullptr);
}

// One table row: the adds build the list, then the ops run and must yield exactly the expected
// event lines in the Recorder's text format.
struct Scenario {
    const char* name;
    std::vector<std::string> adds;  // paths for AddFile; "empty" links a group without elements
    std::vector<std::string> ops;
    std::vector<std::string> expected;  // events of the operations (not of the adds)
};

// The rows are read as traces. In OrderWrapsWithoutLoop, "select /d/C" first gives "P A 1" for the
// element being left, then the new current. Next from the last element clears A, B and C to 0 and
// names A with stop=1. The loop variant names A with stop=0.
const Scenario kScenarios[] = {
    {"NextOnEmptyList", {}, {"next"}, {"C none stop=0"}},
    {"OrderWrapsWithoutLoop",
     {"/d/A", "/d/B", "/d/C"},
     {"select /d/C", "next"},
     {"P A 1", "C /d/C stop=0", "P A 0", "P B 0", "P C 0", "C /d/A stop=1"}},
    {"OrderWrapsWithLoop",
     {"/d/A", "/d/B", "/d/C"},
     {"loop", "select /d/C", "next"},
     {"P A 1", "C /d/C stop=0", "P A 0", "P B 0", "P C 0", "C /d/A stop=0"}},
    {"NextCrossesIntoNextGroup",
     {"/d1/A", "/d1/B", "/d2/C"},
     {"next", "next"},
     {"P A 1", "C /d1/B stop=0", "P B 1", "C /d2/C stop=0"}},
    {"PreviousLandsOnStartOfPreviousGroup",
     {"/d1/A", "/d1/B", "/d2/C"},
     {"select /d2/C", "prev", "prev"},
     {"P A 1", "C /d2/C stop=0", "P C 1", "C /d1/A stop=0"}},
    {"PreviousWithinGroup",
     {"/d/A", "/d/B"},
     {"select /d/B", "prev"},
     {"P A 1", "C /d/B stop=0", "P B 1", "C /d/A stop=0"}},
    {"RemoveCurrentThenNextGoesToPendingEvenAtRandom",
     {"/d/A", "/d/B", "/d/C"},
     {"random", "remove /d/A", "next"},
     {"R A", "C /d/B stop=0"}},
    {"RemoveCurrentLastOfLastGroup",
     {"/d/A", "/d/B"},
     {"select /d/B", "remove /d/B", "next"},
     {"P A 1", "C /d/B stop=0", "R B", "C none stop=0"}},
    {"RemoveOnlyElementRemovesItsGroup",
     {"/d1/A", "/d2/B", "/d3/C"},
     {"remove /d2/B", "next"},
     {"R B", "R /d2", "P A 1", "C /d3/C stop=0"}},
    {"RemoveGroupHoldingCurrent",
     {"/d1/A", "/d1/B", "/d2/C"},
     {"remove-group /d1", "next"},
     {"R /d1", "C /d2/C stop=0"}},
    {"PendingSurvivesSelect",
     {"/d/A", "/d/B", "/d/C", "/d/D"},
     {"remove /d/A", "select /d/D", "next"},
     {"R A", "C /d/D stop=0", "P D 1", "C /d/B stop=0"}},
    {"ClearWithCurrentAndPending",
     {"/d1/A", "/d1/B", "/d2/C"},
     {"remove /d1/A", "select /d2/C", "clear", "add /d4/X", "next"},
     {"R A", "C /d2/C stop=0", "P C 1", "C none stop=0", "R /d1", "R /d2", "G+ /d4", "E+ X @ /d4",
      "C /d4/X stop=0", "P X 0", "C /d4/X stop=1"}},
    {"SelectGroupThenSelectCurrent",
     {"/d1/A", "/d2/B", "/d2/C"},
     {"select-group /d2", "select /d2/B"},
     {"P A 1", "C /d2/B stop=0", "P B 1", "C /d2/B stop=0"}},
    {"EmptyGroupsArePassedOver",
     {"/d1/A", "empty", "/d2/B", "empty"},
     {"next", "prev", "next", "next", "prev"},
     {"P A 1", "C /d2/B stop=0", "P B 1", "C /d1/A stop=0", "P A 1", "C /d2/B stop=0", "P A 0", "P B 0",
      "C /d1/A stop=1"}},
    {"RemoveBeforeEmptyGroupPendsTheNextFilledOne",
     {"/d1/A", "empty", "/d2/B"},
     {"remove /d1/A", "next"},
     {"R A", "R /d1", "C /d2/B stop=0"}},
    {"RandomOnlyCandidateWins",
     {"/d/A", "/d/B", "/d/C"},
     {"next", "random", "next"},
     {"P A 1", "C /d/B stop=0", "P B 1", "C /d/C stop=0"}},
    {"RandomWithoutLoopRunsOut",
     {"/d/A", "/d/B", "/d/C"},
     {"next", "next", "random", "next"},
     {"P A 1", "C /d/B stop=0", "P B 1", "C /d/C stop=0", "P A 0", "P B 0", "P C 0", "C /d/A stop=1"}},
    {"RandomLoopKeepsTheLeftElementEligible",
     {"/d/A", "/d/B"},
     {"select /d/B", "reset", "select /d/A", "random", "loop", "next", "next"},
     {"P A 1", "C /d/B stop=0", "P A 0", "P B 0", "P B 1", "C /d/A stop=0", "P A 0", "P B 0",
      "C /d/B stop=0", "P B 1", "C /d/A stop=0"}},
    {"RandomLoopSingleElementPlaysItAgain",
     {"/d/A"},
     {"random", "loop", "next"},
     {"P A 0", "P A 0", "C /d/A stop=0"}},
    {"OrderLoopSingleElement", {"/d/A"}, {"loop", "next"}, {"P A 0", "C /d/A stop=0"}},
};

// An empty fixture; all data comes from the Scenario parameter.
class NavigationScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(NavigationScenario, ProducesExactlyTheseEvents) {
    const Scenario& s = GetParam();
    std::srand(7);
    PlayList list;
    // Seeding again after the list is constructed starts the scenario's random draws from the same
    // state, whatever the construction did with rand.
    std::srand(7);
    // The recorder is attached before the adds so that every group and element gets a named
    // handle; without one, "P" and "R" lines would show "?".
    Recorder recorder(list);
    for (const std::string& path : s.adds) {
        // "empty" links a group that has no elements, and it is appended with no file added to it.
        if (path == "empty") {
            list.AppendGroup(new PlayListGroupDir("empty"));
        } else {
            // ASSERT stops the test here, since a missing element would make every expected line
            // meaningless.
            ASSERT_EQ(list.AddFile(path.c_str()), 1);
        }
    }
    // Discards the events of the adds, so that only the operations' events are compared.
    recorder.Take();
    for (const std::string& op : s.ops) RunOperation(list, op);
    EXPECT_EQ(recorder.Take(), s.expected);
    // Google Test builds the streamed message only when the expectation fails, so faults[0] is
    // read only when it exists.
    EXPECT_TRUE(recorder.faults.empty()) << recorder.faults[0];
    ExpectChainConsistent(list);
}

// Each instance is named after its scenario row.
INSTANTIATE_TEST_SUITE_P(PlayList, NavigationScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// Selecting or removing items of another list, or null, must send no event and must leave the
// other list untouched.
TEST(PlayListModel, ForeignItemsChangeNothing) {
    PlayList list;
    Recorder recorder(list);
    list.AddFile("/d/A");
    PlayList other;
    other.AddFile("/e/B");
    recorder.Take();
    list.Select(other.firstGroup);
    list.Select(other.firstGroup->firstElement);
    list.Remove(other.firstGroup->firstElement);
    list.Remove(other.firstGroup);
    list.Remove(nullptr);
    list.Select(nullptr);
    EXPECT_TRUE(recorder.log.empty());
    // The other list must still hold its group and element after this list was asked to remove
    // them.
    ASSERT_NE(other.firstGroup, nullptr);
    EXPECT_NE(other.firstGroup->firstElement, nullptr);
}

// No callback is set, so handles stay null and every operation must still work.
TEST(PlayListModel, WorksWithoutObserver) {
    PlayList list;
    list.AddFile("/d/A");
    list.AddFile("/d/B");
    EXPECT_EQ(list.firstGroup->handle, nullptr);
    // The first AddFile already made the first element current.
    EXPECT_EQ(list.currentElement, list.firstGroup->firstElement);
    list.Next();
    // With two elements, one Next reaches the last element and marks the one left as played.
    EXPECT_EQ(list.currentElement, list.firstGroup->lastElement);
    EXPECT_EQ(list.firstGroup->firstElement->played, 1);
    list.Remove(list.currentElement);
    // Clear must empty the chain, even after a removal has just reset current.
    list.Clear();
    EXPECT_EQ(list.firstGroup, nullptr);
}

// Direct chain edits bypass the observer, unlike Remove and AddFile.
TEST(PlayListModel, RemoveGroupAndAppendGroupSendNoEvents) {
    PlayList list;
    Recorder recorder(list);
    list.AddFile("/d1/A");
    list.AddFile("/d2/B");
    recorder.Take();
    PlayListGroup* g = new PlayListGroupDir("/d3");
    list.AppendGroup(g);
    EXPECT_EQ(list.lastGroup, g);
    list.RemoveGroup(list.firstGroup);  // holds the current element
    // Removing the group that held the current element must clear the current element.
    EXPECT_EQ(list.currentElement, nullptr);
    list.RemoveGroup(g);
    EXPECT_TRUE(recorder.log.empty());
    ExpectChainConsistent(list);
    ASSERT_NE(list.firstGroup, nullptr);
    // Only the /d2 group is left, so it is both first and last.
    EXPECT_EQ(list.firstGroup, list.lastGroup);
}

// Builds groups of different sizes (one empty) for the random passes.
void FillForRandom(PlayList& list, int groups, int perGroup) {
    // Group g gets perGroup + g elements, and an empty group goes in before group 2; (5, 4) gives
    // 4+5+6+7+8 = 30 elements and (3, 3) gives 3+4+5 = 12.
    for (int g = 0; g < groups; g++) {
        if (g == 2) list.AppendGroup(new PlayListGroupDir("empty"));
        for (int e = 0; e < perGroup + g; e++) {
            std::string path = "/g" + std::to_string(g) + "/e" + std::to_string(e);
            list.AddFile(path.c_str());
        }
    }
}

// Each seed checks one full random pass: the starting element plus total - 1 steps must visit
// every element exactly once.
TEST(PlayListRandom, FullPassPlaysEveryElementOnceThenStops) {
    for (unsigned seed : {1u, 2u, 3u, 99u, 12345u}) {
        PlayList list;
        std::srand(seed);
        FillForRandom(list, 5, 4);
        int total = 0;
        for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next)
            for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) total++;
        list.SetRandom(1);
        // The element that is current before the first Next counts as played in this pass.
        std::multiset<PlayListElement*> seen = {list.currentElement};
        std::vector<char> stops;
        for (int i = 0; i < total - 1; i++) {
            list.Next();
            seen.insert(list.currentElement);
        }
        std::set<PlayListElement*> distinct(seen.begin(), seen.end());
        // Equal distinct and total sizes mean no element was skipped, and the multiset size check
        // below confirms the count of visits.
        EXPECT_EQ(distinct.size(), static_cast<size_t>(total)) << "seed " << seed;
        EXPECT_EQ(seen.size(), static_cast<size_t>(total));
        // The order has run out: the first element is named with stop 1.
        Recorder recorder(list);
        list.Next();
        EXPECT_EQ(recorder.log.back(), "C /g0/e0 stop=1") << "seed " << seed;
    }
}

TEST(PlayListRandom, LoopingNeverRepeatsAnElementWithinARound) {
    std::srand(4242);
    PlayList list;
    // Seeded before and after construction, as in the scenarios, so the sequence of draws can be
    // repeated.
    std::srand(4242);
    FillForRandom(list, 3, 3);
    list.SetRandom(1);
    list.SetLoop(1);
    std::map<PlayListElement*, int> plays;
    PlayListElement* previous = list.currentElement;
    for (int i = 0; i < 400; i++) {
        list.Next();
        ASSERT_NE(list.currentElement, nullptr);
        // Looping must never pick the same element twice in a row, not even where one round ends
        // and the next begins.
        EXPECT_NE(list.currentElement, previous);
        previous = list.currentElement;
        plays[list.currentElement]++;
    }
    // 12 elements, 400 steps: each round plays every element once, so the
    // counts differ by at most a round's overlap.
    EXPECT_EQ(plays.size(), 12u);
    // low starts far above any possible count, so the first entry replaces it.
    int low = 1 << 30, high = 0;
    for (auto& p : plays) {
        low = std::min(low, p.second);
        high = std::max(high, p.second);
    }
    EXPECT_LE(high - low, 2);
}

}  // namespace
