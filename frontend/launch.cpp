/*
 * Starts outside programs and opens web pages, first through a running browser's X-property remote
 * control and otherwise by running the BROWSER command. NetscapeRemoteCommand drives the remote
 * path: it finds the window, takes the lock, sends the command and frees the lock. These steps
 * share the atoms, which are interned on first use, and the errorText buffer, into which each step
 * writes why it failed. RunCommand forks twice so that the program is detached, and learns through
 * a close-on-exec pipe whether exec worked. The wait limits are plain globals in milliseconds,
 * read afresh by each call.
 */
#include "launch.h"

#include <X11/Xmu/WinUtil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs.h"
#include "globals.h"
#include "launch_text.h"
#include "preference_values.h"
#include "preferences.h"
#include "property_lock.h"
#include "socket.h"

const char* const ostrelWebPage = "http://www.example.org/ostrel/";

int netscapeLockWaitMs = 5000;
int netscapeReplyWaitMs = 5000;
int execReportWaitMs = 5000;

namespace {

const char* const defaultErrorText = "Error trying to communicate with Netscape.";
const char* const expectedVersion = "1.1";

// Every step of the remote exchange writes into this buffer why it failed. NetscapeRemoteCommand
// returns a pointer to it, and the next call overwrites it.
char errorText[1024];
Atom versionAtom, lockAtom, commandAtom, responseAtom;

void InternNetscapeAtoms(Display* display) {
    // None means not yet interned; the atoms are interned once and reused by later calls.
    if (versionAtom != None) return;
    versionAtom = XInternAtom(display, "_MOZILLA_VERSION", False);
    lockAtom = XInternAtom(display, "_MOZILLA_LOCK", False);
    commandAtom = XInternAtom(display, "_MOZILLA_COMMAND", False);
    responseAtom = XInternAtom(display, "_MOZILLA_RESPONSE", False);
}

// Puts every signal back to its default and unblocks them all, so that the
// started program does not inherit the player's settings.
void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Signals that cannot be reset, such as SIGKILL and SIGSTOP, make signal fail, and that result
    // is ignored.
    for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
}

// The errno of a failed exec that the started program's process wrote on
// the report pipe `fd`, or 0 when the pipe closed empty (the exec succeeded,
// or nothing was started) or execReportWaitMs passed.
int ReadExecError(int fd) {
    int error = 0;
    size_t got = 0;
    // One deadline covers the whole int: if its bytes arrive over two reads, both reads share the
    // single execReportWaitMs budget.
    long long deadline = socket_clock_ms() + execReportWaitMs;
    while (got < sizeof error) {
        long long left = deadline - socket_clock_ms();
        struct pollfd ready = {fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, (int)left) == 0) return 0;
        ssize_t n = read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file means the write end closed with no errno written, which happens when the
        // exec succeeded. A read error is reported the same way, as 0.
        if (n <= 0) return 0;
        got += (size_t)n;
    }
    return error;
}

}  // namespace

void OpenUrl(const char* url) {
    if (!(preferences->GetOptions() & OPTION_NO_NETSCAPE)) {
        std::string command = NetscapeOpenUrlCommand(url);
        // A null result means the browser accepted the command. Any error text falls through to
        // starting the BROWSER command.
        if (NetscapeRemoteCommand(display, command.c_str(), 1) == nullptr) return;
    }
    MyString format = preferences->GetString("BROWSER", DEFAULT_BROWSER);
    // Example: a BROWSER value of "viewer %s" and the page "index.html" give the line "viewer
    // index.html".
    std::string line = FormatBrowserCommand(format.Text(), url);
    printf("trying to exec <%s>.\n", line.c_str());
    fflush(stdout);
    RunCommand(line.c_str());
}

void StartDatabaseEditor(Widget, XtPointer, XtPointer) {
    MyString command = preferences->GetString("DATABASE_EDITOR", DEFAULT_DATABASE_EDITOR);
    RunCommand(command.Text());
}

void RunCommand(const char* commandLine) {
    // Everything the started program needs is made before the fork: the
    // children only exec or exit.
    std::vector<std::string> words = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    // argv points into the strings held by words, so words must stay unchanged until execvp has
    // run.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    // A failed exec writes its errno on this pipe; a successful one closes it
    // (close-on-exec), so the player learns the outcome without waiting for
    // the program itself.
    int report[2];
    // If the pipe cannot be made, the command still starts, but exec errors are not reported back.
    bool reporting = pipe2(report, O_CLOEXEC) == 0;

    pid_t child = fork();
    if (child == 0) {
        pid_t program = fork();
        // The intermediate child exits at once, with status 1 if the second fork failed. The
        // player's waitpid therefore returns quickly, and the program becomes an orphan that the
        // player never waits for.
        if (program != 0) _exit(program < 0 ? 1 : 0);
        // A process group of its own keeps signals sent to the player's group, such as a
        // terminal's interrupt, from reaching the program.
        setpgid(0, 0);
        // Standard output and error stay the player's, so that the program's
        // messages and an exec failure appear where the player's do.
        int null = open("/dev/null", O_RDONLY);
        // A result of 0 means descriptor 0 was free and /dev/null already became standard input. A
        // result of -1 leaves standard input as it is.
        if (null > 0) {
            dup2(null, 0);
            close(null);
        }
        const int reportFd = 3;  // the one descriptor kept past the standard three
        if (reporting) {
            close(report[0]);
            if (report[1] != reportFd) {
                // dup2 clears close-on-exec on the copy, so it is set again. Without it, the
                // program would hold the pipe open and the player would wait out execReportWaitMs.
                dup2(report[1], reportFd);
                close(report[1]);
                fcntl(reportFd, F_SETFD, FD_CLOEXEC);
            }
        }
        // The program inherits only standard input, output and error, plus descriptor 3 while
        // reporting, which exec then closes.
        closefrom(reporting ? reportFd + 1 : reportFd);
        ResetSignals();
        execvp(argv[0], argv.data());
        int error = errno;
        dprintf(2, "Could not exec the command '%s'.\n", commandLine);
        dprintf(2, "Check your path and preferences are correct.\n");
        if (reporting) {
            [[maybe_unused]] ssize_t written = write(reportFd, &error, sizeof error);
        }
        _exit(1);
    }
    // The parent's copy of the write end must be closed; otherwise ReadExecError would never see
    // end of file and would always wait the full execReportWaitMs.
    if (reporting) close(report[1]);
    int status = 0;
    if (child > 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    int execError = child > 0 && reporting ? ReadExecError(report[0]) : 0;
    if (reporting) close(report[0]);
    // A failed fork at either level ends here: child < 0 for the first fork, and a nonzero exit
    // status of the intermediate child for the second.
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ShowMessage("Ostrel", "Fork failed.");
    } else if (execError != 0) {
        std::string message = std::string("Could not exec the command '") + commandLine + "'.\n" +
                              std::strerror(execError) + ".\nCheck your path and preferences are correct.";
        ShowMessage("Ostrel Error", message.c_str());
    }
}

const char* NetscapeRemoteCommand(Display* display, const char* command, int raise) {
    InternNetscapeAtoms(display);
    // Reset on every call, so that a failure no step describes, such as PROPERTY_LOCK_NO_STRING,
    // returns the default text rather than an older message.
    snprintf(errorText, sizeof errorText, "%s", defaultErrorText);
    XErrorTrap trap(display);  // the browser's windows may vanish at any time

    Window w = NetscapeFindWindow(display);
    if (w == 0) return errorText;
    // Selects the PropertyNotify and DestroyNotify events that NetscapeSendCommand looks for; the
    // selection is removed again before returning.
    XSelectInput(display, w, PropertyChangeMask | StructureNotifyMask);
    DiscardWindowEvents(display, w);
    NetscapeSendResult result = NETSCAPE_LOST;
    bool freed = false;
    // The command is written only after the lock is obtained. Without the lock nothing is sent,
    // and the result stays NETSCAPE_LOST.
    if (NetscapeObtainLock(display, w)) {
        result = NetscapeSendCommand(display, w, command, raise);
        if (result == NETSCAPE_NO_REPLY) {
            // The browser may still read the command later; take it back, since
            // the page is about to be opened another way.
            XDeleteProperty(display, w, commandAtom);
            snprintf(errorText, sizeof errorText, "Window 0x%x did not answer within %d ms.", (unsigned)w,
                     netscapeReplyWaitMs);
        }
        // Our lock stays only on a window that is gone.
        bool gone = result == NETSCAPE_LOST && !WindowExists(display, w);
        // Example: a 200 reply with the lock freed returns nullptr. The same reply with
        // PROPERTY_UNLOCK_STOLEN returns errorText, and the page is opened another way.
        freed = !gone && NetscapeFreeLock(display, w);
    }
    XSelectInput(display, w, NoEventMask);
    return result == NETSCAPE_SENT && freed ? nullptr : errorText;
}

Window NetscapeFindWindow(Display* display) {
    InternNetscapeAtoms(display);
    Window root = RootWindow(display, DefaultScreen(display));
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootOut, &parent, &children, &count)) {
        snprintf(errorText, sizeof errorText, "XQueryTree failed on display %s", DisplayString(display));
        return 0;
    }
    if (children == nullptr || count == 0) {
        if (children != nullptr) XFree(children);
        snprintf(errorText, sizeof errorText, "root window has no children on display %s",
                 DisplayString(display));
        return 0;
    }
    Window result = 0, tentative = 0;
    // XQueryTree lists children from bottom to top, so counting down starts at the topmost.
    // Example: from the top, A carries "1.0" and then B carries "1.1"; A becomes tentative and B
    // the result. With A alone, A is returned through tentative.
    for (int i = (int)count - 1; i >= 0 && result == 0; i--) {
        Window w = XmuClientWindow(display, children[i]);
        PropertyRead version(display, w, versionAtom, PROPERTY_READ_UNITS, false);
        if (version.Bytes() == 0) continue;
        if (strcmp(version.Text(), expectedVersion) != 0 && tentative == 0)
            tentative = w;
        else
            result = w;
    }
    XFree(children);
    if (result == 0) result = tentative;
    if (result == 0)
        snprintf(errorText, sizeof errorText, "Netscape not running on display %s", DisplayString(display));
    return result;
}

bool NetscapeObtainLock(Display* display, Window w) {
    InternNetscapeAtoms(display);
    std::string holder;
    switch (ObtainPropertyLock(display, w, lockAtom, netscapeLockWaitMs, PROPERTY_LOCK_BOUND_TOTAL, &holder)) {
    case PROPERTY_LOCK_OBTAINED: return true;
    case PROPERTY_LOCK_DESTROYED:
        snprintf(errorText, sizeof errorText, "window 0x%x unexpectedly destroyed.", (unsigned)w);
        return false;
    case PROPERTY_LOCK_TIMEOUT:
        snprintf(errorText, sizeof errorText, "window 0x%x is still locked by %s; gave up after %d ms.",
                 (unsigned)w, holder.c_str(), netscapeLockWaitMs);
        fprintf(stderr, "%s\n", errorText);
        return false;
    // This case leaves errorText as it already is.
    case PROPERTY_LOCK_NO_STRING: break;
    }
    return false;
}

NetscapeSendResult NetscapeSendCommand(Display* display, Window w, const char* command, int raise) {
    InternNetscapeAtoms(display);
    // Example: with raise 0, "openurl(page,new-window)" is sent as "openurl(page,new-window,
    // noraise)".
    std::string text = raise ? std::string(command) : NetscapeNoRaiseCommand(command);
    WriteStringProperty(display, w, commandAtom, text.c_str());
    // One deadline covers the whole exchange; progress replies do not extend it.
    long long deadline = socket_clock_ms() + netscapeReplyWaitMs;
    for (;;) {
        XEvent event;
        if (!NextWindowEvent(display, w, &event, deadline)) {
            fprintf(stderr, "No answer on _MOZILLA_RESPONSE from window 0x%x.\n", (unsigned)w);
            return NETSCAPE_NO_REPLY;
        }
        if (event.type == DestroyNotify) {
            fprintf(stderr, "Window 0x%x was destroyed.\n", (unsigned)w);
            return NETSCAPE_LOST;
        }
        if (event.type != PropertyNotify || event.xproperty.atom != responseAtom ||
            event.xproperty.state != PropertyNewValue)
            continue;
        PropertyRead response(display, w, responseAtom, PROPERTY_READ_UNITS, true);
        if (!response.Ok()) {
            fprintf(stderr, "Failed reading _MOZILLA_RESPONSE from window 0x%0x.\n", (unsigned)w);
            return NETSCAPE_LOST;
        }
        // reply and rest point into response, so they are used only within this iteration, while
        // response still exists.
        const char* reply = response.Text();
        const char* rest = "";
        NetscapeReplyKind kind = NetscapeClassifyReply(reply, response.Bytes(), &rest);
        // Example: "100 loading" prints "loading" and keeps waiting; a later "200 done" returns
        // NETSCAPE_SENT and prints nothing.
        bool final = kind != NETSCAPE_REPLY_PROGRESS;  // a progress reply: wait on
        NetscapeSendResult result = NETSCAPE_SENT;
        switch (kind) {
        case NETSCAPE_REPLY_INVALID:
            fprintf(stderr, "Invalid data on _MOZILLA_RESPONSE property of window 0x%0x.\n", (unsigned)w);
            result = NETSCAPE_LOST;
            break;
        case NETSCAPE_REPLY_PROGRESS: break;
        case NETSCAPE_REPLY_OK:
        case NETSCAPE_REPLY_OK_TEXT: result = NETSCAPE_SENT; break;
        case NETSCAPE_REPLY_MORE_INFO:
            fprintf(stderr, "Internal error: server wants more information?  (%s)\n", reply);
            result = NETSCAPE_MORE_INFO;
            break;
        case NETSCAPE_REPLY_CLIENT_ERROR: result = NETSCAPE_CLIENT_ERROR; break;
        case NETSCAPE_REPLY_SERVER_ERROR: result = NETSCAPE_SERVER_ERROR; break;
        case NETSCAPE_REPLY_UNKNOWN:
            fprintf(stderr, "Unrecognised _MOZILLA_RESPONSE from window 0x%x: %s\n", (unsigned)w, reply);
            result = NETSCAPE_LOST;
            break;
        }
        if (kind == NETSCAPE_REPLY_PROGRESS || kind == NETSCAPE_REPLY_OK_TEXT || kind == NETSCAPE_REPLY_CLIENT_ERROR ||
            kind == NETSCAPE_REPLY_SERVER_ERROR)
            fprintf(stderr, "%s\n", rest);
        if (final) return result;
    }
}

bool NetscapeFreeLock(Display* display, Window w) {
    InternNetscapeAtoms(display);
    std::string found;
    // found receives the lock text seen on the window, which the stolen message shows beside the
    // expected one.
    switch (FreePropertyLock(display, w, lockAtom, &found)) {
    case PROPERTY_UNLOCK_OK: return true;
    case PROPERTY_UNLOCK_READ_FAILED:
        snprintf(errorText, sizeof errorText, "Unable to read and delete _MOZILLA_LOCK property");
        break;
    case PROPERTY_UNLOCK_INVALID:
        snprintf(errorText, sizeof errorText, "Invalid data on _MOZILLA_LOCK of window 0x%x.", (unsigned)w);
        break;
    case PROPERTY_UNLOCK_STOLEN:
        snprintf(errorText, sizeof errorText, "_MOZILLA_LOCK was stolen!  Expected \"%s\", saw \"%s\"!",
                 PropertyLockString(), found.c_str());
        break;
    }
    return false;
}
