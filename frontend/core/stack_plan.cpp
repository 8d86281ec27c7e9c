/*
 * Pure layout arithmetic for the panel stack: frame edges come from the attach value and the
 * neighbours, and shell heights from the visible sum.
 */
#include "stack_plan.h"

FrameEdges PlanFrameEdges(int attach, bool hasPrevious, bool hasNext) {
    if (attach < PANEL_ABOVE_STRETCH || attach > PANEL_BELOW_STRETCH) return {false, EDGE_NONE, EDGE_NONE};
    bool top = attach == PANEL_STRETCH || attach == PANEL_ABOVE_STRETCH;
    bool bottom = attach == PANEL_STRETCH || attach == PANEL_BELOW_STRETCH;
    EdgeAttachment topEdge = !top ? EDGE_NONE : hasPrevious ? EDGE_NEIGHBOUR : EDGE_FORM;
    EdgeAttachment bottomEdge = !bottom ? EDGE_NONE : hasNext ? EDGE_NEIGHBOUR : EDGE_FORM;
    return {true, topEdge, bottomEdge};
}

ShellHeights PlanShellHeights(int visibleSum, bool stretchVisible, int stretchHeight) {
    // Example: visible frames summing to 300 with a 200-pixel stretch panel give height 300,
    // minimum 300 - 200 + 40 = 140, maximum 2048.
    if (stretchVisible) return {visibleSum, visibleSum - stretchHeight + STRETCH_PANEL_MIN_HEIGHT, SHELL_MAX_HEIGHT};
    return {visibleSum, visibleSum, visibleSum};
}
