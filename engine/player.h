// The engine process's player loop.
#pragma once

struct ControlChannel;

// Runs the engine until CV_MSG_COMMAND_EXIT or the closing of the command
// pipe; returns 0. Called in the forked child by control_create.
int player_main(ControlChannel* channel);
