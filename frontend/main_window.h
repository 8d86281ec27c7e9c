// The player's main window: the stack of six panels with their popup menus,
// built once at start-up, and its set-up on the first configure.
#pragma once

#include <X11/Intrinsic.h>

// Builds the main window with its six panels (not managed, not realised) and
// connects them.
void CreateMainWindow();
// Sets the hooks by which the panels reach each other: the playlist's Add
// and first Save open the menu's file dialogs, a drop on the LED display
// replaces the playlist. The playlist and LED panels must exist; the menu
// panel when a hook runs.
void ConnectPanels();
// Sets the hooks by which windows of the toolkit level reach the player:
// dialogs' Help buttons open the help browser, the console's level goes to
// the engine.
void ConnectWindows();
// The popup of one panel: toggles, "About...", "Exit"; opened by button 3 over
// the frame and over `inner`.
void CreatePanelPopup(Widget frame, Widget inner);
void PopupMenuHandler(Widget w, XtPointer popup, XEvent* event, Boolean* continueDispatch);

// Event handler (StructureNotifyMask on topLevel): on the first ConfigureNotify
// fixes the minimum width, applies the saved panel mask, sends the player mode
// and installs the remote control; then removes itself.
void ShellConfigureCallback(Widget shell, XtPointer client, XEvent* event, Boolean* continueDispatch);
