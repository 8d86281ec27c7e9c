/*
 * Runs a scripted browser in a forked child that owns an unmapped X window carrying the version
 * property and reacts to property changes on the lock, command, response and sync atoms, writing
 * one text line per event to a pipe. The constructor waits for the child's "ready <window id>"
 * line and keeps any later bytes in `pending`. Report writes the sync property on that window and
 * collects lines until "sync" or "gone" comes back, and the destructor kills the child and waits
 * until the server has dropped its window.
 */
#include "fake_netscape.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui_harness.h"
#include "property_lock.h"

namespace {

// Milliseconds on the steady clock, so deadlines do not move when the wall clock is set.
long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Say(int fd, const std::string& line) {
    std::string text = line + "\n";
    // Runs only in the child: a short write ends it with status 2 rather than leaving the parent a
    // broken line.
    if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) _exit(2);
}


// The browser's whole life, in the child process.
[[noreturn]] void RunBrowser(const FakeNetscapeScript& script, int fd) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) _exit(3);
    Atom version = XInternAtom(d, "_MOZILLA_VERSION", False);
    Atom lock = XInternAtom(d, "_MOZILLA_LOCK", False);
    Atom command = XInternAtom(d, "_MOZILLA_COMMAND", False);
    Atom response = XInternAtom(d, "_MOZILLA_RESPONSE", False);
    Atom sync = XInternAtom(d, "_TEST_SYNC", False);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    WriteStringProperty(d, w, version, script.version.c_str());
    if (!script.heldLock.empty()) WriteStringProperty(d, w, lock, script.heldLock.c_str());
    // The version and held lock are written before PropertyChangeMask is selected, so they raise
    // no events; the second XSync makes sure the selection is in force at the server before
    // "ready" lets the parent act.
    XSync(d, False);
    XSelectInput(d, w, PropertyChangeMask);  // from here on, changes are others' or our replies
    XSync(d, False);
    Say(fd, "ready " + std::to_string(w));

    // -1 means no release is pending; otherwise the absolute time, on NowMs's clock, at which the
    // held lock is deleted.
    long releaseAt = script.releaseLockAfterMs >= 0 ? NowMs() + script.releaseLockAfterMs : -1;
    size_t nextReply = 0;
    // Becomes true only once a first reply has been written, so a deletion of the response
    // property before any command sends nothing.
    bool answering = false;
    for (;;) {
        if (releaseAt >= 0 && NowMs() >= releaseAt) {
            XDeleteProperty(d, w, lock);
            XFlush(d);
            releaseAt = -1;
        }
        // XPending comes first because Xlib may already hold events it read from the socket, which
        // poll would not see; with a release pending the wait is 10 ms so the lock goes close to
        // its time, otherwise 1 s.
        if (!XPending(d)) {
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, releaseAt >= 0 ? 10 : 1000);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != PropertyNotify) continue;
        const XPropertyEvent& p = e.xproperty;
        bool deleted = p.state == PropertyDelete;
        if (p.atom == sync) {
            // Events arrive in the server's order, so when the sync change is seen every change
            // made before it has already been reported.
            Say(fd, "sync");
        } else if (p.atom == response) {
            // The client read our reply: the next one may follow.
            if (deleted && answering && nextReply < script.replies.size())
                WriteStringProperty(d, w, response, script.replies[nextReply++].c_str());
        } else if (p.atom == lock || p.atom == command) {
            char* name = XGetAtomName(d, p.atom);
            Say(fd, std::string("touched ") + name + (deleted ? " deleted" : " new"));
            XFree(name);
            // The "touched" line is written for every change; only a newly written command is
            // read, and never when the script is hung.
            if (p.atom != command || deleted || script.hung) continue;
            PropertyRead text(d, w, command, PROPERTY_READ_UNITS, true);
            if (text.Bytes() == 0) continue;
            Say(fd, std::string("command ") + text.Text());
            // XSync pushes the destruction to the server before "gone" is reported; the loop then
            // keeps running with no window.
            if (script.destroyOnCommand) {
                XDestroyWindow(d, w);
                XSync(d, False);
                Say(fd, "gone");
            } else if (nextReply < script.replies.size()) {
                answering = true;
                WriteStringProperty(d, w, response, script.replies[nextReply++].c_str());
            }
        }
        XFlush(d);
    }
}

}  // namespace

// pipe and fork failures abort the test process.
FakeNetscape::FakeNetscape(const FakeNetscapeScript& script) {
    int fds[2];
    if (pipe(fds) != 0) abort();
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // RunBrowser never returns, so only the parent runs the code below.
        RunBrowser(script, fds[1]);
    }
    // Closing the write end here lets the parent read end-of-file if the child dies.
    close(fds[1]);
    reportFd = fds[0];
    // The first line says the window is ready.
    long end = NowMs() + 10000;
    while (pending.find('\n') == std::string::npos && NowMs() < end) {
        struct pollfd p = {reportFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = read(reportFd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, n);
    }
    // Without a "ready " line `window` stays 0; when no newline came, find gives npos and npos + 1
    // wraps to 0, so the erase removes nothing.
    if (pending.compare(0, 6, "ready ") == 0) window = strtoul(pending.c_str() + 6, nullptr, 10);
    pending.erase(0, pending.find('\n') + 1);
}

FakeNetscape::~FakeNetscape() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (reportFd >= 0) close(reportFd);
    // The server closes the connection in its own time: wait until the window
    // is gone, so that the next test meets only its own browsers.
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr) return;
    // The probe ignores X errors: XGetWindowAttributes on a window that is already gone raises
    // BadWindow, which the default handler would turn into an exit.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    long end = NowMs() + 5000;
    while (window != 0 && XGetWindowAttributes(probe, window, &attributes) && NowMs() < end) usleep(5000);
    XSetErrorHandler(previous);
    XCloseDisplay(probe);
}

std::vector<std::string> FakeNetscape::Report(Display* display) {
    // A property of our own on the root window would not reach the browser;
    // it watches only its window. When the window is gone, what arrived is all.
    Atom sync = XInternAtom(display, "_TEST_SYNC", False);
    // Errors are ignored because the browser may have destroyed its window; then no sync comes
    // back and the loop below ends on "gone", end-of-file or the 3 s deadline.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    WriteStringProperty(display, window, sync, "");
    XSync(display, False);
    XSetErrorHandler(previous);

    std::vector<std::string> lines;
    long end = NowMs() + 3000;
    for (;;) {
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            // "gone" also ends the report, since after the window's destruction a sync event can
            // no longer reach the browser.
            if (line == "sync" || line == "gone") return lines;
            lines.push_back(line);
        }
        if (NowMs() >= end) return lines;
        struct pollfd p = {reportFd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[1024];
        ssize_t n = read(reportFd, buffer, sizeof buffer);
        if (n <= 0) return lines;
        pending.append(buffer, n);
    }
}
