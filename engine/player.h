// The engine process's player: one Player record that owns the decoder, and
// the loop that executes every pending command, plays one frame per turn while
// playing and reports every change as a notification, filtered by a mask.
#pragma once

#include <cstdint>

struct ControlChannel;
struct ControlMessage;
struct Decoder;

// Engine player state: the byte of CV_MSG_NOTIFY_PLAYER_STATE.
enum {
    PLAYER_STATE_STOPPED = 0,
    PLAYER_STATE_PLAYING = 1,
    PLAYER_STATE_PAUSED = 2,
    PLAYER_STATE_EOF = 3,  // the input ended while playing
};

// Engine player mode bits (CV_MSG_SET_PLAYER_MODE).
enum {
    PLAYER_MODE_CLOSE_ON_STOP = 0x1,   // STOP closes the output
    PLAYER_MODE_CLOSE_ON_PAUSE = 0x2,  // PAUSE resets and closes the output instead of pausing it
    PLAYER_MODE_CLOSE_AT_END = 0x4,    // at the end of the input drain and close the output
};

// Notification mask bits (CV_MSG_SET_NOTIFICATION_MASK): a notification whose
// bit is clear is not sent. READY, PONG, EXITED, PLAYER_MODE, INPUT_MODULE,
// OUTPUT_MODULE, OUTPUT_CHANNELS, NOTIFICATION_MASK, DEBUG_LEVEL and the module
// and device infos are sent whatever the mask.
enum : uint32_t {
    NOTIFY_MASK_ERROR = 0x1,
    NOTIFY_MASK_DEBUG = 0x2,
    NOTIFY_MASK_PROGRESS = 0x4,
    NOTIFY_MASK_ACK = 0x8,
    NOTIFY_MASK_NACK = 0x10,
    NOTIFY_MASK_PLAYER_STATE = 0x20,
    NOTIFY_MASK_INPUT_STATE = 0x40,
    NOTIFY_MASK_CAN_SEEK = 0x80,  // CAN_SEEK and CANNOT_SEEK
    NOTIFY_MASK_INPUT_NAME = 0x100,
    NOTIFY_MASK_INPUT_DURATION = 0x200,
    NOTIFY_MASK_INPUT_POSITION_RANGE = 0x400,
    NOTIFY_MASK_INPUT_POSITION = 0x800,
    NOTIFY_MASK_INPUT_TIMECODE_GRANULARITY = 0x1000,
    NOTIFY_MASK_INPUT_TIMECODE = 0x2000,
    NOTIFY_MASK_INPUT_STREAM_INFO = 0x4000,
    NOTIFY_MASK_OUTPUT_STATE = 0x8000,
    NOTIFY_MASK_OUTPUT_NAME = 0x10000,
    NOTIFY_MASK_UNUSED = 0x20000,
    NOTIFY_MASK_OUTPUT_BALANCE = 0x40000,
    NOTIFY_MASK_OUTPUT_LEVEL = 0x80000,
    NOTIFY_MASK_OUTPUT_MASTER = 0x100000,
    NOTIFY_MASK_OUTPUT_PORTS = 0x200000,
    NOTIFY_MASK_OUTPUT_CAPS = 0x400000,
};

struct Player {
    Decoder* decoder;
    ControlChannel* channel;  // where notifications go
    int state;                // PLAYER_STATE_*
    int mode;                 // PLAYER_MODE_* bits
    uint32_t position_range;  // a position is reported as offset / range
    uint32_t last_position;   // last offset sent in INPUT_POSITION
    int granularity;          // time code granularity, hundredths of a second
    int last_hours, last_minutes, last_seconds, last_hundredths;  // last time code sent
    int last_duration;        // seconds
    int input_module_id;      // -1: the first module whose probe takes the name
    char* input_name;         // owned; the current or next input
    int output_module_id;
    char* output_name;        // owned
    uint32_t notification_mask;
    int debug_level;          // highest debug level forwarded
    int step_reported;        // 1 once the current play step sent an ERROR of its own
};

// Runs the engine until CV_MSG_COMMAND_EXIT or the closing of the command
// pipe, in any state (the output is then completed: a WAV file gets its
// sizes); returns 0, or 1 at once when the decoder cannot be created (the
// process's exit status). Ignores SIGPIPE, so that a front end that went away
// makes sends fail instead of ending the process. Called in the forked child
// by control_create.
int player_main(ControlChannel* channel);

// Registers the built-in input and output modules in their fixed order.
void player_register_modules(Decoder* decoder);

// Creates the decoder, fills the defaults, installs the module callbacks,
// registers the built-in modules and sends READY. 0, or the decoder's error.
int player_init(Player* player, ControlChannel* channel);

// Executes one received message and answers it; 1 after CV_MSG_COMMAND_EXIT
// (the decoder is then deleted), else 0.
int player_dispatch(Player* player, const ControlMessage* message);

// Reports what one decoder_play step with `result` changed. A step that
// failed with anything but a skipped frame or a time-out stops the player: an
// ERROR notification (the one the decoder or a module sent during the step,
// else one with the code's text), then PLAYER_STATE STOPPED.
void player_frame_done(Player* player, int result);

// One turn of playing: decoder_play, then player_frame_done; the play result.
int player_play_step(Player* player);

// Frees the decoder (when still there) and the stored names.
void player_finish(Player* player);

// Module callbacks: `user` is the Player. Return 0.
int player_progress_callback(void* user, int source, int code, int value, const char* message);
int player_debug_callback(void* user, int source, int level, const char* message, const char* reason);
int player_error_callback(void* user, int source, int code, const char* message, const char* reason);
