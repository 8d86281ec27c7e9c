// Remote control between invocations through properties of the running
// player's top-level window. A second invocation (the sender) finds the
// player by "_OSTREL_VERSION", takes "_OSTREL_LOCK", writes its command line
// into "_OSTREL_COMMAND" and exits; the player (the receiver) reads, deletes
// and executes it. The database editor writes playlist texts into
// "_OSTRELDB_TO_OSTREL". All properties are STRING, format 8. The sender
// uses the `display` and `screen` globals.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

// How long a sender waits for the player to take its command.
const int REMOTE_TAKE_WAIT_MS = 10000;
// How long a sender waits for one holder of the lock before it calls the lock
// stale and gives up: longer than a live holder keeps it.
const int REMOTE_LOCK_WAIT_MS = REMOTE_TAKE_WAIT_MS + 5000;

// Sender: when another player runs on the display, hands it the command line
// and ends the process; otherwise returns. It keeps the lock until the player
// has taken the command, so that the next sender cannot overwrite it. Status
// 0, or 1 when the lock cannot be taken or released cleanly or the player did
// not take the command. `lockWaitMs` bounds the wait for a held lock,
// `takeWaitMs` the wait for the player (tests shorten them).
void ForwardToRunningPlayer(int argc, char** argv, int lockWaitMs = REMOTE_LOCK_WAIT_MS,
                            int takeWaitMs = REMOTE_TAKE_WAIT_MS);

// True with *out set to the client window of the first child of the root
// window (lowest in stacking order) that carries "_OSTREL_VERSION".
bool RemoteFindWindow(Window* out);

// Takes "_OSTREL_LOCK" on `w`, waiting while another sender holds it, at most
// `waitLimitMs` for one holder; a holder of this host that no longer runs
// (killed while it held the lock) is not waited for. False (after a message
// on standard error) when the host name is unknown, `w` is destroyed
// meanwhile or the lock stays held.
// The caller selects PropertyChangeMask and StructureNotifyMask on `w` first.
bool RemoteObtainLock(Window w, int waitLimitMs = REMOTE_LOCK_WAIT_MS);
// Reads and deletes "_OSTREL_LOCK" on `w`; true when it held our lock string,
// or when `w` is gone after the player read the command (seen through the
// PropertyChangeMask selected on `w`). False after a message on standard error.
bool RemoteFreeLock(Window w);

// Writes the command buffer of argv[1] to argv[argc - 1] into "_OSTREL_COMMAND"
// of `w`, relative input names made absolute from the working directory;
// false (after a message on standard error) when the server refused it.
bool RemoteSendCommand(Window w, int argc, char** argv);

// Waits until the player has taken the command from `w` (read and deleted
// the property), at most `waitMs`. False (after a message on standard error)
// when `w` is destroyed first or the time runs out; the command is then taken
// back, so that a player that wakes later does not run it. The caller selects
// PropertyChangeMask and StructureNotifyMask on `w` before the command is written.
bool RemoteWaitCommandTaken(Window w, int waitMs = REMOTE_TAKE_WAIT_MS);

// Receiver: announces this player on topLevel's window and starts reading
// the command and database properties. topLevel must be realized.
void RemoteControlInstall();

// Xt event handler (PropertyChangeMask on topLevel, client data NULL). A
// property it cannot read or use gives a box titled "Ostrel"; one of each kind
// at a time, later ones are counted in a console line. A command property
// that is gone when it is read (taken back by its sender) gives none.
void RemotePropertyCallback(Widget w, XtPointer client, XEvent* event, Boolean* continueDispatch);

// Executes a command buffer that ends with an empty word. An input that adds
// nothing leaves the playlist as it was; those of one buffer are named in one
// box ("Could not add ..."), one such box at a time.
void RemoteExecuteCommands(char* buffer);
// Executes the `size` bytes of a command buffer as received; a missing
// ending is tolerated (see RemoteWalkCommands).
void RemoteExecuteCommands(const char* bytes, size_t size);
