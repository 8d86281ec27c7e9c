// The engine process: control_create makes the channel's pipes and forks the
// child that runs the player. It sits above both the channel and the player.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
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

// Grace the engine has, once its front end is gone, to end the orderly way
// (the closed command pipe, or the EXIT already sent, ends its loop and
// completes its output) before it is killed.
static const long engine_orphan_grace_ms = 500;

// Armed when the front end is gone; it then kills the engine, wherever it
// waits (a silent standard input, a stalled server, a device).
static timer_t engine_orphan_timer;

// The handler of the signal that tells the engine its front end is gone:
// starts the grace (async-signal-safe: only timer_settime). The blocking
// call it interrupts fails with EINTR, which brings most waits back to the
// loop at once.
static void engine_orphan_handler(int)
{
    struct itimerspec grace = {};
    grace.it_value.tv_sec = engine_orphan_grace_ms / 1000;
    grace.it_value.tv_nsec = engine_orphan_grace_ms % 1000 * 1000000;
    timer_settime(engine_orphan_timer, 0, &grace, nullptr);
}

// Makes the engine child end with its front end, however that ends (exit, a
// signal, SIGKILL, a crash): the kernel sends SIGTERM when the parent (the
// thread that forked, the front end's only one) is gone; the engine then ends
// within the grace. `parent` is the front end's pid taken before the fork: a
// front end gone before the request was made is caught by comparing it.
static void engine_follow_parent(pid_t parent)
{
    struct sigevent kill_event = {};
    kill_event.sigev_notify = SIGEV_SIGNAL;
    kill_event.sigev_signo = SIGKILL;
    int death_signal = SIGKILL;  // without the timer, no grace
    if (timer_create(CLOCK_MONOTONIC, &kill_event, &engine_orphan_timer) == 0) {
        struct sigaction action = {};
        action.sa_handler = engine_orphan_handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: an interrupted wait gives up
        if (sigaction(SIGTERM, &action, nullptr) == 0)
            death_signal = SIGTERM;
    }
    prctl(PR_SET_PDEATHSIG, death_signal);
    if (getppid() != parent)
        raise(death_signal);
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
    pid_t front_end = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(commands[0]); close(commands[1]);
        close(notifications[0]); close(notifications[1]);
        return CV_ERROR_FORK_FAILED;
    }
    if (pid == 0) {
        engine_follow_parent(front_end);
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

