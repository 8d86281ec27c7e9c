// The client side of the toolkit's editres protocol: asks a running Xt
// program for its widget tree (every widget's full name and window), so that
// end-to-end tests can find the real program's buttons and click them.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// While it lives, X errors (a window of another client that vanished in
// between) are ignored instead of ending the test.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display* display) : display(display) {
        XSync(display, False);
        previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoreXErrors() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }

private:
    Display* display;
    XErrorHandler previous;
};

struct RemoteWidget {
    std::string path;   // full name from the shell, e.g. "ostrel.main_w.form.driver_frame.track_form.Stop"
    std::string name;
    std::string widgetClass;
    Window window;      // 0 unrealised, 2 a gadget (no window of its own)
};

// Sends the request to `shell` (the program's top-level shell window) and
// waits up to timeoutMs for the tree. False when no answer came.
bool EditresWidgetTree(Display* display, Window shell, std::vector<RemoteWidget>* tree, int timeoutMs = 5000);

// The first widget whose path ends with `suffix` (e.g. ".track_form.Stop"), or NULL.
const RemoteWidget* FindRemoteWidget(const std::vector<RemoteWidget>& tree, const std::string& suffix);

// The viewable top-level client window whose WM_NAME starts with `prefix`,
// waiting up to timeoutMs; 0 when none appeared. Without `dialogs`, windows
// transient for another (a program's message boxes) are passed over.
Window FindTopLevelByName(Display* display, const char* prefix, int timeoutMs = 10000, bool dialogs = true);
// The viewable message box (a shell named "Error_popup", as the player's
// MessageDialog makes them) whose WM_NAME is exactly `title`, waiting up to
// timeoutMs; 0 when none appeared. Boxes in `ignored` (shown before) do not count.
Window FindBoxByTitle(Display* display, const char* title, int timeoutMs = 10000,
                      const std::vector<Window>& ignored = {});

// The window's WM_NAME ("" when it has none).
std::string WindowName(Display* display, Window window);
