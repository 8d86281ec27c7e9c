// The main window: a vertical stack of six panels, each in a frame of its own,
// that the user shows and hides from the "Panels" menu and from the popup menu
// of every panel but the menu bar. The playlist panel stretches; the others
// keep their height. Bit i of a panel mask stands for the i-th panel created.
#pragma once

#include <X11/Intrinsic.h>

#include "mylist.h"
#include "mystring.h"
#include "stack_plan.h"

class PanelStack;
struct PanelInfo;

// Base of the six panels.
class PanelObject {
public:
    PanelObject() : info(nullptr) {}
    virtual ~PanelObject() {}
    // Builds the panel's widgets inside `parent`, its frame.
    virtual void Create(Widget parent) { (void)parent; }

    PanelInfo* info;  // the panel's slot, set once it is built
};

// One panel's place in the stack.
struct PanelInfo {
    MyString name;            // also the label of its toggles
    Widget frame;             // the XmFrame "driver_frame"
    MyList<Widget> toggles;   // every toggle that shows or hides the panel
    Dimension height;         // the frame's height as last recorded; 0 until then
    char visible;             // 1 visible, 0 hidden
    PanelStack* owner;
    PanelAttach attach;
    PanelInfo* exclusive;     // a panel to hide when this one is shown (never set)
};

// Calls `f` with each panel's record, in stack order.
template <class F>
void ForEachPanel(MyList<PanelInfo>& panels, F f) {
    for (MyListLink* l = panels.first; l; l = l->next) f(MyList<PanelInfo>::Item(l));
}

class PanelStack {
public:
    explicit PanelStack(Widget shell);

    // Creates the frame, the record and the panel's widgets; returns the frame.
    Widget AddPanel(Widget form, const char* name, PanelObject* panel);
    void SetStretchPanel(Widget frame);
    void Layout();
    void ShowPanel(PanelInfo* info, char show);
    void SetVisibleMask(int mask);
    int GetVisibleMask();
    // (1 << number of panels) - 1.
    int AllPanelsMask();

    int visibleCount;
    Widget lastFrame;
    Widget shell;
    MyList<PanelInfo> panels;
};

void AddPanelToggle(PanelInfo* info, Widget menu);
void PanelToggleCallback(Widget toggle, XtPointer info, XtPointer callData);
