// Fixtures for the tests of outside programs that the player starts: a
// command of our own that records how it was run, the process table's view
// of our children, and a preferences store in a home of the test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "test_home.h"

// How the recording command ran: its pid, parent and process group, and its
// arguments after the program name.
struct CommandRecord {
    int pid = 0, ppid = 0, pgid = 0;
    std::vector<std::string> args;
};

// A shell script in a temporary directory that writes a CommandRecord of each
// run into that directory. The directory is also the home of the test's
// preferences (UsePreferences).
class RecordingCommand {
public:
    RecordingCommand();

    // Waits until a run has written its record; false on time-out.
    bool Wait(CommandRecord* record, int timeoutMs = 5000);
    // Whether a run has written its record by now.
    bool Ran() const;

    // HOME := the directory (with its .corvane), and a new preferences store.
    void UsePreferences();

    TestHome home;     // the directory, removed with the command
    std::string path;  // the script
};

// The processes whose parent is this process and that are zombies.
std::vector<pid_t> ZombieChildren();
// The parent of a process, or 0 when it is gone.
pid_t ParentOf(pid_t pid);
// Whether a process has ended (gone, or a zombie whoever its parent).
bool ProcessEnded(pid_t pid);

// Redirects standard error (descriptor 2, which started programs inherit)
// into a file while it lives; Text reads what arrived so far.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string Text() const;
    // Waits until the text contains `part`.
    bool WaitFor(const std::string& part, int timeoutMs = 5000) const;

private:
    std::string file;
    int saved;
};
