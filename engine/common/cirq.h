// A single-producer, single-consumer byte ring over storage that its user
// supplies; it never allocates. Producers write straight into the storage at
// `in` (bounded by cirq_can_write_contiguous) and then advance it; consumers
// peek by offset and copy or discard whole runs. One byte always stays free,
// so a queue over N bytes holds at most N - 1.
//
// Count preconditions are programming errors and stop the process.
#pragma once

struct CircularQueue {
    struct {
        char* start;  // first byte of the storage
        char* end;    // one past the last byte of the storage
    } data;
    char* in;   // where the next produced byte goes
    char* out;  // oldest byte not yet consumed
};

void cirq_setup(CircularQueue* q, char* buffer, int size);
int cirq_can_read(const CircularQueue* q);
int cirq_can_write(const CircularQueue* q);
int cirq_can_write_contiguous(const CircularQueue* q);

// After n bytes were written at `in` (n <= cirq_can_write_contiguous).
void cirq_move_in(CircularQueue* q, int n);
// After n bytes were written at `in`, running past data.end into spare space
// behind the storage whose overhang the producer has copied to data.start.
void cirq_move_in_wrapped(CircularQueue* q, int n);

// Consumes n bytes, copying them to destination, or discarding them when
// destination is NULL.
void cirq_read(CircularQueue* q, void* destination, int n);
int cirq_read_byte(CircularQueue* q);
// The byte `offset` places after `out`, not consumed.
int cirq_peek_byte(const CircularQueue* q, int offset);
