/*
 * Builds the audio control panel and links its widgets to the engine in both directions. Create
 * lays out the port and mute toggles on the left, three 0-100 scales with labels and a
 * balance-centre button on the right, and a four-entry mode option menu below. Each widget
 * callback updates the stored balance, level, master or port mask and sends a message through
 * SendToEngine. The Set methods go the other way: they store values reported by the engine and
 * update the widgets without sending anything. Create must run before any Set or SetCaps call,
 * because those methods use the widget fields that Create fills in.
 */
#include "driver_panel.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "control_message.h"
#include "engine_link.h"
#include "form_layout.h"
#include "globals.h"
#include "images.h"

namespace {

// Output capability bits and the control each one makes sensitive.
enum {
    // These bits are tested by SetCaps, and CAP_BALANCE governs both the balance scale and its
    // centre button. Example: caps 0x13 is 0x10|0x02|0x01, so only the master scale, the level
    // scale and the speaker toggle stay sensitive.
    CAP_MASTER = 0x01,
    CAP_LEVEL = 0x02,
    CAP_BALANCE = 0x04,
    CAP_LINE_OUT = 0x08,
    CAP_SPEAKER = 0x10,
    CAP_HEADPHONE = 0x20,
    CAP_MUTE = 0x400000,
};

// Port mask bits.
enum { PORT_LINE_OUT = 1, PORT_SPEAKER = 2, PORT_HEADPHONE = 4 };

// Places `w` in row `row` of a form whose fractionBase counts the rows.
void AttachRow(Widget w, int row, int left, int right) {
    // With fractionBase 3, row 2 spans positions 2 to 3, which is the bottom third. left and right
    // are in the same fraction units.
    AttachAtPositions(w, left, right, row, row + 1);
}

// The toggle is left-aligned, starts unset and spans columns 0 to 4 of its form. Value changes
// reach `callback` with the panel as client data.
Widget MakeToggle(Widget parent, const char* name, int row, XtCallbackProc callback, DriverPanel* panel) {
    Widget toggle = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, XmNalignment,
                                            XmALIGNMENT_BEGINNING, XmNmarginHeight, 0, XmNset, False, nullptr);
    AttachRow(toggle, row, 0, 4);
    XtAddCallback(toggle, XmNvalueChangedCallback, callback, panel);
    return toggle;
}

// A horizontal 0-100 scale whose drags and releases both reach `callback`.
Widget MakeScale(Widget parent, const char* name, int value, XtCallbackProc callback, DriverPanel* panel) {
    // XmScale has no increment resources of its own: it steps by one, and by
    // scaleMultiple on a click in the trough.
    Widget scale = XtVaCreateManagedWidget(name, xmScaleWidgetClass, parent, XmNorientation, XmHORIZONTAL,
                                           XmNminimum, 0, XmNmaximum, 100, XmNscaleMultiple, 10, XmNvalue,
                                           value, nullptr);
    // valueChanged alone reports only the final position. The drag callback also sends a full
    // volume message at every step of a drag.
    XtAddCallback(scale, XmNvalueChangedCallback, callback, panel);
    XtAddCallback(scale, XmNdragCallback, callback, panel);
    return scale;
}

// Only valid in callbacks from a scale, whose call data is an XmScaleCallbackStruct.
int ScaleValue(XtPointer call) { return static_cast<XmScaleCallbackStruct*>(call)->value; }

bool ToggleSet(Widget w) { return XmToggleButtonGetState(w) != False; }

// Engine values beyond the scale's range: 100 and more show as 99.
int ClampLevel(int value) {
    // Examples: 100 gives 99, 150 gives 99, -5 gives 0, and 42 stays 42.
    if (value >= 100) return 99;
    return value < 0 ? 0 : value;
}

}  // namespace

// Balance 50 matches the balance scale's start value, and master and level match the other scales'
// start of 0. Ports 7 enables all three outputs even though the toggles start unset until SetPorts
// runs. The widget fields stay null until Create runs.
DriverPanel::DriverPanel()
    : balance(50), master(0), level(0), ports(PORT_LINE_OUT | PORT_SPEAKER | PORT_HEADPHONE), form(nullptr),
      masterScale(nullptr), levelScale(nullptr), balanceScale(nullptr), centerButton(nullptr),
      speakerToggle(nullptr), headphoneToggle(nullptr), lineOutToggle(nullptr), muteToggle(nullptr) {}

void DriverPanel::Create(Widget parent) {
    form = XtVaCreateWidget("driver_form", xmFormWidgetClass, parent, XmNfractionBase, 100, nullptr);

    // Four rows (fractionBase 4), one per toggle, stretched over the form's full height at its
    // left edge.
    Widget toggleForm = XtVaCreateWidget("toggle_driver_form", xmFormWidgetClass, form, XmNfractionBase, 4,
                                         XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_FORM, nullptr);
    speakerToggle = MakeToggle(toggleForm, "Speaker", 0, SpeakerCallback, this);
    headphoneToggle = MakeToggle(toggleForm, "Headphone", 1, HeadphoneCallback, this);
    lineOutToggle = MakeToggle(toggleForm, "Line Out", 2, LineOutCallback, this);
    muteToggle = MakeToggle(toggleForm, "Mute", 3, MuteCallback, this);
    XtManageChild(toggleForm);

    Widget scrollTextForm = XtVaCreateWidget(
        "scroll_text_driver_form", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
        XmATTACH_WIDGET, XmNleftWidget, toggleForm, XmNrightAttachment, XmATTACH_FORM, nullptr);

    // Created before scrollForm because scrollForm's right side attaches to it. Its three rows
    // line up with the three scales.
    Widget textForm = XtVaCreateWidget("text_driver_form", xmFormWidgetClass, scrollTextForm, XmNfractionBase, 3,
                                       XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    const char* labels[] = {"Master", "Volume", "Balance"};
    for (int row = 0; row < 3; row++) {
        Widget label = XtVaCreateManagedWidget(labels[row], xmLabelWidgetClass, textForm, XmNmarginHeight, 0, nullptr);
        AttachRow(label, row, 0, 3);
    }
    XtManageChild(textForm);

    // The scales stand left of their labels.
    Widget scrollForm = XtVaCreateWidget("scroll_driver_form", xmFormWidgetClass, scrollTextForm, XmNfractionBase, 3,
                                         XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET,
                                         XmNrightWidget, textForm, nullptr);
    // Sits in the bottom row (top at position 2 of 3) at the form's right edge. It shows the same
    // pixmap whether sensitive or not.
    centerButton = XtVaCreateManagedWidget(
        ">|<", xmPushButtonWidgetClass, scrollForm, XmNlabelType, XmPIXMAP, XmNlabelPixmap, balanceCenterIcon,
        XmNlabelInsensitivePixmap, balanceCenterIcon, XmNrecomputeSize, True, XmNmarginHeight, 0, XmNtopAttachment,
        XmATTACH_POSITION, XmNtopPosition, 2, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
        XmATTACH_FORM, nullptr);
    XtAddCallback(centerButton, XmNactivateCallback, CenterBalanceCallback, this);
    masterScale = MakeScale(scrollForm, "scale_driver_master", 0, MasterCallback, this);
    AttachRow(masterScale, 0, 0, 3);
    levelScale = MakeScale(scrollForm, "scale_driver_level", 0, LevelCallback, this);
    AttachRow(levelScale, 1, 0, 3);
    balanceScale = MakeScale(scrollForm, "scale_driver_balance", 50, BalanceCallback, this);
    AttachRow(balanceScale, 2, 0, 3);
    // This must come after AttachRow, which put the right edge at position 3. It replaces that
    // edge so the balance scale ends at the centre button instead of running under it.
    XtVaSetValues(balanceScale, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, centerButton, nullptr);
    XtManageChild(scrollForm);
    XtManageChild(scrollTextForm);

    // The compound strings are freed right after the menu is created, so they serve only to build
    // it.
    XmString mode = XmStringCreateLocalized((char*)"Mode:");
    XmString stereo = XmStringCreateLocalized((char*)"Stereo");
    XmString left = XmStringCreateLocalized((char*)"Mono left");
    XmString right = XmStringCreateLocalized((char*)"Mono right");
    XmString mix = XmStringCreateLocalized((char*)"Mono mix");
    // For a simple option menu, Motif passes each button's index to ModeCallback as client data: 0
    // Stereo, 1 Mono left, 2 Mono right, 3 Mono mix. The menu sits right of the toggles, below the
    // scale area, and reaches down to the form's bottom.
    Widget optionMenu = XmVaCreateSimpleOptionMenu(
        form, (char*)"option_menu", mode, 'M', 0, ModeCallback, XmVaPUSHBUTTON, stereo, (KeySym)'S', nullptr,
        nullptr, XmVaPUSHBUTTON, left, (KeySym)'l', nullptr, nullptr, XmVaPUSHBUTTON, right, (KeySym)'r', nullptr,
        nullptr, XmVaPUSHBUTTON, mix, (KeySym)'m', nullptr, nullptr, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
        scrollTextForm, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, toggleForm, XmNbottomAttachment,
        XmATTACH_FORM, nullptr);
    XmStringFree(mode);
    XmStringFree(stereo);
    XmStringFree(left);
    XmStringFree(right);
    XmStringFree(mix);
    XtManageChild(optionMenu);

    XtManageChild(form);
}

void DriverPanel::SendVolume() {
    // Arguments go in the order balance, level, master. Every scale change resends all three
    // stored values, not only the one that moved.
    SendToEngine(CV_MSG_SET_OUTPUT_VOLUME, balance, level, master);
}

void DriverPanel::SetPortBit(int bit, bool set) {
    // Example: with ports 7, SetPortBit(PORT_SPEAKER, false) gives 7 & ~2 = 5, and 5 is sent as
    // the whole mask.
    ports = set ? (ports | bit) : (ports & ~bit);
    SendToEngine(CV_MSG_SET_OUTPUT_PORTS, ports);
}

void DriverPanel::SetCaps(int caps) {
    // Capability bits are not stored. Each call recomputes all eight sensitivities from `caps`
    // alone.
    XtSetSensitive(masterScale, (caps & CAP_MASTER) != 0);
    XtSetSensitive(levelScale, (caps & CAP_LEVEL) != 0);
    XtSetSensitive(balanceScale, (caps & CAP_BALANCE) != 0);
    XtSetSensitive(centerButton, (caps & CAP_BALANCE) != 0);
    XtSetSensitive(lineOutToggle, (caps & CAP_LINE_OUT) != 0);
    XtSetSensitive(speakerToggle, (caps & CAP_SPEAKER) != 0);
    XtSetSensitive(headphoneToggle, (caps & CAP_HEADPHONE) != 0);
    XtSetSensitive(muteToggle, (caps & CAP_MUTE) != 0);
}

void DriverPanel::SetPorts(int mask) {
    ports = mask;
    // Notify False keeps the toggles' valueChanged callbacks from running, so showing the engine's
    // mask does not send SET_OUTPUT_PORTS back to it. The mute toggle is not touched here.
    XmToggleButtonSetState(speakerToggle, (mask & PORT_SPEAKER) != 0, False);
    XmToggleButtonSetState(headphoneToggle, (mask & PORT_HEADPHONE) != 0, False);
    XmToggleButtonSetState(lineOutToggle, (mask & PORT_LINE_OUT) != 0, False);
}

void DriverPanel::SetBalance(int value) {
    balance = ClampLevel(value);
    XmScaleSetValue(balanceScale, balance);
}

void DriverPanel::SetLevel(int value) {
    level = ClampLevel(value);
    XmScaleSetValue(levelScale, level);
}

void DriverPanel::SetMaster(int value) {
    master = ClampLevel(value);
    XmScaleSetValue(masterScale, master);
}

void DriverPanel::MasterCallback(Widget, XtPointer client, XtPointer call) {
    DriverPanel* panel = static_cast<DriverPanel*>(client);
    // Scale values from 0 to 100 are stored without ClampLevel. A value set by the user can
    // therefore reach 100, while values reported by the engine stop at 99.
    panel->master = ScaleValue(call);
    panel->SendVolume();
}

void DriverPanel::LevelCallback(Widget, XtPointer client, XtPointer call) {
    DriverPanel* panel = static_cast<DriverPanel*>(client);
    panel->level = ScaleValue(call);
    panel->SendVolume();
}

void DriverPanel::BalanceCallback(Widget, XtPointer client, XtPointer call) {
    DriverPanel* panel = static_cast<DriverPanel*>(client);
    panel->balance = ScaleValue(call);
    panel->SendVolume();
}

void DriverPanel::CenterBalanceCallback(Widget, XtPointer client, XtPointer) {
    DriverPanel* panel = static_cast<DriverPanel*>(client);
    // The code moves the scale itself rather than through a user action, so the stored value and
    // the scale are both set to the centre before the volume is sent.
    panel->balance = 50;
    XmScaleSetValue(panel->balanceScale, 50);
    panel->SendVolume();
}

void DriverPanel::MuteCallback(Widget w, XtPointer, XtPointer) {
    // The panel keeps no mute state. The toggle's own state chooses between the mute and unmute
    // commands.
    SendToEngine(ToggleSet(w) ? CV_MSG_COMMAND_OUTPUT_MUTE : CV_MSG_COMMAND_OUTPUT_UNMUTE);
}

void DriverPanel::LineOutCallback(Widget w, XtPointer client, XtPointer) {
    static_cast<DriverPanel*>(client)->SetPortBit(PORT_LINE_OUT, ToggleSet(w));
}

void DriverPanel::SpeakerCallback(Widget w, XtPointer client, XtPointer) {
    static_cast<DriverPanel*>(client)->SetPortBit(PORT_SPEAKER, ToggleSet(w));
}

void DriverPanel::HeadphoneCallback(Widget w, XtPointer client, XtPointer) {
    static_cast<DriverPanel*>(client)->SetPortBit(PORT_HEADPHONE, ToggleSet(w));
}

void DriverPanel::ModeCallback(Widget, XtPointer client, XtPointer) {
    // Here the client data is the option menu's button index, not the panel. Any value outside 0
    // to 3 writes an error line to stderr and ends the process.
    intptr_t index = reinterpret_cast<intptr_t>(client);
    if (index < 0 || index > 3) {
        fprintf(stderr, "OSTREL: Driver option box returns funny value.\n");
        exit(1);
    }
    SendToEngine(CV_MSG_SET_OUTPUT_CHANNELS, (int)index);
}
