// The harness itself: the toolkit comes up and a scripted engine talks.
#include <gtest/gtest.h>

#include "gui_harness.h"

TEST(GuiHarness, ScriptedEngineCarriesCommands) {
    if (!GuiInit()) GTEST_SKIP() << "no X display";
    ScriptedEngine engine;
    ASSERT_EQ(control_message_send_0(engine.front, CV_MSG_COMMAND_PLAY), 0);
    ControlMessage m;
    ASSERT_TRUE(engine.NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
}
