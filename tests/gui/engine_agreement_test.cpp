// The real player program and its engine agree on what plays, however fast
// remote words come: the track the window names is the one the engine has
// open, and no command reaches the engine in a state where it can only fail
// (such a command puts an "internal error" line in the console). Watched from
// outside: the window title, the files the engine process holds open, the
// console window's lines.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/engine_test_util.h"
#include "console_reader.h"
#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"
#include "player_process.h"
#include "remote_control.h"

namespace {

// The process whose parent is `parent` (the player's engine); -1 when none.
pid_t ChildOf(pid_t parent) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state;
        pid_t ppid;
        if (rest >> state >> ppid && ppid == parent) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// The names of the files in `folder` that process `pid` holds open.
std::vector<std::string> OpenFilesIn(pid_t pid, const std::string& folder) {
    std::vector<std::string> names;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        char target[4096];
        ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string path(target, static_cast<size_t>(n));
        if (path.compare(0, folder.size() + 1, folder + "/") == 0) names.push_back(path.substr(folder.size() + 1));
    }
    closedir(dir);
    return names;
}

// Bytes that wait in the pipes that process `pid` reads from (its command
// pipe, for the engine); -1 when they cannot be looked at.
long UnreadPipeBytes(pid_t pid) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return -1;
    long total = 0;
    while (dirent* entry = readdir(dir)) {
        std::string fd = fds + "/" + entry->d_name;
        char target[64];
        ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<size_t>(n)).rfind("pipe:", 0) != 0) continue;
        int pipe = open(fd.c_str(), O_RDONLY | O_NONBLOCK);  // the same pipe; nothing is read
        int waiting = 0;
        if (pipe >= 0 && ioctl(pipe, FIONREAD, &waiting) == 0) total += waiting;
        if (pipe >= 0) close(pipe);
    }
    closedir(dir);
    return total;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "nothing" : text;
}

class EngineAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        // The player accepts remote commands from its first ConfigureNotify,
        // which a window manager gives it.
        ASSERT_TRUE(StartWindowManager());
        if (!first.StartSound()) GTEST_SKIP() << first.why();
    }

    // Tracks of a tone in `folder`, one per name (skips when they cannot be made).
    void MakeTracks(const std::vector<std::string>& names) {
        std::string why;
        for (const std::string& name : names)
            if (!make_mp3(folder.path(name), 30.0, 44100, 2, 128, &why)) GTEST_SKIP() << why;
    }
    // Starts the first player and waits until it accepts remote commands.
    bool StartFirst(const std::vector<std::string>& args) {
        return first.Start(args, {}, 30000) && PumpUntil([this] { return RemoteFindWindow(&player); }, 30000);
    }
    std::string Title() { return WindowName(display, player); }
    // A second invocation with `words`, run to its end: its status.
    int Second(const std::vector<std::string>& words) {
        std::string out, err;
        return PlayerProcess::RunToEnd(words, first.home(), &out, &err, 60000);
    }
    // Waits until the engine, with no command left to read, holds `track`
    // open, and only it, while the title names it (twice in a row, so that
    // commands written meanwhile are not missed); false with what the engine
    // holds and the title.
    bool EngineAndTitleAgreeOn(const std::string& track, std::string* seen) {
        pid_t engine = ChildOf(first.pid());
        int agreed = 0;
        return PumpUntil(
            [&] {
                std::vector<std::string> open = OpenFilesIn(engine, folder.root());
                *seen = "the engine holds " + Joined(open) + ", the title is " + Title();
                bool same = UnreadPipeBytes(engine) == 0 && open.size() == 1 && open[0] == track &&
                            Title() == "Ostrel - " + track.substr(track.rfind('/') + 1);
                agreed = same ? agreed + 1 : 0;
                return agreed == 2;
            },
            15000);
    }

    int ConsoleLinesBeginning(const char* text, std::string* why) {
        return ::ConsoleLinesBeginning(first, player, text, why);
    }

    PlayerProcess first;
    Window player = 0;
    TempDir folder;
};

// The first plays standard input, which never delivers a byte: its engine
// waits there and takes no command, so that what the window sends waits in
// its queue, far beyond the queue's bound. Thousands of "-next" words then
// pass over long names; once the input ends, the engine opens the track
// whose name the window shows.
TEST_F(EngineAgreementTest, ANextFloodAgainstAStalledEngineOpensTheTrackTheWindowNames) {
    // Long names make each open a large command.
    std::string dir(200, 'd');
    ASSERT_EQ(mkdir(folder.path(dir).c_str(), 0755), 0);
    std::vector<std::string> tracks;
    for (int i = 1; i <= 5; i++) tracks.push_back(dir + "/track" + std::to_string(i) + ".mp3");
    MakeTracks(tracks);
    if (IsSkipped()) return;
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    first.SetStandardInput(feed[0]);
    std::vector<std::string> args = {"-"};
    for (const std::string& track : tracks) args.push_back(folder.path(track));
    ASSERT_TRUE(StartFirst(args)) << first.why();
    close(feed[0]);

    // Six elements: 2999 words from the first end on the fifth track.
    std::vector<std::string> words(2999, "-next");
    ASSERT_EQ(Second(words), 0);
    ASSERT_TRUE(PumpUntil([&] { return Title() == "Ostrel - track5.mp3"; }, 30000)) << Title();
    close(feed[1]);  // the end of standard input: the engine takes its commands
    std::string seen;
    EXPECT_TRUE(EngineAndTitleAgreeOn(tracks[4], &seen)) << seen;
}

// Bursts of "-next" over a short list pass its end again and again (without
// loop: stop, back to the first): the console stays free of engine errors.
TEST_F(EngineAgreementTest, NextBurstsOverAShortListLeaveNoInternalError) {
    MakeTracks({"a.mp3", "b.mp3", "c.mp3"});
    if (IsSkipped()) return;
    ASSERT_TRUE(StartFirst({folder.path("a.mp3"), folder.path("b.mp3"), folder.path("c.mp3")})) << first.why();
    std::string seen;
    ASSERT_TRUE(EngineAndTitleAgreeOn("a.mp3", &seen)) << seen;
    // One sender with many words, then senders of one word each: 46 steps
    // over three, to the second.
    ASSERT_EQ(Second(std::vector<std::string>(30, "-next")), 0);
    for (int i = 0; i < 16; i++) ASSERT_EQ(Second({"-next"}), 0);
    EXPECT_TRUE(EngineAndTitleAgreeOn("b.mp3", &seen)) << seen;
    PumpFor(500);  // for notifications still on their way: not the assertion

    std::string why;
    EXPECT_EQ(ConsoleLinesBeginning("internal error", &why), 0) << why;
}

// A user's action, as remote words from second invocations, on a player of
// two tracks that plays the first.
struct EverydayAction {
    const char* name;
    int options;  // the preferences' OPTIONS
    struct Step {
        std::vector<std::string> words;
        int led;  // the LED display's state sign once the step is done (-1: it stays)
    };
    std::vector<Step> steps;
};

const EverydayAction everydayActions[] = {
    // The default preferences close the audio device on stop.
    {"SecondStop", 0x31, {{{"-stop"}, 3}, {{"-stop"}, -1}}},
    {"StopWhilePausedWithCloseOnPause", 0x39, {{{"-pause"}, 0}, {{"-stop"}, 3}}},
    {"SeekWhileStopped", 0x31, {{{"-stop"}, 3}, {{"-seek", "50"}, -1}}},
};

class EverydayActionTest : public EngineAgreementTest, public ::testing::WithParamInterface<EverydayAction> {};

// A stop with nothing to stop, a stop or a seek with the audio device closed:
// what a user does every day leaves no "internal error" line in the console.
TEST_P(EverydayActionTest, LeavesNoInternalErrorInTheConsole) {
    const EverydayAction& action = GetParam();
    MakeTracks({"a.mp3", "b.mp3"});
    if (IsSkipped()) return;
    std::ofstream(first.home() + "/.corvane/ostrel-preferences")
        << "PREFERENCES {\n  OPTIONS \"" << action.options << "\"\n}\n";
    ASSERT_TRUE(StartFirst({folder.path("a.mp3"), folder.path("b.mp3")})) << first.why();
    ASSERT_TRUE(PumpUntil([&] { return first.LedState() == 1; }, 15000)) << "the display never showed playing";
    for (const EverydayAction::Step& step : action.steps) {
        ASSERT_EQ(Second(step.words), 0) << step.words[0];
        if (step.led < 0) continue;
        ASSERT_TRUE(PumpUntil([&] { return first.LedState() == step.led; })) << step.words[0];
    }
    // The next track plays once the engine answered every command before it,
    // and once the window took every answer (they come in order).
    ASSERT_EQ(Second({"-next"}), 0);
    std::string seen;
    ASSERT_TRUE(EngineAndTitleAgreeOn("b.mp3", &seen)) << seen;
    ASSERT_TRUE(PumpUntil([&] { return first.LedState() == 1; }, 15000)) << "the next track did not play";

    std::string why;
    EXPECT_EQ(ConsoleLinesBeginning("internal error", &why), 0) << why;
}

INSTANTIATE_TEST_SUITE_P(EngineAgreement, EverydayActionTest, ::testing::ValuesIn(everydayActions),
                         [](const ::testing::TestParamInfo<EverydayAction>& info) { return info.param.name; });

}  // namespace
