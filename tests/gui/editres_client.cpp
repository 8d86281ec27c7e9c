/*
 * Fetches a running Xt program's widget tree over the editres protocol and finds top-level windows
 * by name or title. EditresWidgetTree takes a selection with a hidden window and sends the shell a
 * ClientMessage naming it. The program first asks for the command through a SelectionRequest,
 * which gets a SEND_WIDGET_TREE request in reply. It then takes the selection over, and that
 * SelectionClear is the cue to convert it and read the reply, which ParseTree turns into
 * RemoteWidgets with dotted paths. FindTopLevel polls the root's children with a predicate, and
 * all the X work runs under IgnoreXErrors because the other program can vanish at any moment.
 */
#include "editres_client.h"

#include <X11/Xatom.h>
#include <X11/Xmu/WinUtil.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

namespace {

// Sent as the fourth long of the ClientMessage.
const int PROTOCOL_VERSION = 5;
// The op code, second byte of the six-byte request written for the program.
const int SEND_WIDGET_TREE = 0;

// Uses the steady clock, so deadlines are unaffected by changes to the wall clock.
long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads big-endian fields of a reply, refusing to run past its end.
struct Reader {
    // The next unread byte.
    const unsigned char* p;
    // One past the last byte of the reply.
    const unsigned char* end;
    // Cleared on the first read that would overrun and never set back to true, so a caller can
    // check once after a series of reads.
    bool ok = true;
    // Accumulates big-endian, so the bytes 0x01 0x02 read with Get(2) give 258. A short read
    // returns 0 and leaves p where it was.
    unsigned Get(int bytes) {
        if (end - p < bytes) {
            ok = false;
            return 0;
        }
        unsigned v = 0;
        for (int i = 0; i < bytes; i++) v = (v << 8) | *p++;
        return v;
    }
    // A two-byte length followed by that many bytes. If the length is past the end, it returns ""
    // and clears ok.
    std::string String() {
        unsigned n = Get(2);
        if (!ok || (unsigned)(end - p) < n) {
            ok = false;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
};

// Events that do not match are consumed and dropped. While none are pending it sleeps in slices of
// at most 50 ms, and it returns false once the deadline passes.
bool WaitEvent(Display* display, Window window, int type, XEvent* event, long deadline) {
    for (;;) {
        while (XPending(display)) {
            XNextEvent(display, event);
            if (event->type == type && event->xany.window == window) return true;
            if (type == SelectionNotify && event->type == SelectionNotify && event->xselection.requestor == window)
                return true;
        }
        long left = deadline - NowMs();
        if (left <= 0) return false;
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, left > 50 ? 50 : (int)left);
    }
}

// The entries come in pre-order, each with its chain of widget ids from the
// shell; the names of the chain are those of the latest entries at each depth
// (the ids themselves are cut to 32 bits and may repeat).
bool ParseTree(const std::vector<unsigned char>& data, std::vector<RemoteWidget>* tree) {
    // Each entry holds a depth, that many 4-byte ids (skipped), the name, the class and a 4-byte
    // window.
    Reader r{data.data(), data.data() + data.size()};
    unsigned count = r.Get(2);
    // Resizing to the entry's depth drops the names of a finished branch. For depths 1 "ostrel", 2
    // "main_w", 3 "form", then 2 "menu", the last path is "ostrel.menu".
    std::vector<std::string> names;  // by depth, along the current branch
    for (unsigned i = 0; i < count && r.ok; i++) {
        unsigned depth = r.Get(2);
        for (unsigned j = 0; j < depth; j++) r.Get(4);
        RemoteWidget w;
        w.name = r.String();
        w.widgetClass = r.String();
        w.window = r.Get(4);
        // A depth of 0, or one more than a level below the current branch, stops parsing but keeps
        // the entries already read, since ok is still true.
        if (!r.ok || depth == 0 || depth > names.size() + 1) break;
        names.resize(depth);
        names[depth - 1] = w.name;
        for (const std::string& n : names) w.path += (w.path.empty() ? "" : ".") + n;
        tree->push_back(w);
    }
    // False if any read overran, even after good entries, or if nothing was parsed.
    return r.ok && !tree->empty();
}

}  // namespace

bool EditresWidgetTree(Display* display, Window shell, std::vector<RemoteWidget>* tree, int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    Atom editres = XInternAtom(display, "Editres", False);
    Atom command = XInternAtom(display, "EditresCommand", False);
    Atom protocol = XInternAtom(display, "EditresProtocol", False);
    Atom clientValue = XInternAtom(display, "EditresClientVal", False);
    Atom selection = XInternAtom(display, "EditresComm", False);
    // A property on this client's own window, which receives the converted reply.
    Atom property = XInternAtom(display, "OSTREL_TEST_EDITRES", False);

    IgnoreXErrors trap(display);  // the program may end meanwhile
    // A 1x1 window that is never mapped. It owns the selection and receives the reply.
    Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, own, PropertyChangeMask);
    // When the program later takes this selection over, the change arrives as SelectionClear.
    XSetSelectionOwner(display, selection, own, CurrentTime);
    // Carried in the ClientMessage and again as the first byte of the request.
    const unsigned char ident = 7;

    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = shell;
    message.xclient.message_type = editres;
    message.xclient.format = 32;
    message.xclient.data.l[0] = CurrentTime;
    message.xclient.data.l[1] = selection;
    message.xclient.data.l[2] = ident;
    message.xclient.data.l[3] = PROTOCOL_VERSION;
    // With an empty event mask, the event goes to the client that created the shell window.
    XSendEvent(display, shell, False, NoEventMask, &message);
    XFlush(display);

    bool answered = false, replied = false;
    std::vector<unsigned char> reply;
    XEvent event;
    // When nothing is pending, waits 50 ms and checks the deadline again.
    while (!replied && NowMs() < deadline) {
        if (!XPending(display)) {
            struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XNextEvent(display, &event);
        // Answered only once. A repeated request gets no second reply.
        if (event.type == SelectionRequest && event.xselectionrequest.target == command && !answered) {
            // The program asks for the request: serial, op code, length, no data.
            unsigned char request[6] = {ident, SEND_WIDGET_TREE, 0, 0, 0, 0};
            XSelectionRequestEvent& q = event.xselectionrequest;
            // The request goes into the requestor's property as 8-bit EditresProtocol data, and
            // the SelectionNotify then tells the program that the property is ready.
            XChangeProperty(display, q.requestor, q.property, protocol, 8, PropModeReplace, request, sizeof request);
            XEvent notify = {};
            notify.xselection.type = SelectionNotify;
            notify.xselection.requestor = q.requestor;
            notify.xselection.selection = q.selection;
            notify.xselection.target = q.target;
            notify.xselection.property = q.property;
            notify.xselection.time = q.time;
            XSendEvent(display, q.requestor, False, NoEventMask, &notify);
            XFlush(display);
            answered = true;
        } else if (event.type == SelectionClear && event.xselectionclear.selection == selection) {
            // The program owns the selection now: its reply is ready.
            XConvertSelection(display, selection, clientValue, property, own, CurrentTime);
            XFlush(display);
            if (!WaitEvent(display, own, SelectionNotify, &event, deadline)) break;
            // A property of None means the program refused the conversion.
            if (event.xselection.property == None) break;
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, and passing True deletes the property once it
            // has been read. The data is copied and then freed.
            if (XGetWindowProperty(display, own, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                reply.assign(data, data + count);
                XFree(data);
            }
            // Set even when the read failed. The empty reply then makes the function return false.
            replied = true;
        }
    }
    XDestroyWindow(display, own);
    XFlush(display);
    // The reply: ident, type (0 formatted), length, then the entries and the
    // toolkit's name.
    if (reply.size() < 6 || reply[1] != 0) return false;
    // Strips the header: one byte of ident, one of type and four of length.
    reply.erase(reply.begin(), reply.begin() + 6);
    return ParseTree(reply, tree);
}

// Returns the first match in pre-order. A suffix that starts with "." matches whole names only,
// and an empty suffix matches the first entry.
const RemoteWidget* FindRemoteWidget(const std::vector<RemoteWidget>& tree, const std::string& suffix) {
    for (const RemoteWidget& w : tree)
        if (w.path.size() >= suffix.size() && w.path.compare(w.path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &w;
    return nullptr;
}

std::string WindowName(Display* display, Window window) {
    IgnoreXErrors trap(display);
    char* name = nullptr;
    std::string result;
    // XFetchName returns nonzero only when WM_NAME was found.
    if (XFetchName(display, window, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

namespace {

// The first viewable top-level client window for which `matches` holds,
// waiting up to timeoutMs; 0 when none appeared.
Window FindTopLevel(Display* display, const std::function<bool(Window client)>& matches, int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    IgnoreXErrors trap(display);
    // A do-while, so even a timeout of 0 scans the windows once.
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // Top-level frames are the root's children, and XmuClientWindow descends from each frame
        // to the client window inside it.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
                Window client = XmuClientWindow(display, children[i]);
                if (matches(client)) found = client;
            }
            if (children) XFree(children);
        }
        if (found) return found;
        struct pollfd none = {-1, 0, 0};
        // A poll with no descriptors works as a 20 ms sleep.
        poll(&none, 0, 20);
    } while (NowMs() < deadline);
    return 0;
}

bool IsTransient(Display* display, Window client) {
    Window owner = 0;
    // The status is nonzero only when WM_TRANSIENT_FOR is set.
    return XGetTransientForHint(display, client, &owner);
}

}  // namespace

Window FindTopLevelByName(Display* display, const char* prefix, int timeoutMs, bool dialogs) {
    return FindTopLevel(
        display,
        [&](Window client) {
            // rfind(prefix, 0) == 0 tests whether the name starts with the prefix.
            return (dialogs || !IsTransient(display, client)) && WindowName(display, client).rfind(prefix, 0) == 0;
        },
        timeoutMs);
}

Window FindBoxByTitle(Display* display, const char* title, int timeoutMs, const std::vector<Window>& ignored) {
    return FindTopLevel(
        display,
        [&](Window client) {
            // Boxes in the ignored list are passed over before any property is read.
            if (std::find(ignored.begin(), ignored.end(), client) != ignored.end()) return false;
            XClassHint hint = {nullptr, nullptr};
            if (!XGetClassHint(display, client, &hint)) return false;
            // The res_name must be "Error_popup" and the title must match exactly. Both hint
            // strings are freed either way.
            bool box = hint.res_name != nullptr && strcmp(hint.res_name, "Error_popup") == 0;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return box && WindowName(display, client) == title;
        },
        timeoutMs);
}
