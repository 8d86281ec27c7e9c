// Remote control between invocations through properties of the running
// player's top-level window.
#pragma once

// Sender: when another player runs on the display, hands it the command line
// and ends the process; otherwise returns.
void ForwardToRunningPlayer(int argc, char** argv);

// Receiver: announces this player and starts reading command properties.
void RemoteControlInstall();
