// The real player program twice on one display: a second invocation hands its
// command line to the first, which is watched from outside.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"
#include "player_process.h"

namespace {

const char sorry[] = "Sorry, no other Ostrel was found on this display.\n";
const char found[] = "Found another ostrel window. Sending it the commands.\n";

class RemoteProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        // The player accepts remote commands from its first ConfigureNotify,
        // which a window manager gives it.
        ASSERT_TRUE(StartWindowManager());
    }

    // A second invocation with `args`, run to its end: its status.
    int Second(const std::vector<std::string>& args, int timeoutMs = 15000) {
        out.clear();
        err.clear();
        return PlayerProcess::RunToEnd(args, first.home(), &out, &err, timeoutMs);
    }

    // Starts the first player; a loaded machine may take a while.
    bool StartFirst(const std::vector<std::string>& args) { return first.Start(args, {}, 30000); }

    PlayerProcess first;
    std::string out, err;  // of the last second invocation
};

TEST_F(RemoteProgramTest, RemoteWordsWithoutAPlayerSaySorry) {
    EXPECT_EQ(Second({"-play"}), 1);
    EXPECT_NE(err.find(sorry), std::string::npos) << err;
    EXPECT_EQ(out.find(found), std::string::npos) << out;
}

TEST_F(RemoteProgramTest, ASecondInvocationHandsOverAndEnds) {
    ASSERT_TRUE(StartFirst({})) << first.why();
    EXPECT_EQ(Second({}), 0) << err;
    EXPECT_EQ(out, found);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(first.Running());
    // Remote words are accepted now: no "Sorry".
    EXPECT_EQ(Second({"-stop"}), 0) << err;
    EXPECT_EQ(out, found);
    EXPECT_TRUE(first.Running());
}

TEST_F(RemoteProgramTest, QuitEndsTheFirstBeforeTheWordsAfterIt) {
    ASSERT_TRUE(StartFirst({})) << first.why();
    EXPECT_EQ(Second({"-quit", "-next"}), 0) << err;
    EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(RemoteProgramTest, AStaleLockIsReportedWithItsRemedy) {
    ASSERT_TRUE(StartFirst({})) << first.why();
    Display* client = XOpenDisplay(nullptr);
    ASSERT_NE(client, nullptr);
    Atom lock = XInternAtom(client, "_OSTREL_LOCK", False);
    XChangeProperty(client, first.shell(), lock, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("pid1@gone"), 9);
    XSync(client, False);

    // The holder never deletes it: the real bound ends the wait.
    EXPECT_EQ(Second({"-quit"}, 60000), 1) << err;
    EXPECT_NE(err.find("is locked by pid1@gone; waiting...\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Could not lock the communication channel.\n"), std::string::npos) << err;
    EXPECT_TRUE(first.Running()) << "nothing was sent";

    // The remedy the message names works.
    size_t at = err.find("xprop -id ");
    ASSERT_NE(at, std::string::npos) << err;
    std::string remedy = err.substr(at, err.find('"', at) - at);
    EXPECT_EQ(system((remedy + " 2>&1").c_str()), 0) << remedy;
    EXPECT_EQ(Second({"-quit"}), 0) << err;
    EXPECT_EQ(first.WaitExit(), 0);
    XCloseDisplay(client);
}

}  // namespace
