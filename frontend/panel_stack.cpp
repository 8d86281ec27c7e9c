// The stack of six panels.
#include "panel_stack.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/ToggleBG.h>

#include "form_layout.h"
#include "globals.h"

namespace {

// A panel has one toggle in the Panels menu and one in each popup; both helpers set every one of
// them alike.
void SetTogglesSensitive(PanelInfo* info, Boolean sensitive) {
    for (MyListLink* l = info->toggles.first; l; l = l->next) XtSetSensitive(*MyList<Widget>::Item(l), sensitive);
}

void SetTogglesState(PanelInfo* info, Boolean set) {
    for (MyListLink* l = info->toggles.first; l; l = l->next)
        XtVaSetValues(*MyList<Widget>::Item(l), XmNset, set, nullptr);
}

}  // namespace

// visibleCount starts at 0 and AddPanel counts each new panel as visible.
PanelStack::PanelStack(Widget shell) : visibleCount(0), lastFrame(nullptr), shell(shell) {}

Widget PanelStack::AddPanel(Widget form, const char* name, PanelObject* panel) {
    // Left and right attachments make each frame span the form's width; Layout sets the top and
    // bottom.
    Widget frame = XtVaCreateWidget("driver_frame", xmFrameWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                    XmNrightAttachment, XmATTACH_FORM, nullptr);
    lastFrame = frame;
    // A new panel starts visible, above the stretch panel and with no exclusive partner.
    PanelInfo* info = new PanelInfo{MyString(name), frame, MyList<Widget>(), 0, 1, this, PANEL_ABOVE_STRETCH, nullptr};
    panels.Append(info);
    visibleCount += 1;
    // The panel's info is set only after Create returns, so Create cannot use it.
    panel->Create(frame);
    XtManageChild(frame);
    panel->info = info;
    return frame;
}

void PanelStack::SetStretchPanel(Widget frame) {
    // Walks in order: panels before `frame` stay above, `frame` stretches, and the ones after
    // become below, for example Menu and Audio control above, Playlist stretching, Radio, Infos
    // and Track below.
    PanelAttach attach = PANEL_ABOVE_STRETCH;
    ForEachPanel(panels, [&](PanelInfo* p) {
        if (p->frame == frame) {
            p->attach = PANEL_STRETCH;
            attach = PANEL_BELOW_STRETCH;
        } else {
            p->attach = attach;
        }
    });
    Layout();
}

void PanelStack::Layout() {
    // The visible frames in order, so each knows its visible neighbours.
    MyListLink* link = panels.first;
    Widget previous = nullptr;
    for (; link; link = link->next) {
        PanelInfo* p = MyList<PanelInfo>::Item(link);
        if (!p->visible) continue;
        Widget next = nullptr;
        // Looks ahead past hidden panels for the next visible one, so hidden frames are skipped
        // when attaching.
        for (MyListLink* n = link->next; n; n = n->next) {
            PanelInfo* q = MyList<PanelInfo>::Item(n);
            if (q->visible) {
                next = q->frame;
                break;
            }
        }
        FrameEdges edges = PlanFrameEdges(p->attach, previous != nullptr, next != nullptr);
        // An unplaced frame keeps its attachments but still counts as the previous frame for the
        // next visible one.
        if (!edges.placed) {
            previous = p->frame;
            continue;
        }
        if (edges.top != EDGE_NONE)
            AttachBelow(p->frame, previous);
        else
            XtVaSetValues(p->frame, XmNtopAttachment, XmATTACH_NONE, nullptr);
        if (edges.bottom != EDGE_NONE)
            AttachAbove(p->frame, next);
        else
            XtVaSetValues(p->frame, XmNbottomAttachment, XmATTACH_NONE, nullptr);
        previous = p->frame;
    }
}

void PanelStack::ShowPanel(PanelInfo* info, char show) {
    if (show) {
        // With one panel visible its toggles were made insensitive; showing a second one enables
        // them again.
        if (visibleCount == 1) ForEachPanel(panels, [](PanelInfo* p) {
                if (p->visible) SetTogglesSensitive(p, True);
            });
        info->visible = 1;
        SetTogglesState(info, True);
        XtManageChild(info->frame);
        visibleCount += 1;
        Layout();
    } else {
        // The height is stored before the frame is unmanaged, so a later show can count it in the
        // sum.
        XtVaGetValues(info->frame, XmNheight, &info->height, nullptr);
        info->visible = 0;
        SetTogglesState(info, False);
        XtUnmanageChild(info->frame);
        visibleCount -= 1;
        Layout();
        // When one panel is left, its toggles are made insensitive so the last panel cannot be
        // hidden.
        if (visibleCount == 1) ForEachPanel(panels, [](PanelInfo* p) {
                if (p->visible) SetTogglesSensitive(p, False);
            });
    }
    Dimension sum = 0;
    ForEachPanel(panels, [&](PanelInfo* p) {
        if (p->visible) sum += p->height;
    });
    ForEachPanel(panels, [&](PanelInfo* p) {
        // Only the stretch panel's entry sets the shell, from the visible sum and whether the
        // stretch panel itself is shown.
        if (p->attach != PANEL_STRETCH) return;
        ShellHeights heights = PlanShellHeights(sum, p->visible, p->height);
        XtVaSetValues(shell, XmNheight, (Dimension)heights.height, XmNminHeight, (Dimension)heights.minHeight,
                      XmNmaxHeight, heights.maxHeight, nullptr);
    });
    // Showing a panel hides its exclusive partner through a second call that passes 0.
    if (show && info->exclusive && info->exclusive->visible) ShowPanel(info->exclusive, 0);
}

void PanelStack::SetVisibleMask(int mask) {
    // A mask that hides every panel would leave an empty window: show them all.
    if ((mask & AllPanelsMask()) == 0) mask = AllPanelsMask();
    // Bit 0 is the first panel added: mask 5 shows the first and third panels and hides the rest,
    // and with six panels 64 masks to 0 and shows all.
    ForEachPanel(panels, [&](PanelInfo* p) {
        bool want = mask & 1;
        if (want && !p->visible)
            ShowPanel(p, 1);
        else if (!want && p->visible)
            ShowPanel(p, 0);
        mask >>= 1;
    });
}

int PanelStack::GetVisibleMask() {
    // The inverse of SetVisibleMask: bit i is set when the i-th panel added is visible.
    int mask = 0, bit = 1;
    ForEachPanel(panels, [&](PanelInfo* p) {
        if (p->visible) mask |= bit;
        bit <<= 1;
    });
    return mask;
}

int PanelStack::AllPanelsMask() {
    // Six panels give (1 << 6) - 1 = 63.
    return (1 << panels.linkCount) - 1;
}

void AddPanelToggle(PanelInfo* info, Widget menu) {
    // Made set, which holds only while the panel is visible; every toggle is added at start-up,
    // when all panels are.
    Widget toggle = XtVaCreateManagedWidget(info->name.Text(), xmToggleButtonGadgetClass, menu, XmNset, True, nullptr);
    XtAddCallback(toggle, XmNvalueChangedCallback, PanelToggleCallback, info);
    // The list holds pointers, so the widget handle is copied to the heap.
    info->toggles.Append(new Widget(toggle));
}

void PanelToggleCallback(Widget toggle, XtPointer client, XtPointer) {
    PanelInfo* info = static_cast<PanelInfo*>(client);
    Boolean set = False;
    XtVaGetValues(toggle, XmNset, &set, nullptr);
    // ShowPanel then sets every toggle of the panel, this one included, to the new state.
    info->owner->ShowPanel(info, set ? 1 : 0);
}
