// Start-up and command line: the program's entry, the parse of its command
// line and the first-configure set-up of the main window.
#pragma once

#include <X11/Intrinsic.h>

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

void InputListInit();
void InputListFini();
