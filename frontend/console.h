// The console: status and debug lines, at most 99, kept while its window is closed.
#pragma once

// Stores a line when `level` is not above the console's debug level.
void ConsolePrint(int source, int level, const char* text);
