// The panel stack: masks, the toggles that follow each other, the last
// visible panel's insensitive toggles, and the shell's height limits.
#include <gtest/gtest.h>  // before the X headers, which define None

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>

#include <cstring>
#include <vector>

#include "globals.h"
#include "gui_fixture.h"
#include "main_window.h"
#include "panel_stack.h"

namespace {

// A panel of a fixed height.
class BlockPanel : public PanelObject {
public:
    explicit BlockPanel(Dimension height) : height(height) {}
    // The label gets its fixed height with recomputeSize off, so Motif does not shrink it to fit
    // its text and each panel keeps the height it was given.
    void Create(Widget parent) override {
        XtVaCreateManagedWidget("block", xmLabelWidgetClass, parent, XmNheight, height, XmNrecomputeSize, False,
                                nullptr);
    }
    Dimension height;
};

// Builds six fixed-height panels on a form under the shell, makes Playlist (index 2) the stretch
// panel, and gives each panel one toggle in a pulldown.
class PanelStackTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        Widget form = XtVaCreateWidget("form", xmFormWidgetClass, topLevel, nullptr);
        stack = new PanelStack(topLevel);
        panelStack = stack;
        menu = XmCreatePulldownMenu(form, (char*)"menu", nullptr, 0);
        const char* names[] = {"Menu", "Audio control", "Playlist", "Radio", "Infos", "Track"};
        const Dimension heights[] = {30, 60, 100, 40, 50, 35};
        for (int i = 0; i < 6; i++) {
            panels[i] = new BlockPanel(heights[i]);  // panels live as long as the process, as in the player
            Widget frame = stack->AddPanel(form, names[i], panels[i]);
            frames.push_back(frame);
        }
        stack->SetStretchPanel(frames[2]);
        // Toggles are added in the stack's list order; the tests take info[i] to be the panel of
        // frames[i], the order of AddPanel.
        for (MyListLink* l = stack->panels.first; l; l = l->next) {
            info.push_back(MyList<PanelInfo>::Item(l));
            AddPanelToggle(info.back(), menu);
        }
        XtManageChild(form);
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(topLevel));
        // Heights are read back after realization, since VisibleSum adds these stored heights
        // rather than the requested ones.
        for (PanelInfo* p : info) XtVaGetValues(p->frame, XmNheight, &p->height, nullptr);
    }

    // The shell's height (a Dimension) or one of its size hints (ints).
    int Shell(const char* resource) {
        // Height is a Dimension, narrower than an int, so it is read into its own type; the size
        // hints are ints and go straight into `value`.
        if (strcmp(resource, XmNheight) == 0) {
            Dimension height = 0;
            XtVaGetValues(topLevel, XmNheight, &height, nullptr);
            return height;
        }
        int value = 0;
        XtVaGetValues(topLevel, resource, &value, nullptr);
        return value;
    }

    // Adds the stored heights of the visible panels; all six together make 315, well inside a
    // Dimension.
    Dimension VisibleSum() {
        Dimension sum = 0;
        for (PanelInfo* p : info)
            if (p->visible) sum += p->height;
        return sum;
    }

    static inline PanelObject* panels[6];
    static inline PanelStack* stack = nullptr;
    Widget menu = nullptr;
    std::vector<Widget> frames;
    std::vector<PanelInfo*> info;
};

// Bit i stands for panel i: bits above the six panels are dropped (0x7c2 gives 0x02), and an empty
// mask shows every panel (0x3f).
TEST_F(PanelStackTest, MasksShowAndHideInCreationOrder) {
    struct Case {
        int mask, expected;
    } cases[] = {{0x24, 0x24}, {0x3f, 0x3f}, {0x05, 0x05}, {0x7c0 | 0x02, 0x02}, {0, 0x3f}};
    for (const Case& c : cases) {
        stack->SetVisibleMask(c.mask);
        EXPECT_EQ(stack->GetVisibleMask(), c.expected) << "mask " << c.mask;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(XtIsManaged(frames[i]), (c.expected >> i) & 1) << "mask " << c.mask << " panel " << i;
    }
}

// With Playlist alone shown, its toggle is insensitive; once a second panel is shown, it can be
// hidden again.
TEST_F(PanelStackTest, TheLastVisiblePanelCannotBeHidden) {
    stack->SetVisibleMask(0x04);
    Widget toggle = *MyList<Widget>::Item(info[2]->toggles.first);
    EXPECT_FALSE(XtIsSensitive(toggle));
    stack->SetVisibleMask(0x06);
    EXPECT_TRUE(XtIsSensitive(toggle));
}

// While the stretch panel is visible, the minimum height swaps its height for 40. For example,
// with the other panels shown the height is 275, so the minimum is 275 − 100 + 40 = 215.
TEST_F(PanelStackTest, ShellHeightFollowsTheVisiblePanels) {
    stack->ShowPanel(info[3], 0);  // stretch panel visible: resizable from 40 pixels of playlist up to 2048
    EXPECT_EQ(Shell(XmNheight), VisibleSum());
    EXPECT_EQ(Shell(XmNminHeight), VisibleSum() - info[2]->height + 40);
    EXPECT_EQ(Shell(XmNmaxHeight), 2048);
    stack->ShowPanel(info[2], 0);  // stretch panel hidden: fixed height
    Dimension sum = VisibleSum();
    EXPECT_EQ(Shell(XmNheight), sum);
    EXPECT_EQ(Shell(XmNminHeight), sum);
    EXPECT_EQ(Shell(XmNmaxHeight), sum);
}

// A second toggle for Infos sits in another pulldown. The first toggle is cleared by hand and its
// callback is called directly; the frame must then be unmanaged and the second toggle cleared too.
TEST_F(PanelStackTest, ToggleInAMenuHidesThePanelAndKeepsItsOtherTogglesInStep) {
    Widget second = XmCreatePulldownMenu(frames[0], (char*)"other", nullptr, 0);
    AddPanelToggle(info[4], second);
    Widget first = *MyList<Widget>::Item(info[4]->toggles.first);
    Widget other = *MyList<Widget>::Item(info[4]->toggles.last);
    XtVaSetValues(first, XmNset, False, nullptr);
    PanelToggleCallback(first, info[4], nullptr);
    EXPECT_FALSE(XtIsManaged(frames[4]));
    Boolean set = True;
    XtVaGetValues(other, XmNset, &set, nullptr);
    EXPECT_FALSE(set);
}

// Buttons 1 and 2 must leave the popup unmanaged. Button 3 is pressed with the pointer at the
// centre of the block, and the popup may take up to two seconds to appear.
TEST_F(PanelStackTest, PopupOpensOnlyWithButtonThree) {
    Widget inner = XtNameToWidget(frames[1], "block");
    CreatePanelPopup(frames[1], inner);
    Widget popup = XtNameToWidget(frames[1], "*popup");
    ASSERT_NE(popup, nullptr);
    for (int button : {1, 2}) {
        ClickWidget(inner, button);
        PumpFor(100);
        EXPECT_FALSE(XtIsManaged(popup)) << "button " << button;
    }
    Dimension width = 0, height = 0;
    XtVaGetValues(inner, XmNwidth, &width, XmNheight, &height, nullptr);
    int x, y;
    WidgetRootPosition(inner, width / 2, height / 2, &x, &y);
    MovePointer(x, y);
    PumpIdle();
    PressButton(3);
    EXPECT_TRUE(PumpUntil([&] { return XtIsManaged(popup); }, 2000));
    // The button is released afterwards so that no button stays down for the tests that follow.
    ReleaseButton(3);
}

}  // namespace
