// A Netscape of our own for the remote-control client: a separate process
// with its own display connection and a window that carries
// "_MOZILLA_VERSION", reads "_MOZILLA_COMMAND" and answers on
// "_MOZILLA_RESPONSE" as its script says. It reports on a pipe what other
// clients did to its window.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct FakeNetscapeScript {
    std::string version = "1.1";
    // Replies to a command, in order; each after the client has read (and so
    // deleted) the one before. None: the browser never answers.
    std::vector<std::string> replies;
    bool destroyOnCommand = false;   // the window goes away instead of answering
    bool hung = false;               // commands are never even read
    std::string heldLock;            // a lock another client holds from the start
    int releaseLockAfterMs = -1;     // when that holder deletes it (-1: never)
};

class FakeNetscape {
public:
    // Starts the browser on $DISPLAY and waits until its window is ready.
    explicit FakeNetscape(const FakeNetscapeScript& script);
    ~FakeNetscape();  // ends the process

    // What the browser saw, one line per event, up to the moment the test
    // asks: "command <text>" for each command read, "touched <atom> <new|deleted>"
    // for every property change by another client on the lock or command.
    // Synchronised through the server, so nothing done before is missing;
    // after the window went away, what was seen until then.
    std::vector<std::string> Report(Display* display);

    Window window = 0;

private:
    pid_t pid = -1;
    int reportFd = -1;
    std::string pending;
};
