// Placeholder until the remote control is built.
#include "remote_control.h"
void ForwardToRunningPlayer(int, char**) {}
void RemoteControlInstall() {}
