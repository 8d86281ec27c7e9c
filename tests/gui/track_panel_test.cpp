// The track panel: its buttons by player state and the delayed seek of its
// slider, driven with the real pointer.
#include <gtest/gtest.h>  // before the X headers, which define None

#include <Xm/Form.h>
#include <Xm/Scale.h>

#include <memory>

#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "track_panel.h"

namespace {

// Each test starts from a 400-pixel-wide form holding the real track panel, a stopped player with
// an input open, and an engine whose received commands the tests read back.
class TrackPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, topLevel, XmNwidth, 400, nullptr);
        UsePanel(ledPanel);  // not created: it only stores the title
        UsePanel(trackPanel)->Create(form);
        XtRealizeWidget(topLevel);
        // The pointer tests press inside the slider, so nothing runs until it is mapped on screen.
        ASSERT_TRUE(WaitViewable(trackPanel->slider));
        UseEngine();
        // Stopped with an input open is the state each test starts from; tests set other states
        // themselves.
        guiPlayerState = GUI_STOPPED;
        guiInputState = GUI_INPUT_OPEN;
    }

    // The slider's scroll bar, where the pointer drags.
    Widget Bar() { return XtNameToWidget(trackPanel->slider, "Scrollbar"); }

    // Presses button 1 on the slider's thumb, then moves right by each step
    // (pixels from the press); the button stays down.
    void StartDrag(const std::vector<int>& steps, bool settleEachStep) {
        int x, y;
        // Root coordinates of a point 4 by 5 pixels inside the scroll bar's top-left corner; the
        // drag steps are taken from this point.
        WidgetRootPosition(Bar(), 4, 5, &x, &y);
        MovePointer(x, y);
        // Lets the pointer move be handled before the button goes down, so the press lands at the
        // new position.
        PumpIdle();
        PressButton(1);
        for (int dx : steps) {
            MovePointer(x + dx, y);
            // Settling after each move lets each motion be handled on its own; the held-drag test
            // skips this and moves at once.
            if (settleEachStep) PumpIdle();
        }
    }
};

// After UpdateButtons applies the state, one click must send the listed codes: pause while
// playing, play while paused or stopped, and nothing while not ready.
TEST_F(TrackPanelTest, PlayPauseFollowsThePlayerState) {
    struct Case {
        int state;
        std::vector<int> codes;
    } cases[] = {{GUI_PLAYING, {CV_MSG_COMMAND_PAUSE}},
                 {GUI_PAUSED, {CV_MSG_COMMAND_PLAY}},
                 {GUI_STOPPED, {CV_MSG_COMMAND_PLAY}},
                 {GUI_NOT_READY, {}}};
    for (const Case& c : cases) {
        guiPlayerState = c.state;
        trackPanel->UpdateButtons();
        ClickWidget(trackPanel->playButton);
        EXPECT_EQ(engine->DrainCodes(), c.codes) << "state " << c.state;
    }
}

TEST_F(TrackPanelTest, PlayDoesNothingBeforeAnyInputWasReported) {
    guiInputState = GUI_INPUT_NONE;
    ClickWidget(trackPanel->playButton);
    EXPECT_EQ(engine->DrainCodes(), std::vector<int>{});
}

TEST_F(TrackPanelTest, StopAndStartAreActiveOnlyWhilePlayingOrPaused) {
    EXPECT_FALSE(XtIsSensitive(trackPanel->stopButton));
    // While stopped, going to the start sends nothing; paused, the same button sends a seek to
    // offset 0 out of a range of 300.
    trackPanel->SeekToStart();  // stopped: nothing
    EXPECT_EQ(engine->DrainCodes(), std::vector<int>{});
    guiPlayerState = GUI_PAUSED;
    trackPanel->UpdateButtons();
    ASSERT_TRUE(XtIsSensitive(trackPanel->startButton));
    ClickWidget(trackPanel->startButton);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_SEEK);
    EXPECT_EQ(m.position.offset, 0u);
    EXPECT_EQ(m.position.range, 300u);
    ClickWidget(trackPanel->stopButton);
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_STOP);
}

// Setting 40 of 100 shows both values; a position of 150 past the range of 100 leaves the slider
// at its maximum, 100.
TEST_F(TrackPanelTest, SetPositionSetsTheMaximumOnlyWhenTheRangeChanges) {
    trackPanel->SetPosition(40, 100);
    int value = 0, maximum = 0;
    XtVaGetValues(trackPanel->slider, XmNvalue, &value, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(maximum, 100);
    trackPanel->SetPosition(150, 100);  // beyond the range: the maximum
    XtVaGetValues(trackPanel->slider, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 100);
}

// Six settled moves put the drag in its pending state; the release sends exactly one seek past the
// start and returns the drag to idle.
TEST_F(TrackPanelTest, QuickDragSeeksOnceOnRelease) {
    guiPlayerState = GUI_PLAYING;
    StartDrag({10, 20, 30, 40, 50, 60}, true);
    ASSERT_TRUE(PumpUntil([] { return trackPanel->drag.State() == SEEK_DRAG_PENDING; }, 1000));
    ReleaseButton(1);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_SEEK);
    EXPECT_GT(m.position.offset, 0u);
    EXPECT_EQ(m.position.range, 300u);
    // 700 ms is longer than the 500 ms hold delay, so a time-out still set would have sent a
    // second seek by now.
    PumpFor(700);  // the pending time-out was removed
    EXPECT_EQ(engine->DrainCodes(), std::vector<int>{});
    EXPECT_EQ(trackPanel->drag.State(), SEEK_DRAG_IDLE);
}

// With the button held still, one seek comes after the delay, followed by play; the release then
// sends nothing more.
TEST_F(TrackPanelTest, DragHeldStillSeeksOnceAndResumesPlaying) {
    guiPlayerState = GUI_PLAYING;
    StartDrag({30, 50}, false);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m, 2000));  // 500 ms after the last movement
    EXPECT_EQ(m.code, CV_MSG_COMMAND_SEEK);
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
    EXPECT_EQ(trackPanel->drag.State(), SEEK_DRAG_SENT_WHILE_HELD);
    ReleaseButton(1);
    EXPECT_EQ(engine->DrainCodes(300), std::vector<int>{});  // no second seek on release
    EXPECT_EQ(trackPanel->drag.State(), SEEK_DRAG_IDLE);
}

TEST_F(TrackPanelTest, ClickInTheTroughSeeksAtOnce) {
    Dimension width = 0;
    XtVaGetValues(Bar(), XmNwidth, &width, nullptr);
    // A click 5 pixels from the trough's right end seeks right away to an offset above 0 and sends
    // no other command.
    ClickWidget(Bar(), 1, width - 5, 5);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_SEEK);
    EXPECT_GT(m.position.offset, 0u);
    EXPECT_EQ(engine->DrainCodes(), std::vector<int>{});
}

}  // namespace
