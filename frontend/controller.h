// The controller: the front end's half of the conversation with the engine.
// It receives every notification and turns it into display changes, the
// end-of-track advance and error boxes.
#pragma once

#include <X11/Intrinsic.h>

// The engine's player mode for the OPTIONS bits: 2 for 0x08 plus 1 for 0x10.
int playerModeFromOptions(int options);

// Xt input callback of the notification pipe: handles every complete message.
void message_wait(XtPointer client, int* source, XtInputId* id);

// On READY: volumes and ports from the preferences, as OPTIONS says.
void RestoreOutputSettings();

// Re-reads OPTIONS into currentOptions and sends SET_PLAYER_MODE.
void SendPlayerMode();
