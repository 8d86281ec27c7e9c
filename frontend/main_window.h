// The player's main window: the stack of six panels with their popup menus,
// built once at start-up, and its set-up on the first configure.
#pragma once

#include <X11/Intrinsic.h>

// Builds the main window with its six panels (not managed, not realised).
void CreateMainWindow();
// The popup of one panel: toggles, "About...", "Exit"; opened by button 3 over
// the frame and over `inner`.
void CreatePanelPopup(Widget frame, Widget inner);
void PopupMenuHandler(Widget w, XtPointer popup, XEvent* event, Boolean* continueDispatch);

// Event handler (StructureNotifyMask on topLevel): on the first ConfigureNotify
// fixes the minimum width, applies the saved panel mask, sends the player mode
// and installs the remote control; then removes itself.
void ShellConfigureCallback(Widget shell, XtPointer client, XEvent* event, Boolean* continueDispatch);
