// The controller: the front end's half of the conversation with the engine.
// It receives every notification and turns it into display changes, the
// end-of-track advance and error boxes.
#pragma once

#include <X11/Intrinsic.h>

// OPTIONS bits used by the front end.
enum {
    OPTION_SAVE_ON_EXIT = 0x01,
    OPTION_SAVE_VOLUME = 0x02,
    OPTION_SAVE_OUTPUT = 0x04,
    OPTION_CLOSE_ON_PAUSE = 0x08,
    OPTION_CLOSE_ON_STOP = 0x10,
    OPTION_AUTO_PLAY = 0x20,
    OPTION_NO_NETSCAPE = 0x40,
};
const int DEFAULT_OPTIONS = 0x31;

// The engine's player mode for the OPTIONS bits: 2 for 0x08 plus 1 for 0x10.
int playerModeFromOptions(int options);

// Xt input callback of the notification pipe: handles every complete message.
void message_wait(XtPointer client, int* source, XtInputId* id);

// On READY: volumes and ports from the preferences, as OPTIONS says.
void RestoreOutputSettings();

// Re-reads OPTIONS into currentOptions and sends SET_PLAYER_MODE.
void SendPlayerMode();
