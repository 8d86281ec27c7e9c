// Talking to other clients through STRING properties of their windows: the
// remote control between invocations and the Netscape remote-control client.
// A lock property keeps two senders from writing commands to one receiver at
// once: a sender takes it by writing its lock string under a server grab when
// the property is absent, and releases it by reading it back with delete.
//
// Waits read only the events of the window concerned from the display
// connection; every other event stays queued for the toolkit.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Every read asks for at most this many 32-bit units (65536 bytes).
const long PROPERTY_READ_UNITS = 16384;

// "pid<pid>@<host name>", made once per process (again in a forked child);
// NULL when gethostname fails (reported with perror).
const char* PropertyLockString();

// Makes X protocol errors (a window that vanished) harmless while it lives:
// they are recorded instead of ending the program. Not nestable.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();  // XSync, then the previous handler again
    // Whether a request since the trap was set failed (XSyncs first).
    bool Failed();
    // Whether one failed because its window no longer exists.
    bool WindowGone();

private:
    Display* display;
    XErrorHandler previous;
};

// One read of a STRING property (offset 0); the destructor frees the value.
struct PropertyRead {
    PropertyRead(Display* display, Window w, Atom property, long units, bool remove);
    ~PropertyRead();
    PropertyRead(const PropertyRead&) = delete;
    PropertyRead& operator=(const PropertyRead&) = delete;

    bool Ok() const { return status == Success; }
    // Bytes of a format-8 STRING value; 0 when absent or of another kind.
    unsigned long Bytes() const;
    // The value, NUL-terminated by Xlib; "" when there is none.
    const char* Text() const { return data != nullptr ? reinterpret_cast<const char*>(data) : ""; }

    int status;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
};

// Replaces a property with `text` (STRING, format 8, no NUL).
void WriteStringProperty(Display* display, Window w, Atom property, const char* text);

// Whether the window exists (call under an XErrorTrap).
bool WindowExists(Display* display, Window w);

// Takes the next event of window `w` (any type) from the connection, leaving
// other events queued; waits until `deadlineMs` (monotonic clock of
// socket_clock_ms; negative: no bound). False on time-out.
bool NextWindowEvent(Display* display, Window w, XEvent* event, long long deadlineMs);

// Drops the events of window `w` that reached us so far (after an XSync):
// ones from before a wait began, perhaps of an earlier window with the same id.
void DiscardWindowEvents(Display* display, Window w);

enum PropertyLockResult {
    PROPERTY_LOCK_OBTAINED,
    PROPERTY_LOCK_NO_STRING,   // the lock string could not be made
    PROPERTY_LOCK_DESTROYED,   // the window is gone, or went while waiting
    PROPERTY_LOCK_TIMEOUT,     // a holder kept it longer than allowed
};

// What the bound of a lock wait applies to.
enum PropertyLockBound {
    PROPERTY_LOCK_BOUND_TOTAL,       // the whole wait, whoever holds the lock
    PROPERTY_LOCK_BOUND_PER_HOLDER,  // each holder in turn
};

// Takes the lock property `lock` on `w`, which must have PropertyChangeMask
// and StructureNotifyMask selected; the caller traps X errors. While another
// holder has it, prints "window 0x%x is locked by %s; waiting...\n" on
// standard error (for a value that is not format-8 STRING text, which names
// no holder: "window 0x%x has a lock that cannot be read (not text);
// waiting...\n") and waits for its deletion, at most `waitMs` (negative: no
// bound) as `bound` says; after a wait, "Obtained lock.\n". *holder (may be
// NULL) receives the last holder seen. With `takeFromEndedHolder`, a lock
// whose string names this host and a process that no longer exists is taken
// at once, as a free one is.
PropertyLockResult ObtainPropertyLock(Display* display, Window w, Atom lock, int waitMs, PropertyLockBound bound,
                                      std::string* holder, bool takeFromEndedHolder = false);

enum PropertyUnlockResult {
    PROPERTY_UNLOCK_OK,
    PROPERTY_UNLOCK_READ_FAILED,  // the read-and-delete failed
    PROPERTY_UNLOCK_INVALID,      // absent or empty
    PROPERTY_UNLOCK_STOLEN,       // another string than ours; *found holds it
};

// Releases our lock by reading `lock` with delete.
PropertyUnlockResult FreePropertyLock(Display* display, Window w, Atom lock, std::string* found);
