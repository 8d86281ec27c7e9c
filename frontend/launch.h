// Starting outside programs: the database editor and the web browser. A page
// goes first to a Netscape already running on the display (its X-property
// remote-control protocol), unless OPTIONS 0x40 says not to; otherwise, or
// when that fails, the BROWSER command is started with the URL in it.
//
// Started programs run in a process group of their own and are never waited
// for: an intermediate child starts them and ends at once, so none is left as
// a zombie.
#pragma once

#include <X11/Intrinsic.h>

// The address of the player's web page (About window, help window).
extern const char* const ostrelWebPage;

void OpenUrl(const char* url);
// Starts the DATABASE_EDITOR command; usable as an Xt callback.
void StartDatabaseEditor(Widget w = nullptr, XtPointer client = nullptr, XtPointer call = nullptr);
// Starts the command line (words split at blanks) detached; a failed fork
// shows the "Fork failed." box, a command that cannot be executed a box that
// names it and gives the system's reason.
void RunCommand(const char* commandLine);
// How long RunCommand waits to learn whether the exec succeeded, in
// milliseconds (the exec itself, never the program's run).
extern int execReportWaitMs;

// Bounds of the Netscape exchange, in milliseconds: the wait for a lock that
// another client holds, and the wait for the final reply after the command.
extern int netscapeLockWaitMs;
extern int netscapeReplyWaitMs;

// Sends one command to a running Netscape (raise 0 adds "noraise"). NULL when
// the browser took it (2xx), else a text saying what went wrong.
const char* NetscapeRemoteCommand(Display* display, const char* command, int raise);

// The browser's window: counting from the top of the stacking order, the
// first that carries version "1.1", or the second that carries any version;
// failing both the one with another version. 0 when none.
Window NetscapeFindWindow(Display* display);
bool NetscapeObtainLock(Display* display, Window w);
// What became of a command sent to the browser.
enum NetscapeSendResult {
    NETSCAPE_SENT = 0,          // a 2xx reply: the browser took it
    NETSCAPE_MORE_INFO = 3,     // a 3xx reply
    NETSCAPE_CLIENT_ERROR = 4,  // a 4xx reply
    NETSCAPE_SERVER_ERROR = 5,  // a 5xx reply
    NETSCAPE_LOST = 6,          // the window went away, or an unreadable or unknown reply
    NETSCAPE_NO_REPLY = 7,      // no final reply within netscapeReplyWaitMs
};
// Writes the command and waits for the final reply.
NetscapeSendResult NetscapeSendCommand(Display* display, Window w, const char* command, int raise);
bool NetscapeFreeLock(Display* display, Window w);
