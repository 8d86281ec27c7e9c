// A HOME of the test's own, for the tests of the preferences store and of the
// player: plain, it needs no X server.
#pragma once

#include <string>

#include "engine_test_util.h"

// A fresh folder under /tmp, with the preferences folder in it when asked
// (then the store asks no question); removed with everything in it when the
// object ends, also after a test made the preferences folder unwritable.
class TestHome {
public:
    explicit TestHome(bool withPreferencesFolder = true);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // Makes the folder this process's $HOME, which programs it starts inherit.
    void Enter() const;

private:
    TempDir folder_;

public:
    const std::string path;
    const std::string preferencesFolder;  // path + "/.corvane"
    const std::string preferencesFile;    // the store's file in it
};
