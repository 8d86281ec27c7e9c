// The real player program and what other invocations (and other clients
// writing its properties) can make go wrong for it: inputs that add
// nothing, bursts, commands taken back, locks left by senders that were
// killed. Boxes are counted from outside, as the window manager lists them.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_reader.h"
#include "property_lock.h"
#include "remote_program_fixture.h"

namespace {

class RemoteSenderFaults : public RemoteProgramTest {
protected:
    void SetUp() override {
        RemoteProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string why;
        if (!MakeTracks({"a.mp3", "b.mp3"}, &why)) GTEST_SKIP() << why;
        missing = folder.path("missing.mp3");
    }

    // Starts the first player with a.mp3; the boxes it shows now (the radio's,
    // where its port is taken) are not counted later.
    void StartWithA() {
        ASSERT_TRUE(StartFirst({folder.path("a.mp3")})) << first.why();
        ASSERT_TRUE(WaitTitle("Ostrel - a.mp3")) << Title();
        earlier = Boxes();
    }
    // The viewable message boxes titled "Ostrel" that were not there at the start.
    std::vector<Window> Boxes() {
        std::vector<Window> shown = earlier;
        for (Window w; (w = FindBoxByTitle(display, "Ostrel", 0, shown)) != 0;) shown.push_back(w);
        return std::vector<Window>(shown.begin() + static_cast<long>(earlier.size()), shown.end());
    }
    // Waits for a box beyond `seen` (and the earlier ones); 0 when none came.
    Window NewBox(std::vector<Window> seen) {
        seen.insert(seen.end(), earlier.begin(), earlier.end());
        return FindBoxByTitle(display, "Ostrel", 10000, seen);
    }
    // Whether the player's property `name` exists.
    bool Exists(const char* name) {
        PropertyRead read(display, player, XInternAtom(display, name, False), 1, false);
        return read.Ok() && read.type != None;
    }
    void WriteLock(const std::string& holder) {
        WriteStringProperty(display, player, XInternAtom(display, "_OSTREL_LOCK", False), holder.c_str());
        XSync(display, False);
    }

    std::string missing;          // an input that adds nothing
    std::vector<Window> earlier;  // boxes shown before the test's own
};

// "-add" of an input that adds nothing names it in a box; the inputs beside
// it still go in.
TEST_F(RemoteSenderFaults, AnAddThatAddsNothingIsNamedAndTheRestGoIn) {
    StartWithA();
    ASSERT_EQ(Second({"-add", missing, folder.path("b.mp3")}), 0) << err;
    EXPECT_NE(NewBox({}), 0u) << "no box names what could not be added";
    ASSERT_EQ(Second({"-next"}), 0) << err;
    EXPECT_TRUE(WaitTitle("Ostrel - b.mp3")) << "b.mp3 did not go in: " << Title();
}

// Another client writes 200 command texts that add nothing, 2 ms apart:
// one box, however many of them the player reads.
TEST_F(RemoteSenderFaults, ABurstOfTextsThatAddNothingShowsOneBox) {
    StartWithA();
    Atom command = XInternAtom(display, "_OSTREL_COMMAND", False);
    std::string text = missing + std::string(2, '\0');
    for (int i = 0; i < 200; i++) {
        XChangeProperty(display, player, command, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        XFlush(display);
        usleep(2000);
    }
    ASSERT_NE(NewBox({}), 0u);
    // A sender after the burst: once its command is done, so is the burst.
    ASSERT_EQ(Second({folder.path("b.mp3")}), 0) << err;
    ASSERT_TRUE(WaitTitle("Ostrel - b.mp3")) << Title();
    EXPECT_EQ(Boxes().size(), 1u);
}

// Inputs that add nothing, sent while the box about the first is up: once it
// is answered, the console names each under its own count.
TEST_F(RemoteSenderFaults, EachFaultWhileTheBoxIsUpIsToldUnderItsOwnCount) {
    StartWithA();
    ASSERT_EQ(Second({"-add", "/nowhere/alpha.mp3"}), 0) << err;
    Window box = NewBox({});
    ASSERT_NE(box, 0u);
    for (const char* name : {"/nowhere/bravo.mp3", "/nowhere/charlie.mp3", "/nowhere/charlie.mp3"})
        ASSERT_EQ(Second({"-add", name}), 0) << err;
    // A command after them: once it is done, so are they.
    ASSERT_EQ(Second({"-add", folder.path("b.mp3")}), 0) << err;
    ASSERT_EQ(Second({"-next"}), 0) << err;
    ASSERT_TRUE(WaitTitle("Ostrel - b.mp3")) << Title();
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey("Return");
    ASSERT_TRUE(PumpUntil([&] { return Boxes().empty(); }));
    const char* lines[] = {
        "Remote control: once more: Could not add \"/nowhere/bravo.mp3\".",
        "Remote control: 2 more times: Could not add \"/nowhere/charlie.mp3\".",
        "Remote control: 3 more times",
    };
    std::vector<int> counts;
    for (const char* line : lines) {
        std::string why;
        counts.push_back(ConsoleLinesBeginning(first, player, line, &why));
        ASSERT_GE(counts.back(), 0) << why;
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 0}));
}

// "-quit" while the box of the failed save on exit is up (a folder stands in
// the file's place) adds no box; that box's OK still ends the program.
TEST_F(RemoteSenderFaults, QuitsWhileTheFailedSaveBoxIsUpAddNoBox) {
    ASSERT_EQ(mkdir((first.home() + "/.corvane/ostrel-preferences").c_str(), 0700), 0);
    StartWithA();
    ASSERT_EQ(Second({"-quit"}), 0) << err;
    Window box = NewBox({});
    ASSERT_NE(box, 0u) << "no box about the failed save; exit status " << first.WaitExit(0);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Second({"-quit"}), 0) << err;
    // A box of another kind after them: once it is shown, the quits were done.
    ASSERT_EQ(Second({missing}), 0) << err;
    ASSERT_NE(NewBox({box}), 0u);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(first.Running());
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey("Return");
    EXPECT_EQ(first.WaitExit(), 0);
}

// A sender that gave up waiting took its command back; the player, woken
// later, finds nothing to read and says nothing.
TEST_F(RemoteSenderFaults, ACommandTakenBackRaisesNoBox) {
    StartWithA();
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    Invocation sender({"-next"}, first.home());
    EXPECT_EQ(sender.Wait(30000), 1) << sender.Err();
    EXPECT_NE(sender.Err().find("did not take the commands"), std::string::npos) << sender.Err();
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
    // A box of its own after it: once it is shown, the notification of the
    // command taken back was handled.
    ASSERT_EQ(Second({missing}), 0) << err;
    ASSERT_NE(NewBox({}), 0u);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Title(), "Ostrel - a.mp3") << "the command taken back was done";
}

// A lock whose holder is a process of this host that no longer runs is taken
// at once: one named by a lock string, and one of a real sender killed while
// it waited for a frozen player.
TEST_F(RemoteSenderFaults, ALockLeftByAnEndedSenderIsTakenAtOnce) {
    ASSERT_TRUE(StartFirst({folder.path("a.mp3"), folder.path("b.mp3")})) << first.why();
    ASSERT_TRUE(WaitTitle("Ostrel - a.mp3")) << Title();
    std::string host = strchr(PropertyLockString(), '@');

    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    WriteLock("pid" + std::to_string(ended) + host);
    ASSERT_EQ(Second({"-next"}), 0) << err;
    EXPECT_TRUE(WaitTitle("Ostrel - b.mp3")) << Title();
    EXPECT_FALSE(Exists("_OSTREL_LOCK")) << "the sender released the lock it took";

    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    Invocation killed({"-prev"}, first.home());
    ASSERT_TRUE(PumpUntil([&] { return Exists("_OSTREL_COMMAND"); }, 15000)) << killed.Err();
    PropertyRead lock(display, player, XInternAtom(display, "_OSTREL_LOCK", False), PROPERTY_READ_UNITS, false);
    int holder = 0;
    ASSERT_EQ(sscanf(lock.Text(), "pid%d@", &holder), 1) << lock.Text();
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    killed.Wait();
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitTitle("Ostrel - a.mp3")) << "the killed sender's command was not done: " << Title();
    EXPECT_EQ(Second({"-next"}), 0) << err;
    EXPECT_TRUE(WaitTitle("Ostrel - b.mp3")) << Title();
}

// A lock value that is not text names no holder: the sender says that the
// lock cannot be read, and still waits for it to go.
TEST_F(RemoteSenderFaults, ALockThatIsNotTextIsNamedUnreadableAndWaitedFor) {
    StartWithA();
    Atom lock = XInternAtom(display, "_OSTREL_LOCK", False);
    const long value = 0x31;  // "1" as one 32-bit unit
    const struct {
        const char* name;
        Atom type;
    } cases[] = {{"INTEGER", XA_INTEGER}, {"STRING of format 32", XA_STRING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XChangeProperty(display, player, lock, c.type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
        Invocation sender({"-stop"}, first.home());
        char said[128];
        snprintf(said, sizeof said, "window 0x%x has a lock that cannot be read (not text); waiting...\n",
                 static_cast<unsigned>(player));
        EXPECT_TRUE(PumpUntil([&] { return sender.Err().find("waiting...") != std::string::npos; }, 15000))
            << sender.Err();
        EXPECT_NE(sender.Err().find(said), std::string::npos) << sender.Err();
        EXPECT_EQ(sender.Err().find("locked by"), std::string::npos) << sender.Err();
        EXPECT_FALSE(sender.Ended()) << "the sender did not wait";
        XDeleteProperty(display, player, lock);
        XSync(display, False);
        EXPECT_EQ(sender.Wait(), 0) << sender.Err();
        EXPECT_NE(sender.Err().find("Obtained lock.\n"), std::string::npos) << sender.Err();
    }
}

}  // namespace
