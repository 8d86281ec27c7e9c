// Placeholder until the console is built.
#include "console.h"
void ConsolePrint(int, int, const char*) {}
