// The engine process: control_create makes the channel's pipes and forks the
// child that runs the player. It sits above both the channel and the player.
#include <cstdio>
#include <unistd.h>

#include "control.drv/control_pipe.h"
#include "errors.h"
#include "player.h"

// Closes every descriptor of the process except 0, 1, 2, a and b (a != b,
// both above 2): the engine child keeps nothing of the front end (its X
// connection above all), so that a dead front end's window goes at once.
static void control_close_inherited(int a, int b)
{
    int keep[2] = {a < b ? a : b, a < b ? b : a};
    unsigned from = 3;
    for (int k : keep) {
        if (static_cast<unsigned>(k) > from)
            close_range(from, static_cast<unsigned>(k) - 1, 0);
        from = static_cast<unsigned>(k) + 1;
    }
    close_range(from, ~0u, 0);
}

int control_create(ControlChannel** out)
{
    *out = nullptr;
    int commands[2], notifications[2];
    if (pipe(commands) < 0)
        return CV_ERROR_PIPE_FAILED;
    if (pipe(notifications) < 0) {
        close(commands[0]);
        close(commands[1]);
        return CV_ERROR_PIPE_FAILED;
    }
    ControlChannel* channel = control_channel_open(-1, -1, 0);
    if (!channel) {
        close(commands[0]); close(commands[1]);
        close(notifications[0]); close(notifications[1]);
        return CV_ERROR_OUT_OF_MEMORY;
    }
    *out = channel;

    // Output buffered so far must not be written a second time by the child.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(commands[0]); close(commands[1]);
        close(notifications[0]); close(notifications[1]);
        return CV_ERROR_FORK_FAILED;
    }
    if (pid == 0) {
        channel->pid = 0;
        channel->read_fd = commands[0];
        channel->write_fd = notifications[1];
        control_close_inherited(commands[0], notifications[1]);
        if (nice(-20) < 0) {
            // An unprivileged user keeps the normal priority.
        }
        int status = player_main(channel);
        // The front end's exit handlers and static destructors are not the
        // engine's to run: only the engine's own output is flushed.
        fflush(nullptr);
        _exit(status);
    }
    channel->pid = pid;
    channel->read_fd = notifications[0];
    channel->write_fd = commands[1];
    close(notifications[1]);
    close(commands[0]);
    return 0;
}

