// Control messages between the front end and the engine process: commands
// (codes 1 to 44, front end to engine) and notifications (45 to 81, engine to
// front end), their in-memory record, their byte format on the pipe and their
// one-line debug text.
//
// Wire format, all numbers big-endian:
//   [code:1][L:2][items: L - 2 bytes]       L counts itself; a message is 1 + L bytes
// Items are a one-letter tag and data: 'b' 1 byte, 's' 2 bytes, 'l' 4 bytes,
// 'c' a 2-byte count n then n bytes (the characters and their NUL).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum ControlMessageCode {
    CV_MSG_UNKNOWN = 0,
    CV_MSG_COMMAND_EXIT = 1,
    CV_MSG_COMMAND_PING,
    CV_MSG_COMMAND_PLAY,
    CV_MSG_COMMAND_PAUSE,
    CV_MSG_COMMAND_STOP,
    CV_MSG_COMMAND_SEEK,
    CV_MSG_COMMAND_INPUT_OPEN,
    CV_MSG_COMMAND_INPUT_CLOSE,
    CV_MSG_COMMAND_INPUT_MODULE_REGISTER,
    CV_MSG_COMMAND_INPUT_MODULE_QUERY,
    CV_MSG_COMMAND_INPUT_MODULES_LIST,
    CV_MSG_COMMAND_OUTPUT_OPEN,
    CV_MSG_COMMAND_OUTPUT_CLOSE,
    CV_MSG_COMMAND_OUTPUT_MUTE,
    CV_MSG_COMMAND_OUTPUT_UNMUTE,
    CV_MSG_COMMAND_OUTPUT_RESET,
    CV_MSG_COMMAND_OUTPUT_DRAIN,
    CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER,
    CV_MSG_COMMAND_OUTPUT_MODULE_QUERY,
    CV_MSG_COMMAND_OUTPUT_MODULES_LIST,
    CV_MSG_SET_PLAYER_MODE = 21,
    CV_MSG_GET_PLAYER_MODE,
    CV_MSG_SET_INPUT_MODULE,
    CV_MSG_GET_INPUT_MODULE,
    CV_MSG_SET_INPUT_NAME,
    CV_MSG_GET_INPUT_NAME,
    CV_MSG_SET_INPUT_POSITION_RANGE,
    CV_MSG_GET_INPUT_POSITION_RANGE,
    CV_MSG_SET_INPUT_TIMECODE_GRANULARITY,
    CV_MSG_GET_INPUT_TIMECODE_GRANULARITY,
    CV_MSG_SET_OUTPUT_MODULE,
    CV_MSG_GET_OUTPUT_MODULE,
    CV_MSG_SET_OUTPUT_NAME,
    CV_MSG_GET_OUTPUT_NAME,
    CV_MSG_SET_OUTPUT_VOLUME,
    CV_MSG_GET_OUTPUT_VOLUME,
    CV_MSG_SET_OUTPUT_CHANNELS,
    CV_MSG_GET_OUTPUT_CHANNELS,
    CV_MSG_SET_OUTPUT_PORTS,
    CV_MSG_GET_OUTPUT_PORTS,
    CV_MSG_SET_NOTIFICATION_MASK,
    CV_MSG_GET_NOTIFICATION_MASK,
    CV_MSG_SET_DEBUG_LEVEL,
    CV_MSG_GET_DEBUG_LEVEL,
    CV_MSG_NOTIFY_READY = 45,
    CV_MSG_NOTIFY_ACK,
    CV_MSG_NOTIFY_NACK,
    CV_MSG_NOTIFY_PONG,
    CV_MSG_NOTIFY_EXITED,
    CV_MSG_NOTIFY_CAN_SEEK,
    CV_MSG_NOTIFY_CANNOT_SEEK,
    CV_MSG_NOTIFY_PLAYER_STATE,
    CV_MSG_NOTIFY_PLAYER_MODE,
    CV_MSG_NOTIFY_INPUT_STATE,
    CV_MSG_NOTIFY_INPUT_POSITION_RANGE,
    CV_MSG_NOTIFY_INPUT_POSITION,
    CV_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY,
    CV_MSG_NOTIFY_INPUT_TIMECODE,
    CV_MSG_NOTIFY_INPUT_DURATION,
    CV_MSG_NOTIFY_INPUT_STREAM_INFO,
    CV_MSG_NOTIFY_INPUT_MODULE_INFO,
    CV_MSG_NOTIFY_INPUT_DEVICE_INFO,
    CV_MSG_NOTIFY_INPUT_MODULE,
    CV_MSG_NOTIFY_INPUT_NAME,
    CV_MSG_NOTIFY_OUTPUT_STATE,
    CV_MSG_NOTIFY_OUTPUT_MODULE_INFO,
    CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO,
    CV_MSG_NOTIFY_OUTPUT_MODULE,
    CV_MSG_NOTIFY_OUTPUT_NAME,
    CV_MSG_NOTIFY_OUTPUT_VOLUME,
    CV_MSG_NOTIFY_OUTPUT_BALANCE,
    CV_MSG_NOTIFY_OUTPUT_LEVEL,
    CV_MSG_NOTIFY_OUTPUT_MASTER,
    CV_MSG_NOTIFY_OUTPUT_CHANNELS,
    CV_MSG_NOTIFY_OUTPUT_CAPS,
    CV_MSG_NOTIFY_OUTPUT_PORTS,
    CV_MSG_NOTIFY_NOTIFICATION_MASK,
    CV_MSG_NOTIFY_DEBUG_LEVEL,
    CV_MSG_NOTIFY_PROGRESS,
    CV_MSG_NOTIFY_DEBUG,
    CV_MSG_NOTIFY_ERROR,
    CV_MSG_LAST = CV_MSG_NOTIFY_ERROR,
};

// The decoded form of one message. The fields of the different codes share one
// union; which member a code uses is given beside each. Strings of a received
// message point into the receiving channel's decode area and stay valid until
// the next receive on that channel.
struct ControlMessage {
    int32_t code;
    union {
        struct { int32_t value; } ping;                      // PING, PONG
        struct { uint32_t offset, range; } position;         // SEEK, NOTIFY_INPUT_POSITION
        struct { const char* name; } name;                   // INPUT_OPEN, OUTPUT_OPEN, *_REGISTER,
                                                             // SET/NOTIFY_INPUT_NAME, SET/NOTIFY_OUTPUT_NAME
        struct { uint8_t id; } module;                       // *_MODULE_QUERY, SET/NOTIFY_*_MODULE
        struct { int32_t mode; } mode;                       // SET/NOTIFY_PLAYER_MODE
        struct { uint32_t range; } range;                    // SET/NOTIFY_INPUT_POSITION_RANGE
        struct { int32_t granularity; } granularity;         // SET/NOTIFY_INPUT_TIMECODE_GRANULARITY
        struct { uint8_t master, level, balance; } volume;   // SET/NOTIFY_OUTPUT_VOLUME
        struct { uint8_t channels; } channels;               // SET/NOTIFY_OUTPUT_CHANNELS
        struct { uint8_t ports; } ports;                     // SET/NOTIFY_OUTPUT_PORTS
        struct { int32_t mask; } mask;                       // SET/NOTIFY_NOTIFICATION_MASK
        struct { uint8_t level; } debug_level;               // SET/NOTIFY_DEBUG_LEVEL
        struct { uint8_t command; } ack;                     // NOTIFY_ACK
        struct { uint8_t command; int16_t code; } nack;      // NOTIFY_NACK
        struct { uint8_t state; } state;                     // NOTIFY_PLAYER/INPUT/OUTPUT_STATE
        struct { uint8_t hours, minutes, seconds, hundredths; } timecode;  // NOTIFY_INPUT_TIMECODE
        struct { int32_t duration; } duration;               // NOTIFY_INPUT_DURATION
        struct {
            uint8_t level, layer;
            uint16_t bitrate, frequency;
            uint8_t mode;
        } stream_info;                                       // NOTIFY_INPUT_STREAM_INFO
        struct {
            uint8_t id, nb_devices;
            const char* name;
            const char* description;
        } module_info;                                       // NOTIFY_INPUT/OUTPUT_MODULE_INFO
        struct {
            uint8_t module_id, index, flags;
            const char* name;
            const char* description;
        } device_info;                                       // NOTIFY_INPUT/OUTPUT_DEVICE_INFO
        struct { uint8_t balance; } balance;                 // NOTIFY_OUTPUT_BALANCE
        struct { uint8_t level; } level;                     // NOTIFY_OUTPUT_LEVEL
        struct { uint8_t master; } master;                   // NOTIFY_OUTPUT_MASTER
        struct { int32_t caps; } caps;                       // NOTIFY_OUTPUT_CAPS
        struct {
            uint8_t source, code;
            int16_t value;
            const char* message;
        } progress;                                          // NOTIFY_PROGRESS
        struct {
            uint8_t source, level;
            const char* message;
        } debug;                                             // NOTIFY_DEBUG
        struct {
            uint8_t source;
            int16_t code;
            const char* message;
        } error;                                             // NOTIFY_ERROR
    };
};

// Names of the codes, "CV_MSG_UNKNOWN" at index 0; 82 entries.
extern const char* const control_message_names[CV_MSG_LAST + 1];

int put_u32_be(unsigned char* bytes, uint32_t value);
int get_u32_be(const unsigned char* bytes);
int put_u16_be(unsigned char* bytes, uint16_t value);
int get_u16_be(const unsigned char* bytes);

// Writes the body length and one item per letter of `format` ("b", "s", "l",
// "c"; other letters are ignored and take no argument; NULL counts as "").
// Integers are passed as int, strings as const char* (NULL sends "").
// Returns L, or -L without writing when size < L; 0 when the body would not fit
// the 16-bit length field.
int message_pack(unsigned char* buffer, int size, const char* format, ...);

// Reads the body at `bytes` and stores each item through the next pointer
// argument: 'b' as uint8_t*, 's' as uint16_t*, 'l' as uint32_t*, 'c' as
// const char** pointing into `bytes`. Returns 0, or CV_ERROR_INTERNAL for an
// unknown tag, a string without its NUL, or items that do not end exactly at
// the end of the body.
int message_unpack(const unsigned char* bytes, ...);

// Encodes a whole message. Returns its size 1 + L, -(1 + L) when `size` is too
// small (nothing useful written), 0 for a code outside 1 to 81 or a body too
// long for the length field.
int message_encode(const ControlMessage* message, unsigned char* buffer, int size);

// Decodes the message at `bytes` (which must hold 1 + L bytes). The code is
// stored first. Returns 0, CV_ERROR_INVALID_MESSAGE for a code of 0 or above 81,
// CV_ERROR_INTERNAL for a body that does not match the code's item format.
int message_decode(ControlMessage* message, const unsigned char* bytes);

enum { CONTROL_MESSAGE_MAX_ITEMS = 5 };  // the most fields a message has

// The item tags of the code's fields in order ('b', 's', 'l', 'c'); "" for a
// code outside 1 to CV_MSG_LAST.
const char* message_format(int code);

// Fills `message` for `code` from CONTROL_MESSAGE_MAX_ITEMS values in the
// order control_message_send takes them (integers, or strings cast to
// intptr_t; SET_OUTPUT_VOLUME and NOTIFY_OUTPUT_VOLUME take balance, level,
// master). The strings are not copied.
void message_fill(ControlMessage* message, int code, const intptr_t* values);

// message_fill from the arguments of a variadic call (field order of the
// code; integers as int, strings as const char*), as control_message_send
// takes them.
void message_fill_args(ControlMessage* message, int code, va_list args);

// Writes the one-line debug text of `message` ("MSG command play", ...) into
// buffer, cut to `size` bytes with its NUL. Returns the length of the full text.
int message_to_string(char* buffer, size_t size, const ControlMessage* message);

// Prints the debug text on standard output followed by a newline.
int message_print(const ControlMessage* message);
