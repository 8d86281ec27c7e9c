// Start-up and command line: the program's entry and the parse of its
// command line.
#pragma once

#include <X11/Intrinsic.h>

extern const char* const applicationClass;  // "MPEG layer I,II,III player"

// Opens the display and makes the application shell with the program's class
// and fallback resources (appContext, topLevel, display, screen); takes the
// toolkit's options out of argv. Exits when there is no display.
void InitToolkit(int* argc, char** argv);

// The whole program: never returns.
int OstrelMain(int argc, char** argv);

// Scans argv[1] on; "-h", "-v" and the remote-only options end the process.
void ParseCommandLine(int argc, char** argv);

// The usage text with `program` in place of its "%s".
void PrintUsage(const char* program);

void InputListInit();
void InputListFini();
