// The About window: logo, the player's and the engine's versions, a few
// notices, and buttons to open the player's web page and to close.
#pragma once

#include <X11/Intrinsic.h>

#include "windows.h"

class AboutWindow : public MWindow {
public:
    // Builds the window and pops it up; `ownerRef` is cleared when it goes.
    explicit AboutWindow(MWindow** ownerRef);
    ~AboutWindow() override {}

    static void OpenUrlCallback(Widget w, XtPointer client, XtPointer call);

    Widget mainWindow;  // the XmMainWindow "main_w"
};

// The open About window, or NULL.
extern MWindow* aboutWindow;

// Opens the About window unless one is open (an open one is not raised).
void ShowAbout();
