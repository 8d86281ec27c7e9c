// Under CI (CI=true), whose machines have the X server and the sound server
// installed, a test that cannot start one of them fails; elsewhere it skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Records a failure saying that `what` could not be started, when the run is
// CI's; the caller then skips as anywhere else (a failed test stays failed).
inline void MissingServer(const std::string& what) {
    const char* ci = getenv("CI");
    if (ci != nullptr && strcmp(ci, "true") == 0)
        ADD_FAILURE() << what << " could not be started, and under CI=true that is a failure, not a skip";
}
