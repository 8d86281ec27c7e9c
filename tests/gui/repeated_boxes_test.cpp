// Faults that come in bursts (a run of "-next" from other invocations, a
// held key) over inputs that cannot be opened: one box of each kind at a
// time, the rest counted in one console line when it goes. In process, with
// a scripted engine at the far end of real pipes and the real panels.
#include <gtest/gtest.h>  // before the X headers, which define None

#include <algorithm>
#include <string>
#include <vector>

#include "box_text.h"
#include "console.h"
#include "control_message.h"
#include "controller_fixture.h"
#include "errors.h"
#include "globals.h"
#include "gui_harness.h"
#include "main_window.h"
#include "playlist_panel.h"

namespace {

class RepeatedBoxesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Ready();
    }

    // Answers the box with `text` and gives the console lines that came with it.
    std::vector<std::string> AnswerAndCount(const std::string& text) {
        consoleLines.Clear();
        EXPECT_TRUE(AnswerMessageBox(text)) << text;
        EXPECT_TRUE(PumpUntil([&] { return ShownMessageBoxes().empty() || ShownMessageBoxes()[0] != text; }));
        std::vector<std::string> lines;
        for (MyListLink* l = consoleLines.first; l != nullptr; l = l->next)
            lines.push_back(MyList<ConsoleWindowLine>::Item(l)->text.Text());
        return lines;
    }
};

// Five inputs refused and five errors reported while nobody answers: a box
// for the first of each.
TEST_F(RepeatedBoxesTest, EngineRefusalsAndErrorsShowOneBoxOfEachKind) {
    for (int i = 0; i < 5; i++) {
        engine->Notify(CV_MSG_NOTIFY_NACK, CV_MSG_COMMAND_INPUT_OPEN, CV_ERROR_PIPE_CLOSED);
        engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "device busy");
    }
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 1);  // handled after them all
    ASSERT_TRUE(PumpUntil([] { return guiPlayerState == GUI_PLAYING; }));
    const std::string refused =
        std::string("CORVANE error: Cannot Open Input(") + decoder_error_string(CV_ERROR_PIPE_CLOSED) + ")";
    const std::string error = "CORVANE error -501: device busy";
    EXPECT_EQ(ShownMessageBoxes(true),
              (std::vector<std::string>{"Ostrel Error: " + refused, "Ostrel Error: " + error}));
    EXPECT_EQ(AnswerAndCount(refused), std::vector<std::string>{"Engine: 4 more times: " + refused});
    EXPECT_EQ(AnswerAndCount(error), std::vector<std::string>{"Engine: 4 more times: " + error});
    // Once answered, the next one shows a box again.
    engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "device busy");
    EXPECT_TRUE(PumpUntil([&] { return ShownMessageBoxes() == std::vector<std::string>{error}; }));
}

// Three elements too long to open, walked through with Next: one box.
TEST_F(RepeatedBoxesTest, LocationsTooLongToOpenShowOneBox) {
    const std::string prefix = "http://host/" + std::string(2000, 'a');
    for (const char* end : {"1.mp3", "2.mp3", "3.mp3"}) {
        std::string url = prefix + end;
        ASSERT_EQ(playlistPanel->Add(&url[0]), 1);
    }
    playlistPanel->Next();
    playlistPanel->Next();
    PumpIdle();
    std::vector<std::string> shown = ShownMessageBoxes(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Ostrel Error: CORVANE error: Cannot Open Input(the name is too long to open):", 0), 0u)
        << shown[0];
    // Each shown name keeps its end, so each is a text of its own.
    std::vector<std::string> lines = AnswerAndCount(ShownMessageBoxes()[0]);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].rfind("Playlist: once more: CORVANE error: Cannot Open Input", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - 5), std::to_string(i + 2) + ".mp3") << lines[i];
    }
}

// While the box is up, every text is counted under its own name, the boxed
// one's count first; past the texts kept apart, the rest are counted
// together, so that a flood of texts costs no more than that.
TEST_F(RepeatedBoxesTest, EachTextIsCountedApartUpToABound) {
    const std::string boxed = "CORVANE error -501: device busy";
    engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "device busy");
    engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "other 0");
    for (int i = 0; i < 2; i++) engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "device busy");
    for (int i = 0; i < 60; i++) engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, ("other " + std::to_string(i)).c_str());
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 1);  // handled after them all
    ASSERT_TRUE(PumpUntil([] { return guiPlayerState == GUI_PLAYING; }));
    std::vector<std::string> lines = AnswerAndCount(boxed);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "Engine: 2 more times: " + boxed);
    EXPECT_EQ(lines[1], "Engine: 2 more times: CORVANE error -501: other 0");
    for (int i = 1; i < 50; i++)
        EXPECT_EQ(lines[i + 1], "Engine: once more: CORVANE error -501: other " + std::to_string(i));
    EXPECT_EQ(lines[51], "Engine: 10 more times with other texts, not kept");
}

// An engine report of many lines: the box shows what fits on a screen and
// the console gets every line.
TEST_F(RepeatedBoxesTest, ABoxShowsWhatFitsOnAScreenAndTheConsoleTheRest) {
    ConnectWindows();
    std::string report;
    for (int i = 0; i < 40; i++) report += (i > 0 ? "\nline " : "line ") + std::to_string(i);
    consoleLines.Clear();
    engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, report.c_str());
    ASSERT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
    std::string shown = ShownMessageBoxes()[0];
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), static_cast<long>(BOX_LINES_MAX - 1)) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\n...") << shown;
    std::vector<std::string> lines;
    for (MyListLink* l = consoleLines.first; l != nullptr; l = l->next)
        lines.push_back(MyList<ConsoleWindowLine>::Item(l)->text.Text());
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "CORVANE error -501: line 0");
    EXPECT_EQ(lines[39], "line 39");
}

}  // namespace
