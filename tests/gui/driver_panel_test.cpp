// The audio output panel on a real X server: real pointer input on its
// scales, toggles, centre button and mode menu, and the exact control
// messages that reach a scripted engine.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <Xm/Frame.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>

#include <functional>
#include <string>

#include "driver_panel.h"
#include "globals.h"
#include "gui_fixture.h"

namespace {

// Every test starts with a realized, viewable panel inside a frame. Every command the panel sends
// is queued in the scripted engine, where the test reads it.
class DriverPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // When GuiTest::SetUp skipped the test (no display), no widget is created.
        if (IsSkipped()) return;
        UseEngine();
        Widget frame = XtVaCreateManagedWidget("driver_frame", xmFrameWidgetClass, topLevel, nullptr);
        panel = UsePanel(driverPanel);
        panel->Create(frame);
        XtRealizeWidget(topLevel);
        // Pointer events only reach mapped windows, so the tests wait for the form to be viewable.
        // A fatal failure here stops the test body from running.
        ASSERT_TRUE(WaitViewable(panel->GetForm()));
        // Drains pending events so that each test starts from a quiet queue.
        PumpIdle();
    }

    // The next command, which must be SET_OUTPUT_VOLUME with these values.
    void ExpectVolume(int balance, int level, int master) {
        // An ASSERT here returns only from this helper, and the caller goes on to its next step.
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        ASSERT_EQ(m.code, CV_MSG_SET_OUTPUT_VOLUME) << MessageText(m);
        EXPECT_EQ(m.volume.balance, balance);
        EXPECT_EQ(m.volume.level, level);
        EXPECT_EQ(m.volume.master, master);
    }
    // Draining consumes every command still queued, so a stray message fails here and is gone
    // afterwards.
    void ExpectNothingMore() { EXPECT_TRUE(engine->DrainCodes().empty()); }

    DriverPanel* panel = nullptr;
};

// The scroll bar child inside the scale. XtNameToWidget gives NULL when there is none.
Widget ScrollBarOf(Widget scale) { return XtNameToWidget(scale, "Scrollbar"); }

// The centre of the slider in its scroll bar's coordinates.
void SliderCentre(Widget scale, int* x, int* y) {
    Widget bar = ScrollBarOf(scale);
    int value, size, increment, page, minimum, maximum;
    XmScrollBarGetValues(bar, &value, &size, &increment, &page);
    Dimension width, height, highlight, shadow;
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNwidth, &width, XmNheight, &height,
                  XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow, nullptr);
    // The slider moves in the bar's width minus the highlight and shadow on both sides. With width
    // 200, highlight 2, shadow 2, minimum 0, maximum 100, value 40 and size 10, x = 4 + 192 * 45 /
    // 100 = 90.
    double trough = width - 2.0 * (highlight + shadow);
    double range = maximum - minimum;
    *x = (int)(highlight + shadow + trough * (value - minimum + size / 2.0) / range);
    *y = height / 2;
}

// Each trough click moves a scale by 10 and sends all three stored values. Starting from balance
// 50, level 0 and master 0, the right click on master gives (50,0,10), then level (50,10,10), a
// left click on balance 40, a right one 50.
TEST_F(DriverPanelTest, TroughClicksSendTheVolumeWithTheStoredValues) {
    ClickScaleTrough(panel->masterScale, true);
    ExpectVolume(50, 0, 10);
    ClickScaleTrough(panel->levelScale, true);
    ExpectVolume(50, 10, 10);
    ClickScaleTrough(panel->balanceScale, false);
    ExpectVolume(40, 10, 10);
    ClickScaleTrough(panel->balanceScale, true);
    ExpectVolume(50, 10, 10);
    EXPECT_EQ(panel->GetMaster(), 10);
    EXPECT_EQ(panel->GetLevel(), 10);
    EXPECT_EQ(panel->GetBalance(), 50);
    ExpectNothingMore();
}

// Every drag step goes to the engine, and the release leaves the scale's value.
TEST_F(DriverPanelTest, DraggingAScaleSendsEveryStep) {
    // A pointer to the scale's member and the value the drag must go beyond.
    struct Case {
        const char* name;
        Widget DriverPanel::*scale;
        int start;
    } cases[] = {
        {"master", &DriverPanel::masterScale, 0},
        {"level", &DriverPanel::levelScale, 0},
        {"balance", &DriverPanel::balanceScale, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget scale = panel->*c.scale;
        int x, y, rx, ry;
        SliderCentre(scale, &x, &y);
        // The pointer moves onto the slider before the press, since a press in the trough would
        // page rather than drag.
        WidgetRootPosition(ScrollBarOf(scale), x, y, &rx, &ry);
        MovePointer(rx, ry);
        PumpIdle();
        PressButton(1);
        PumpIdle();
        // Four moves of 10 pixels to the right, each pumped so that the scale handles every
        // motion.
        for (int step = 1; step <= 4; step++) {
            MovePointer(rx + 10 * step, ry);
            PumpIdle();
        }
        ReleaseButton(1);
        PumpIdle();

        int value = 0;
        XmScaleGetValue(scale, &value);
        ASSERT_GT(value, c.start);
        int messages = 0;
        ControlMessage m = {}, last = {};
        // Reads until 300 ms pass with no command. Every command must be a volume message, and the
        // last one is kept.
        while (engine->NextCommand(&m, 300)) {
            ASSERT_EQ(m.code, CV_MSG_SET_OUTPUT_VOLUME) << MessageText(m);
            last = m;
            messages++;
        }
        EXPECT_GE(messages, 4) << "drag steps and the release";
        // Picks the field of the dragged scale from the last message, which must equal the scale's
        // value after the release.
        int sent = c.scale == &DriverPanel::masterScale  ? last.volume.master
                   : c.scale == &DriverPanel::levelScale ? last.volume.level
                                                         : last.volume.balance;
        EXPECT_EQ(sent, value);
    }
    EXPECT_GT(panel->GetMaster(), 0);
    EXPECT_GT(panel->GetLevel(), 0);
    EXPECT_GT(panel->GetBalance(), 50);
}

// The centre button sends balance 50 with the stored level and master. SetLevel and SetMaster send
// nothing, so the right click on balance gives (60,30,70) and centring gives (50,30,70), also
// moving the scale to 50.
TEST_F(DriverPanelTest, CentreButtonSendsFiftyWithTheStoredLevelAndMaster) {
    // Never touched: level and master are still 0.
    ClickWidget(panel->centerButton);
    ExpectVolume(50, 0, 0);

    panel->SetLevel(30);
    panel->SetMaster(70);
    ClickScaleTrough(panel->balanceScale, true);
    ExpectVolume(60, 30, 70);
    ClickWidget(panel->centerButton);
    ExpectVolume(50, 30, 70);
    int value = 0;
    XmScaleGetValue(panel->balanceScale, &value);
    EXPECT_EQ(value, 50);
    ExpectNothingMore();
}

TEST_F(DriverPanelTest, EngineValuesOfHundredOrMoreAreStoredAsNinetyNine) {
    panel->SetMaster(100);
    panel->SetLevel(255);
    panel->SetBalance(100);
    int value = 0;
    XmScaleGetValue(panel->masterScale, &value);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(panel->GetMaster(), 99);
    EXPECT_EQ(panel->GetLevel(), 99);
    EXPECT_EQ(panel->GetBalance(), 99);
    ExpectNothingMore();  // the setters send nothing

    // From the stored 99, a left click gives balance 89 with level and master at 99.
    ClickScaleTrough(panel->balanceScale, false);
    ExpectVolume(89, 99, 99);
}

// The bits follow from the masks: speaker is 2 (7 to 5), line out 1 (5 to 4) and headphone 4 (4 to
// 0). Clicking them back in gives 2, 3 and 7.
TEST_F(DriverPanelTest, PortTogglesSendTheWholeMask) {
    panel->SetPorts(7);
    EXPECT_TRUE(XmToggleButtonGetState(panel->speakerToggle));
    EXPECT_TRUE(XmToggleButtonGetState(panel->headphoneToggle));
    EXPECT_TRUE(XmToggleButtonGetState(panel->lineOutToggle));
    ExpectNothingMore();

    struct Case {
        Widget DriverPanel::*toggle;
        int mask;
    } cases[] = {
        {&DriverPanel::speakerToggle, 5},   {&DriverPanel::lineOutToggle, 4}, {&DriverPanel::headphoneToggle, 0},
        {&DriverPanel::speakerToggle, 2},   {&DriverPanel::lineOutToggle, 3}, {&DriverPanel::headphoneToggle, 7},
    };
    for (const Case& c : cases) {
        ClickWidget(panel->*c.toggle);
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        ASSERT_EQ(m.code, CV_MSG_SET_OUTPUT_PORTS) << MessageText(m);
        EXPECT_EQ(m.ports.ports, c.mask);
        EXPECT_EQ(panel->GetPorts(), c.mask);
    }

    // SetPorts(4) turns on only the headphone toggle and sends nothing.
    panel->SetPorts(4);
    EXPECT_FALSE(XmToggleButtonGetState(panel->speakerToggle));
    EXPECT_TRUE(XmToggleButtonGetState(panel->headphoneToggle));
    EXPECT_FALSE(XmToggleButtonGetState(panel->lineOutToggle));
    ExpectNothingMore();
}

TEST_F(DriverPanelTest, MuteAndUnmuteLeaveThePortsAlone) {
    ClickWidget(panel->muteToggle);
    ControlMessage m;
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_OUTPUT_MUTE) << MessageText(m);
    ClickWidget(panel->muteToggle);
    ASSERT_TRUE(engine->NextCommand(&m));
    EXPECT_EQ(m.code, CV_MSG_COMMAND_OUTPUT_UNMUTE) << MessageText(m);
    // The mask is still 7, the value the panel holds without any SetPorts in this test.
    EXPECT_EQ(panel->GetPorts(), 7);
    ExpectNothingMore();
}

TEST_F(DriverPanelTest, ModeMenuSendsTheChosenIndex) {
    Widget option = XtNameToWidget(panel->GetForm(), "option_menu");
    ASSERT_NE(option, nullptr);
    Widget cascade = XmOptionButtonGadget(option);
    Widget pulldown = nullptr;
    XtVaGetValues(option, XmNsubMenuId, &pulldown, nullptr);
    ASSERT_NE(pulldown, nullptr);
    // Not in item order, so each pick differs from the previous choice.
    for (int index : {2, 1, 3, 0}) {
        SCOPED_TRACE(index);
        std::string name = "button_" + std::to_string(index);
        Widget item = XtNameToWidget(pulldown, name.c_str());
        ASSERT_NE(item, nullptr);
        // Press on the option button, drag to the item, release there.
        Dimension w, h;
        XtVaGetValues(cascade, XmNwidth, &w, XmNheight, &h, nullptr);
        int rx, ry;
        WidgetRootPosition(cascade, w / 2, h / 2, &rx, &ry);
        MovePointer(rx, ry);
        PumpIdle();
        PressButton(1);
        // The pulldown's parent is its menu shell, which must be viewable before the item can be
        // reached.
        ASSERT_TRUE(WaitViewable(XtParent(pulldown)));
        XtVaGetValues(item, XmNwidth, &w, XmNheight, &h, nullptr);
        WidgetRootPosition(item, w / 2, h / 2, &rx, &ry);
        MovePointer(rx, ry);
        // A release sooner than the multi-click time after the press only
        // posts the menu.
        PumpFor(XtGetMultiClickTime(display) + 50);
        ReleaseButton(1);
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        ASSERT_EQ(m.code, CV_MSG_SET_OUTPUT_CHANNELS) << MessageText(m);
        EXPECT_EQ(m.channels.channels, index);
        Widget chosen = nullptr;
        XtVaGetValues(option, XmNmenuHistory, &chosen, nullptr);
        EXPECT_EQ(chosen, item);
        // The menu must close before the next press on the option button.
        ASSERT_TRUE(PumpUntil([&] { return !XtIsManaged(pulldown); }));
    }
    ExpectNothingMore();
}

TEST_F(DriverPanelTest, ModeOutsideTheMenuEndsTheProgram) {
    // Client data 4 lies outside the items 0 to 3. EXPECT_EXIT runs the call in a child process
    // and checks its status of 1 and the message.
    EXPECT_EXIT(DriverPanel::ModeCallback(nullptr, reinterpret_cast<XtPointer>(4), nullptr),
                ::testing::ExitedWithCode(1), "OSTREL: Driver option box returns funny value.");
}

// The bits are master 0x01, level 0x02, balance 0x04 (which also sets the centre button), line out
// 0x08, speaker 0x10, headphone 0x20 and mute 0x400000. The combined rows check several bits at
// once.
TEST_F(DriverPanelTest, CapabilitiesSetTheSensitivity) {
    struct Case {
        int caps;
        bool master, level, balance, lineOut, speaker, headphone, mute;
    } cases[] = {
        {0x0, false, false, false, false, false, false, false},
        {0x400007, true, true, true, false, false, false, true},
        {0x38, false, false, false, true, true, true, false},
        {0x01, true, false, false, false, false, false, false},
        {0x02, false, true, false, false, false, false, false},
        {0x04, false, false, true, false, false, false, false},
        {0x08, false, false, false, true, false, false, false},
        {0x10, false, false, false, false, true, false, false},
        {0x20, false, false, false, false, false, true, false},
        {0x400000, false, false, false, false, false, false, true},
        {0x40003F, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        panel->SetCaps(c.caps);
        EXPECT_EQ(XtIsSensitive(panel->masterScale), c.master);
        EXPECT_EQ(XtIsSensitive(panel->levelScale), c.level);
        EXPECT_EQ(XtIsSensitive(panel->balanceScale), c.balance);
        EXPECT_EQ(XtIsSensitive(panel->centerButton), c.balance);
        EXPECT_EQ(XtIsSensitive(panel->lineOutToggle), c.lineOut);
        EXPECT_EQ(XtIsSensitive(panel->speakerToggle), c.speaker);
        EXPECT_EQ(XtIsSensitive(panel->headphoneToggle), c.headphone);
        EXPECT_EQ(XtIsSensitive(panel->muteToggle), c.mute);
    }
}

// An insensitive control ignores the pointer: nothing reaches the engine.
TEST_F(DriverPanelTest, InsensitiveControlsSendNothing) {
    // Only the level bit is set, so the four clicks before it send nothing. The level trough click
    // sends (50,10,0).
    panel->SetCaps(0x02);
    ClickWidget(panel->muteToggle);
    ClickWidget(panel->speakerToggle);
    ClickScaleTrough(panel->masterScale, true);
    ClickWidget(panel->centerButton);
    ExpectNothingMore();
    ClickScaleTrough(panel->levelScale, true);
    ExpectVolume(50, 10, 0);
}

}  // namespace
