// The panel stack's plan: how each visible frame is attached in the form and
// which heights the shell allows. The stretch panel takes what the window
// gains or loses; the panels above it hang from the top, those below sit on
// the bottom.
#pragma once

// A panel's place relative to the stretch panel.
enum PanelAttach {
    PANEL_ABOVE_STRETCH = -1,
    PANEL_STRETCH = 0,
    PANEL_BELOW_STRETCH = 1,
};

// How one edge of a frame is attached.
enum EdgeAttachment {
    EDGE_NONE,       // free
    EDGE_FORM,       // to the form's edge (no visible neighbour that side)
    EDGE_NEIGHBOUR,  // to the visible neighbour's frame
};

struct FrameEdges {
    bool placed;  // false for an attach value outside PanelAttach: left as it is
    EdgeAttachment top;
    EdgeAttachment bottom;
};

// The edges of a visible frame with `attach`, given whether a visible frame
// comes before and after it.
FrameEdges PlanFrameEdges(int attach, bool hasPrevious, bool hasNext);

// The stretch panel keeps at least this many pixels when the window shrinks.
const int STRETCH_PANEL_MIN_HEIGHT = 40;
// The tallest window while the stretch panel shows.
const int SHELL_MAX_HEIGHT = 2048;

struct ShellHeights {
    int height;
    int minHeight;
    int maxHeight;
};

// The shell's heights for visible frames whose heights sum to `visibleSum`:
// with the stretch panel shown (`stretchHeight` its recorded height) the
// window can grow and shrink down to the others plus the stretch minimum;
// without it the window is fixed at the sum.
ShellHeights PlanShellHeights(int visibleSum, bool stretchVisible, int stretchHeight);
