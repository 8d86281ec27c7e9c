/*
 * Keeps the console's stored lines bounded and tracks the pixel width of the widest one. Each
 * append reports whether the oldest line went and whether the width was set, so the drawing window
 * knows what to redo.
 */
#include "console_lines.h"

#include <cstdio>

MyString ConsoleLevelPrefix(int level) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%d ", level);
    return MyString(prefix);
}

ConsoleAppend AppendConsoleLine(MyList<ConsoleWindowLine>& lines, ConsoleWindowLine* line, int* widest) {
    lines.Append(line);
    ConsoleAppend result{false, false};
    // The new line is counted before the check, so the hundredth append drops the first line and
    // 99 remain.
    if (lines.Count() >= CONSOLE_LINE_LIMIT) {
        lines.DelItem(lines.first);
        result.dropped = true;
    }
    if (line->width >= *widest) {
        *widest = line->width;
        result.widthChanged = true;
    } else {
        // The widest line may just have been dropped: let the area shrink.
        int width = 0;
        // A narrower line triggers a scan of every stored line (at most 99), which catches a
        // widest line dropped just above.
        for (MyListLink* link = lines.first; link != nullptr; link = link->next) {
            int each = MyList<ConsoleWindowLine>::Item(link)->width;
            if (each > width) width = each;
        }
        if (width != *widest) {
            *widest = width;
            result.widthChanged = true;
        }
    }
    return result;
}

void ClearConsoleLines(MyList<ConsoleWindowLine>& lines, int* widest) {
    lines.Clear();
    *widest = 1;
}
