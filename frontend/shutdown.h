// The exits: saving on the way out, the orderly quit and the exit after the
// engine died.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs.h"

// Saves the panel mask (and volumes, ports as OPTIONS asks) and writes the
// preferences file: the menu's "Save options" (Quit's save is the same).
// False when the save failed: its box is up (while it is, later failures
// are only counted).
bool SavePreferencesSequence();

// The orderly exit: saves when OPTIONS has 0x01, sends EXIT, exits with 0.
// When that save fails, the exit waits for the OK of the box that says so;
// a Quit meanwhile saves again, and fails into the same box.
// Usable as an Xt callback (its arguments are ignored).
void Quit();
void QuitCallback(Widget, XtPointer, XtPointer);
// The end of Quit, also the OK function of a failed save's box: sends EXIT
// and exits with status 0.
void FinishQuit(void* client, MessageDialog* dialog);

// OK function of the engine-death box: exits with status 1.
void ExitOnEngineDeath(void* client, MessageDialog* dialog);
