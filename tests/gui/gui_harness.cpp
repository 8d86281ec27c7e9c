/*
 * Provides the in-process GUI test harness: a private Xvfb display and window manager, a toolkit
 * started once per process, loops that pump Xt events until a condition holds, and pointer and key
 * input faked through XTEST on a second connection, so that it reaches the application through the
 * server as real input would. It also reads widget state (message boxes, labels, pixels), drives a
 * scripted engine over pipe-backed control channels, and runs helper processes tied to this
 * process's life. Nearly everything after GuiInit uses the globals display, appContext and
 * topLevel, so GuiInit must have succeeded first.
 */
#include <gtest/gtest.h>  // before the X headers, which define None

#include "gui_fixture.h"
#include "gui_harness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/IntrinsicP.h>
#include <X11/CompositeP.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "../required_servers.h"
#include "controller.h"
#include "engine_link.h"
#include "sanitizer_options.h"
#include "startup.h"
#include "globals.h"
#include "images.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "tree_view.h"

namespace {

// Each fake event is followed by FlushInput on this connection, so the event has reached the
// server before the caller goes on.
Display* inputDisplay = nullptr;  // the XTEST connection
char appName[] = "ostrel";

long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FlushInput() {
    XFlush(inputDisplay);
    XSync(inputDisplay, False);
}

}  // namespace

// The child asks for SIGTERM when this process dies, and the getppid check covers a parent that
// died between fork and prctl. All descriptors from 3 up to 1023 except keepFd are closed, so
// helpers hold no copies of the tests' pipes or X connections. Returns the child's pid, or a
// negative value when fork fails; a failed exec ends the child with 127.
pid_t SpawnTiedToProcess(const char* const argv[], int keepFd, int outFd) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    if (outFd >= 0) dup2(outFd, 1);
    for (int fd = 3; fd < 1024; fd++)
        if (fd != keepFd) close(fd);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
}

namespace {

// Cleared again when the display under this lock did not come up.
std::string displayLock;  // the lock file this process holds, "" for none
// The process that wrote the lock; a forked child that exits through exit runs the same atexit
// handler, and this check keeps it from removing its parent's lock.
pid_t displayLockOwner = 0;

void RemoveDisplayLock() {
    if (!displayLock.empty() && getpid() == displayLockOwner) unlink(displayLock.c_str());
}

// Takes display number n's lock file the way X servers do (/tmp/.X<n>-lock
// holding the owner's process id; a lock whose owner is gone is stale).
bool LockDisplay(int n) {
    char path[32];
    snprintf(path, sizeof path, "/tmp/.X%d-lock", n);
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd >= 0) {
            char text[16];
            // The pid right-aligned in ten columns and a newline, eleven bytes, the layout X
            // servers write.
            int length = snprintf(text, sizeof text, "%10d\n", (int)getpid());
            bool written = write(fd, text, length) == length;
            close(fd);
            if (!written) {
                unlink(path);
                return false;
            }
            // The handler is registered only the first time a lock is taken, since atexit would
            // otherwise run it once per registration.
            if (displayLockOwner == 0) atexit(RemoveDisplayLock);
            displayLock = path;
            displayLockOwner = getpid();
            return true;
        }
        char text[16] = {0};
        fd = open(path, O_RDONLY);
        if (fd < 0) return false;
        ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        pid_t owner = got > 0 ? atoi(text) : 0;
        // A live owner, or one kill cannot probe for a reason other than ESRCH (such as another
        // user's process), keeps the lock; otherwise the lock is stale, removed, and the second
        // attempt retries the exclusive create once.
        if (owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH)) return false;
        unlink(path);  // stale
    }
    return false;
}

// Starts Xvfb on display n; false when it did not come up.
bool StartXvfb(int n) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    char fdText[16], displayText[16];
    snprintf(fdText, sizeof fdText, "%d", fds[1]);
    snprintf(displayText, sizeof displayText, ":%d", n);
    const char* argv[] = {"Xvfb", displayText, "-displayfd", fdText, "-screen", "0", "1280x1024x24", "-nolisten",
                          "tcp", nullptr};
    // fds[1] is kept open in the child so Xvfb can write its display number to it, given by
    // -displayfd.
    pid_t server = SpawnTiedToProcess(argv, fds[1]);
    // With the parent's write end closed, a server that dies makes read return 0 instead of
    // waiting out the 10 s poll.
    close(fds[1]);
    char number[16] = {0};
    size_t got = 0;
    struct pollfd p = {fds[0], POLLIN, 0};
    while (got < sizeof number - 1 && poll(&p, 1, 10000) > 0) {
        ssize_t r = read(fds[0], number + got, sizeof number - 1 - got);
        if (r <= 0) break;
        got += r;
        if (memchr(number, '\n', got)) break;
    }
    close(fds[0]);
    // Success needs the number Xvfb wrote to match the one asked for; for n = 1234 the pipe must
    // carry "1234" before the newline.
    bool up = server > 0 && got > 0 && atoi(number) == n;
    if (!up && server > 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    return up;
}

}  // namespace

// OSTREL_TEST_DISPLAY, when set, is used as DISPLAY without starting anything.
bool StartPrivateDisplay() {
    static bool started = false;
    if (started) return true;
    if (const char* chosen = getenv("OSTREL_TEST_DISPLAY")) {
        setenv("DISPLAY", chosen, 1);
        return started = true;
    }
    // The display number is chosen here, by its lock file: a server left to
    // choose (-displayfd alone) takes the first number whose abstract socket
    // is free and writes no lock, and abstract sockets are per network
    // namespace, so tests in namespaces of their own would all take :0 (and
    // share its socket file and compiled keymap). Numbers from 1000 on keep
    // clear of the displays of people and of other tools.
    int first = 1000 + getpid() % 4000;
    int failures = 0;
    // Only failed server starts count toward the limit of three; numbers whose lock is taken are
    // skipped without counting.
    for (int i = 0; i < 4000 && failures < 3; i++) {
        int n = 1000 + (first - 1000 + i) % 4000;
        if (!LockDisplay(n)) continue;
        if (StartXvfb(n)) {
            char name[24];
            snprintf(name, sizeof name, ":%d", n);
            setenv("DISPLAY", name, 1);
            return started = true;
        }
        RemoveDisplayLock();
        displayLock.clear();
        failures++;  // taken in a way the lock did not show, or no Xvfb at all
    }
    return false;
}

bool StartWindowManager() {
    const char* argv[] = {"openbox", nullptr};
    // Failure to open a probe connection returns false even though the manager was spawned.
    if (SpawnTiedToProcess(argv, -1) < 0) return false;
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr) return false;
    Atom check = XInternAtom(probe, "_NET_SUPPORTING_WM_CHECK", False);
    bool running = false;
    // Up to 500 checks 10 ms apart, about 5 s, for the manager's supporting-window property on the
    // root.
    for (int i = 0; i < 500 && !running; i++) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(probe, DefaultRootWindow(probe), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success && count > 0)
            running = true;
        if (data) XFree(data);
        if (!running) usleep(10000);
    }
    // The check property is set before the manager handles map requests, and
    // a window mapped in between may stay unmapped for good: map a probe
    // window (again, while it goes unmanaged) until the manager takes it.
    Window window = XCreateSimpleWindow(probe, DefaultRootWindow(probe), 0, 0, 10, 10, 0, 0, 0);
    Atom wmState = XInternAtom(probe, "WM_STATE", False);
    bool managing = false;
    for (int i = 0; i < 500 && running && !managing; i++) {
        // Re-mapped every tenth check, about every 100 ms; WM_STATE appears on a window only once
        // the manager has taken it.
        if (i % 10 == 0) XMapWindow(probe, window);
        XSync(probe, False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        managing = XGetWindowProperty(probe, window, wmState, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                      &after, &data) == Success &&
                   count > 0;
        if (data) XFree(data);
        if (!managing) usleep(10000);
    }
    // Its frame goes away after it; wait for that, so that no test meets a
    // window that vanishes under it.
    Window root, parent, frame = 0, *children = nullptr;
    unsigned count = 0;
    // After reparenting, the probe window's parent is the manager's frame, saved in `frame`; this
    // call also fills `root` for the loop below.
    if (XQueryTree(probe, window, &root, &frame, &children, &count) && children) XFree(children);
    XDestroyWindow(probe, window);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; i++) {
        gone = true;
        children = nullptr;
        if (XQueryTree(probe, root, &root, &parent, &children, &count))
            for (unsigned c = 0; c < count; c++) gone = gone && children[c] != frame;
        if (children) XFree(children);
        if (!gone) usleep(10000);
    }
    XCloseDisplay(probe);
    // The result reports only whether the window was managed; a frame that outlives the 5 s wait
    // does not make it fail.
    return managing;
}

bool GuiInit() {
    // A death test must not share the parent's X connection: it re-runs the
    // test. (Set here, not by a static constructor, which may run before the
    // flag itself is constructed and leak what it assigned.)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static bool initialised = false;
    // A second call in the same process fails the test instead of starting the toolkit twice.
    if (initialised) {
        ADD_FAILURE() << "GUI tests need a process of their own each, and this process already ran one: run them "
                         "through ctest, or one at a time (gui_test --gtest_filter=Suite.Name)";
        return false;
    }
    if (!StartPrivateDisplay()) {
        MissingServer("An X server (Xvfb)");
        return false;
    }
    static int argc = 1;
    static char* argv[] = {appName, nullptr};
    InitToolkit(&argc, argv);
    inputDisplay = XOpenDisplay(nullptr);
    InitGraphics();
    // Initialisation counts as done only when the XTEST connection opened.
    return initialised = inputDisplay != nullptr;
}

// Each round flushes, handles every pending Xt event, input and due timer, and then tests `done`,
// so `done` is evaluated at least once even with a zero timeout; between rounds only the X
// connection is polled, for at most 10 ms, so other inputs and timers are seen at that pace.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    long end = NowMs() + timeoutMs;
    for (;;) {
        XFlush(display);
        while (XtAppPending(appContext)) XtAppProcessEvent(appContext, XtIMAll);
        if (done()) return true;
        if (NowMs() >= end) return false;
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
    }
}

// Never ends early: the condition is always false, so it pumps for the full `ms`.
void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

void PumpIdle() {
    // XSync makes the server process every request and deliver the resulting events before they
    // are drained; timers that are not yet due are not waited for.
    XSync(display, False);
    while (XtAppPending(appContext)) XtAppProcessEvent(appContext, XtIMAll);
}

void WidgetRootPosition(Widget w, int x, int y, int* rootX, int* rootY) {
    Widget windowed = w;
    Position gx = 0, gy = 0;
    // A gadget's own x and y are added to the offset because its coordinates are relative to its
    // parent's window.
    if (!XtIsWidget(w)) {  // a gadget draws in its parent's window
        XtVaGetValues(w, XmNx, &gx, XmNy, &gy, nullptr);
        windowed = XtParent(w);
    }
    Window child;
    XTranslateCoordinates(display, XtWindow(windowed), RootWindowOfScreen(screen), gx + x, gy + y, rootX, rootY,
                          &child);
}

void MovePointer(int rootX, int rootY) {
    // Screen -1 means the pointer's current screen for XTEST.
    XTestFakeMotionEvent(inputDisplay, -1, rootX, rootY, CurrentTime);
    FlushInput();
}

void PressButton(int button, unsigned long delayMs) {
    // The server delays the press by `delayMs` milliseconds before acting on it.
    XTestFakeButtonEvent(inputDisplay, button, True, delayMs);
    FlushInput();
}

void ReleaseButton(int button) {
    XTestFakeButtonEvent(inputDisplay, button, False, CurrentTime);
    FlushInput();
}

namespace {

// Press and release go out together unless the button is held: a toolkit
// that runs a nested loop on the press (a menu, a drag) must see the release
// without this thread's help.
void ClickAtRoot(int rootX, int rootY, int button, int holdMs = 0) {
    MovePointer(rootX, rootY);
    // Pumping between move and press lets the widget handle the crossing and motion events before
    // the press arrives.
    PumpIdle();
    PressButton(button);
    if (holdMs > 0) PumpFor(holdMs);
    ReleaseButton(button);
    PumpIdle();
}

}  // namespace

// A negative x or y means the widget's centre; for a width of 80 and height of 30 the click lands
// at (40, 15).
void ClickWidget(Widget w, int button, int x, int y) {
    if (x < 0 || y < 0) {
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        x = width / 2;
        y = height / 2;
    }
    int rx, ry;
    WidgetRootPosition(w, x, y, &rx, &ry);
    ClickAtRoot(rx, ry, button);
}

void ClickWindow(Window window, int button, int x, int y, int holdMs) {
    Window root;
    int wx, wy;
    unsigned width, height, border, depth;
    // A window that no longer exists is not clicked; the call returns without an event.
    if (!XGetGeometry(display, window, &root, &wx, &wy, &width, &height, &border, &depth)) return;
    if (x < 0 || y < 0) {
        x = width / 2;
        y = height / 2;
    }
    int rx, ry;
    Window child;
    XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &child);
    ClickAtRoot(rx, ry, button, holdMs);
}

// The click lands 4 px into the item's text and halfway down its row, both less the view's scroll
// offsets; for row 3 with a row height of 20 and scrollY 0, y is 3 × 20 + 10 = 70.
void ClickTreeItem(TreeView* view, TreeItem* item) {
    view->ShowItem(item);  // also brings the index of rows up to date
    int depth = 0;
    for (TreeItem* p = item->parent; p != nullptr; p = p->parent) depth++;
    int x = (int)TreeViewTextX(depth, item->icon != TREE_NO_ICON_COLUMN) + 4 - view->scrollX;
    int y = (int)item->row * TreeView::rowHeight + TreeView::rowHeight / 2 - view->scrollY;
    int rx, ry;
    WidgetRootPosition(view->drawingArea, x, y, &rx, &ry);
    MovePointer(rx, ry);
    PumpIdle();
    PressButton(1, 250);
    ReleaseButton(1);
    PumpIdle();
}

void PressKey(const char* keysym, const std::vector<const char*>& modifiers) {
    // Modifiers go down in the given order and come up in reverse, around a single press and
    // release of the key.
    for (const char* m : modifiers)
        XTestFakeKeyEvent(inputDisplay, XKeysymToKeycode(inputDisplay, XStringToKeysym(m)), True, CurrentTime);
    KeyCode code = XKeysymToKeycode(inputDisplay, XStringToKeysym(keysym));
    XTestFakeKeyEvent(inputDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(inputDisplay, code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(inputDisplay, XKeysymToKeycode(inputDisplay, XStringToKeysym(*it)), False, CurrentTime);
    FlushInput();
    PumpIdle();
}

void HoldKey(const char* keysym, bool down) {
    XTestFakeKeyEvent(inputDisplay, XKeysymToKeycode(inputDisplay, XStringToKeysym(keysym)), down, CurrentTime);
    FlushInput();
}

void TypeText(const char* text) {
    // Each character becomes a keysym name: listed punctuation uses its X name, with Shift_L for
    // the shifted ones, and anything else is used as its own one-character name, shifted when it
    // is an uppercase letter; "A:" sends A and colon, both with Shift_L.
    for (const char* p = text; *p; p++) {
        char name[2] = {*p, 0};
        const char* sym = name;
        bool shift = false;
        switch (*p) {
        case '/': sym = "slash"; break;
        case '.': sym = "period"; break;
        case ':': sym = "colon"; shift = true; break;
        case '-': sym = "minus"; break;
        case '_': sym = "underscore"; shift = true; break;
        case ' ': sym = "space"; break;
        case '%': sym = "percent"; shift = true; break;
        case '"': sym = "quotedbl"; shift = true; break;
        case '(': sym = "parenleft"; shift = true; break;
        case ')': sym = "parenright"; shift = true; break;
        default: shift = (*p >= 'A' && *p <= 'Z'); break;
        }
        if (shift)
            PressKey(sym, {"Shift_L"});
        else
            PressKey(sym);
    }
}

unsigned long PixelAt(Widget w, int x, int y) {
    XImage* image = XGetImage(display, XtWindow(w), x, y, 1, 1, AllPlanes, ZPixmap);
    // ~0ul stands for a pixel that could not be read, such as one outside the window.
    if (image == nullptr) return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

bool WidgetViewable(Widget w) {
    XWindowAttributes a;
    // IsViewable needs the window and all its ancestors mapped, not only the window itself.
    return w != nullptr && XtIsRealized(w) && XGetWindowAttributes(display, XtWindow(w), &a) &&
           a.map_state == IsViewable;
}

std::string MessageBoxText(std::string* title) {
    // Finds the first widget named Error anywhere below topLevel, whether or not it is shown;
    // without one the text and title stay as they are and "" is returned.
    Widget box = XtNameToWidget(topLevel, "*Error");
    if (box == nullptr) return "";
    if (title != nullptr) {
        char* shellTitle = nullptr;
        XtVaGetValues(XtParent(box), XmNtitle, &shellTitle, nullptr);
        *title = shellTitle != nullptr ? shellTitle : "";
    }
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    char* text = nullptr;
    XmStringGetLtoR(s, XmFONTLIST_DEFAULT_TAG, &text);
    std::string result = text ? text : "";
    XtFree(text);
    // Motif hands out a copy of the compound string for this resource, so it is freed here, as in
    // TextResource.
    XmStringFree(s);
    return result;
}

namespace {

// The message boxes now managed under topLevel, oldest first.
std::vector<Widget> ShownBoxes() {
    // Only topLevel's own popup shells are searched, and a box counts only while it is managed and
    // not being destroyed.
    std::vector<Widget> boxes;
    for (Cardinal i = 0; i < topLevel->core.num_popups; i++) {
        Widget box = XtNameToWidget(topLevel->core.popup_list[i], "Error");
        if (box != nullptr && XtIsManaged(box) && !box->core.being_destroyed) boxes.push_back(box);
    }
    return boxes;
}

std::string BoxText(Widget box) {
    return TextResource(box, XmNmessageString);
}

}  // namespace

std::string TextResource(Widget w, const char* resource) {
    XmString string = nullptr;
    XtVaGetValues(w, resource, &string, nullptr);
    std::string text = TextOf(string);
    XmStringFree(string);
    return text;
}

std::string LabelText(Widget label) {
    return TextResource(label, XmNlabelString);
}

// Depth-first: the widget itself, then its popups, then a composite's children, so the first match
// in that order wins; widgets being destroyed are skipped with their subtrees.
Widget FindWidgetNamed(Widget root, const char* name) {
    if (root == nullptr || root->core.being_destroyed) return nullptr;
    if (strcmp(XtName(root), name) == 0) return root;
    for (Cardinal i = 0; i < root->core.num_popups; i++)
        if (Widget found = FindWidgetNamed(root->core.popup_list[i], name)) return found;
    if (XtIsComposite(root)) {
        CompositeWidget composite = reinterpret_cast<CompositeWidget>(root);
        for (Cardinal i = 0; i < composite->composite.num_children; i++)
            if (Widget found = FindWidgetNamed(composite->composite.children[i], name)) return found;
    }
    return nullptr;
}

std::vector<std::string> ShownMessageBoxes(bool withTitles) {
    std::vector<std::string> texts;
    for (Widget box : ShownBoxes()) {
        std::string title;
        if (withTitles) {
            char* shellTitle = nullptr;
            XtVaGetValues(XtParent(box), XmNtitle, &shellTitle, nullptr);
            // With titles each entry reads "<shell title>: <message>".
            title = std::string(shellTitle != nullptr ? shellTitle : "") + ": ";
        }
        texts.push_back(title + BoxText(box));
    }
    return texts;
}

bool AnswerMessageBox(const std::string& text) {
    // Only the first box whose text matches exactly is answered; false when none matches or its
    // shell never becomes viewable.
    for (Widget box : ShownBoxes()) {
        if (BoxText(box) != text) continue;
        Widget ok = XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON);
        if (!WaitViewable(XtParent(box))) return false;
        XRaiseWindow(display, XtWindow(XtParent(box)));  // boxes open on top of each other
        PumpIdle();
        ClickWidget(ok);
        return true;
    }
    return false;
}

void ClickScaleTrough(Widget scale, bool right) {
    // Clicks the scale's scrollbar 6 px in from one end, at mid-height; with a width of 100 that
    // is x = 94 for right and x = 6 for left.
    Widget bar = XtNameToWidget(scale, "Scrollbar");
    Dimension width = 0, height = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, nullptr);
    ClickWidget(bar, 1, right ? width - 6 : 6, height / 2);
}

bool WaitViewable(Widget w, int timeoutMs) {
    return PumpUntil([w] { return WidgetViewable(w); }, timeoutMs);
}

bool ChooseMenuItem(Widget cascade, Widget item) {
    ClickWidget(cascade);
    // The posting time is taken right after the cascade click, before waiting, so the quiet period
    // is measured from the click.
    long posted = NowMs();
    if (!WaitViewable(XtParent(item))) return false;
    // A menu ignores a click that comes within the multi-click time of its posting.
    long quiet = posted + XtGetMultiClickTime(display) + 50 - NowMs();
    if (quiet > 0) PumpFor((int)quiet);
    ClickWidget(item);
    return true;
}

ScriptedEngine::ScriptedEngine() {
    int commands[2], notifications[2];
    if (pipe(commands) != 0 || pipe(notifications) != 0) abort();
    // Two pipes cross over: the engine end reads commands and writes notifications, and the front
    // end reads notifications and writes commands.
    engine = control_channel_open(commands[0], notifications[1], 0);
    front = control_channel_open(notifications[0], commands[1], 0);
    // The front end becomes the channel the application's senders use until the destructor clears
    // it.
    engineChannel = front;
}

ScriptedEngine::~ScriptedEngine() {
    EngineLinkReset();
    // The Xt input is removed before the channel whose descriptor it watches is destroyed; the
    // engine end may already be gone after Die.
    if (engineInputId != 0) {
        XtRemoveInput(engineInputId);
        engineInputId = 0;
    }
    if (engine) control_destroy(engine);
    control_destroy(front);
    engineChannel = nullptr;
}

void ScriptedEngine::Connect() {
    // From here on, message_wait runs whenever the front end's notification pipe is readable, in
    // any pumping loop.
    engineInputId = XtAppAddInput(appContext, front->read_fd, (XtPointer)XtInputReadMask, message_wait, nullptr);
}

bool ScriptedEngine::NextCommand(ControlMessage* message, int timeoutMs) {
    bool got = false;
    // The assignment inside the condition sets `got` only when a message was actually read, so a
    // timeout leaves it false.
    PumpUntil([&] { return control_message_get(engine, message) == 1 && (got = true); }, timeoutMs);
    return got;
}

std::vector<int> ScriptedEngine::DrainCodes(int settleMs) {
    std::vector<int> codes;
    // Pumps for the whole settle time first, so commands the front end still holds can reach the
    // pipe before everything readable is taken.
    PumpFor(settleMs);
    ControlMessage m;
    while (control_message_get(engine, &m) == 1) codes.push_back(m.code);
    return codes;
}

void ScriptedEngine::Die() {
    // Only the engine end is destroyed; the front end stays as engineChannel, so later sends meet
    // a closed pipe.
    control_destroy(engine);
    engine = nullptr;
}

void StartPreferences() {
    preferences = new Preferences();
    currentOptions = preferences->GetOptions();
}

void GuiTest::SetUp() {
    if (!GuiInit()) GTEST_SKIP() << "no X display";
}

void GuiTest::TearDown() {
    // The engine goes first, so its destructor resets the link and removes its input while the
    // panels still exist; the panels' end actions then run in reverse order of UsePanel.
    engine.reset();
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) (*end)();
    ends.clear();
}

void GuiTest::UsePreferences() {
    // The test HOME is entered before the preferences store is created over it.
    home = std::make_unique<TestHome>();
    home->Enter();
    StartPreferences();
}

ScriptedEngine* GuiTest::UseEngine(bool connect) {
    // Replaces any engine made earlier in the test, destroying that one.
    engine = std::make_unique<ScriptedEngine>();
    if (connect) engine->Connect();
    return engine.get();
}

AlbumFile::AlbumFile() : dir(folder.root()), path(dir + "/album.cvm") {
    // Both tracks are named relative to the album's folder; the album is written in one statement,
    // so the stream is closed when it ends.
    std::ofstream(path) << "{ TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }";
}

std::vector<std::string> PlaylistLocations() {
    std::vector<std::string> locations;
    // Locations in group order, then element order within each group.
    for (PlayListGroup* g = playlistPanel->playlist.firstGroup; g; g = g->next)
        for (PlayListElement* e = g->firstElement; e; e = e->next) locations.push_back(e->GetLocation().Text());
    return locations;
}

std::string MessageText(const ControlMessage& message) {
    char text[1024];
    message_to_string(text, sizeof text, &message);
    return text;
}

DragSource::DragSource(const std::string& text, const std::vector<std::string>& targets) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The helper's window is placed at +700+500, where DragTo presses.
    std::vector<const char*> argv = {DRAG_SOURCE_PROGRAM, "-geometry", "+700+500", text.c_str()};
    for (const std::string& t : targets) argv.push_back(t.c_str());
    argv.push_back(nullptr);
    pid = SpawnTiedToProcess(argv.data(), -1, fds[1]);
    close(fds[1]);
    out = fds[0];
    // The read end is non-blocking so WaitFor's reads return at once when the helper has said
    // nothing new.
    fcntl(out, F_SETFL, O_NONBLOCK);
}

DragSource::~DragSource() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
}

bool DragSource::WaitFor(const std::string& line, int timeoutMs) {
    return PumpUntil(
        [&] {
            char buffer[256];
            ssize_t n;
            while ((n = read(out, buffer, sizeof buffer)) > 0) said.append(buffer, n);
            return said.find(line + "\n") != std::string::npos;
        },
        timeoutMs);
}

bool DragSource::DragTo(Widget target, int x, int y) {
    if (!WaitFor("ready")) return false;
    // (760, 540) lies 60 px right and 40 px down inside the helper's window, where the drag is
    // started with button 2.
    MovePointer(760, 540);
    PressButton(2);
    if (!WaitFor("dragging")) return false;
    int rootX, rootY;
    WidgetRootPosition(target, x, y, &rootX, &rootY);
    // A motion next to the target before the final move lets the target see the pointer arrive
    // before the release drops there.
    MovePointer(rootX + 10, rootY + 5);
    MovePointer(rootX, rootY);
    ReleaseButton(2);
    return WaitFor("finished");
}

void CloseFromWindowManager(Widget shell) {
    CloseWindowFromWindowManager(XtWindow(shell));
}

void CloseWindowFromWindowManager(Window shell) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = shell;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window, as a window
    // manager's WM_DELETE_WINDOW request does.
    XSendEvent(display, shell, False, NoEventMask, &event);
    XFlush(display);
}

namespace {

struct ViewableWatch {
    std::function<Widget()> find;
    std::function<void(Widget)> act;
};

// Re-arms itself every 10 ms until `find` yields a viewable widget, then acts once and frees the
// watch; calling `find` each time allows a widget that does not exist yet, and one that never
// appears keeps the timer going.
void WatchViewable(XtPointer client, XtIntervalId*) {
    auto* watch = static_cast<ViewableWatch*>(client);
    Widget w = watch->find();
    if (!WidgetViewable(w)) {
        XtAppAddTimeOut(appContext, 10, WatchViewable, watch);
        return;
    }
    watch->act(w);
    delete watch;
}

}  // namespace

// The action runs from an Xt timer, so it also fires inside a nested event loop, such as a modal
// dialog's, that the test's own thread is blocked in.
void WhenViewable(const std::function<Widget()>& find, const std::function<void(Widget)>& act) {
    XtAppAddTimeOut(appContext, 10, WatchViewable, new ViewableWatch{find, act});
}

std::string TextOf(XmString s) {
    std::string text;
    XmStringContext context;
    if (s == nullptr || !XmStringInitContext(&context, s)) return text;
    unsigned int length;
    XtPointer value;
    XmStringComponentType type;
    // Text segments are joined and each separator becomes a newline; every component value is
    // freed after use.
    while ((type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END) {
        if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT)
            text.append(static_cast<char*>(value), length);
        else if (type == XmSTRING_COMPONENT_SEPARATOR)
            text += '\n';
        XtFree(static_cast<char*>(value));
    }
    XmStringFreeContext(context);
    return text;
}
