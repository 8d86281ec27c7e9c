// The real player program twice on one display: a second invocation hands its
// command line to the first, which is watched from outside (its window
// title, the sound its engine plays into the sound server's pipe sink, its
// exit status).
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/engine_test_util.h"
#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"
#include "player_process.h"
#include "property_lock.h"
#include "remote_control.h"
#include "remote_program_fixture.h"

namespace {

const char sorry[] = "Sorry, no other Ostrel was found on this display.\n";
const char found[] = "Found another ostrel window. Sending it the commands.\n";

TEST_F(RemoteProgramTest, RemoteWordsWithoutAPlayerSaySorry) {
    EXPECT_EQ(Second({"-play"}), 1);
    EXPECT_NE(err.find(sorry), std::string::npos) << err;
    EXPECT_EQ(out.find(found), std::string::npos) << out;
    // Every word meant for a running player, not only those that play.
    for (std::vector<std::string> words :
         {std::vector<std::string>{"-quit"}, {"-CLEAR"}, {"-seek", "50"}, {"a.mp3", "-clear"}}) {
        EXPECT_EQ(Second(words, 10000), 1) << words[0] << ": no new player starts";
        EXPECT_EQ(err, sorry) << words[0];
    }
}

// Input names reach the first as the sender meant them: a relative name from
// the sender's own working directory (the first runs elsewhere), an empty
// word skipped without ending the list.
TEST_F(RemoteProgramTest, InputNamesArriveAsTheSenderMeantThem) {
    std::string why;
    if (!MakeTracks({"a.mp3", "b.mp3", "c.mp3"}, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(StartFirst({})) << first.why();
    const struct {
        std::vector<std::string> words;
        const char* title;
    } steps[] = {
        {{"a.mp3"}, "Ostrel - a.mp3"},
        {{"./b.mp3"}, "Ostrel - b.mp3"},
        {{"-clear"}, "Ostrel"},
        {{"-add", "", "c.mp3"}, "Ostrel - c.mp3"},
    };
    for (const auto& step : steps) {
        Invocation sender(step.words, first.home(), folder.path("."));
        EXPECT_EQ(sender.Wait(), 0) << step.words.back() << ": " << sender.Err();
        EXPECT_TRUE(WaitTitle(step.title)) << step.words.back() << ": " << Title();
    }
}

// The option words of the command line mean to the first what they mean on
// the command line; none of them is taken as an input (the playlist stays).
TEST_F(RemoteProgramTest, OptionWordsAreNoInputs) {
    std::string why;
    if (!MakeTracks({"a.mp3"}, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(StartFirst({})) << first.why();
    ASSERT_EQ(Second({folder.path("a.mp3")}), 0) << err;
    ASSERT_TRUE(WaitTitle("Ostrel - a.mp3")) << Title();
    EXPECT_EQ(Second({"-DEBUG"}), 0) << err;
    EXPECT_EQ(Second({"--help"}), 0) << err;
    EXPECT_EQ(err, "") << "the usage is not printed here";
    EXPECT_NE(FindTopLevelByName(display, "Ostrel Help"), 0u);
    EXPECT_EQ(Second({"--Version"}), 0) << err;
    EXPECT_EQ(err, "") << "the version is not printed here";
    EXPECT_NE(FindTopLevelByName(display, "About Ostrel"), 0u);
    // The About window shows that the words before it were done.
    EXPECT_EQ(Title(), "Ostrel - a.mp3");
}

// A second sender that comes while the first has not yet read the command of
// the one before waits its turn: neither command is lost. (That no box comes
// is seen in-process: this player may have a box of its radio socket.)
TEST_F(RemoteProgramTest, TwoSendersInQuickSuccessionBothArrive) {
    std::string why;
    if (!MakeTracks({"x.mp3", "y.mp3"}, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(StartFirst({})) << first.why();
    Atom command = XInternAtom(display, "_OSTREL_COMMAND", False);
    auto commandWaiting = [&] {
        PropertyRead read(display, player, command, 1, false);
        return read.type != None;
    };
    // The first handles no event meanwhile: both senders come before it reads.
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    Invocation one({"-add", folder.path("x.mp3")}, first.home());
    ASSERT_TRUE(PumpUntil(commandWaiting, 15000)) << one.Err();
    Invocation two({"-add", folder.path("y.mp3")}, first.home());
    ASSERT_TRUE(PumpUntil([&] { return two.Ended() || two.Err().find("waiting...\n") != std::string::npos; }, 15000));
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);

    EXPECT_EQ(one.Wait(), 0) << one.Err();
    EXPECT_EQ(two.Wait(), 0) << two.Err();
    EXPECT_TRUE(WaitTitle("Ostrel - x.mp3")) << Title();
    EXPECT_EQ(Second({"-next"}), 0) << err;
    EXPECT_TRUE(WaitTitle("Ostrel - y.mp3")) << Title();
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
    XChangeProperty(client, player, lock, XA_STRING, 8, PropModeReplace,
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

TEST_F(RemoteProgramTest, VersionAndHelpOpenTheirWindowsInTheFirst) {
    ASSERT_TRUE(StartFirst({})) << first.why();
    EXPECT_EQ(Second({"-v"}), 0) << err;
    EXPECT_EQ(out, found);
    EXPECT_EQ(err, "") << "the version is not printed here";
    EXPECT_NE(FindTopLevelByName(display, "About Ostrel"), 0u);
    EXPECT_EQ(Second({"-h"}), 0) << err;
    EXPECT_EQ(err, "") << "the usage is not printed here";
    EXPECT_NE(FindTopLevelByName(display, "Ostrel Help"), 0u);
}

// The first plays standard input, which never delivers a byte: its engine
// waits there and reads no more commands. A second invocation with a command
// line far larger than the command pipe holds leaves the window answering,
// and "-quit" still ends the first, saving its preferences.
TEST_F(RemoteProgramTest, AStalledEngineLeavesThePlayerAnswering) {
    if (!first.StartSound()) GTEST_SKIP() << first.why();
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    first.SetStandardInput(feed[0]);
    ASSERT_TRUE(StartFirst({"-"})) << first.why();
    close(feed[0]);
    std::vector<std::string> words;
    for (int i = 0; i < 16000; i++) {
        words.push_back("-seek");
        words.push_back("50");
    }
    EXPECT_EQ(Second(words, 60000), 0) << err;
    EXPECT_TRUE(first.ReadWidgets()) << "the window no longer answers";
    EXPECT_EQ(Second({"-quit"}), 0) << err;
    EXPECT_EQ(first.WaitExit(), 0);
    EXPECT_EQ(access((first.home() + "/.corvane/ostrel-preferences").c_str(), F_OK), 0) << "not saved on exit";
    close(feed[1]);
}

// The first plays two tracks; each remote command changes what it does. Each
// track is 30 s of a tone, then 30 s of (encoded) silence, so that a seek
// shows in the sound too.
class RemotePlayingTest : public RemoteProgramTest {
protected:
    void SetUp() override {
        RemoteProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string why;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            if (!make_mp3(folder.path(name), 30.0, 44100, 2, 128, &why, 30.0)) GTEST_SKIP() << why;
        if (!first.StartSound()) GTEST_SKIP() << first.why();
        ASSERT_TRUE(StartFirst({folder.path("a.mp3"), folder.path("b.mp3")})) << first.why();
    }

    // Collects the pipe sink in short windows until one holds the tone (or,
    // for `tone` false, none does: silence, encoded or not, stays far below it).
    bool WaitSound(bool tone) {
        for (int i = 0; i < 40; i++) {
            first.StartCapture();
            PumpFor(250);
            std::vector<short> samples = first.StopCapture();
            int peak = 0;
            for (short s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
            if (tone ? peak > 4000 : peak < 100) return true;
        }
        return false;
    }
};

TEST_F(RemotePlayingTest, EachRemoteCommandChangesWhatTheFirstDoes) {
    ASSERT_TRUE(WaitSound(true));
    const struct {
        std::vector<std::string> words;
        const char* title;  // the title it leads to; NULL: not looked at
        int tone;           // 1 the tone plays, 0 it does not, -1 not looked at
    } steps[] = {
        {{"-next"}, "Ostrel - b.mp3", 1},
        {{"-prev"}, "Ostrel - a.mp3", 1},
        {{"-stop"}, nullptr, 0},
        {{"-play"}, nullptr, 1},
        {{"-pause"}, nullptr, 0},
        {{"-PAUSE"}, nullptr, 1},
        {{"-seek", "75"}, nullptr, 0},
        {{"-start"}, nullptr, 1},
        {{folder.path("c.mp3")}, "Ostrel - c.mp3", 1},
        {{"-add", folder.path("a.mp3")}, "Ostrel - c.mp3", -1},
        {{"-next"}, "Ostrel - a.mp3", -1},
        {{"-clear", "-add", folder.path("b.mp3")}, "Ostrel - b.mp3", -1},
    };
    for (const auto& step : steps) {
        std::string what = step.words[0] + (step.words.size() > 1 ? " " + step.words[1] : "");
        ASSERT_EQ(Second(step.words), 0) << what << ": " << err;
        if (step.title) {
            EXPECT_TRUE(WaitTitle(step.title)) << what << ": " << Title();
        }
        if (step.tone >= 0) {
            EXPECT_TRUE(WaitSound(step.tone == 1)) << what;
        }
    }
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(Second({"-quit"}), 0) << err;
    EXPECT_EQ(first.WaitExit(), 0);
}

// A second invocation whose inputs cannot be added leaves the first's
// playlist and sound as they were, and the first says so in a box.
TEST_F(RemotePlayingTest, InputsThatCannotBeAddedLeaveWhatPlays) {
    ASSERT_EQ(Second({"-next"}), 0) << err;
    ASSERT_TRUE(WaitTitle("Ostrel - b.mp3")) << Title();
    ASSERT_TRUE(WaitSound(true));
    ASSERT_EQ(Second({folder.path("missing.mp3"), folder.path("gone")}), 0) << err;
    Window box = FindBoxByTitle(display, "Ostrel");
    EXPECT_NE(box, 0u) << "no box names what could not be added";
    EXPECT_EQ(Title(), "Ostrel - b.mp3");
    EXPECT_TRUE(WaitSound(true)) << "the sound stopped";
    ASSERT_EQ(Second({"-next"}), 0) << err;  // the list still holds both tracks: from b back to a
    EXPECT_TRUE(WaitTitle("Ostrel - a.mp3")) << Title();
}

}  // namespace
