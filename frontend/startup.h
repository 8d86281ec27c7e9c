// Start-up and command line: the program's entry and the parse of its
// command line.
#pragma once

#include <X11/Intrinsic.h>

extern const char* const applicationClass;  // "MPEG layer I,II,III player"

// The whole program: never returns.
int OstrelMain(int argc, char** argv);

// Scans argv[1] on; "-h", "-v" and the remote-only options end the process.
void ParseCommandLine(int argc, char** argv);

// The usage text with `program` in place of its "%s".
void PrintUsage(const char* program);

void InputListInit();
void InputListFini();
