#include "remote_control.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xmu/WinUtil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "about.h"
#include "control_message.h"
#include "engine_link.h"
#include "globals.h"
#include "help.h"
#include "playlist_panel.h"
#include "property_lock.h"
#include "remote_commands.h"
#include "repeated_box.h"
#include "socket.h"
#include "shutdown.h"
#include "track_panel.h"

namespace {

enum { VERSION_ATOM, LOCK_ATOM, COMMAND_ATOM, RESPONSE_ATOM, DATABASE_ATOM, ATOM_COUNT };
const char* atomNames[ATOM_COUNT] = {"_OSTREL_VERSION", "_OSTREL_LOCK", "_OSTREL_COMMAND", "_OSTREL_RESPONSE",
                                     "_OSTRELDB_TO_OSTREL"};
Atom atoms[ATOM_COUNT];
Display* atomsDisplay = nullptr;  // the connection the atoms were interned on

void InternAtoms(Display* dpy) {
    if (atomsDisplay == dpy) return;
    XInternAtoms(dpy, const_cast<char**>(atomNames), ATOM_COUNT, False, atoms);
    atomsDisplay = dpy;
}

enum PropertyValue { PROPERTY_VALUE_READ, PROPERTY_VALUE_GONE, PROPERTY_VALUE_UNREADABLE };

// Reads and deletes the whole STRING property `atom` of `w` into `bytes`.
// A value longer than one read is read again whole in one request, so that
// it is never mixed with a value written between two reads. GONE when the
// property no longer exists; UNREADABLE when it cannot be read, is empty or
// is not 8-bit text.
PropertyValue ReadWholeProperty(Display* dpy, Window w, Atom atom, std::vector<char>* bytes) {
    long units = PROPERTY_READ_UNITS;
    // Each repetition means that a longer value replaced the one seen before.
    for (int attempt = 0; attempt < 8; attempt++) {
        PropertyRead read(dpy, w, atom, units, true);
        if (read.Ok() && read.type == None) return PROPERTY_VALUE_GONE;
        if (read.Bytes() == 0) return PROPERTY_VALUE_UNREADABLE;
        if (read.after == 0) {
            bytes->assign(read.Text(), read.Text() + read.count);
            return PROPERTY_VALUE_READ;
        }
        units = static_cast<long>((read.count + read.after + 3) / 4);
    }
    return PROPERTY_VALUE_UNREADABLE;
}

// The window whose command property was seen deleted: its player took the command.
Window commandTakenFrom = None;

bool IsCommandDeletion(const XEvent& event) {
    return event.type == PropertyNotify && event.xproperty.atom == atoms[COMMAND_ATOM] &&
           event.xproperty.state == PropertyDelete;
}

// Whether the player took the command from `w`: seen by the wait, or reported
// among the events queued (the sender selected PropertyChangeMask on `w`).
bool CommandTaken(Window w) {
    XEvent event;
    while (commandTakenFrom != w && XCheckTypedWindowEvent(display, w, PropertyNotify, &event))
        if (IsCommandDeletion(event)) commandTakenFrom = w;
    return commandTakenFrom == w;
}

// The receiver's boxes, one for each fault.
RepeatedMessageBox commandUnreadableBox("Remote control");
RepeatedMessageBox databaseUnreadableBox("Remote control");
RepeatedMessageBox databaseRejectedBox("Remote control");
RepeatedMessageBox nothingAddedBox("Remote control");

// The inputs of one command buffer that added nothing: the client of the walk.
using NotAdded = std::vector<std::string>;

// Adds `location` to `list` when that adds an element; otherwise the list
// stays as it was and the location is named in `notAdded`.
void AddOrName(PlayList& list, const char* location, void* notAdded) {
    if (!list.Append([&](PlayList& target) { target.Add(location); }))
        static_cast<NotAdded*>(notAdded)->push_back(location);
}

// The running player's bindings of the remote commands.
const RemoteCommandActions playerActions = {
    [](void*) { trackPanel->PlayPause(); },
    [](void*) { trackPanel->Stop(); },
    [](void*) { trackPanel->SeekToStart(); },
    [](void*) { playlistPanel->Prev(); },
    [](void*) { playlistPanel->Next(); },
    [](void*) { ShowAbout(); },
    [](void*) { ShowHelp(topLevel, 0); },
    [](void*) { debugMessages = true; },
    [](void*) { playlistPanel->Clear(); },
    [](void* notAdded, char* location) { AddOrName(playlistPanel->playlist, location, notAdded); },
    [](void* notAdded, char* const* locations, int count) {
        // Inputs that add nothing leave the playlist and playback as they were.
        return playlistPanel->playlist.Replace([&](PlayList& list) {
            for (int i = 0; i < count; i++) AddOrName(list, locations[i], notAdded);
        }) != 0;
    },
    [](void*, int offset, int range) {
        SendToEngine(CV_MSG_COMMAND_SEEK, offset, range);
    },
    [](void*) { Quit(); },
};

}  // namespace

bool RemoteFindWindow(Window* out) {
    InternAtoms(display);
    XErrorTrap trap(display);  // a child may vanish between the query and its read
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, RootWindowOfScreen(screen), &root, &parent, &children, &count)) {
        fprintf(stderr, "XQueryTree failed on display %s", DisplayString(display));
        return false;
    }
    if (children == nullptr || count == 0) {
        fprintf(stderr, "Root window has no children on display %s", DisplayString(display));
        if (children != nullptr) XFree(children);
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; i++) {
        Window client = XmuClientWindow(display, children[i]);
        PropertyRead version(display, client, atoms[VERSION_ATOM], 1, false);
        if (version.Bytes() > 0) {
            *out = client;
            found = true;
        }
    }
    XFree(children);
    return found;
}

bool RemoteObtainLock(Window w, int waitLimitMs) {
    InternAtoms(display);
    XErrorTrap trap(display);
    std::string holder;
    // A sender that was killed while it held the lock can never release it.
    switch (ObtainPropertyLock(display, w, atoms[LOCK_ATOM], waitLimitMs, PROPERTY_LOCK_BOUND_PER_HOLDER, &holder,
                               true)) {
    case PROPERTY_LOCK_OBTAINED: return true;
    case PROPERTY_LOCK_NO_STRING: return false;
    case PROPERTY_LOCK_DESTROYED:
        fprintf(stderr, "window 0x%x unexpectedly destroyed.\n", static_cast<unsigned>(w));
        return false;
    case PROPERTY_LOCK_TIMEOUT:
        fprintf(stderr,
                "window 0x%x is still locked by %s after %g seconds: the lock looks stale (its holder may "
                "have died).\nDelete it with \"xprop -id 0x%x -remove _OSTREL_LOCK\", or restart the running "
                "player, then try again.\n",
                static_cast<unsigned>(w), holder.c_str(), waitLimitMs / 1000.0, static_cast<unsigned>(w));
        return false;
    }
    return false;
}

bool RemoteFreeLock(Window w) {
    InternAtoms(display);
    XErrorTrap trap(display);
    std::string found;
    switch (FreePropertyLock(display, w, atoms[LOCK_ATOM], &found)) {
    case PROPERTY_UNLOCK_OK: return true;
    case PROPERTY_UNLOCK_READ_FAILED:
        // A player that took the command and ended with it ("-quit") took
        // the lock along with its window: that is a clean end.
        if (trap.WindowGone() && CommandTaken(w)) return true;
        fprintf(stderr, "Unable to read and delete _OSTREL_LOCK property\n");
        break;
    case PROPERTY_UNLOCK_INVALID:
        fprintf(stderr, "Invalid data on _OSTREL_LOCK of window 0x%x.\n", static_cast<unsigned>(w));
        break;
    case PROPERTY_UNLOCK_STOLEN:
        fprintf(stderr, "_OSTREL_LOCK was stolen!  Expected \"%s\", saw \"%s\"!\n", PropertyLockString(),
                found.c_str());
        break;
    }
    return false;
}

bool RemoteSendCommand(Window w, int argc, char** argv) {
    InternAtoms(display);
    XErrorTrap trap(display);
    std::string buffer = RemoteCommandBuffer(argc, argv, WorkingDirectory());
    commandTakenFrom = None;  // this command is not taken yet
    XChangeProperty(display, w, atoms[COMMAND_ATOM], XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<int>(buffer.size()));
    if (trap.Failed()) {
        fprintf(stderr, "Could not write _OSTREL_COMMAND on window 0x%x.\n", static_cast<unsigned>(w));
        return false;
    }
    return true;
}

bool RemoteWaitCommandTaken(Window w, int waitMs) {
    InternAtoms(display);
    long long deadline = socket_clock_ms() + waitMs;
    XEvent event;
    while (!CommandTaken(w)) {
        if (!NextWindowEvent(display, w, &event, deadline)) {
            // Taken back; a player that took it meanwhile has left nothing.
            XErrorTrap trap(display);
            PropertyRead left(display, w, atoms[COMMAND_ATOM], PROPERTY_READ_UNITS, true);
            if (left.Ok() && left.type == None) return true;
            fprintf(stderr, "The running player did not take the commands within %g seconds.\n", waitMs / 1000.0);
            return false;
        }
        if (IsCommandDeletion(event)) {
            commandTakenFrom = w;
        } else if (event.type == DestroyNotify) {
            fprintf(stderr, "window 0x%x unexpectedly destroyed.\n", static_cast<unsigned>(w));
            return false;
        }
    }
    return true;
}

void ForwardToRunningPlayer(int argc, char** argv, int lockWaitMs, int takeWaitMs) {
    InternAtoms(display);
    Window w;
    if (!RemoteFindWindow(&w)) return;
    printf("Found another ostrel window. Sending it the commands.\n");
    fflush(stdout);
    {
        XErrorTrap trap(display);  // a window gone already shows in the lock's first read
        XSelectInput(display, w, PropertyChangeMask | StructureNotifyMask);
    }
    if (!RemoteObtainLock(w, lockWaitMs)) {
        fprintf(stderr, "Could not lock the communication channel.\n");
        exit(1);
    }
    DiscardWindowEvents(display, w);  // a deletion reported so far was of an earlier command
    bool delivered = RemoteSendCommand(w, argc, argv) && RemoteWaitCommandTaken(w, takeWaitMs);
    bool freed = RemoteFreeLock(w);
    exit(delivered && freed ? 0 : 1);
}

void RemoteControlInstall() {
    Display* dpy = XtDisplay(topLevel);
    InternAtoms(dpy);
    static const unsigned char version[2] = {0x00, 0x04};
    XChangeProperty(dpy, XtWindow(topLevel), atoms[VERSION_ATOM], XA_STRING, 8, PropModeReplace, version, 2);
    XtAddEventHandler(topLevel, PropertyChangeMask, False, RemotePropertyCallback, nullptr);
}

void RemotePropertyCallback(Widget w, XtPointer, XEvent* event, Boolean*) {
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue) return;
    Atom atom = event->xproperty.atom;
    std::vector<char> bytes;
    if (atom == atoms[COMMAND_ATOM]) {
        switch (ReadWholeProperty(XtDisplay(w), XtWindow(w), atom, &bytes)) {
        case PROPERTY_VALUE_READ: RemoteExecuteCommands(bytes.data(), bytes.size()); break;
        // Taken back by a sender that gave up waiting: it has told its user.
        case PROPERTY_VALUE_GONE: break;
        case PROPERTY_VALUE_UNREADABLE: commandUnreadableBox.Show("Failed reading _OSTREL_COMMAND."); break;
        }
    } else if (atom == atoms[DATABASE_ATOM]) {
        if (ReadWholeProperty(XtDisplay(w), XtWindow(w), atom, &bytes) != PROPERTY_VALUE_READ) {
            databaseUnreadableBox.Show("Failed reading _OSTRELDB_TO_OSTREL.");
            return;
        }
        // A text that adds nothing leaves the playlist as it was.
        if (!playlistPanel->playlist.Append([&](PlayList& list) {
                list.AddDatabaseItem(bytes.data(), static_cast<unsigned>(bytes.size()));
            }))
            databaseRejectedBox.Show("Error in ostreldb value.");
    }
}

void RemoteExecuteCommands(char* buffer) {
    const char* end = buffer;
    while (*end != '\0') end += strlen(end) + 1;
    RemoteExecuteCommands(buffer, static_cast<size_t>(end - buffer) + 1);
}

void RemoteExecuteCommands(const char* bytes, size_t size) {
    NotAdded notAdded;
    RemoteWalkCommands(bytes, size, playerActions, &notAdded);
    if (notAdded.empty()) return;
    std::vector<const char*> names;
    for (const std::string& name : notAdded) names.push_back(name.c_str());
    int count = static_cast<int>(names.size());
    if (nothingAddedBox.Show(NothingAddedMessage(names.data(), count).c_str())) ListNothingAdded(names.data(), count);
}
