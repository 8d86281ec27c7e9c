// The one fixture of the in-process front-end tests (their helpers are in
// gui_harness.h).
#pragma once

#include <gtest/gtest.h>  // before the X headers, which define None

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "gui_harness.h"
#include "test_home.h"

// The fixture of the in-process tests. SetUp initialises the toolkit
// (GuiInit; without a display the test is skipped); the Use... helpers set
// the front end's globals as start-up does. TearDown ends the engine, then
// deletes the panels made here and clears their globals.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A HOME of the test's own (with the preferences folder, so that nothing
    // is asked) and the preferences store over it (StartPreferences).
    void UsePreferences();
    // A scripted engine as engineChannel; with `connect`, the controller
    // reads its notifications.
    ScriptedEngine* UseEngine(bool connect = false);
    // A new panel as `global` (not created: the caller creates it where it
    // wants, or leaves it a store of values, such as the LED panel's title).
    template <class Panel>
    Panel* UsePanel(Panel*& global) {
        Panel* panel = new Panel;
        global = panel;
        ends.push_back([panel, &global] {
            if (global == panel) global = nullptr;
            delete panel;
        });
        return panel;
    }

    std::unique_ptr<TestHome> home;  // set by UsePreferences
    std::unique_ptr<ScriptedEngine> engine;

private:
    std::vector<std::function<void()>> ends;  // TearDown runs them, the last first
};

// An album file of two tracks, "1.mp3" and "2.mp3" beside it, in a folder of
// its own that goes with the object.
struct AlbumFile {
    AlbumFile();
    TempDir folder;
    const std::string dir;   // the folder
    const std::string path;  // the album file
};
