/*
 * Implements the channel calls over a pair of pipe descriptors. Sends encode one message with
 * message_encode and write all of it. Receives read raw bytes into a circular ring and cut whole
 * messages out of it. On the wire a message is a code byte, then a big-endian 16-bit length that
 * counts itself and the items, so it is complete once 1 + length bytes are buffered. take_message
 * is the only place messages leave the ring. Decoded strings point into the ring's decode area, so
 * they hold only until the next take.
 */
#include "control.drv/control_pipe.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/select.h>
#include <unistd.h>

#include "errors.h"

// calloc zeroes the ring, so it starts empty with discard at 0. If either allocation fails,
// whatever was allocated is freed and null is returned.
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

// Tries a 256-byte stack buffer first. message_encode returns minus the bytes it needs when that
// is too small. For example, OUTPUT_OPEN with a 300-character name needs 1 + 2 + (3 + 300 + 1) =
// 307 bytes, so it gets -307 and encodes again into a heap buffer of exactly 307 bytes.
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
        // The second encode gets exactly the size the first reported, so it should not come back
        // short again.
        size = message_encode(message, buffer, needed);
        assert(size >= 0);
        if (size == 0) {
            free(buffer);
            return CV_ERROR_INVALID_MESSAGE;
        }
    }

    // Loops because write may take only part of the buffer. An EINTR retries; any other failure
    // stops with the rest unsent.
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
    // Frees only a buffer taken from the heap, never the stack one.
    if (buffer != stack_buffer)
        free(buffer);
    return result;
}

// Fills a message from values in field order and sends it.
static int send_values(ControlChannel* channel, int code, const intptr_t* values)
{
    ControlMessage message;
    // message_fill copies CONTROL_MESSAGE_MAX_ITEMS entries, so values must be at least that long.
    message_fill(&message, code, values);
    return control_message_send_formated(channel, &message);
}

int control_message_send(ControlChannel* channel, int code, ...)
{
    ControlMessage message;
    va_list ap;
    va_start(ap, code);
    message_fill_args(&message, code, ap);
    va_end(ap);
    return control_message_send_formated(channel, &message);
}

int control_message_send_0(ControlChannel* channel, int code)
{
    // Brace initialisation zeroes every entry not given, so fields past the arguments are sent as
    // zero.
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {};
    return send_values(channel, code, values);
}

int control_message_send_1(ControlChannel* channel, int code, intptr_t a)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {a};
    return send_values(channel, code, values);
}

int control_message_send_2(ControlChannel* channel, int code, intptr_t a, intptr_t b)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {a, b};
    return send_values(channel, code, values);
}

int control_message_send_3(ControlChannel* channel, int code, intptr_t a, intptr_t b, intptr_t c)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {a, b, c};
    return send_values(channel, code, values);
}

int control_message_send_4(ControlChannel* channel, int code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {a, b, c, d};
    return send_values(channel, code, values);
}

namespace {

// Drops buffered bytes of a rejected over-long message.
void drop_discarded(ControlRing* ring)
{
    // Removes only what is buffered now, up to discard; the remainder is dropped by later calls as
    // it arrives.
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
    // A rejected message must be fully skipped before the next header can be trusted, so nothing
    // is taken while bytes remain to drop.
    if (ring->discard > 0) {
        drop_discarded(ring);
        if (ring->discard > 0)
            return 0;
    }
    int available = cirq_can_read(q);
    // The code byte and both length bytes are needed to know the message's size.
    if (available <= 2)
        return 0;
    // Bytes 05 00 07 give length 7, so total = 8: the code byte, the two length bytes and five
    // item bytes.
    int total = 1 + ((cirq_peek_byte(q, 1) << 8) | cirq_peek_byte(q, 2));
    // A length below 2 cannot even cover its own two bytes, so only the 3 header bytes are
    // dropped.
    if (total > CONTROL_DECODE_SIZE || total < 3) {
        // Nothing in the system sends such a message; consume it and refuse it.
        ring->discard = total < 3 ? 3 : total;
        drop_discarded(ring);
        return CV_ERROR_INVALID_MESSAGE;
    }
    if (available < total)
        return 0;
    // Copies the whole message into the decode area, replacing the previously taken message and
    // any strings that pointed into it.
    cirq_read(q, ring->decode, total);
    int result = message_decode(message, ring->decode);
    return result < 0 ? result : 1;
}

// One read() from the pipe into the ring. Returns 0 or a negative error.
int fill_ring(ControlChannel* channel)
{
    CircularQueue* q = &channel->ring->queue;
    // Only the contiguous free part is offered, so one read lands at q->in. The part past the wrap
    // is filled on a later call.
    int space = cirq_can_write_contiguous(q);
    if (space == 0)
        return CV_ERROR_QUEUE_FULL;
    for (;;) {
        // errno is cleared so a failed read can be told apart: EINTR and a zero errno retry,
        // anything else ends with an error.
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
    // A message already buffered is returned without any system call.
    int taken = take_message(channel, message);
    if (taken != 0)
        return taken;

    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(channel->read_fd, &readable);
        struct timeval no_wait = {0, 0};
        // A zero timeout makes select a poll: 0 means nothing is waiting, so the call returns at
        // once.
        int ready = select(channel->read_fd + 1, &readable, nullptr, nullptr, &no_wait);
        if (ready == 0)
            return 0;
        if (ready > 0)
            break;
        if (errno != EINTR)
            return CV_ERROR_SELECT_FAILED;
    }
    // One read may bring several messages. Only one is taken here; the rest stay in the ring for
    // the next call.
    int result = fill_ring(channel);
    if (result < 0)
        return result;
    return take_message(channel, message);
}

// Success returns 0, unlike control_message_get, which returns 1.
int control_message_wait(ControlChannel* channel, ControlMessage* message)
{
    for (;;) {
        int taken = take_message(channel, message);
        if (taken == 1)
            return 0;
        if (taken < 0)
            return taken;
        // Blocks in read until more bytes come; loops until a whole message is in the ring.
        int result = fill_ring(channel);
        if (result < 0)
            return result;
    }
}

// A null handle is accepted. Negative descriptors are not closed. The storage, the ring and the
// handle are all freed.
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
