// The panel stack's plan: the frames' attachments and the shell's heights.
#include <gtest/gtest.h>

#include "stack_plan.h"

// Each frame's top goes to the form when it has no previous frame and to its neighbour otherwise,
// and its bottom likewise by the next frame; an above-stretch frame leaves its bottom free and a
// below-stretch frame its top.
TEST(StackPlan, FramesHangFromTheTopSitOnTheBottomOrStretch) {
    struct Case {
        int attach;
        bool previous, next;
        EdgeAttachment top, bottom;
    } cases[] = {
        {PANEL_ABOVE_STRETCH, false, true, EDGE_FORM, EDGE_NONE},
        {PANEL_ABOVE_STRETCH, true, true, EDGE_NEIGHBOUR, EDGE_NONE},
        {PANEL_STRETCH, true, true, EDGE_NEIGHBOUR, EDGE_NEIGHBOUR},
        {PANEL_STRETCH, false, false, EDGE_FORM, EDGE_FORM},
        {PANEL_BELOW_STRETCH, true, true, EDGE_NONE, EDGE_NEIGHBOUR},
        {PANEL_BELOW_STRETCH, true, false, EDGE_NONE, EDGE_FORM},
    };
    for (const Case& c : cases) {
        FrameEdges edges = PlanFrameEdges(c.attach, c.previous, c.next);
        // Every known place sets placed.
        EXPECT_TRUE(edges.placed) << c.attach;
        EXPECT_EQ(edges.top, c.top) << c.attach << c.previous << c.next;
        EXPECT_EQ(edges.bottom, c.bottom) << c.attach << c.previous << c.next;
    }
}

TEST(StackPlan, AnUnknownPlaceLeavesTheFrameAsItIs) {
    // Values the plan does not know, on either side, give placed false whatever the neighbours.
    EXPECT_FALSE(PlanFrameEdges(2, true, true).placed);
    EXPECT_FALSE(PlanFrameEdges(-2, false, false).placed);
}

TEST(StackPlan, TheShellStretchesOnlyWhileTheStretchPanelShows) {
    // While the stretch panel shows, the least height gives up that panel's current height (220)
    // and keeps only its minimum; once it is hidden, all three heights equal the current one and
    // the shell cannot be resized.
    ShellHeights shown = PlanShellHeights(500, true, 220);
    EXPECT_EQ(shown.height, 500);
    EXPECT_EQ(shown.minHeight, 500 - 220 + STRETCH_PANEL_MIN_HEIGHT);
    EXPECT_EQ(shown.maxHeight, SHELL_MAX_HEIGHT);
    ShellHeights hidden = PlanShellHeights(280, false, 220);
    EXPECT_EQ(hidden.height, 280);
    EXPECT_EQ(hidden.minHeight, 280);
    EXPECT_EQ(hidden.maxHeight, 280);
}
