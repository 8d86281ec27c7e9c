/*
 * Builds a HOME inside its own TempDir, optionally with the preferences folder, and points $HOME
 * at it on Enter.
 */
#include "test_home.h"

#include <sys/stat.h>

#include <cstdlib>

// Members start in declaration order, and folder_ is declared before path, so its root exists when
// path reads it.
TestHome::TestHome(bool withPreferencesFolder)
    : path(folder_.root()),
      preferencesFolder(path + "/.corvane"),
      preferencesFile(preferencesFolder + "/ostrel-preferences") {
    if (withPreferencesFolder) mkdir(preferencesFolder.c_str(), 0700);
}

TestHome::~TestHome() {
    // A test may leave the folder unwritable, and its files could not be removed then.
    chmod(preferencesFolder.c_str(), 0700);  // so that its contents can go
}

void TestHome::Enter() const {
    setenv("HOME", path.c_str(), 1);
}
