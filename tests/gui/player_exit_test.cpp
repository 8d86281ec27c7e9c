// What remains when the real player program ends: no engine process, however
// the program ended and whatever the engine was waiting for; and the copy of
// each preferences file it could not read, kept before the save on exit
// replaced it.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../network/loopback.h"
#include "engine_test_util.h"
#include "gui_harness.h"
#include "launch_fixtures.h"
#include "player_process.h"
#include "remote_control.h"

namespace {

class PlayerExit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        // The player takes remote commands ("-quit") from its first
        // ConfigureNotify, which a window manager gives it.
        ASSERT_TRUE(StartWindowManager());
    }

    // Starts `player` with args and waits until it takes remote commands.
    static bool StartPlayer(PlayerProcess* player, const std::vector<std::string>& args) {
        Window window = 0;
        return player->Start(args, {}, 30000) && PumpUntil([&] { return RemoteFindWindow(&window); }, 30000);
    }

    // "-quit" from a second invocation; its status.
    static int Quit(const PlayerProcess& player) {
        std::string out, err;
        return PlayerProcess::RunToEnd({"-quit"}, player.home(), &out, &err);
    }
};

// The engine child of the player `pid` (0 when there is none).
pid_t EngineOf(pid_t pid) {
    std::string id = std::to_string(pid);
    return atoi(read_text_file("/proc/" + id + "/task/" + id + "/children").c_str());
}

// Whether process `pid` is blocked reading descriptor 0.
bool ReadsStandardInput(pid_t pid) {
    std::string call = read_text_file("/proc/" + std::to_string(pid) + "/syscall");
    return call.compare(0, std::to_string(SYS_read).size() + 5, std::to_string(SYS_read) + " 0x0 ") == 0;
}

// A stalled HTTP server: takes the connection of `listener`, reads the
// request and never answers. The connection's descriptor, or -1.
int TakeRequestAndStall(int listener, std::string* request) {
    int connection = -1;
    PumpUntil(
        [&] {
            pollfd p{connection < 0 ? listener : connection, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) return false;
            if (connection < 0) {
                connection = accept(listener, nullptr, nullptr);
                return false;
            }
            char c;
            if (read(connection, &c, 1) == 1) *request += c;
            return request->find("\r\n\r\n") != std::string::npos;
        },
        15000);
    return connection;
}

}  // namespace

// The player plays an input that never delivers a byte: its standard input
// from a silent pipe, or a server that takes the request and never answers.
// Its engine waits there and reads no command. Whether the player ends by
// "-quit" (saving its preferences) or is killed, its engine ends too, within
// a second, and with it the sound connection it holds.
TEST_F(PlayerExit, TheEngineEndsWithThePlayerWhateverItWaitsFor) {
    for (bool network : {false, true}) {
        for (bool killed : {false, true}) {
            SCOPED_TRACE(std::string(network ? "stalled server" : "silent standard input") +
                         (killed ? ", player killed" : ", -quit"));
            PlayerProcess player;
            if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
            int feed[2];
            ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
            int port = 0;
            int listener = loopback_listen(&port);
            ASSERT_GE(listener, 0);
            player.SetStandardInput(feed[0]);
            bool started = StartPlayer(&player, {network ? "http://127.0.0.1:" + std::to_string(port) + "/a.mp3" : "-"});
            close(feed[0]);
            ASSERT_TRUE(started) << player.why();
            pid_t engine = EngineOf(player.pid());
            ASSERT_GT(engine, 0);
            std::string request;
            int connection = -1;
            if (network) {
                connection = TakeRequestAndStall(listener, &request);
                ASSERT_NE(request.find("GET /a.mp3 "), std::string::npos) << request;
            } else {
                ASSERT_TRUE(PumpUntil([&] { return ReadsStandardInput(engine); }, 15000))
                    << "the engine never waited on its standard input";
            }

            if (killed) {
                ASSERT_EQ(kill(player.pid(), SIGKILL), 0);
                EXPECT_EQ(player.WaitExit(), 128 + SIGKILL);
            } else {
                EXPECT_EQ(Quit(player), 0);
                EXPECT_EQ(player.WaitExit(), 0);
            }
            EXPECT_TRUE(PumpUntil([&] { return ProcessEnded(engine); }, 3000)) << "the engine outlived its player";

            if (!ProcessEnded(engine)) kill(engine, SIGKILL);
            if (connection >= 0) close(connection);
            close(listener);
            close(feed[1]);
        }
    }
}

// Each preferences file that does not parse is kept by the save on exit under
// a name of its own: a later broken file never replaces the copy of an
// earlier one (it takes "ostrel-preferences.bad.1"), a text kept already is
// not kept twice, and standard error names the copy each time.
TEST_F(PlayerExit, EachUnreadablePreferencesFileKeepsACopyOfItsOwn) {
    const std::string first = "PREFERENCES {\n  PANELS \"55\"\n  BROWSER \"browser -remote \"openURL(%s)\"\"\n}\n";
    const std::string second = "PREFERENCES {\n  PANELS \"7\"\n  BROWSER \"a \"b\"\"\n}\n";
    PlayerProcess player;
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    const std::string file = player.home() + "/.corvane/ostrel-preferences";
    struct Run {
        const std::string& text;
        std::string keptAs;
    } runs[] = {{first, file + ".bad"}, {second, file + ".bad.1"}, {first, file + ".bad"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.keptAs);
        ASSERT_TRUE(write_text_file(file, run.text));
        StderrCapture err;
        ASSERT_TRUE(StartPlayer(&player, {})) << player.why();
        EXPECT_EQ(Quit(player), 0);
        EXPECT_EQ(player.WaitExit(), 0);
        EXPECT_NE(err.Text().find("Warning: the preferences file that could not be read is kept as " + run.keptAs +
                                  ".\n"),
                  std::string::npos)
            << err.Text();
        EXPECT_EQ(read_text_file(file), "PREFERENCES {\n}\n");
    }
    EXPECT_EQ(read_text_file(file + ".bad"), first);
    EXPECT_EQ(read_text_file(file + ".bad.1"), second);
    EXPECT_NE(access((file + ".bad.2").c_str(), F_OK), 0);
}
