/*
 * Implements the byte ring over caller-supplied storage. in == out means empty, and every write
 * bound leaves one byte short of out, so a full ring never looks empty. Readers see data either as
 * one run from out to in or, after a wrap, as out..end followed by start..in; every count and copy
 * handles both layouts.
 */
#include "common/cirq.h"

#include <cassert>
#include <cstring>

void cirq_setup(CircularQueue* q, char* buffer, int size)
{
    q->data.start = buffer;
    q->data.end = buffer + size;
    q->in = buffer;
    q->out = buffer;
}

int cirq_can_read(const CircularQueue* q)
{
    if (q->in >= q->out)
        return static_cast<int>(q->in - q->out);
    // Wrapped layout: with size 8, out at 6 and in at 2, this gives 2 + 2 = 4 bytes.
    return static_cast<int>((q->data.end - q->out) + (q->in - q->data.start));
}

int cirq_can_write(const CircularQueue* q)
{
    if (q->in < q->out)
        return static_cast<int>(q->out - q->in - 1);
    // With in == out in 8 bytes of storage this gives 8 - 1 = 7, keeping the spare byte.
    return static_cast<int>((q->data.end - q->in) + (q->out - q->data.start) - 1);
}

int cirq_can_write_contiguous(const CircularQueue* q)
{
    if (q->in < q->out)
        return static_cast<int>(q->out - q->in - 1);
    int n = static_cast<int>(q->data.end - q->in);
    // When out sits at start, filling up to end would wrap in onto out and make a full ring look
    // empty, so one byte less is offered.
    return q->out == q->data.start ? n - 1 : n;
}

void cirq_move_in(CircularQueue* q, int n)
{
    q->in += n;
    assert(q->in <= q->data.end);
    // Reaching end exactly wraps to start, so in never rests on end.
    if (q->in == q->data.end)
        q->in = q->data.start;
}

void cirq_move_in_wrapped(CircularQueue* q, int n)
{
    q->in += n;
    if (q->in >= q->data.end)
        q->in -= q->data.end - q->data.start;
}

void cirq_read(CircularQueue* q, void* destination, int bytes)
{
    if (bytes == 0)
        return;
    assert(bytes <= cirq_can_read(q));
    char* to = static_cast<char*>(destination);
    // The first run stops at end, and the rest comes from start. With size 8, out at 6 and 5
    // bytes, 2 are taken, then 3, and out ends at 3.
    int first = static_cast<int>(q->data.end - q->out);
    if (first > bytes)
        first = bytes;
    if (to)
        memcpy(to, q->out, first);
    q->out += first;
    assert(q->out <= q->data.end);
    if (q->out == q->data.end)
        q->out = q->data.start;
    int rest = bytes - first;
    if (rest > 0) {
        if (to)
            memcpy(to + first, q->out, rest);
        q->out += rest;
        assert(q->out <= q->data.end);
        if (q->out == q->data.end)
            q->out = q->data.start;
    }
}

int cirq_read_byte(CircularQueue* q)
{
    assert(q->in != q->out);
    unsigned char c = static_cast<unsigned char>(*q->out++);
    if (q->out == q->data.end)
        q->out = q->data.start;
    return c;
}

int cirq_peek_byte(const CircularQueue* q, int offset)
{
    assert(cirq_can_read(q) > offset);
    const char* p = q->out + offset;
    // Offsets past end wrap the same way the read does.
    if (p >= q->data.end)
        p -= q->data.end - q->data.start;
    return static_cast<unsigned char>(*p);
}
