// The fixture of the tests that run the real player program twice on one
// display: a first player, started whole, and second invocations that hand
// it their command lines.
#pragma once

#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "../engine/engine_test_util.h"
#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"
#include "player_process.h"
#include "remote_control.h"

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

    // Starts the first player (a loaded machine may take a while) and waits
    // until it accepts remote commands: `player` is then its top-level window,
    // the one that carries the version property (other windows of the
    // program, such as a box, may have the same title).
    bool StartFirst(const std::vector<std::string>& args) {
        return first.Start(args, {}, 30000) && PumpUntil([this] { return RemoteFindWindow(&player); }, 30000);
    }
    // Short tracks of a tone in `folder`, one per name; false (with `why`)
    // when they cannot be made.
    bool MakeTracks(const std::vector<std::string>& names, std::string* why) {
        for (const std::string& name : names)
            if (!make_mp3(folder.path(name), 10.0, 44100, 2, 128, why)) return false;
        return true;
    }
    std::string Title() { return WindowName(display, player); }
    bool WaitTitle(const std::string& title) {
        return PumpUntil([&] { return Title() == title; }, 10000);
    }

    PlayerProcess first;
    Window player = 0;
    std::string out, err;  // of the last second invocation
    TempDir folder;
};
