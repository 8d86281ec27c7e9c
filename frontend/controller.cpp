// Placeholder until the controller is built.
#include "controller.h"
#include "globals.h"
ControlChannel* engineChannel;
XtInputId engineInputId;
int guiPlayerState;
int guiInputState;
MyString pendingInputName;
int currentOptions;
bool debugMessages;
int playerModeFromOptions(int options) { return ((options & 0x08) ? 2 : 0) + ((options & 0x10) ? 1 : 0); }
void message_wait(XtPointer, int*, XtInputId*) {}
void RestoreOutputSettings() {}
void SendPlayerMode() {}
