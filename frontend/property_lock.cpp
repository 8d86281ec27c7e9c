/*
 * Implements the property-lock protocol and its X helpers. ObtainPropertyLock grabs the server,
 * reads the lock with PropertyRead, writes PropertyLockString when the lock is free, unreadable or
 * left by an ended local process, and then ungrabs. Otherwise it waits through NextWindowEvent for
 * the lock's deletion or the window's destruction, and tries again. FreePropertyLock reads with
 * delete and compares the value with our string. XErrorTrap and RecordXError share the file-level
 * lastError, which is why one trap at a time works.
 */
#include "property_lock.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "socket.h"

const char* PropertyLockString() {
    static char lockString[255];
    // The string is cached per pid, so a forked child rebuilds it with its own pid instead of
    // reusing its parent's.
    static pid_t madeBy = 0;
    if (madeBy != getpid()) {
        // A 101-byte zeroed buffer filled with at most 100 bytes always ends in a NUL, even if
        // gethostname truncates.
        char host[101] = {};
        if (gethostname(host, 100) != 0) {
            perror("gethostname");
            return nullptr;
        }
        snprintf(lockString, sizeof lockString, "pid%d@%s", (int)getpid(), host);
        madeBy = getpid();
    }
    return lockString;
}

namespace {

// The only place errors are recorded. A second trap would reset it and replace the handler.
unsigned char lastError = Success;

int RecordXError(Display*, XErrorEvent* error) {
    lastError = error->error_code;
    // Returning instead of calling Xlib's default handler keeps the program running after a
    // protocol error.
    return 0;
}

Bool IsEventOfWindow(Display*, XEvent* event, XPointer window) {
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

// Whether the lock value read is the lock string of a process of this host
// that no longer runs: one that cannot release it any more.
bool HeldByEndedProcess(const PropertyRead& current) {
    const char* holder = current.Text();
    const char* ours = PropertyLockString();
    // Bytes() equals strlen only for a format-8 STRING with no NUL inside. For a non-STRING value,
    // Bytes() is 0 and Text() is "", so the "pid" test rejects it.
    if (ours == nullptr || current.Bytes() != strlen(holder) || strncmp(holder, "pid", 3) != 0 ||
        !isdigit(static_cast<unsigned char>(holder[3])))
        return false;
    errno = 0;
    char* end = nullptr;
    long pid = strtol(holder + 3, &end, 10);
    // strtol stops at '@'. For example, "pid42@box" and ours "pid7@box" give end = "@box", which
    // equals strchr(ours,'@'), so both name the same host.
    if (errno != 0 || pid <= 0 || pid > INT_MAX || strcmp(end, strchr(ours, '@')) != 0) return false;
    // kill with signal 0 only checks for the process. ESRCH means it does not exist, while EPERM
    // means it exists under another user and keeps the lock held.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display(display) {
    // Syncing first lets errors from earlier requests reach the previous handler instead of being
    // recorded here.
    XSync(display, False);
    lastError = Success;
    previous = XSetErrorHandler(RecordXError);
}

XErrorTrap::~XErrorTrap() {
    // Syncing delivers errors from the trapped requests to RecordXError before the previous
    // handler returns.
    XSync(display, False);
    XSetErrorHandler(previous);
}

bool XErrorTrap::Failed() {
    XSync(display, False);
    return lastError != Success;
}

bool XErrorTrap::WindowGone() {
    XSync(display, False);
    return lastError == BadWindow;
}

PropertyRead::PropertyRead(Display* display, Window w, Atom property, long units, bool remove) {
    status = XGetWindowProperty(display, w, property, 0, units, remove ? True : False, XA_STRING, &type, &format,
                                &count, &after, &data);
    // Xlib sets nothing on failure, so data is cleared for the destructor and for Text().
    if (status != Success) data = nullptr;
}

PropertyRead::~PropertyRead() {
    if (data != nullptr) XFree(data);
}

unsigned long PropertyRead::Bytes() const {
    // When the actual type differs from XA_STRING, X returns the real type and no items, so this
    // gives 0.
    return Ok() && type == XA_STRING && format == 8 && data != nullptr ? count : 0;
}

void WriteStringProperty(Display* display, Window w, Atom property, const char* text) {
    XChangeProperty(display, w, property, XA_STRING, 8, PropModeReplace, (const unsigned char*)text,
                    (int)strlen(text));
}

bool WindowExists(Display* display, Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, w, &attributes) != 0;
}

bool NextWindowEvent(Display* display, Window w, XEvent* event, long long deadlineMs) {
    for (;;) {
        if (XCheckIfEvent(display, event, IsEventOfWindow, reinterpret_cast<XPointer>(&w))) return true;
        int wait = -1;
        if (deadlineMs >= 0) {
            // The deadline is absolute. For example, a deadline of 5000 with the clock at 4200
            // gives an 800 ms poll.
            long long left = deadlineMs - socket_clock_ms();
            if (left <= 0) return false;
            wait = left > INT_MAX ? INT_MAX : (int)left;
        }
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        // The result is ignored: any wake-up, time-out or signal goes back to XCheckIfEvent, which
        // reads what has arrived.
        poll(&p, 1, wait);
    }
}

void DiscardWindowEvents(Display* display, Window w) {
    // The sync brings in the events the server has already sent, so all of them are dropped.
    XSync(display, False);
    XEvent event;
    while (XCheckIfEvent(display, &event, IsEventOfWindow, reinterpret_cast<XPointer>(&w))) {
    }
}

PropertyLockResult ObtainPropertyLock(Display* display, Window w, Atom lock, int waitMs, PropertyLockBound bound,
                                      std::string* holder, bool takeFromEndedHolder) {
    const char* ours = PropertyLockString();
    if (ours == nullptr) return PROPERTY_LOCK_NO_STRING;
    // The deadline is fixed once for PROPERTY_LOCK_BOUND_TOTAL. PROPERTY_LOCK_BOUND_PER_HOLDER
    // resets it below for each wait.
    long long deadline = waitMs < 0 ? -1 : socket_clock_ms() + waitMs;
    bool waited = false;
    for (;;) {
        XGrabServer(display);
        PropertyRead current(display, w, lock, PROPERTY_READ_UNITS, false);
        // Tested and replaced under the grab, as a free lock is taken: of
        // two senders that find the same ended holder, one takes the lock.
        bool locked = !current.Ok() || current.type == None || (takeFromEndedHolder && HeldByEndedProcess(current));
        if (locked) WriteStringProperty(display, w, lock, ours);
        XUngrabServer(display);
        XSync(display, False);
        // A failed read on a window that still exists counts as locked, and returns OBTAINED.
        if (!current.Ok() && !WindowExists(display, w)) return PROPERTY_LOCK_DESTROYED;
        if (locked) break;

        if (holder != nullptr) *holder = current.Text();
        // A value of another type or format names no holder: it is waited for all the same.
        if (current.type == XA_STRING && current.format == 8)
            fprintf(stderr, "window 0x%x is locked by %s; waiting...\n", (unsigned)w, current.Text());
        else
            fprintf(stderr, "window 0x%x has a lock that cannot be read (not text); waiting...\n", (unsigned)w);
        waited = true;
        // Each new holder gets the full waitMs from this moment.
        if (bound == PROPERTY_LOCK_BOUND_PER_HOLDER && waitMs >= 0) deadline = socket_clock_ms() + waitMs;
        for (;;) {
            XEvent event;
            if (!NextWindowEvent(display, w, &event, deadline)) return PROPERTY_LOCK_TIMEOUT;
            if (event.type == DestroyNotify) return PROPERTY_LOCK_DESTROYED;
            // Only the lock's deletion ends the wait. Any other event of the window is consumed
            // and dropped, and then the grab and test are repeated.
            if (event.type == PropertyNotify && event.xproperty.atom == lock &&
                event.xproperty.state == PropertyDelete)
                break;
        }
    }
    if (waited) fputs("Obtained lock.\n", stderr);
    return PROPERTY_LOCK_OBTAINED;
}

PropertyUnlockResult FreePropertyLock(Display* display, Window w, Atom lock, std::string* found) {
    // Deletion happens in this same read, so the property is removed even when it turns out to
    // hold another string.
    PropertyRead current(display, w, lock, PROPERTY_READ_UNITS, true);
    if (!current.Ok()) return PROPERTY_UNLOCK_READ_FAILED;
    if (current.Bytes() == 0 || current.Text()[0] == '\0') return PROPERTY_UNLOCK_INVALID;
    const char* ours = PropertyLockString();
    // Needs the exact length as well as the same bytes, so a longer value that begins with our
    // string still counts as stolen.
    if (ours == nullptr || current.Bytes() != strlen(ours) || memcmp(current.Text(), ours, current.Bytes()) != 0) {
        if (found != nullptr) *found = current.Text();
        return PROPERTY_UNLOCK_STOLEN;
    }
    return PROPERTY_UNLOCK_OK;
}
