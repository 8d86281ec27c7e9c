#include "property_lock.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "socket.h"

const char* PropertyLockString() {
    static char lockString[255];
    if (lockString[0] == '\0') {
        char host[101];
        if (gethostname(host, 100) != 0) {
            perror("gethostname");
            return nullptr;
        }
        host[100] = '\0';
        snprintf(lockString, sizeof lockString, "pid%d@%s", (int)getpid(), host);
    }
    return lockString;
}

namespace {

bool trapFailed = false;

int RecordXError(Display*, XErrorEvent*) {
    trapFailed = true;
    return 0;
}

Bool IsEventOfWindow(Display*, XEvent* event, XPointer window) {
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display(display) {
    XSync(display, False);
    trapFailed = false;
    previous = XSetErrorHandler(RecordXError);
}

XErrorTrap::~XErrorTrap() {
    XSync(display, False);
    XSetErrorHandler(previous);
}

bool XErrorTrap::Failed() {
    XSync(display, False);
    return trapFailed;
}

void XErrorTrap::Clear() {
    XSync(display, False);
    trapFailed = false;
}

bool ReadStringProperty(Display* display, Window w, Atom property, bool remove, unsigned char** data,
                        unsigned long* length) {
    Atom type = None;
    int format = 0;
    unsigned long after = 0;
    *data = nullptr;
    *length = 0;
    int status = XGetWindowProperty(display, w, property, 0, 16384, remove ? True : False, XA_STRING, &type,
                                    &format, length, &after, data);
    if (status != Success) {
        *data = nullptr;
        *length = 0;
        return false;
    }
    if (type != XA_STRING && *data != nullptr) {  // another type: no text for us
        XFree(*data);
        *data = nullptr;
        *length = 0;
    }
    return true;
}

void WriteStringProperty(Display* display, Window w, Atom property, const char* text) {
    XChangeProperty(display, w, property, XA_STRING, 8, PropModeReplace, (const unsigned char*)text,
                    (int)strlen(text));
}

bool NextWindowEvent(Display* display, Window w, XEvent* event, long long deadlineMs) {
    for (;;) {
        if (XCheckIfEvent(display, event, IsEventOfWindow, reinterpret_cast<XPointer>(&w))) return true;
        int wait = -1;
        if (deadlineMs >= 0) {
            long long left = deadlineMs - socket_clock_ms();
            if (left <= 0) return false;
            wait = left > INT_MAX ? INT_MAX : (int)left;
        }
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, wait);
    }
}

void DiscardWindowEvents(Display* display, Window w) {
    XSync(display, False);
    XEvent event;
    while (XCheckIfEvent(display, &event, IsEventOfWindow, reinterpret_cast<XPointer>(&w))) {
    }
}

PropertyLockResult ObtainPropertyLock(Display* display, Window w, Atom lock, int timeoutMs, std::string* holder) {
    const char* ours = PropertyLockString();
    if (ours == nullptr) return PROPERTY_LOCK_NO_STRING;
    long long deadline = timeoutMs < 0 ? -1 : socket_clock_ms() + timeoutMs;
    bool waited = false;
    for (;;) {
        XGrabServer(display);
        unsigned char* data = nullptr;
        unsigned long length = 0;
        bool locked = false;
        if (!ReadStringProperty(display, w, lock, false, &data, &length) || data == nullptr) {
            WriteStringProperty(display, w, lock, ours);
            locked = true;
        }
        XUngrabServer(display);
        XSync(display, False);
        if (locked) break;

        std::string current(reinterpret_cast<char*>(data));
        XFree(data);
        if (holder != nullptr) *holder = current;
        fprintf(stderr, "window 0x%x is locked by %s; waiting...\n", (unsigned)w, current.c_str());
        waited = true;
        for (;;) {
            XEvent event;
            if (!NextWindowEvent(display, w, &event, deadline)) return PROPERTY_LOCK_TIMEOUT;
            if (event.type == DestroyNotify) return PROPERTY_LOCK_DESTROYED;
            if (event.type == PropertyNotify && event.xproperty.atom == lock &&
                event.xproperty.state == PropertyDelete)
                break;
        }
    }
    if (waited) fputs("Obtained lock.\n", stderr);
    return PROPERTY_LOCK_OBTAINED;
}

PropertyUnlockResult FreePropertyLock(Display* display, Window w, Atom lock, std::string* found) {
    unsigned char* data = nullptr;
    unsigned long length = 0;
    if (!ReadStringProperty(display, w, lock, true, &data, &length)) return PROPERTY_UNLOCK_READ_FAILED;
    if (data == nullptr || data[0] == '\0') {
        if (data != nullptr) XFree(data);
        return PROPERTY_UNLOCK_INVALID;
    }
    std::string value(reinterpret_cast<char*>(data));
    XFree(data);
    const char* ours = PropertyLockString();
    if (ours == nullptr || value != ours) {
        if (found != nullptr) *found = value;
        return PROPERTY_UNLOCK_STOLEN;
    }
    return PROPERTY_UNLOCK_OK;
}
