// Start-up, command line and shutdown: the program's entry, the parse of its
// command line, the first-configure set-up of the main window and the exits.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs.h"

extern const char* const applicationClass;  // "MPEG layer I,II,III player"

// The whole program: never returns.
int OstrelMain(int argc, char** argv);

// Scans argv[1] on; "-h", "-v" and the remote-only options end the process.
void ParseCommandLine(int argc, char** argv);

// The usage text with `program` in place of its "%s".
void PrintUsage(const char* program);

// Event handler (StructureNotifyMask on topLevel): on the first ConfigureNotify
// fixes the minimum width, applies the saved panel mask, sends the player mode
// and installs the remote control; then removes itself.
void ShellConfigureCallback(Widget shell, XtPointer client, XEvent* event, Boolean* continueDispatch);

// Saves the panel mask (and volumes, ports as OPTIONS asks) and writes the
// preferences file: the menu's "Save options" and Quit's save. False when
// the save failed: its box is up, and its OK calls `afterFailureBox` (may be
// NULL).
bool SavePreferencesSequence(MessageDialog::ButtonFn afterFailureBox = nullptr);

// The orderly exit: saves when OPTIONS has 0x01, sends EXIT, exits with 0.
// When that save fails, the exit waits for the OK of the box that says so.
// Usable as an Xt callback (its arguments are ignored).
void Quit();
void QuitCallback(Widget, XtPointer, XtPointer);
// The end of Quit, also the OK function of a failed save's box: sends EXIT
// and exits with status 0.
void FinishQuit(void* client, MessageDialog* dialog);

// OK function of the engine-death box: exits with status 1.
void ExitOnEngineDeath(void* client, MessageDialog* dialog);

void InputListInit();
void InputListFini();
