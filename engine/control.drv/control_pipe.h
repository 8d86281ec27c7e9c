// The control channel: the only link between the front end and the engine
// process. control_create makes a command pipe and a notification pipe and a
// receive ring, then forks; the child runs the engine's player loop. Both
// processes then use the same handle and calls: send encodes and writes one
// message; get (non-blocking) and wait (blocking) cut complete messages out of
// the bytes read from the pipe.
#pragma once

#include "common/cirq.h"
#include "control_message.h"

enum {
    CONTROL_RING_SIZE = 16384,     // receive ring storage
    CONTROL_DECODE_SIZE = 1024,    // the largest message a receiver accepts, in all
};

// The receive block: the ring and the decode area that holds the message most
// recently taken from it.
struct ControlRing {
    CircularQueue queue;
    unsigned char decode[CONTROL_DECODE_SIZE];
    int discard;    // bytes still to drop of a message too long to accept
};

struct ControlChannel {
    int pid;        // front end: the engine process's id; engine process: 0
    int read_fd;    // pipe end this side receives from
    int write_fd;   // pipe end this side sends on
    ControlRing* ring;
    char* storage;  // CONTROL_RING_SIZE bytes under ring->queue
};

// Creates the channel and the engine process. Stores the handle in *out first.
// In the parent returns 0 or CV_ERROR_OUT_OF_MEMORY, CV_ERROR_PIPE_FAILED,
// CV_ERROR_FORK_FAILED. The child closes every descriptor but 0, 1, 2 and its
// two pipe ends, runs player_main and leaves with _exit and player_main's
// status (0, or 1 when the decoder could not be made), so that none of the
// parent's exit handlers or static destructors run in it.
int control_create(ControlChannel** out);

// A channel over two descriptors that already exist (no process is made):
// what each side of control_create builds for itself. NULL when out of memory.
ControlChannel* control_channel_open(int read_fd, int write_fd, int pid);

// Encodes and writes one message. A message longer than CONTROL_DECODE_SIZE,
// which no receiver accepts, is not sent. Returns 0, CV_ERROR_INVALID_MESSAGE,
// CV_ERROR_OUT_OF_MEMORY, CV_ERROR_PIPE_CLOSED or CV_ERROR_PIPE_WRITE_FAILED.
int control_message_send_formated(ControlChannel* channel, const ControlMessage* message);

// Fills a message from the arguments (field order of the code; integers as
// int, strings as const char*; SET_OUTPUT_VOLUME and NOTIFY_OUTPUT_VOLUME take
// balance, level, master) and sends it. The numbered forms take their
// field arguments as integers, strings cast to intptr_t.
int control_message_send(ControlChannel* channel, int code, ...);
int control_message_send_0(ControlChannel* channel, int code);
int control_message_send_1(ControlChannel* channel, int code, intptr_t a);
int control_message_send_2(ControlChannel* channel, int code, intptr_t a, intptr_t b);
int control_message_send_3(ControlChannel* channel, int code, intptr_t a, intptr_t b, intptr_t c);
int control_message_send_4(ControlChannel* channel, int code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);

// Non-blocking receive: 1 with *message filled, 0 when no message is complete,
// or a negative error. At most one select() and one read() per call.
int control_message_get(ControlChannel* channel, ControlMessage* message);

// Blocking receive: 0 with *message filled, or a negative error.
int control_message_wait(ControlChannel* channel, ControlMessage* message);

// Closes both descriptors and frees the handle.
int control_destroy(ControlChannel* channel);
