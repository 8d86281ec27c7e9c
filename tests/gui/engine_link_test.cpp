// The road of every command to the engine, in process, with a scripted
// engine at the far end of real pipes: an engine that does not read (its pipe
// full), no engine yet, a dead engine, and a location too long for a message.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <Xm/Frame.h>
#include <Xm/RowColumn.h>

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "driver_panel.h"
#include "engine_link.h"
#include "errors.h"
#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "playlist_panel.h"
#include "track_panel.h"

namespace {

const char busyLine[] = "CORVANE: decoder busy, command dropped.";

// A command as the engine read it: its code and its first number.
struct Taken {
    int code;
    long value;
};

class EngineLinkTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        XtVaSetValues(topLevel, XmNwidth, 500, nullptr);
        column = XtVaCreateManagedWidget("column", xmRowColumnWidgetClass, topLevel, XmNorientation, XmVERTICAL,
                                         nullptr);
        UsePanel(ledPanel);  // not created: it only stores the title
    }

    // A panel as `global`, in a frame of its own under the column.
    template <class Panel>
    Panel* AddPanel(Panel*& global) {
        Widget frame = XtVaCreateManagedWidget("driver_frame", xmFrameWidgetClass, column, nullptr);
        Panel* panel = UsePanel(global);
        panel->Create(frame);
        return panel;
    }
    void Show() {
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(column));
        PumpIdle();
    }

    // Fills the command pipe: pings 0, 1, ... until one has to wait.
    int FillPipe() {
        int pings = 0;
        while (EngineQueuedBytes() == 0) EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_PING, pings++), 0);
        return pings;
    }

    // The engine reads until `last` came (or 20 s passed): everything read.
    std::vector<Taken> EngineReadsUntil(int lastCode, long lastValue = -1) {
        std::vector<Taken> taken;
        PumpUntil(
            [&] {
                ControlMessage m;
                while (control_message_get(engine->engine, &m) == 1) {
                    long value = m.code == CV_MSG_COMMAND_PING             ? (long)m.ping.value
                                 : m.code == CV_MSG_SET_OUTPUT_VOLUME    ? m.volume.balance
                                 : m.code == CV_MSG_COMMAND_SEEK          ? (long)m.position.offset
                                                                          : -1;
                    taken.push_back({m.code, value});
                    if (m.code == lastCode && (lastValue < 0 || value == lastValue)) return true;
                }
                return false;
            },
            20000);
        return taken;
    }

    static int ConsoleCount(const std::string& text) {
        int n = 0;
        for (MyListLink* l = consoleLines.first; l; l = l->next)
            if (text == MyList<ConsoleWindowLine>::Item(l)->text.Text()) n++;
        return n;
    }

    Widget column = nullptr;
};

// An engine that reads nothing: sends return at once; past the bound they are
// refused with one console line; notifications are still handled; once the
// engine reads, it gets every accepted command in order, without a hole.
TEST_F(EngineLinkTest, AStalledEngineNeitherBlocksNorScramblesTheOrder) {
    UseEngine(true);
    int accepted = FillPipe();
    int r;
    while ((r = SendToEngine(CV_MSG_COMMAND_PING, accepted)) == 0) accepted++;
    EXPECT_EQ(r, CV_ERROR_QUEUE_FULL);
    EXPECT_LE(EngineQueuedBytes(), ENGINE_QUEUE_LIMIT);
    EXPECT_GT(EngineQueuedBytes(), ENGINE_QUEUE_LIMIT - 64);
    EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_PING, accepted + 1), CV_ERROR_QUEUE_FULL);
    EXPECT_EQ(ConsoleCount(busyLine), 1);

    engine->Notify(CV_MSG_NOTIFY_DEBUG, 3, 0, "still heard");
    EXPECT_TRUE(PumpUntil([] { return ConsoleCount("still heard") == 1; }));

    std::vector<Taken> taken = EngineReadsUntil(CV_MSG_COMMAND_PING, accepted - 1);
    ASSERT_EQ(taken.size(), (size_t)accepted);
    for (int i = 0; i < accepted; i++) ASSERT_EQ(taken[i].value, i) << "at " << i;
    EXPECT_EQ(EngineQueuedBytes(), 0u);

    // Drained, the road is open again.
    EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_STOP), 0);
    EXPECT_EQ(EngineReadsUntil(CV_MSG_COMMAND_STOP).size(), 1u);
}

// While the engine does not read, a balance clicked again and again and a
// seek repeated a thousand times wait as one command each, the newest, after
// what was sent before them.
TEST_F(EngineLinkTest, ANewerBalanceOrSeekReplacesTheWaitingOne) {
    DriverPanel* driver = AddPanel(driverPanel);
    Show();
    UseEngine(true);
    int pings = FillPipe();
    size_t before = EngineQueuedBytes();
    for (int click = 0; click < 3; click++) ClickScaleTrough(driver->balanceScale, false);
    ASSERT_TRUE(PumpUntil([&] { return driver->GetBalance() == 20; }));
    for (int k = 1; k < 1000; k++) ASSERT_EQ(SendToEngine(CV_MSG_COMMAND_SEEK, k, 1000), 0);
    EXPECT_LT(EngineQueuedBytes(), before + 64) << "more than one balance and one seek wait";

    std::vector<Taken> taken = EngineReadsUntil(CV_MSG_COMMAND_SEEK);
    ASSERT_EQ(taken.size(), (size_t)pings + 2);
    EXPECT_EQ(taken[pings - 1].code, CV_MSG_COMMAND_PING);
    EXPECT_EQ(taken[pings].code, CV_MSG_SET_OUTPUT_VOLUME);
    EXPECT_EQ(taken[pings].value, 20);
    EXPECT_EQ(taken[pings + 1].value, 999);
}

// Before any engine exists the panels' commands go nowhere, and nothing breaks.
TEST_F(EngineLinkTest, WithoutAnEngineCommandsAreDropped) {
    AddPanel(trackPanel);
    Show();
    ASSERT_EQ(engineChannel, nullptr);
    guiPlayerState = GUI_PLAYING;
    guiInputState = GUI_INPUT_OPEN;
    trackPanel->UpdateButtons();
    ClickWidget(trackPanel->stopButton);
    ClickWidget(trackPanel->playButton);
    ClickWidget(trackPanel->startButton);
    PumpIdle();
    EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_STOP), CV_ERROR_PIPE_CLOSED);
}

// A command for an engine that has gone is dropped: no SIGPIPE ends the player.
TEST_F(EngineLinkTest, ADeadEnginesCommandsAreDropped) {
    UseEngine(true);
    engine->Die();
    EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_STOP), CV_ERROR_PIPE_CLOSED);
    EXPECT_EQ(SendToEngine(CV_MSG_COMMAND_PLAY), CV_ERROR_PIPE_CLOSED);
    EXPECT_EQ(EngineQueuedBytes(), 0u);
}

// A location longer than a message can carry becomes current, is named, and
// fails to open with a box: the engine is told to stop and close its input
// (when it is ready), nothing waits for READY, and the next element opens.
class LongLocationTest : public EngineLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LongLocationTest, FailsToOpenWithABox) {
    const bool ready = GetParam();
    const std::string longUrl = "http://host/" + std::string(2000, 'a') + ".mp3";
    const char shortUrl[] = "http://host/b.mp3";
    PlaylistPanel* panel = AddPanel(playlistPanel);
    Show();
    UseEngine(true);
    guiPlayerState = ready ? GUI_STOPPED : GUI_NOT_READY;

    ASSERT_EQ(panel->Add(const_cast<char*>(longUrl.c_str())), 1);
    EXPECT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
    std::string shown = ShownMessageBoxes().empty() ? "" : ShownMessageBoxes()[0];
    EXPECT_EQ(shown.rfind("CORVANE error: Cannot Open Input(the name is too long to open):\nhttp://host/aaa", 0), 0u)
        << shown;
    EXPECT_EQ(guiInputState, GUI_INPUT_CLOSED);
    EXPECT_TRUE(pendingInputName.IsEmpty());
    std::vector<int> expected;
    if (ready) expected = {CV_MSG_COMMAND_STOP, CV_MSG_COMMAND_INPUT_CLOSE};
    EXPECT_EQ(engine->DrainCodes(), expected);

    ASSERT_EQ(panel->Add(const_cast<char*>(shortUrl)), 1);
    panel->Next();
    if (ready) {
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        EXPECT_EQ(m.code, CV_MSG_COMMAND_INPUT_OPEN);
        EXPECT_STREQ(m.name.name, shortUrl);
    } else {
        EXPECT_EQ(std::string(pendingInputName.Text()), shortUrl);
    }
}

INSTANTIATE_TEST_SUITE_P(EngineReadiness, LongLocationTest, ::testing::Values(true, false));

}  // namespace
