// Harness of the in-process front-end tests: the toolkit on $DISPLAY (the
// globals the front end expects), real input through XTEST on a second
// connection, polling of the event loop, pixel reads, and a scripted engine at
// the far end of real pipes.
//
// Each test needs a process of its own (the toolkit is initialised once per
// process): run them through ctest (ctest --test-dir build -R Suite.Name), or
// one at a time: build/tests/gui/gui_test --gtest_filter=Suite.Name.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "control_message.h"

// Starts an X server of this process's own (Xvfb on a free display number,
// stopped when the process ends) and points $DISPLAY at it; with
// OSTREL_TEST_DISPLAY set, uses that display instead. False when no server
// could be started. Programs the test starts inherit the display.
bool StartPrivateDisplay();

// Starts a window manager (openbox) on the display; it ends with the process.
bool StartWindowManager();

// Runs `argv` (a program on PATH, or a path) in a child that the kernel stops
// when this process ends; descriptors from 3 on are closed but `keepFd`, and
// standard output goes to `outFd` when that is not -1.
pid_t SpawnTiedToProcess(const char* const argv[], int keepFd = -1, int outFd = -1);

// StartPrivateDisplay, then initialises the toolkit as start-up does
// (InitToolkit) and the built-in images. False (and
// the caller skips the test) when no display is available; then under CI=true
// the test has also failed. A second call in one process fails the test and
// gives false.
bool GuiInit();

// Processes events until `done` holds or `timeoutMs` passes; the result of `done`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Processes events for `ms` milliseconds.
void PumpFor(int ms);
// Processes events until the server has handled everything sent so far.
void PumpIdle();

// Root coordinates of a point of a widget (a gadget: of its parent's window).
void WidgetRootPosition(Widget w, int x, int y, int* rootX, int* rootY);
// Real pointer input: moves to (x, y) of the widget (the centre when x < 0) and clicks.
void ClickWidget(Widget w, int button = 1, int x = -1, int y = -1);
// Real pointer input on a window of any client (the centre when x < 0); the
// button is held down for holdMs (0: released in the same instant).
void ClickWindow(Window window, int button = 1, int x = -1, int y = -1, int holdMs = 0);
// A click in an XmScale's trough near its left or right end: one page step.
void ClickScaleTrough(Widget scale, bool right);
void MovePointer(int rootX, int rootY);
// The server handles the press delayMs after the previous input (spaced presses
// are not double clicks).
void PressButton(int button, unsigned long delayMs = 0);
void ReleaseButton(int button);
// Real key input: a key sym name ("Return", "q"), with modifier key names held ("Alt_L").
void PressKey(const char* keysym, const std::vector<const char*>& modifiers = {});
// Holds (down) or lets go of one key, such as a modifier around a click.
void HoldKey(const char* keysym, bool down);
// Types text into the focused window.
void TypeText(const char* text);

// The pixel (0xRRGGBB on a 24-bit display) at (x, y) of a widget's window.
unsigned long PixelAt(Widget w, int x, int y);

// Whether the widget's window (a gadget's: its parent's) is viewable now; false for NULL.
bool WidgetViewable(Widget w);
// The message of the first message box under topLevel (named "Error", as
// MessageDialog makes them), or "" when there is none; the title of its shell
// into `title` when given.
std::string MessageBoxText(std::string* title = nullptr);
// The texts of all the message boxes now managed under topLevel, oldest first;
// with `withTitles`, each as "title: text" (the title of its shell).
std::vector<std::string> ShownMessageBoxes(bool withTitles = false);
// Presses OK (by real pointer input) in the shown box with this text; false
// when there is none.
bool AnswerMessageBox(const std::string& text);

// The first widget called `name` under `root` (itself, its pop-ups and
// children, depth first); unlike XtNameToWidget it finds names that hold "."
// or "*", such as " Scan... ". NULL when there is none.
Widget FindWidgetNamed(Widget root, const char* name);

// The whole text of a compound-string resource ("" when unset), as TextOf.
std::string TextResource(Widget w, const char* resource);
// The text a label (or button) shows.
std::string LabelText(Widget label);
// The locations of the playlist panel's list, in play order.
std::vector<std::string> PlaylistLocations();

// Waits until the widget's window (or a shell) is viewable.
bool WaitViewable(Widget w, int timeoutMs = 5000);

// Real pointer input on a menu: clicks `cascade` (a menu-bar cascade button or
// an option menu's button), waits until the pulldown holding `item` is shown,
// then clicks `item`. False when the pulldown did not appear.
bool ChooseMenuItem(Widget cascade, Widget item);

// An engine played by the test: engineChannel talks to it through two real
// pipes. Connect registers the controller's input callback as start-up does.
class ScriptedEngine {
public:
    ScriptedEngine();
    ~ScriptedEngine();
    void Connect();  // XtAppAddInput with message_wait

    // The next command the front end sent, waiting up to timeoutMs (processing
    // events meanwhile); false when none came.
    bool NextCommand(ControlMessage* message, int timeoutMs = 2000);
    // Every command sent so far that is not yet read, as codes.
    std::vector<int> DrainCodes(int settleMs = 100);
    // Sends a notification (arguments as control_message_send).
    template <class... Args>
    int Notify(int code, Args... args) {
        return control_message_send(engine, code, args...);
    }
    // Closes the engine's ends, as a dead engine does.
    void Die();

    ControlChannel* engine;  // the engine's side
    ControlChannel* front;   // the front end's side (engineChannel)
};

// The preferences store over $HOME, as start-up makes it, and currentOptions
// from it.
void StartPreferences();

// The text of a message as the console shows it.
std::string MessageText(const ControlMessage& message);

// A drag source of our own in another process (drag_source): its window sits
// at (700, 500), 120 x 80, offers `text` under `targets`, and reports each step
// of the exchange ("ready", "dragging", "drop success", "drop failure",
// "finished") on a pipe.
class DragSource {
public:
    DragSource(const std::string& text, const std::vector<std::string>& targets);
    ~DragSource();

    // Processes events until the source printed `line`.
    bool WaitFor(const std::string& line, int timeoutMs = 5000);
    // Drags with button 2 from the source's window to (x, y) of `target` and
    // waits for the end of the exchange.
    bool DragTo(Widget target, int x, int y);

    pid_t pid = -1;
    int out = -1;
    std::string said;  // everything the source reported so far
};

// Sends the shell the window manager's WM_DELETE_WINDOW request (the one
// synthetic event that tests send: it comes from the window manager, not input).
void CloseFromWindowManager(Widget shell);
// The same for the shell window of any client (another program's box).
void CloseWindowFromWindowManager(Window shell);
// Calls `act` from inside the event loop (also a nested one, such as a modal
// question's) as soon as `find` gives a widget whose window is viewable.
void WhenViewable(const std::function<Widget()>& find, const std::function<void(Widget)>& act);
// The whole text of a compound string, line breaks as "\n"; "" for NULL.
std::string TextOf(XmString s);

class TreeView;
class TreeItem;
// Real pointer click on the text of a tree view's row, scrolled into view
// first; spaced from the previous press, so never part of a double click.
void ClickTreeItem(TreeView* view, TreeItem* item);
