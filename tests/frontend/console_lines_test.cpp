// The console's line store: the level filter, the 99 kept lines and the
// widest line's width.
#include <gtest/gtest.h>

#include <string>

#include "console_lines.h"

namespace {

// Builds a heap-allocated line at level 1's prefix and the given width; the width is what the
// width tests compare.
ConsoleWindowLine* Line(const std::string& text, int width) {
    ConsoleWindowLine* line = new ConsoleWindowLine;
    line->text = text.c_str();
    line->source = 0;
    line->prefix = ConsoleLevelPrefix(1);
    line->width = width;
    return line;
}

}  // namespace

TEST(ConsoleLines, LinesAboveTheLevelAreDropped) {
    // A line is kept when its level is at most the console's level: 0 at level 0 stays, 1 at level
    // 0 goes, and 3 at level 3 stays.
    EXPECT_TRUE(ConsoleKeepsLevel(0, 0));
    EXPECT_FALSE(ConsoleKeepsLevel(1, 0));
    EXPECT_TRUE(ConsoleKeepsLevel(3, 3));
    EXPECT_TRUE(ConsoleKeepsLevel(2, CONSOLE_LEVEL_MAX));
    EXPECT_EQ(ConsoleLevelPrefix(3), "3 ");
}

TEST(ConsoleLines, NinetyNineLinesStayAndTheOldestGoes) {
    MyList<ConsoleWindowLine> lines;
    int widest = 1;
    // From an empty list, each of the first CONSOLE_LINE_LIMIT - 1 appends fits. The next append,
    // which would make CONSOLE_LINE_LIMIT lines, reports a drop instead.
    for (int i = 0; i < CONSOLE_LINE_LIMIT - 1; i++)
        EXPECT_FALSE(AppendConsoleLine(lines, Line(std::to_string(i), 10), &widest).dropped) << i;
    EXPECT_TRUE(AppendConsoleLine(lines, Line("last", 10), &widest).dropped);
    EXPECT_EQ(lines.Count(), CONSOLE_LINE_LIMIT - 1);
    // After the drop the first kept line is "1", because the oldest line, "0", went. The newest
    // line sits at the end.
    EXPECT_EQ(MyList<ConsoleWindowLine>::Item(lines.first)->text, "1");
    EXPECT_EQ(MyList<ConsoleWindowLine>::Item(lines.last)->text, "last");
}

TEST(ConsoleLines, TheWidthFollowsTheWidestKeptLine) {
    MyList<ConsoleWindowLine> lines;
    // The width starts at 1, the same value that ClearConsoleLines restores.
    int widest = 1;
    EXPECT_TRUE(AppendConsoleLine(lines, Line("wide", 300), &widest).widthChanged);
    EXPECT_EQ(widest, 300);
    EXPECT_FALSE(AppendConsoleLine(lines, Line("narrow", 50), &widest).widthChanged);
    EXPECT_EQ(widest, 300);
    // The loop starts at 2 because "wide" and the first "narrow" already fill two of the
    // CONSOLE_LINE_LIMIT - 1 places.
    for (int i = 2; i < CONSOLE_LINE_LIMIT - 1; i++) AppendConsoleLine(lines, Line("narrow", 50), &widest);
    ConsoleAppend append = AppendConsoleLine(lines, Line("narrower", 60), &widest);  // drops "wide"
    EXPECT_TRUE(append.dropped);
    EXPECT_TRUE(append.widthChanged);
    // With "wide" gone, the width is worked out again from the kept lines. It falls from 300 to
    // 60, the widest of those that remain, rather than keeping a running maximum.
    EXPECT_EQ(widest, 60);
    ClearConsoleLines(lines, &widest);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(widest, 1);
}
