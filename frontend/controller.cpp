// The controller: receives every notification of the engine and turns it into
// display changes, the end-of-track advance and error boxes.
#include "controller.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "control.drv/control_pipe.h"
#include "control_message.h"
#include "dialogs.h"
#include "driver_panel.h"
#include "engine_link.h"
#include "errors.h"
#include "globals.h"
#include "led_panel.h"
#include "player.h"
#include "player_flow.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "repeated_box.h"
#include "shutdown.h"
#include "track_panel.h"

ControlChannel* engineChannel;
XtInputId engineInputId;
int guiPlayerState;
int guiInputState;
int currentOptions;
bool debugMessages;

namespace {

// Kept so that a time code or a duration arriving alone can be shown with the other's last value,
// as SetTime takes both.
unsigned char shownTimeCode[3];  // hours, minutes, seconds last shown
unsigned shownDuration;          // seconds last shown
// Set by the first failing receive and cleared by the next successful one.
bool receiveErrorShown;          // a receive error box is up for the current run of errors

// The engine's refusals and errors: one box of each at a time, however many
// come meanwhile (a burst of "-next" from other invocations over inputs that
// cannot be opened, a held key).
RepeatedMessageBox refusalBox("Engine", "Ostrel Error");
// Separate boxes let a refusal and an engine error be shown at the same time.
RepeatedMessageBox engineErrorBox("Engine", "Ostrel Error");

void ErrorBox(const char* text) {
    engineErrorBox.Show(text);
}

void RestoreVolumes() {
    int master, level;
    preferences->GetVolumes(&master, &level);
    // The stored volumes go out with the panel's current balance, and the panel shows them at
    // once, without waiting for the engine's notifications.
    SendToEngine(CV_MSG_SET_OUTPUT_VOLUME, driverPanel->balance, level, master);
    driverPanel->SetMaster(master);
    driverPanel->SetLevel(level);
}

void RestorePorts() {
    int ports = preferences->GetOutput();
    SendToEngine(CV_MSG_SET_OUTPUT_PORTS, ports);
    driverPanel->SetPorts(ports);
}

// The READY steps for the stored options and the waiting input.
std::vector<ReadyStep> CurrentReadySteps() {
    int options = preferences->GetOptions();
    // The second argument is true for any nonzero options value; the third, when an input name
    // waits.
    return ReadySteps(options & OPTION_SAVE_VOLUME, options != 0, !pendingInputName.IsEmpty());
}

void RunReadyStep(ReadyStep step) {
    switch (step) {
    case READY_OPEN_OUTPUT: SendToEngine(CV_MSG_COMMAND_OUTPUT_OPEN, ""); break;
    case READY_RESTORE_VOLUMES: RestoreVolumes(); break;
    case READY_RESTORE_PORTS: RestorePorts(); break;
    case READY_ASK_VOLUME: SendToEngine(CV_MSG_GET_OUTPUT_VOLUME); break;
    case READY_OPEN_INPUT: SendToEngine(CV_MSG_COMMAND_INPUT_OPEN, pendingInputName.Text()); break;
    }
}

void OnReady() {
    // The player state is reset to stopped before the steps run.
    guiPlayerState = GUI_STOPPED;
    for (ReadyStep step : CurrentReadySteps()) RunReadyStep(step);
}

void OnNack(const ControlMessage& m) {
    const char* what;
    // Only refusals of PLAY and INPUT_OPEN get a box; a refusal of any other command is ignored.
    if (m.nack.command == CV_MSG_COMMAND_PLAY)
        what = "Cannot Play";
    else if (m.nack.command == CV_MSG_COMMAND_INPUT_OPEN)
        what = "Cannot Open Input";
    else
        return;
    MyString text = "CORVANE error: ";
    text += what;
    text += "(";
    text += decoder_error_string(m.nack.code);
    text += ")";
    refusalBox.Show(text.Text());
}

void ShowTime() {
    ledPanel->SetTime(shownTimeCode, shownDuration);
}

// The end of the input: the next element, and PLAY when auto-play will not send it.
void AdvanceAtEnd() {
    // END_WAIT leaves the playlist where it is; otherwise Next advances it and, for
    // END_NEXT_AND_PLAY, PLAY is sent here.
    EndOfInputStep step =
        EndOfInput(trackPanel->IsDragging(), currentOptions & OPTION_AUTO_PLAY, guiPlayerState == GUI_PLAYING);
    if (step == END_WAIT) return;
    playlistPanel->Next();
    if (step == END_NEXT_AND_PLAY) SendToEngine(CV_MSG_COMMAND_PLAY);
}

void OnPlayerState(int state) {
    switch (state) {
    case PLAYER_STATE_PLAYING:
        guiPlayerState = GUI_PLAYING;
        ledPanel->SetState(LED_PLAYING);
        break;
    case PLAYER_STATE_PAUSED:
        guiPlayerState = GUI_PAUSED;
        ledPanel->SetState(LED_PAUSED);
        break;
    case PLAYER_STATE_STOPPED:
        guiPlayerState = GUI_STOPPED;
        // A stop puts the slider at 0 of 100 and the time code at 0:00:00, keeping the last
        // duration.
        trackPanel->SetPosition(0, 100);
        memset(shownTimeCode, 0, sizeof shownTimeCode);
        ShowTime();
        ledPanel->SetState(LED_STOPPED);
        break;
    case PLAYER_STATE_EOF:
        AdvanceAtEnd();
        break;
    default:
        break;
    }
    // Runs after every player-state notification, unknown states included.
    trackPanel->UpdateButtons();
}

void Dispatch(const ControlMessage& m) {
    switch (m.code) {
    case CV_MSG_NOTIFY_READY:
        OnReady();
        break;
    case CV_MSG_NOTIFY_NACK:
        OnNack(m);
        break;
    case CV_MSG_NOTIFY_CAN_SEEK:
        XtSetSensitive(trackPanel->slider, True);
        break;
    case CV_MSG_NOTIFY_CANNOT_SEEK:
        XtSetSensitive(trackPanel->slider, False);
        break;
    case CV_MSG_NOTIFY_PLAYER_STATE:
        OnPlayerState(m.state.state);
        break;
    case CV_MSG_NOTIFY_INPUT_STATE:
        // State 0 means the input opened, any other value that it closed; with auto-play an opened
        // input starts playing at once.
        if (m.state.state == 0) {
            guiInputState = GUI_INPUT_OPEN;
            if (currentOptions & OPTION_AUTO_PLAY) SendToEngine(CV_MSG_COMMAND_PLAY);
        } else {
            guiInputState = GUI_INPUT_CLOSED;
        }
        break;
    case CV_MSG_NOTIFY_INPUT_POSITION:
        // Positions are ignored while the user drags, so the slider does not jump under the
        // pointer.
        if (!trackPanel->IsDragging()) trackPanel->SetPosition(m.position.offset, m.position.range);
        break;
    case CV_MSG_NOTIFY_INPUT_TIMECODE:
        shownTimeCode[0] = m.timecode.hours;
        shownTimeCode[1] = m.timecode.minutes;
        shownTimeCode[2] = m.timecode.seconds;
        ShowTime();
        break;
    case CV_MSG_NOTIFY_INPUT_DURATION:
        shownDuration = m.duration.duration;
        ShowTime();
        break;
    case CV_MSG_NOTIFY_INPUT_STREAM_INFO:
        ledPanel->SetStreamInfo(m.stream_info.frequency, m.stream_info.bitrate, m.stream_info.mode);
        break;
    case CV_MSG_NOTIFY_OUTPUT_BALANCE:
        driverPanel->SetBalance(m.balance.balance);
        break;
    case CV_MSG_NOTIFY_OUTPUT_LEVEL:
        driverPanel->SetLevel(m.level.level);
        break;
    case CV_MSG_NOTIFY_OUTPUT_MASTER:
        driverPanel->SetMaster(m.master.master);
        break;
    case CV_MSG_NOTIFY_OUTPUT_CAPS:
        driverPanel->SetCaps(m.caps.caps);
        break;
    case CV_MSG_NOTIFY_DEBUG:
        ConsolePrint(m.debug.source, m.debug.level, m.debug.message);
        break;
    case CV_MSG_NOTIFY_ERROR: {
        char text[1200];
        // The 1100-character bound keeps the prefix, a code of up to 11 characters and the message
        // within 1200 bytes.
        snprintf(text, sizeof text, "CORVANE error %d: %.1100s", m.error.code, m.error.message);
        ErrorBox(text);
        break;
    }
    default:
        break;
    }
}

// A window-manager close of the engine-death box answers it as OK does.
void EngineDeathBoxClosed(Widget, XtPointer, XtPointer) {
    ExitOnEngineDeath(nullptr, nullptr);
}

void EngineDied() {
    EngineLinkDied();
    MessageDialog* box = new MessageDialog(topLevel, "Ostrel Error", "CORVANE: decoder process exited. Exiting.", 0,
                                           false, ExitOnEngineDeath, nullptr, nullptr);
    // A window-manager close leads to the same exit as OK.
    OnWindowManagerClose(XtParent(box->dialog), EngineDeathBoxClosed, nullptr);
    // Removing the input stops callbacks on the closed pipe, and the zero id also ends
    // message_wait's loop.
    if (engineInputId != 0) {
        XtRemoveInput(engineInputId);
        engineInputId = 0;
    }
}

}  // namespace

int playerModeFromOptions(int options) {
    return ((options & OPTION_CLOSE_ON_PAUSE) ? PLAYER_MODE_CLOSE_ON_PAUSE : 0) |
           ((options & OPTION_CLOSE_ON_STOP) ? PLAYER_MODE_CLOSE_ON_STOP : 0);
}

void message_wait(XtPointer, int*, XtInputId*) {
    ControlMessage m;
    // After the first message the loop keeps taking messages with control_message_get until it
    // returns 0, handling every received message in one callback.
    int r = control_message_wait(engineChannel, &m);
    for (;;) {
        if (r == CV_ERROR_PIPE_CLOSED) {
            EngineDied();
        } else if (r < 0) {
            // One box per run of failing receives; the next readable event tries again.
            if (!receiveErrorShown) {
                char text[80];
                snprintf(text, sizeof text, "CORVANE remote: error %din message_wait()", r);
                ErrorBox(text);
                receiveErrorShown = true;
            }
            return;
        } else {
            receiveErrorShown = false;
            if (debugMessages) TraceEngineMessage(m);
            Dispatch(m);
        }
        // Once the engine has died the channel is not read again.
        if (engineInputId == 0) return;
        r = control_message_get(engineChannel, &m);
        if (r == 0) return;
    }
}

void RestoreOutputSettings() {
    // Runs only the two restoring steps of the READY sequence, so neither output nor input is
    // reopened.
    for (ReadyStep step : CurrentReadySteps())
        if (step == READY_RESTORE_VOLUMES || step == READY_RESTORE_PORTS) RunReadyStep(step);
}

void SendPlayerMode() {
    // currentOptions is what AdvanceAtEnd and the INPUT_STATE handling read for auto-play.
    currentOptions = preferences->GetOptions();
    SendToEngine(CV_MSG_SET_PLAYER_MODE, playerModeFromOptions(currentOptions));
}
