// The harness itself: the toolkit comes up and a scripted engine talks; a
// missing X server is a skip but under CI; one initialisation per process.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui_harness.h"

TEST(GuiHarness, ScriptedEngineCarriesCommands) {
    if (!GuiInit()) GTEST_SKIP() << "no X display";
    ScriptedEngine engine;
    ASSERT_EQ(control_message_send_0(engine.front, CV_MSG_COMMAND_PLAY), 0);
    ControlMessage m;
    ASSERT_TRUE(engine.NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY);
}

TEST(GuiHarness, WithoutAnXServerTheTestSkipsButFailsUnderCi) {
    // Nothing on PATH: no Xvfb can be started.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* ci = getenv("CI");
    std::string ciValue = ci ? ci : "";
    unsetenv("OSTREL_TEST_DISPLAY");
    setenv("PATH", "/nonexistent", 1);
    unsetenv("CI");
    EXPECT_FALSE(GuiInit());  // and no failure
    setenv("CI", "true", 1);
    EXPECT_NONFATAL_FAILURE(GuiInit(), "under CI=true that is a failure");
    setenv("PATH", path.c_str(), 1);
    if (ci)
        setenv("CI", ciValue.c_str(), 1);
    else
        unsetenv("CI");
}

TEST(GuiHarness, ASecondInitialisationInOneProcessIsRefused) {
    if (!GuiInit()) GTEST_SKIP() << "no X display";
    EXPECT_NONFATAL_FAILURE(GuiInit(), "run them through ctest, or one at a time");
}
