// A lock held as a STRING property on another client's window: the protocol
// that keeps two senders from writing commands to one receiver at once. The
// lock is taken by writing our lock string under a server grab when the
// property is absent, and released by reading it back with delete.
//
// Waits read only the events of the locked window from the display
// connection; every other event stays queued for the toolkit.
#pragma once

#include <X11/Xlib.h>

#include <string>

// "pid<pid>@<host name>", made once per process; NULL when gethostname fails
// (reported with perror).
const char* PropertyLockString();

// Makes X protocol errors (a window that vanished) harmless while it lives:
// they are recorded instead of ending the program. Not nestable.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();  // XSync, then the previous handler again
    // Whether an error arrived since construction or the last Clear (XSyncs first).
    bool Failed();
    void Clear();

private:
    Display* display;
    int (*previous)(Display*, XErrorEvent*);
};

// Reads a STRING property (offset 0, up to 16384 units), deleting it when
// `remove`. True when the request succeeded; *data (NUL-terminated, free with
// XFree) and *length are then set, *data NULL when the property is absent.
bool ReadStringProperty(Display* display, Window w, Atom property, bool remove, unsigned char** data,
                        unsigned long* length);

// Replaces a property with `text` (STRING, format 8, no NUL).
void WriteStringProperty(Display* display, Window w, Atom property, const char* text);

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
    PROPERTY_LOCK_DESTROYED,   // the window went away while waiting
    PROPERTY_LOCK_TIMEOUT,     // the holder kept it longer than allowed
};

// Takes the lock property `lock` on `w`, which must have PropertyChangeMask
// and StructureNotifyMask selected. While another holder has it, prints
// "window 0x%x is locked by %s; waiting...\n" on standard error and waits for
// its deletion, at most `timeoutMs` in all (negative: no bound); after a
// wait, "Obtained lock.\n". *holder (may be NULL) receives the last holder
// seen.
PropertyLockResult ObtainPropertyLock(Display* display, Window w, Atom lock, int timeoutMs, std::string* holder);

enum PropertyUnlockResult {
    PROPERTY_UNLOCK_OK,
    PROPERTY_UNLOCK_READ_FAILED,  // the read-and-delete failed
    PROPERTY_UNLOCK_INVALID,      // absent or empty
    PROPERTY_UNLOCK_STOLEN,       // another string than ours; *found holds it
};

// Releases our lock by reading `lock` with delete.
PropertyUnlockResult FreePropertyLock(Display* display, Window w, Atom lock, std::string* found);
