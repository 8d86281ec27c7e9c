// The console's line store: the lines kept for the whole run, the level
// filter and the width rule, apart from the window that draws them.
#pragma once

#include "mylist.h"
#include "mystring.h"

// One stored line.
struct ConsoleWindowLine {
    MyString text;    // a copy of the printed text
    int source;       // the caller's source number; stored, never shown
    MyString prefix;  // the level and one blank ("3 ")
    int width;        // pixel width of `text` in the console's font, plus the text column's x
};

// An append that brings the store to this many lines drops the oldest: 99 stay.
const int CONSOLE_LINE_LIMIT = 100;
// The debug levels run from 0 to this; a line is kept when its level is not
// above the console's.
const int CONSOLE_LEVEL_MAX = 9;

inline bool ConsoleKeepsLevel(int level, int debugLevel) {
    return level <= debugLevel;
}

// The prefix shown before a line of `level`.
MyString ConsoleLevelPrefix(int level);

struct ConsoleAppend {
    bool dropped;       // the oldest line went
    bool widthChanged;  // *widest was set
};

// Appends `line` (owned by `lines` from now on, its width measured) and
// drops the oldest on reaching the limit. *widest follows the widest line:
// it grows with a wider one and shrinks when the widest was dropped.
ConsoleAppend AppendConsoleLine(MyList<ConsoleWindowLine>& lines, ConsoleWindowLine* line, int* widest);

// Empties the store; *widest goes back to 1.
void ClearConsoleLines(MyList<ConsoleWindowLine>& lines, int* widest);
