#include "control.drv/control_pipe.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/select.h>
#include <unistd.h>

#include "errors.h"
#include "player.h"

ControlChannel* control_channel_open(int read_fd, int write_fd, int pid)
{
    ControlChannel* channel = static_cast<ControlChannel*>(calloc(1, sizeof(ControlChannel)));
    if (!channel)
        return nullptr;
    channel->ring = static_cast<ControlRing*>(calloc(1, sizeof(ControlRing)));
    channel->storage = static_cast<char*>(malloc(CONTROL_RING_SIZE));
    if (!channel->ring || !channel->storage) {
        free(channel->ring);
        free(channel->storage);
        free(channel);
        return nullptr;
    }
    cirq_setup(&channel->ring->queue, channel->storage, CONTROL_RING_SIZE);
    channel->pid = pid;
    channel->read_fd = read_fd;
    channel->write_fd = write_fd;
    return channel;
}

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

int control_message_send_formated(ControlChannel* channel, const ControlMessage* message)
{
    unsigned char stack_buffer[256];
    unsigned char* buffer = stack_buffer;
    int size = message_encode(message, buffer, sizeof stack_buffer);
    if (size == 0)
        return CV_ERROR_INVALID_MESSAGE;
    if (size < 0) {
        int needed = -size;
        // The receiver refuses anything longer than its decode area; saying so
        // here lets the sender know instead of the message vanishing.
        if (needed > CONTROL_DECODE_SIZE)
            return CV_ERROR_INVALID_MESSAGE;
        buffer = static_cast<unsigned char*>(malloc(needed));
        if (!buffer)
            return CV_ERROR_OUT_OF_MEMORY;
        size = message_encode(message, buffer, needed);
        assert(size >= 0);
        if (size == 0) {
            free(buffer);
            return CV_ERROR_INVALID_MESSAGE;
        }
    }

    int result = 0;
    int done = 0;
    while (done < size) {
        ssize_t n = write(channel->write_fd, buffer + done, size - done);
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n == 0) {
            result = CV_ERROR_PIPE_CLOSED;
            break;
        } else if (errno != EINTR) {
            result = CV_ERROR_PIPE_WRITE_FAILED;
            break;
        }
    }
    if (buffer != stack_buffer)
        free(buffer);
    return result;
}

namespace {

// Drops buffered bytes of a rejected over-long message.
void drop_discarded(ControlRing* ring)
{
    int n = cirq_can_read(&ring->queue);
    if (n > ring->discard)
        n = ring->discard;
    cirq_read(&ring->queue, nullptr, n);
    ring->discard -= n;
}

// Takes one message out of the ring when it is complete: returns 1 with the
// message decoded, 0 when incomplete, or the decode error (the bytes are
// consumed either way).
int take_message(ControlChannel* channel, ControlMessage* message)
{
    ControlRing* ring = channel->ring;
    CircularQueue* q = &ring->queue;
    if (ring->discard > 0) {
        drop_discarded(ring);
        if (ring->discard > 0)
            return 0;
    }
    int available = cirq_can_read(q);
    if (available <= 2)
        return 0;
    int total = 1 + ((cirq_peek_byte(q, 1) << 8) | cirq_peek_byte(q, 2));
    if (total > CONTROL_DECODE_SIZE || total < 3) {
        // Nothing in the system sends such a message; consume it and refuse it.
        ring->discard = total < 3 ? 3 : total;
        drop_discarded(ring);
        return CV_ERROR_INVALID_MESSAGE;
    }
    if (available < total)
        return 0;
    cirq_read(q, ring->decode, total);
    int result = message_decode(message, ring->decode);
    return result < 0 ? result : 1;
}

// One read() from the pipe into the ring. Returns 0 or a negative error.
int fill_ring(ControlChannel* channel)
{
    CircularQueue* q = &channel->ring->queue;
    int space = cirq_can_write_contiguous(q);
    if (space == 0)
        return CV_ERROR_QUEUE_FULL;
    for (;;) {
        errno = 0;
        ssize_t n = read(channel->read_fd, q->in, space);
        if (n > 0) {
            cirq_move_in(q, static_cast<int>(n));
            return 0;
        }
        if (n == 0)
            return CV_ERROR_PIPE_CLOSED;
        if (errno != EINTR && errno != 0)
            return CV_ERROR_PIPE_READ_FAILED;
    }
}

}  // namespace

int control_message_get(ControlChannel* channel, ControlMessage* message)
{
    int taken = take_message(channel, message);
    if (taken != 0)
        return taken;

    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(channel->read_fd, &readable);
        struct timeval no_wait = {0, 0};
        int ready = select(channel->read_fd + 1, &readable, nullptr, nullptr, &no_wait);
        if (ready == 0)
            return 0;
        if (ready > 0)
            break;
        if (errno != EINTR)
            return CV_ERROR_SELECT_FAILED;
    }
    int result = fill_ring(channel);
    if (result < 0)
        return result;
    return take_message(channel, message);
}

int control_message_wait(ControlChannel* channel, ControlMessage* message)
{
    for (;;) {
        int taken = take_message(channel, message);
        if (taken == 1)
            return 0;
        if (taken < 0)
            return taken;
        int result = fill_ring(channel);
        if (result < 0)
            return result;
    }
}

int control_destroy(ControlChannel* channel)
{
    if (!channel)
        return 0;
    if (channel->read_fd >= 0)
        close(channel->read_fd);
    if (channel->write_fd >= 0)
        close(channel->write_fd);
    free(channel->storage);
    free(channel->ring);
    free(channel);
    return 0;
}
