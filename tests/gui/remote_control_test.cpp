// Remote control between invocations on a real X server, in this process:
// the receiver on topLevel's window gets its properties from a test client of
// our own (a second connection), and a sender runs ForwardToRunningPlayer in
// a forked child against it, with a test client holding the lock.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../playlist/temp_tree.h"
#include "console.h"
#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "playlist_panel.h"
#include "property_lock.h"
#include "remote_control.h"
#include "track_panel.h"

namespace {

using namespace std::string_literals;

// Waits for the message box with `message` in a shell titled "Ostrel" and
// answers it with OK (real input); false when it did not come.
bool AnswerMessageBox(const std::string& message) {
    std::string title;
    if (!PumpUntil([&] { return MessageBoxText(&title) == message; })) return false;
    Widget box = XtNameToWidget(topLevel, "*Error");
    if (!WaitViewable(box)) return false;
    ClickWidget(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    return PumpUntil([] { return MessageBoxText().empty(); }) && title == "Ostrel";
}

std::string Hex(Window w) {
    char text[32];
    snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(w));
    return text;
}

// A second invocation in a forked child: ForwardToRunningPlayer on a
// connection of its own, its standard output and error collected together.
class Sender {
public:
    Sender(const std::vector<std::string>& words, int lockWaitMs, int takeWaitMs = REMOTE_TAKE_WAIT_MS) {
        int fds[2];
        if (pipe(fds) != 0) abort();
        fflush(stdout);
        fflush(stderr);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            display = XOpenDisplay(nullptr);
            if (display == nullptr) _exit(98);
            screen = DefaultScreenOfDisplay(display);
            std::vector<std::string> texts = {"ostrel"};
            texts.insert(texts.end(), words.begin(), words.end());
            std::vector<char*> argv;
            for (std::string& t : texts) argv.push_back(&t[0]);
            argv.push_back(nullptr);
            ForwardToRunningPlayer(static_cast<int>(texts.size()), argv.data(), lockWaitMs, takeWaitMs);
            _exit(99);  // returned: no player found
        }
        close(fds[1]);
        out = fds[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
    }
    ~Sender() {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
    }

    // Collects what the child wrote so far; true once it has ended.
    bool Poll() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out, buffer, sizeof buffer)) > 0) output.append(buffer, n);
        int s;
        if (status < 0 && waitpid(pid, &s, WNOHANG) == pid) {
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            while ((n = read(out, buffer, sizeof buffer)) > 0) output.append(buffer, n);
        }
        return status >= 0;
    }
    // Processes events until the child wrote `text` (or ended); whether it did.
    bool WaitOutput(const std::string& text) {
        return PumpUntil([&] { return Poll(), output.find(text) != std::string::npos; }, 15000);
    }
    // Processes events until the child ends; its status (-1: still running).
    int WaitEnd() {
        PumpUntil([&] { return Poll(); }, 15000);
        return status;
    }

    pid_t pid = -1;
    int out = -1;
    int status = -1;
    std::string output;
};

class RemoteControlTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        UseEngine();
        Widget form = XtVaCreateManagedWidget("remote_form", xmFormWidgetClass, topLevel, nullptr);
        UsePanel(ledPanel);  // not created: it only stores the title
        UsePanel(trackPanel)->Create(form);
        UsePanel(playlistPanel)->Create(form);
        XtRealizeWidget(topLevel);
        player = XtWindow(topLevel);
        client = XOpenDisplay(nullptr);
        ASSERT_NE(client, nullptr);
        PumpIdle();
    }
    void TearDown() override {
        if (client != nullptr) XCloseDisplay(client);
        GuiTest::TearDown();
    }

    // The test client writes a property of `format` 8 on the player's window.
    void Write(const char* property, const std::string& bytes, Atom type = XA_STRING) {
        XChangeProperty(client, player, XInternAtom(client, property, False), type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        XSync(client, False);  // done before this process's own requests that follow
    }
    // The property's value as the test client reads it; `exists` false when it has none.
    std::string Read(const char* property, bool* exists = nullptr) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(client, player, XInternAtom(client, property, False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        std::string value(reinterpret_cast<char*>(data), data ? count : 0);
        if (data) XFree(data);
        if (exists) *exists = type != None;
        return value;
    }
    bool Exists(const char* property) {
        bool exists;
        Read(property, &exists);
        return exists;
    }

    // The next command, which must be SEEK with these values.
    void ExpectSeek(unsigned offset, unsigned range, const std::string& what) {
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m)) << what;
        ASSERT_EQ(m.code, CV_MSG_COMMAND_SEEK) << what << ": " << MessageText(m);
        EXPECT_EQ(m.position.offset, offset) << what;
        EXPECT_EQ(m.position.range, range) << what;
    }

    Window player = 0;
    Display* client = nullptr;
};

// The player: its version property, then what the test client writes.
class RemoteReceiverTest : public RemoteControlTest {
protected:
    void SetUp() override {
        RemoteControlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RemoteControlInstall();
        PumpIdle();
    }
};

TEST_F(RemoteReceiverTest, AnnouncesItselfToLaterInvocations) {
    bool exists = false;
    EXPECT_EQ(Read("_OSTREL_VERSION", &exists), "\x00\x04"s);
    EXPECT_TRUE(exists);
    Window found = 0;
    ASSERT_TRUE(RemoteFindWindow(&found));
    EXPECT_EQ(found, player);
}

TEST_F(RemoteReceiverTest, SeekSendsTheShareOfAThousand) {
    const struct {
        const char* percent;
        unsigned offset;
    } cases[] = {{"50", 500}, {"12.34", 123}, {"half", 0}, {"250", 1000}, {"-5", 0}};
    for (const auto& c : cases) {
        Write("_OSTREL_COMMAND", "-seek\0"s + c.percent + "\0\0"s);
        ExpectSeek(c.offset, 1000, c.percent);
        EXPECT_FALSE(Exists("_OSTREL_COMMAND")) << "read and deleted";
    }
}

TEST_F(RemoteReceiverTest, TransportWordsActLikeTheButtons) {
    const struct {
        const char* word;
        int state;
        int code;  // 0: nothing is sent
    } cases[] = {
        {"-stop", GUI_STOPPED, CV_MSG_COMMAND_STOP},   {"-play", GUI_STOPPED, CV_MSG_COMMAND_PLAY},
        {"-PAUSE", GUI_PLAYING, CV_MSG_COMMAND_PAUSE}, {"-pause", GUI_PAUSED, CV_MSG_COMMAND_PLAY},
        {"-play", GUI_PLAYING, CV_MSG_COMMAND_PAUSE},  {"-play", GUI_NOT_READY, 0},
        {"-start", GUI_PLAYING, CV_MSG_COMMAND_SEEK},  {"-start", GUI_STOPPED, 0},
    };
    for (const auto& c : cases) {
        guiPlayerState = c.state;
        Write("_OSTREL_COMMAND", c.word + "\0\0"s);
        std::string what = std::string(c.word) + " in state " + std::to_string(c.state);
        ASSERT_TRUE(PumpUntil([&] { return !Exists("_OSTREL_COMMAND"); })) << what;
        std::vector<int> codes = engine->DrainCodes();
        EXPECT_EQ(codes, c.code ? std::vector<int>{c.code} : std::vector<int>{}) << what;
    }
}

TEST_F(RemoteReceiverTest, ACommandLongerThanOneReadIsReadWhole) {
    // 70000 bytes of words that act on nothing, then the one that shows.
    std::string bytes;
    for (int i = 0; i < 14000; i++) bytes += "-add\0"s;
    Write("_OSTREL_COMMAND", bytes + "-seek\0" "50\0\0"s);
    ExpectSeek(500, 1000, "after 70000 bytes");
    EXPECT_FALSE(Exists("_OSTREL_COMMAND"));
    EXPECT_TRUE(engine->DrainCodes().empty());
}

TEST_F(RemoteReceiverTest, ACommandWithoutItsEndingStopsAtItsLastByte) {
    Write("_OSTREL_COMMAND", "-seek\0" "25"s);
    ExpectSeek(250, 1000, "percentage without its NUL");
    Write("_OSTREL_COMMAND", "-stop"s);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_STOP) << MessageText(m);
}

TEST_F(RemoteReceiverTest, UnreadablePropertiesAreReportedInABox) {
    Write("_OSTREL_COMMAND", "");
    EXPECT_TRUE(AnswerMessageBox("Failed reading _OSTREL_COMMAND."));
    Write("_OSTRELDB_TO_OSTREL", "TRACK { }", XA_INTEGER);
    EXPECT_TRUE(AnswerMessageBox("Failed reading _OSTRELDB_TO_OSTREL."));
    EXPECT_TRUE(engine->DrainCodes().empty());
}

// Another client writes the command 200 times, each time as no text, before
// the player reads: each of the 200 notifications finds a value it cannot read.
TEST_F(RemoteReceiverTest, ABurstOfWritesShowsOneBoxAndCountsTheRest) {
    for (int i = 0; i < 200; i++) Write("_OSTREL_COMMAND", "-add\0\0"s, XA_INTEGER);
    ASSERT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
    Write("_OSTREL_COMMAND", "-seek\0" "50\0\0"s);
    ExpectSeek(500, 1000, "after the burst");  // every notification of the burst was handled
    EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{"Failed reading _OSTREL_COMMAND."});
    consoleLines.Clear();
    EXPECT_TRUE(AnswerMessageBox("Failed reading _OSTREL_COMMAND."));
    ASSERT_EQ(consoleLines.Count(), 1);
    EXPECT_EQ(MyList<ConsoleWindowLine>::Item(consoleLines.first)->text,
              "Remote control: 199 more times: Failed reading _OSTREL_COMMAND.");
    // Once answered, the next fault shows a box again.
    Write("_OSTREL_COMMAND", "");
    EXPECT_TRUE(AnswerMessageBox("Failed reading _OSTREL_COMMAND."));
}

TEST_F(RemoteReceiverTest, DatabaseTextsChangeThePlaylist) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    std::string solo = t.File("solo.mp3");
    std::string album = t.File("album.cvm", "{ TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }");
    Write("_OSTRELDB_TO_OSTREL", "TRACK { CONTENT \"" + solo + "\" }");
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations().size() == 1; }));
    EXPECT_EQ(PlaylistLocations()[0], solo);
    Write("_OSTRELDB_TO_OSTREL", "ALBUM { LOCATION \"" + album + "\" }");
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations().size() == 3; }));
    EXPECT_EQ(PlaylistLocations()[2], t.Path("2.mp3"));
    EXPECT_FALSE(Exists("_OSTRELDB_TO_OSTREL"));

    Write("_OSTRELDB_TO_OSTREL", "ALBUM { LOCATION ");
    EXPECT_TRUE(AnswerMessageBox("Error in ostreldb value."));
    EXPECT_EQ(PlaylistLocations().size(), 3u);
}

TEST_F(RemoteReceiverTest, InputWordsReplaceThePlaylistUnlessAdded) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    std::string a = t.File("a.mp3"), b = t.File("b.mp3"), c = t.File("c.mp3");
    Write("_OSTREL_COMMAND", a + "\0"s + b + "\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{a, b}; }));
    Write("_OSTREL_COMMAND", "-add\0"s + c + "\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{a, b, c}; }));
    Write("_OSTREL_COMMAND", c + "\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{c}; }));
    Write("_OSTREL_COMMAND", "-clear\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations().empty(); }));
}

TEST_F(RemoteReceiverTest, InputWordsThatAddNothingKeepThePlaylistAndAreNamed) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    std::string a = t.File("a.mp3"), b = t.File("b.mp3");
    Write("_OSTREL_COMMAND", a + "\0"s + b + "\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{a, b}; }));
    engine->DrainCodes();
    std::string gone = t.Path("gone.mp3"), empty = t.Dir("empty");
    Write("_OSTREL_COMMAND", gone + "\0"s + empty + "\0\0"s);
    EXPECT_TRUE(AnswerMessageBox("Could not add \"" + gone + "\", \"" + empty + "\"."));
    EXPECT_EQ(PlaylistLocations(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(engine->DrainCodes().empty()) << "playback was changed";
    // Inputs after a word that replaced nothing still replace the list.
    Write("_OSTREL_COMMAND", gone + "\0-stop\0"s + b + "\0\0"s);
    EXPECT_TRUE(AnswerMessageBox("Could not add \"" + gone + "\"."));
    EXPECT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{b}; }));
}

// A sender against the player of this process.
using RemoteSenderTest = RemoteReceiverTest;

TEST_F(RemoteSenderTest, WaitsForAHeldLockAndSendsWhenItIsDeleted) {
    Write("_OSTREL_LOCK", "pid1@elsewhere");
    Sender sender({"-seek", "50"}, REMOTE_LOCK_WAIT_MS);
    ASSERT_TRUE(sender.WaitOutput("window " + Hex(player) + " is locked by pid1@elsewhere; waiting...\n"))
        << sender.output;
    EXPECT_TRUE(engine->DrainCodes().empty()) << "nothing is sent while the lock is held";
    EXPECT_FALSE(Exists("_OSTREL_COMMAND"));
    XDeleteProperty(client, player, XInternAtom(client, "_OSTREL_LOCK", False));
    XFlush(client);
    EXPECT_EQ(sender.WaitEnd(), 0) << sender.output;
    EXPECT_NE(sender.output.find("Found another ostrel window. Sending it the commands.\n"), std::string::npos);
    EXPECT_NE(sender.output.find("Obtained lock.\n"), std::string::npos) << sender.output;
    ExpectSeek(500, 1000, "sent after the wait");
    EXPECT_FALSE(Exists("_OSTREL_LOCK")) << "the sender released its lock";
}

// Two senders come before the player reads: the second waits for the lock
// until the player has taken the first's command, so both arrive, in order,
// and no box comes.
TEST_F(RemoteSenderTest, ASecondSenderWaitsUntilTheFirstCommandIsTaken) {
    // Waits without handling the player's events.
    auto await = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 1500 && !condition(); i++) poll(nullptr, 0, 10);
        return condition();
    };
    Sender one({"-seek", "10"}, REMOTE_LOCK_WAIT_MS);
    ASSERT_TRUE(await([&] { return Exists("_OSTREL_COMMAND"); }));
    Sender two({"-seek", "20"}, REMOTE_LOCK_WAIT_MS);
    ASSERT_TRUE(await([&] { return two.Poll() || two.output.find("waiting...\n") != std::string::npos; }))
        << two.output;
    ExpectSeek(100, 1000, "the first");
    ExpectSeek(200, 1000, "the second");
    EXPECT_EQ(one.WaitEnd(), 0) << one.output;
    EXPECT_EQ(two.WaitEnd(), 0) << two.output;
    EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{});
}

TEST_F(RemoteSenderTest, GivesUpOnALockNeverReleased) {
    Write("_OSTREL_LOCK", "pid1@elsewhere");
    Sender sender({"-stop"}, 300);
    EXPECT_EQ(sender.WaitEnd(), 1) << sender.output;
    EXPECT_NE(sender.output.find("is locked by pid1@elsewhere; waiting...\n"), std::string::npos) << sender.output;
    EXPECT_NE(sender.output.find("stale"), std::string::npos) << sender.output;
    EXPECT_NE(sender.output.find("xprop -id " + Hex(player) + " -remove _OSTREL_LOCK"), std::string::npos)
        << sender.output;
    EXPECT_NE(sender.output.find("Could not lock the communication channel.\n"), std::string::npos);
    EXPECT_EQ(sender.output.find("Obtained lock."), std::string::npos);
    EXPECT_TRUE(engine->DrainCodes(300).empty()) << "nothing was sent";
    EXPECT_FALSE(Exists("_OSTREL_COMMAND"));
    EXPECT_EQ(Read("_OSTREL_LOCK"), "pid1@elsewhere") << "the holder's lock is left alone";
}

TEST_F(RemoteSenderTest, NoWordsSendTheEmptyListAndThePlayerDoesNothing) {
    Sender sender({}, REMOTE_LOCK_WAIT_MS);
    EXPECT_EQ(sender.WaitEnd(), 0) << sender.output;
    EXPECT_EQ(sender.output, "Found another ostrel window. Sending it the commands.\n");
    EXPECT_TRUE(engine->DrainCodes(300).empty());
    EXPECT_EQ(MessageBoxText(), "");
    EXPECT_FALSE(Exists("_OSTREL_COMMAND"));
    EXPECT_FALSE(Exists("_OSTREL_LOCK"));
}

// A player window of the test client's own that disappears while a sender
// waits for its lock.
TEST_F(RemoteControlTest, AWindowDestroyedDuringTheWaitEndsIt) {
    Window fake = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
    XChangeProperty(client, fake, XInternAtom(client, "_OSTREL_VERSION", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("\0\4"), 2);
    XChangeProperty(client, fake, XInternAtom(client, "_OSTREL_LOCK", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("pid1@elsewhere"), 14);
    XSync(client, False);
    Sender sender({"-next"}, REMOTE_LOCK_WAIT_MS);
    ASSERT_TRUE(sender.WaitOutput("waiting...\n")) << sender.output;
    XDestroyWindow(client, fake);
    XFlush(client);
    EXPECT_EQ(sender.WaitEnd(), 1) << sender.output;
    EXPECT_NE(sender.output.find("window " + Hex(fake) + " unexpectedly destroyed.\nCould not lock the "
                                 "communication channel.\n"),
              std::string::npos)
        << sender.output;
}

// A window that announces a player but never reads its properties (a player
// that hangs): the sender gives up, takes its command back and frees the lock.
TEST_F(RemoteControlTest, APlayerThatNeverTakesTheCommandFailsTheSender) {
    Window fake = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
    XChangeProperty(client, fake, XInternAtom(client, "_OSTREL_VERSION", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("\0\4"), 2);
    XSync(client, False);
    Sender sender({"-next"}, REMOTE_LOCK_WAIT_MS, 500);
    EXPECT_EQ(sender.WaitEnd(), 1) << sender.output;
    EXPECT_NE(sender.output.find("The running player did not take the commands within 0.5 seconds.\n"),
              std::string::npos)
        << sender.output;
    player = fake;
    EXPECT_FALSE(Exists("_OSTREL_COMMAND")) << "taken back";
    EXPECT_FALSE(Exists("_OSTREL_LOCK")) << "freed";
    XDestroyWindow(client, fake);
}

TEST_F(RemoteControlTest, NoPlayerLetsTheInvocationStart) {
    Sender sender({"-play"}, REMOTE_LOCK_WAIT_MS);
    EXPECT_EQ(sender.WaitEnd(), 99) << sender.output;  // returned to start as the player
    EXPECT_EQ(sender.output.find("Found another"), std::string::npos) << sender.output;
}

// "-quit": the player reads the command and ends, its window (and the lock on
// it) going with it, often before the sender unlocks.
TEST_F(RemoteControlTest, APlayerThatEndsWithTheCommandTakesTheLockAlong) {
    for (bool taken : {true, false}) {
        Window fake = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
        XSync(client, False);
        XSelectInput(display, fake, PropertyChangeMask | StructureNotifyMask);  // as the sender does
        ASSERT_TRUE(RemoteObtainLock(fake));
        char program[] = "ostrel", quit[] = "-quit";
        char* argv[] = {program, quit, nullptr};
        ASSERT_TRUE(RemoteSendCommand(fake, 2, argv));
        if (taken) XDeleteProperty(client, fake, XInternAtom(client, "_OSTREL_COMMAND", False));
        XDestroyWindow(client, fake);
        XSync(client, False);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RemoteFreeLock(fake), taken);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  taken ? "" : "Unable to read and delete _OSTREL_LOCK property\n");
    }
}

TEST_F(RemoteReceiverTest, TheLockIsTakenAndReleasedByItsOwnerOnly) {
    ASSERT_TRUE(RemoteObtainLock(player));
    std::string ours = Read("_OSTREL_LOCK");
    EXPECT_EQ(ours.rfind("pid" + std::to_string(getpid()) + "@", 0), 0u) << ours;
    EXPECT_TRUE(RemoteFreeLock(player));
    EXPECT_FALSE(Exists("_OSTREL_LOCK"));

    const struct {
        const char* what;
        bool write;
        std::string value;
        std::string message;
    } cases[] = {
        {"no lock", false, "", "Invalid data on _OSTREL_LOCK of window " + Hex(player) + ".\n"},
        {"an empty lock", true, "", "Invalid data on _OSTREL_LOCK of window " + Hex(player) + ".\n"},
        {"another's lock", true, "pid1@elsewhere",
         "_OSTREL_LOCK was stolen!  Expected \"" + ours + "\", saw \"pid1@elsewhere\"!\n"},
        {"ours with more after it", true, ours + "\0x"s,
         "_OSTREL_LOCK was stolen!  Expected \"" + ours + "\", saw \"" + ours + "\"!\n"},
    };
    for (const auto& c : cases) {
        if (c.write) Write("_OSTREL_LOCK", c.value);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(RemoteFreeLock(player)) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_FALSE(Exists("_OSTREL_LOCK")) << c.what << ": read with delete";
    }
}

// Inputs of one command that add nothing are named together in one box,
// whether they were to replace the list or to be added; those that add go
// in. Commands that come while the box is up are counted in one console line.
TEST_F(RemoteReceiverTest, InputsThatAddNothingAreNamedInOneBoxAtATime) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    std::string a = t.File("a.mp3"), b = t.File("b.mp3"), gone = t.Path("gone.mp3"), empty = t.Dir("empty");
    Write("_OSTREL_COMMAND", a + "\0\0"s);
    ASSERT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{a}; }));
    Write("_OSTREL_COMMAND", "-add\0"s + gone + "\0"s + b + "\0"s + empty + "\0\0"s);
    EXPECT_TRUE(AnswerMessageBox("Could not add \"" + gone + "\", \"" + empty + "\"."));
    EXPECT_EQ(PlaylistLocations(), (std::vector<std::string>{a, b}));
    Write("_OSTREL_COMMAND", gone + "\0"s + b + "\0\0"s);
    EXPECT_TRUE(AnswerMessageBox("Could not add \"" + gone + "\"."));
    EXPECT_EQ(PlaylistLocations(), (std::vector<std::string>{b}));

    for (int i = 0; i < 20; i++) {
        Write("_OSTREL_COMMAND", "-add\0"s + gone + "\0\0"s);
        ASSERT_TRUE(PumpUntil([&] { return !Exists("_OSTREL_COMMAND"); }));
    }
    PumpIdle();
    EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{"Could not add \"" + gone + "\"."});
    consoleLines.Clear();
    EXPECT_TRUE(AnswerMessageBox("Could not add \"" + gone + "\"."));
    ASSERT_EQ(consoleLines.Count(), 1);
    EXPECT_EQ(std::string(MyList<ConsoleWindowLine>::Item(consoleLines.first)->text.Text()),
              "Remote control: 19 more times: Could not add \"" + gone + "\".");
    EXPECT_EQ(PlaylistLocations(), (std::vector<std::string>{b}));
}

// A command naming more inputs than a box shows names the first of them and
// how many more there are; the console lists them all.
TEST_F(RemoteReceiverTest, ABoxNamesTheFirstInputsAndTheConsoleListsThemAll) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    std::string words = "-add\0"s;
    std::vector<std::string> gone;
    for (int i = 0; i < 30; i++) {
        gone.push_back(t.Path("gone" + std::to_string(i) + ".mp3"));
        words += gone.back() + "\0"s;
    }
    consoleLines.Clear();
    Write("_OSTREL_COMMAND", words + "\0"s);
    ASSERT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
    std::string box = ShownMessageBoxes()[0];
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(box.find("\"" + gone[i] + "\"") != std::string::npos, i < 10) << i;
    EXPECT_EQ(box.substr(box.size() - 13), "\nand 20 more.") << box;
    std::vector<std::string> lines;
    for (MyListLink* l = consoleLines.first; l != nullptr; l = l->next)
        lines.push_back(MyList<ConsoleWindowLine>::Item(l)->text.Text());
    std::vector<std::string> expected = {"Could not add these 30 inputs:"};
    expected.insert(expected.end(), gone.begin(), gone.end());
    EXPECT_EQ(lines, expected);
    // The harness's answer, which reads every line of the box.
    EXPECT_TRUE(::AnswerMessageBox(box));
}

// A lock whose holder names this host and a process that no longer exists
// is taken at once; a live holder, or one on another host, is waited for.
TEST_F(RemoteSenderTest, ALockOfAnEndedProcessOfThisHostIsTakenAtOnce) {
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    std::string host = strchr(PropertyLockString(), '@');
    const struct {
        std::string holder;
        bool taken;
    } cases[] = {
        {"pid" + std::to_string(ended) + host, true},
        {"pid" + std::to_string(getpid()) + host, false},
        {"pid" + std::to_string(ended) + host + ".elsewhere", false},
        {"pid" + std::to_string(ended) + "@elsewhere", false},
    };
    for (const auto& c : cases) {
        Write("_OSTREL_LOCK", c.holder);
        Sender sender({"-seek", "50"}, 300);
        EXPECT_EQ(sender.WaitEnd(), c.taken ? 0 : 1) << c.holder << ": " << sender.output;
        bool waited = sender.output.find("is locked by " + c.holder + "; waiting...\n") != std::string::npos;
        EXPECT_EQ(waited, !c.taken) << c.holder << ": " << sender.output;
        if (c.taken) {
            ExpectSeek(500, 1000, c.holder);
            EXPECT_FALSE(Exists("_OSTREL_LOCK")) << c.holder << ": released";
        } else {
            EXPECT_EQ(Read("_OSTREL_LOCK"), c.holder) << "the holder's lock is left alone";
            EXPECT_TRUE(engine->DrainCodes(300).empty()) << c.holder << ": nothing was sent";
        }
    }
}

}  // namespace
