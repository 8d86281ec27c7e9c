// The controller's reactions to engine notifications, with a scripted engine
// at the far end of real pipes and the real panels on the screen.
#include <gtest/gtest.h>  // before the X headers, which define None

#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "controller.h"
#include "controller_fixture.h"
#include "driver_panel.h"
#include "errors.h"
#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "track_panel.h"

namespace {

// Sets pendingInputName before READY so that opening it can be seen to come last, after the output
// setup. NextCommand reads one command at a time, so the order is checked, not only the presence.
// The name is cleared at the end so it does not stay waiting after this test.
TEST_F(ControllerTest, ReadyOpensOutputRestoresPortsAndOpensWaitingInput) {
    pendingInputName = "/music/a.mp3";
    engine->Notify(CV_MSG_NOTIFY_READY);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_OUTPUT_OPEN);
    EXPECT_STREQ(m.name.name, "");
    ASSERT_TRUE(engine->NextCommand(&m));  // default options 0x31: ports, no volumes
    EXPECT_EQ(m.code, CV_MSG_SET_OUTPUT_PORTS);
    EXPECT_EQ(m.ports.ports, 2);
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_GET_OUTPUT_VOLUME);
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_INPUT_OPEN);
    EXPECT_STREQ(m.name.name, "/music/a.mp3");
    EXPECT_EQ(guiPlayerState, GUI_STOPPED);
    pendingInputName = "";
}

// Each case stores new options and sends READY again to the same controller, and DrainCodes(300)
// gives the codes the engine received, in order. By the table, options 0 restores nothing, 0x02
// sets the volume before the ports, and 0x31 sets only the ports. Every case opens the output
// first and asks for the volume last.
TEST_F(ControllerTest, ReadyRestoresVolumesOnlyWhenAsked) {
    struct Case {
        int options;
        std::vector<int> codes;
    } cases[] = {
        {0, {CV_MSG_COMMAND_OUTPUT_OPEN, CV_MSG_GET_OUTPUT_VOLUME}},
        {0x02, {CV_MSG_COMMAND_OUTPUT_OPEN, CV_MSG_SET_OUTPUT_VOLUME, CV_MSG_SET_OUTPUT_PORTS, CV_MSG_GET_OUTPUT_VOLUME}},
        {0x31, {CV_MSG_COMMAND_OUTPUT_OPEN, CV_MSG_SET_OUTPUT_PORTS, CV_MSG_GET_OUTPUT_VOLUME}},
    };
    for (const Case& c : cases) {
        preferences->SetOptions(c.options);
        engine->Notify(CV_MSG_NOTIFY_READY);
        EXPECT_EQ(engine->DrainCodes(300), c.codes) << "options " << c.options;
    }
}

// Ready() drains the start-up commands, so only the reaction to the input state is seen. Input
// state 0 counts as opened: it brings PLAY with 0x31 and no command with 0x11. State 1 closes the
// input and sends nothing, so the test waits on guiInputState instead.
TEST_F(ControllerTest, InputOpenedStartsPlayingOnlyWithAutoPlay) {
    Ready();
    currentOptions = 0x31;
    engine->Notify(CV_MSG_NOTIFY_INPUT_STATE, 0);
    EXPECT_EQ(engine->DrainCodes(300), std::vector<int>{CV_MSG_COMMAND_PLAY});
    EXPECT_EQ(guiInputState, GUI_INPUT_OPEN);
    currentOptions = 0x11;
    engine->Notify(CV_MSG_NOTIFY_INPUT_STATE, 0);
    EXPECT_EQ(engine->DrainCodes(300), std::vector<int>{});
    engine->Notify(CV_MSG_NOTIFY_INPUT_STATE, 1);
    ASSERT_TRUE(PumpUntil([] { return guiInputState == GUI_INPUT_CLOSED; }));
}

// Engine states 1, 2 and 0 map to PLAYING, PAUSED and STOPPED. The cases end on 0 so that the
// slider can be checked afterwards in its stopped position. Start and Stop are both expected to
// take the case's flag.
TEST_F(ControllerTest, PlayerStatesDriveTheButtons) {
    Ready();
    struct Case {
        int engineState, guiState;
        bool stopSensitive;
    } cases[] = {{1, GUI_PLAYING, true}, {2, GUI_PAUSED, true}, {0, GUI_STOPPED, false}};
    for (const Case& c : cases) {
        engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, c.engineState);
        ASSERT_TRUE(PumpUntil([&] { return guiPlayerState == c.guiState; })) << c.engineState;
        EXPECT_EQ(XtIsSensitive(trackPanel->stopButton), c.stopSensitive) << c.engineState;
        EXPECT_EQ(XtIsSensitive(trackPanel->startButton), c.stopSensitive) << c.engineState;
    }
    int value = -1, maximum = -1;
    XtVaGetValues(trackPanel->slider, XmNvalue, &value, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(value, 0);  // STOPPED puts the slider back to 0 of 100
    EXPECT_EQ(maximum, 100);
}

TEST_F(ControllerTest, EndOfInputWhilePlayingGoesOnWithPlayUnlessAutoPlayDoesIt) {
    Ready();
    // Elements to go on with: at the end of the list the panel stops instead.
    for (const char* url : {"http://a/1.mp3", "http://a/2.mp3", "http://a/3.mp3"})
        playlistPanel->Add(const_cast<char*>(url));
    // Adding the URLs may send commands of its own, so they are drained first.
    engine->DrainCodes();
    currentOptions = 0x11;  // no auto-play: the controller sends PLAY itself
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 1);
    ASSERT_TRUE(PumpUntil([] { return guiPlayerState == GUI_PLAYING; }));
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 3);
    // Only the last code is checked, because other commands may come before PLAY.
    std::vector<int> codes = engine->DrainCodes(300);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), CV_MSG_COMMAND_PLAY);
    currentOptions = 0x31;  // auto-play: the next input opens, and PLAY comes when it has opened
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 3);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_INPUT_OPEN) << MessageText(m);
    EXPECT_STREQ(m.name.name, "http://a/3.mp3");
    // PLAY is held back until the engine reports the new input as opened, so nothing more arrives
    // within the wait.
    EXPECT_EQ(engine->DrainCodes(300), std::vector<int>{});
}

TEST_F(ControllerTest, EndOfInputWaitsWhileTheSliderIsHeld) {
    Ready();
    currentOptions = 0x11;
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 1);
    ASSERT_TRUE(PumpUntil([] { return guiPlayerState == GUI_PLAYING; }));
    // While the knob is held, end of input sends no command, and the position 50 is not applied to
    // the slider.
    trackPanel->drag.Move();  // the knob held
    engine->Notify(CV_MSG_NOTIFY_INPUT_POSITION, 50, 100);
    engine->Notify(CV_MSG_NOTIFY_PLAYER_STATE, 3);
    EXPECT_EQ(engine->DrainCodes(300), std::vector<int>{});
    int value = -1;
    XtVaGetValues(trackPanel->slider, XmNvalue, &value, nullptr);
    EXPECT_NE(value, 50);  // positions wait for the drag to end
    bool cancelTimer;
    trackPanel->drag.Release(&cancelTimer);
}

// The four notifications are written back to back, so one read may find several of them. Only
// handling all of them in order gives 200 and a sensitive slider: stopping after the second would
// leave 70, and the later CAN_SEEK is what re-enables the slider. 250 against a maximum of 200 is
// clamped to 200.
TEST_F(ControllerTest, SeveralNotificationsInThePipeAreAllHandledInOrder) {
    Ready();
    engine->Notify(CV_MSG_NOTIFY_CANNOT_SEEK);
    engine->Notify(CV_MSG_NOTIFY_INPUT_POSITION, 70, 200);
    engine->Notify(CV_MSG_NOTIFY_CAN_SEEK);
    engine->Notify(CV_MSG_NOTIFY_INPUT_POSITION, 250, 200);  // beyond the range: the maximum
    ASSERT_TRUE(PumpUntil([] {
        int value = 0;
        XtVaGetValues(trackPanel->slider, XmNvalue, &value, nullptr);
        return value == 200;
    }));
    EXPECT_TRUE(XtIsSensitive(trackPanel->slider));
}

TEST_F(ControllerTest, NacksOfPlayAndOpenShowTheEngineError) {
    Ready();
    // A NACK of PAUSE must show nothing. An absent box cannot be waited for, so PumpFor(200) gives
    // it time to appear if it were going to.
    engine->Notify(CV_MSG_NOTIFY_NACK, CV_MSG_COMMAND_PAUSE, -1);
    PumpFor(200);
    EXPECT_EQ(MessageBoxText(), "");
    engine->Notify(CV_MSG_NOTIFY_NACK, CV_MSG_COMMAND_INPUT_OPEN, CV_ERROR_PIPE_CLOSED);
    ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText().empty(); }));
    EXPECT_EQ(MessageBoxText(), std::string("CORVANE error: Cannot Open Input(") + decoder_error_string(CV_ERROR_PIPE_CLOSED) +
                             ")");
}

TEST_F(ControllerTest, ErrorNotificationShowsCodeAndMessage) {
    Ready();
    // The box shows the code -501 and the message. The first argument, 3, does not appear in the
    // text.
    engine->Notify(CV_MSG_NOTIFY_ERROR, 3, -501, "device busy");
    ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText().empty(); }));
    EXPECT_EQ(MessageBoxText(), "CORVANE error -501: device busy");
}

TEST_F(ControllerTest, GarbageOnThePipeGivesOneBoxAndNoHang) {
    Ready();
    unsigned char junk[64];
    memset(junk, 0xff, sizeof junk);
    // Sixty-four 0xff bytes are written straight to the engine's write end, bypassing Notify, so
    // the controller reads bytes that form no valid message. PumpUntil returning shows the event
    // loop kept running.
    ASSERT_EQ(write(engine->engine->write_fd, junk, sizeof junk), (ssize_t)sizeof junk);
    ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText().empty(); }));
    EXPECT_NE(MessageBoxText().find("CORVANE remote: error "), std::string::npos);
}

// EXPECT_EXIT runs the block in a child process because the expected path ends the program.
// Clicking OK must exit with code 1. Every other path exits with 3 or 4, so the expectation fails.
TEST_F(ControllerTest, EngineDeathShowsTheBoxWhoseOkExitsWithOne) {
    EXPECT_EXIT(
        {
            engine->Die();
            PumpUntil([] { return engineInputId == 0; });
            Widget box = XtNameToWidget(topLevel, "*Error");
            if (box == nullptr || MessageBoxText() != "CORVANE: decoder process exited. Exiting.") exit(3);
            WaitViewable(XtParent(box));
            ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            PumpFor(2000);
            exit(4);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
