// The tree view's arithmetic without a display: press codes and double
// clicks, the scroll value that shows a row, which scroll bars a content
// needs, and where a row's text stands.
#include <gtest/gtest.h>

#include <X11/X.h>

#include "tree_view.h"

namespace {

TEST(TreeViewPressCode, ButtonsAndModifiers) {
    struct Case {
        unsigned button, state;
        int code;
    } cases[] = {
        {1, 0, 1},
        {2, 0, 2},
        {3, 0, 4},
        {4, 0, 0},  // wheel
        {5, ShiftMask, 0x20},
        {1, ShiftMask, 0x21},
        {1, ControlMask, 0x41},
        {3, ShiftMask | ControlMask, 0x64},
        {1, LockMask | Mod2Mask | Button1Mask, 1},  // Caps and Num Lock do not count
    };
    for (const Case& c : cases) {
        Time last = 0;
        EXPECT_EQ(TreeViewPressCode(c.button, c.state, 100000, &last), c.code) << c.button << " " << c.state;
        EXPECT_EQ(last, 100000u);
    }
}

// Every press, whatever its button or modifiers, takes part in the timing; a
// double click keeps the time of the press it pairs with.
TEST(TreeViewPressCode, DoubleClicksAndTheThirdPress) {
    struct Step {
        unsigned button, state;
        Time time;
        int code;
        Time last;
    } steps[] = {
        {1, 0, 10000, 1, 10000},
        {1, 0, 10199, 0x81, 10000},  // 199 ms: double
        {1, 0, 10150, 0x81, 10000},  // third press, still within 199 ms of the first
        {1, 0, 10200, 1, 10200},     // 200 ms after the stored press: single
        {1, ShiftMask, 10500, 0x21, 10500},
        {1, 0, 10600, 0x81, 10500},  // pairs with the Shift press
        {3, 0, 10650, 0x84, 10500},
        {2, 0, 20000, 2, 20000},
    };
    Time last = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(TreeViewPressCode(s.button, s.state, s.time, &last), s.code) << s.time;
        EXPECT_EQ(last, s.last) << s.time;
    }
}

TEST(TreeViewPressCode, ServerTimeWraps) {
    Time last = 0xFFFFFFF0;
    EXPECT_EQ(TreeViewPressCode(1, 0, 50, &last), 0x81);  // 66 ms later, across the wrap
    last = 0xFFFFFFF0;
    EXPECT_EQ(TreeViewPressCode(1, 0, 300, &last), 1);
}

TEST(TreeViewShowValue, BandAndClamping) {
    const int H = 17, slider = 170, maximum = 1700;  // (3 * H) / 2 = 25
    struct Case {
        int y, value, expected;
    } cases[] = {
        {85, 0, -1},        {8, 0, 0},     // exactly half a row below the top: outside, to 0
        {9, 0, -1},         {161, 0, -1},  // below value + slider - H / 2
        {162, 0, 137},                     // on it: outside
        {100, 500, 75},                    // above the viewport
        {1700, 0, 1530},                   // past the end: maximum - slider
        {1650, 1000, 1530}, {0, 0, 0},     // the first row always "scrolls", to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeViewShowValue(c.y, c.value, slider, maximum, H), c.expected) << c.y << " at " << c.value;
    // A content shorter than the viewport never scrolls away from 0.
    EXPECT_EQ(TreeViewShowValue(51, 0, 170, 170, H), -1);
    EXPECT_EQ(TreeViewShowValue(170, 0, 170, 170, H), 0);
}

TEST(TreeViewScrollBarsNeeded, EachBarCanCallForTheOther) {
    struct Case {
        int width, height;
        bool horizontal, vertical;
    } cases[] = {
        {100, 100, false, false}, {200, 200, false, false},  // exactly fits
        {100, 201, false, true},  {201, 100, true, false},
        {190, 300, true, true},  // the vertical bar leaves 181 pixels of width
        {300, 190, true, true},  // the horizontal bar leaves 181 pixels of height
        {181, 300, false, true},  {300, 181, true, false},
    };
    for (const Case& c : cases) {
        bool horizontal, vertical;
        TreeViewScrollBarsNeeded(c.width, c.height, 200, 200, 19, 19, &horizontal, &vertical);
        EXPECT_EQ(horizontal, c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(vertical, c.vertical) << c.width << "x" << c.height;
    }
}

// A row indents 20 pixels a level; its text starts 18 pixels further on, 20
// more with an icon column, and leaves 2 pixels of fill on either side.
TEST(TreeViewRowGeometry, TextColumnAndWidth) {
    struct Case {
        long depth;
        bool iconColumn;
        long textX;
    } cases[] = {{0, false, 18}, {0, true, 38}, {1, false, 38}, {1, true, 58}, {3, false, 78}};
    for (const Case& c : cases) {
        EXPECT_EQ(TreeViewTextX(c.depth, c.iconColumn), c.textX) << c.depth << " " << c.iconColumn;
        EXPECT_EQ(TreeViewRowWidth(100, c.depth, c.iconColumn), c.textX + 104) << c.depth << " " << c.iconColumn;
    }
    EXPECT_EQ(TreeViewRowWidth(0, 0, false), 22);
}

}  // namespace
