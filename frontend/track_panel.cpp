// The "Track" panel: play/pause, stop, back to the start and the position slider.
#include "track_panel.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>

#include "control_message.h"
#include "engine_link.h"
#include "form_layout.h"
#include "globals.h"
#include "images.h"
#include "led_panel.h"

namespace {

const unsigned long SEEK_DELAY_MS = 500;  // after the user's last movement
// Paired with position 0, this range makes the seek message point at the very start; seek messages
// carry a value and the maximum it is measured against.
const int SEEK_TO_START_RANGE = 300;

void ReadSlider(Widget slider, int* value, int* maximum) {
    XtVaGetValues(slider, XmNvalue, value, XmNmaximum, maximum, nullptr);
}

}  // namespace

// range starts at -1 so that the first SetPosition, whatever range it brings, writes the slider's
// maximum.
TrackPanel::TrackPanel()
    : form(nullptr), playButton(nullptr), stopButton(nullptr), startButton(nullptr), slider(nullptr), seekTimer(0),
      range(-1) {}

// A push button showing `icon`, placed right of `left` (the form's edge when
// NULL); `insensitive` also shows the icon while the button is insensitive.
static Widget IconButton(Widget form, const char* name, Pixmap icon, Widget left, bool insensitive,
                         XtCallbackProc callback, XtPointer client) {
    Widget button = XtVaCreateManagedWidget(
        name, xmPushButtonWidgetClass, form, XmNmarginHeight, 0, XmNmarginWidth, 0, XmNlabelType, XmPIXMAP,
        XmNlabelPixmap, icon, nullptr);
    if (insensitive) XtVaSetValues(button, XmNlabelInsensitivePixmap, icon, nullptr);
    AttachInRow(button, left);
    XtAddCallback(button, XmNactivateCallback, callback, client);
    return button;
}

void TrackPanel::Create(Widget parent) {
    form = XtVaCreateWidget("track_form", xmFormWidgetClass, parent, nullptr);
    playButton = IconButton(form, "Play ", playIcon, nullptr, false, PlayCallback, this);
    // Stop and Start stay insensitive until UpdateButtons sees a playing or paused player; passing
    // true keeps their icons visible while they are greyed.
    stopButton = IconButton(form, "Stop", stopIcon, playButton, true, StopCallback, this);
    XtSetSensitive(stopButton, False);
    startButton = IconButton(form, "Start", startIcon, stopButton, true, StartCallback, this);
    XtSetSensitive(startButton, False);
    // The maximum of 300 is rewritten by the first SetPosition, since range is still -1 then.
    slider = XtVaCreateManagedWidget(
        "time_slide_bar", xmScaleWidgetClass, form, XmNorientation, XmHORIZONTAL, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, startButton,
        XmNrightAttachment, XmATTACH_FORM, XmNwidth, 200, XmNminimum, 0, XmNmaximum, 300, XmNscaleMultiple, 15,
        XmNvalue, 0, nullptr);
    XtAddCallback(slider, XmNvalueChangedCallback, ValueChangedCallback, this);
    XtAddCallback(slider, XmNdragCallback, DragCallback, this);
    XtManageChild(form);
}

// Clamps the position to the range (offset 350 with range 300 shows 300) and writes the maximum
// only when the range changed, in the same call as the value, so the value is never set against a
// stale maximum.
void TrackPanel::SetPosition(int offset, int newRange) {
    int value = offset < newRange ? offset : newRange;
    if (newRange != range) {
        XtVaSetValues(slider, XmNvalue, value, XmNmaximum, newRange, nullptr);
        range = newRange;
    } else {
        XtVaSetValues(slider, XmNvalue, value, nullptr);
    }
}

// The play button shows the pause icon only while playing; Stop and Start are usable while playing
// or paused.
void TrackPanel::UpdateButtons() {
    bool active = guiPlayerState == GUI_PLAYING || guiPlayerState == GUI_PAUSED;
    XtVaSetValues(playButton, XmNlabelPixmap, guiPlayerState == GUI_PLAYING ? pauseIcon : playIcon, nullptr);
    XtSetSensitive(stopButton, active);
    XtSetSensitive(startButton, active);
}

// In any other state, such as GUI_NOT_READY, nothing is sent.
void TrackPanel::PlayPause() {
    if (guiPlayerState == GUI_PLAYING)
        SendToEngine(CV_MSG_COMMAND_PAUSE);
    else if (guiPlayerState == GUI_STOPPED || guiPlayerState == GUI_PAUSED)
        SendToEngine(CV_MSG_COMMAND_PLAY);
}

void TrackPanel::Stop() {
    SendToEngine(CV_MSG_COMMAND_STOP);
}

void TrackPanel::SeekToStart() {
    if (guiPlayerState == GUI_PLAYING || guiPlayerState == GUI_PAUSED)
        SendToEngine(CV_MSG_COMMAND_SEEK, 0, SEEK_TO_START_RANGE);
}

void TrackPanel::SetSeekable(char seekable) {
    XtSetSensitive(slider, seekable ? True : False);
}

void TrackPanel::PlayCallback(Widget, XtPointer client, XtPointer) {
    if (guiInputState != GUI_INPUT_NONE) static_cast<TrackPanel*>(client)->PlayPause();
}

void TrackPanel::StopCallback(Widget, XtPointer client, XtPointer) {
    static_cast<TrackPanel*>(client)->Stop();
}

void TrackPanel::StartCallback(Widget, XtPointer client, XtPointer) {
    static_cast<TrackPanel*>(client)->SeekToStart();
}

// Each drag movement shows the seeking LED and restarts the SEEK_DELAY_MS timer, removing the
// pending one when drag.Move reports true, so the seek goes out only once the slider has rested
// for half a second.
void TrackPanel::DragCallback(Widget, XtPointer client, XtPointer) {
    TrackPanel* self = static_cast<TrackPanel*>(client);
    if (self->drag.Move()) XtRemoveTimeOut(self->seekTimer);
    ledPanel->SetState(LED_SEEKING);
    self->seekTimer = XtAppAddTimeOut(appContext, SEEK_DELAY_MS, SeekTimeout, self);
}

void TrackPanel::SeekTimeout(XtPointer client, XtIntervalId*) {
    TrackPanel* self = static_cast<TrackPanel*>(client);
    if (!self->drag.DelayOver()) return;
    int value, maximum;
    ReadSlider(self->slider, &value, &maximum);
    SendToEngine(CV_MSG_COMMAND_SEEK, value, maximum);
    if (guiPlayerState == GUI_PLAYING) SendToEngine(CV_MSG_COMMAND_PLAY);
}

// On release, the seek is sent at once when drag.Release allows it, the pending drag timeout is
// removed when Release asks for that, and the LED goes back from seeking to the player's state.
void TrackPanel::ValueChangedCallback(Widget w, XtPointer client, XtPointer) {
    TrackPanel* self = static_cast<TrackPanel*>(client);
    bool cancelTimer;
    if (self->drag.Release(&cancelTimer)) {
        int value, maximum;
        ReadSlider(w, &value, &maximum);
        SendToEngine(CV_MSG_COMMAND_SEEK, value, maximum);
    }
    if (cancelTimer) XtRemoveTimeOut(self->seekTimer);
    // Other states leave the LED as it is, seeking included.
    switch (guiPlayerState) {
    case GUI_PLAYING: ledPanel->SetState(LED_PLAYING); break;
    case GUI_PAUSED: ledPanel->SetState(LED_PAUSED); break;
    case GUI_STOPPED: ledPanel->SetState(LED_STOPPED); break;
    default: break;
    }
}
