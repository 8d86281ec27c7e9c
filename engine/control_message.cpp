/*
 * Converts ControlMessage structs to and from the wire format, and into debug text. For each code,
 * the layouts table gives a string of item letters (b byte, s 16-bit, l 32-bit, c string) and the
 * byte offset of each field in ControlMessage. message_fill, message_encode and message_decode all
 * walk that table, so they stay in step. A body is a big-endian 16-bit length counting itself,
 * then each item as a tag letter and its big-endian data. pack_items builds a body and walk_items
 * checks and reads one. message_pack and message_unpack apply the same body format to items the
 * caller chooses.
 */
#include "control_message.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "url.h"

// Indexed by message code, so the order must follow the code values. command_name uses it to print
// acknowledged commands.
const char* const control_message_names[CV_MSG_LAST + 1] = {
    "CV_MSG_UNKNOWN",
    "CV_MSG_COMMAND_EXIT",
    "CV_MSG_COMMAND_PING",
    "CV_MSG_COMMAND_PLAY",
    "CV_MSG_COMMAND_PAUSE",
    "CV_MSG_COMMAND_STOP",
    "CV_MSG_COMMAND_SEEK",
    "CV_MSG_COMMAND_INPUT_OPEN",
    "CV_MSG_COMMAND_INPUT_CLOSE",
    "CV_MSG_COMMAND_INPUT_MODULE_REGISTER",
    "CV_MSG_COMMAND_INPUT_MODULE_QUERY",
    "CV_MSG_COMMAND_INPUT_MODULES_LIST",
    "CV_MSG_COMMAND_OUTPUT_OPEN",
    "CV_MSG_COMMAND_OUTPUT_CLOSE",
    "CV_MSG_COMMAND_OUTPUT_MUTE",
    "CV_MSG_COMMAND_OUTPUT_UNMUTE",
    "CV_MSG_COMMAND_OUTPUT_RESET",
    "CV_MSG_COMMAND_OUTPUT_DRAIN",
    "CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER",
    "CV_MSG_COMMAND_OUTPUT_MODULE_QUERY",
    "CV_MSG_COMMAND_OUTPUT_MODULES_LIST",
    "CV_MSG_SET_PLAYER_MODE",
    "CV_MSG_GET_PLAYER_MODE",
    "CV_MSG_SET_INPUT_MODULE",
    "CV_MSG_GET_INPUT_MODULE",
    "CV_MSG_SET_INPUT_NAME",
    "CV_MSG_GET_INPUT_NAME",
    "CV_MSG_SET_INPUT_POSITION_RANGE",
    "CV_MSG_GET_INPUT_POSITION_RANGE",
    "CV_MSG_SET_INPUT_TIMECODE_GRANULARITY",
    "CV_MSG_GET_INPUT_TIMECODE_GRANULARITY",
    "CV_MSG_SET_OUTPUT_MODULE",
    "CV_MSG_GET_OUTPUT_MODULE",
    "CV_MSG_SET_OUTPUT_NAME",
    "CV_MSG_GET_OUTPUT_NAME",
    "CV_MSG_SET_OUTPUT_VOLUME",
    "CV_MSG_GET_OUTPUT_VOLUME",
    "CV_MSG_SET_OUTPUT_CHANNELS",
    "CV_MSG_GET_OUTPUT_CHANNELS",
    "CV_MSG_SET_OUTPUT_PORTS",
    "CV_MSG_GET_OUTPUT_PORTS",
    "CV_MSG_SET_NOTIFICATION_MASK",
    "CV_MSG_GET_NOTIFICATION_MASK",
    "CV_MSG_SET_DEBUG_LEVEL",
    "CV_MSG_GET_DEBUG_LEVEL",
    "CV_MSG_NOTIFY_READY",
    "CV_MSG_NOTIFY_ACK",
    "CV_MSG_NOTIFY_NACK",
    "CV_MSG_NOTIFY_PONG",
    "CV_MSG_NOTIFY_EXITED",
    "CV_MSG_NOTIFY_CAN_SEEK",
    "CV_MSG_NOTIFY_CANNOT_SEEK",
    "CV_MSG_NOTIFY_PLAYER_STATE",
    "CV_MSG_NOTIFY_PLAYER_MODE",
    "CV_MSG_NOTIFY_INPUT_STATE",
    "CV_MSG_NOTIFY_INPUT_POSITION_RANGE",
    "CV_MSG_NOTIFY_INPUT_POSITION",
    "CV_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY",
    "CV_MSG_NOTIFY_INPUT_TIMECODE",
    "CV_MSG_NOTIFY_INPUT_DURATION",
    "CV_MSG_NOTIFY_INPUT_STREAM_INFO",
    "CV_MSG_NOTIFY_INPUT_MODULE_INFO",
    "CV_MSG_NOTIFY_INPUT_DEVICE_INFO",
    "CV_MSG_NOTIFY_INPUT_MODULE",
    "CV_MSG_NOTIFY_INPUT_NAME",
    "CV_MSG_NOTIFY_OUTPUT_STATE",
    "CV_MSG_NOTIFY_OUTPUT_MODULE_INFO",
    "CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO",
    "CV_MSG_NOTIFY_OUTPUT_MODULE",
    "CV_MSG_NOTIFY_OUTPUT_NAME",
    "CV_MSG_NOTIFY_OUTPUT_VOLUME",
    "CV_MSG_NOTIFY_OUTPUT_BALANCE",
    "CV_MSG_NOTIFY_OUTPUT_LEVEL",
    "CV_MSG_NOTIFY_OUTPUT_MASTER",
    "CV_MSG_NOTIFY_OUTPUT_CHANNELS",
    "CV_MSG_NOTIFY_OUTPUT_CAPS",
    "CV_MSG_NOTIFY_OUTPUT_PORTS",
    "CV_MSG_NOTIFY_NOTIFICATION_MASK",
    "CV_MSG_NOTIFY_DEBUG_LEVEL",
    "CV_MSG_NOTIFY_PROGRESS",
    "CV_MSG_NOTIFY_DEBUG",
    "CV_MSG_NOTIFY_ERROR",
};

namespace {

// Item format of each code and where each field lives in ControlMessage.
struct MessageLayout {
    // Item letters in wire order; the empty string means the message carries no items.
    const char* format;
    // Byte offsets of the fields, one per letter in the same order; unused slots stay 0.
    uint8_t offsets[5];
};

// The offset is cast to uint8_t, so each described field must lie within the first 256 bytes of
// ControlMessage.
#define F(member) static_cast<uint8_t>(offsetof(ControlMessage, member))
#define NONE {"", {0}}

// Indexed by code: entry i is used for code i, so inserting a code means inserting an entry at the
// same place. Encoding and decoding both read this table, so changing an entry changes what both
// sides send and expect. The volume entries list master first, which message_fill accounts for.
const MessageLayout layouts[CV_MSG_LAST + 1] = {
    NONE,                                                   // 0
    NONE,                                                   // COMMAND_EXIT
    {"l", {F(ping.value)}},                                 // COMMAND_PING
    NONE, NONE, NONE,                                       // PLAY, PAUSE, STOP
    {"ll", {F(position.offset), F(position.range)}},        // COMMAND_SEEK
    {"c", {F(name.name)}},                                  // INPUT_OPEN
    NONE,                                                   // INPUT_CLOSE
    {"c", {F(name.name)}},                                  // INPUT_MODULE_REGISTER
    {"b", {F(module.id)}},                                  // INPUT_MODULE_QUERY
    NONE,                                                   // INPUT_MODULES_LIST
    {"c", {F(name.name)}},                                  // OUTPUT_OPEN
    NONE, NONE, NONE, NONE, NONE,                           // CLOSE, MUTE, UNMUTE, RESET, DRAIN
    {"c", {F(name.name)}},                                  // OUTPUT_MODULE_REGISTER
    {"b", {F(module.id)}},                                  // OUTPUT_MODULE_QUERY
    NONE,                                                   // OUTPUT_MODULES_LIST
    {"l", {F(mode.mode)}},                                  // SET_PLAYER_MODE
    NONE,
    {"b", {F(module.id)}},                                  // SET_INPUT_MODULE
    NONE,
    {"c", {F(name.name)}},                                  // SET_INPUT_NAME
    NONE,
    {"l", {F(range.range)}},                                // SET_INPUT_POSITION_RANGE
    NONE,
    {"l", {F(granularity.granularity)}},                    // SET_INPUT_TIMECODE_GRANULARITY
    NONE,
    {"b", {F(module.id)}},                                  // SET_OUTPUT_MODULE
    NONE,
    {"c", {F(name.name)}},                                  // SET_OUTPUT_NAME
    NONE,
    {"bbb", {F(volume.master), F(volume.level), F(volume.balance)}},  // SET_OUTPUT_VOLUME
    NONE,
    {"b", {F(channels.channels)}},                          // SET_OUTPUT_CHANNELS
    NONE,
    {"b", {F(ports.ports)}},                                // SET_OUTPUT_PORTS
    NONE,
    {"l", {F(mask.mask)}},                                  // SET_NOTIFICATION_MASK
    NONE,
    {"b", {F(debug_level.level)}},                          // SET_DEBUG_LEVEL
    NONE,
    NONE,                                                   // NOTIFY_READY
    {"b", {F(ack.command)}},                                // NOTIFY_ACK
    {"bs", {F(nack.command), F(nack.code)}},                // NOTIFY_NACK
    {"l", {F(ping.value)}},                                 // NOTIFY_PONG
    NONE, NONE, NONE,                                       // EXITED, CAN_SEEK, CANNOT_SEEK
    {"b", {F(state.state)}},                                // NOTIFY_PLAYER_STATE
    {"l", {F(mode.mode)}},                                  // NOTIFY_PLAYER_MODE
    {"b", {F(state.state)}},                                // NOTIFY_INPUT_STATE
    {"l", {F(range.range)}},                                // NOTIFY_INPUT_POSITION_RANGE
    {"ll", {F(position.offset), F(position.range)}},        // NOTIFY_INPUT_POSITION
    {"l", {F(granularity.granularity)}},                    // NOTIFY_INPUT_TIMECODE_GRANULARITY
    {"bbbb", {F(timecode.hours), F(timecode.minutes), F(timecode.seconds), F(timecode.hundredths)}},
    {"l", {F(duration.duration)}},                          // NOTIFY_INPUT_DURATION
    {"bbssb", {F(stream_info.level), F(stream_info.layer), F(stream_info.bitrate),
               F(stream_info.frequency), F(stream_info.mode)}},
    {"bbcc", {F(module_info.id), F(module_info.nb_devices), F(module_info.name),
              F(module_info.description)}},                 // NOTIFY_INPUT_MODULE_INFO
    {"bbbcc", {F(device_info.module_id), F(device_info.index), F(device_info.flags),
               F(device_info.name), F(device_info.description)}},  // NOTIFY_INPUT_DEVICE_INFO
    {"b", {F(module.id)}},                                  // NOTIFY_INPUT_MODULE
    {"c", {F(name.name)}},                                  // NOTIFY_INPUT_NAME
    {"b", {F(state.state)}},                                // NOTIFY_OUTPUT_STATE
    {"bbcc", {F(module_info.id), F(module_info.nb_devices), F(module_info.name),
              F(module_info.description)}},                 // NOTIFY_OUTPUT_MODULE_INFO
    {"bbbcc", {F(device_info.module_id), F(device_info.index), F(device_info.flags),
               F(device_info.name), F(device_info.description)}},  // NOTIFY_OUTPUT_DEVICE_INFO
    {"b", {F(module.id)}},                                  // NOTIFY_OUTPUT_MODULE
    {"c", {F(name.name)}},                                  // NOTIFY_OUTPUT_NAME
    {"bbb", {F(volume.master), F(volume.level), F(volume.balance)}},  // NOTIFY_OUTPUT_VOLUME
    {"b", {F(balance.balance)}},                            // NOTIFY_OUTPUT_BALANCE
    {"b", {F(level.level)}},                                // NOTIFY_OUTPUT_LEVEL
    {"b", {F(master.master)}},                              // NOTIFY_OUTPUT_MASTER
    {"b", {F(channels.channels)}},                          // NOTIFY_OUTPUT_CHANNELS
    {"l", {F(caps.caps)}},                                  // NOTIFY_OUTPUT_CAPS
    {"b", {F(ports.ports)}},                                // NOTIFY_OUTPUT_PORTS
    {"l", {F(mask.mask)}},                                  // NOTIFY_NOTIFICATION_MASK
    {"b", {F(debug_level.level)}},                          // NOTIFY_DEBUG_LEVEL
    {"bbsc", {F(progress.source), F(progress.code), F(progress.value), F(progress.message)}},
    {"bbc", {F(debug.source), F(debug.level), F(debug.message)}},
    {"bsc", {F(error.source), F(error.code), F(error.message)}},
};

#undef F
#undef NONE

// One item's value on its way into or out of a body.
struct ItemValue {
    // Used for b, s and l items; narrower items keep only their low bytes.
    uint32_t number;
    // Used for c items; on decode it points into the body being read, not into a copy.
    const char* text;
};

const int max_items = CONTROL_MESSAGE_MAX_ITEMS;
// The most items message_pack accepts, the size of its value array.
const int max_pack_items = 16;
// The largest length the 16-bit header can hold.
const int max_body = 0xFFFF;

// Wire size of one item, including its tag byte. A string takes tag + 2-byte count + text + NUL,
// so "abc" needs 3 + 3 + 1 = 7. Unknown letters give 0 and are skipped by the callers.
int item_size(char tag, const ItemValue& v)
{
    switch (tag) {
    case 'b': return 2;
    case 's': return 3;
    case 'l': return 5;
    case 'c': return 3 + static_cast<int>(strlen(v.text ? v.text : "")) + 1;
    default: return 0;
    }
}

// Writes the length and the items of `format` with their values.
int pack_items(unsigned char* buffer, int size, const char* format, const ItemValue* values)
{
    if (!format)
        format = "";
    long length = 2;
    int n = 0;
    for (const char* f = format; *f; f++) {
        int s = item_size(*f, values[n]);
        if (s == 0)
            continue;
        length += s;
        n++;
        if (length > max_body)
            return 0;
    }
    // With size 0 this returns before touching buffer, which lets message_encode measure a body
    // with a null buffer.
    if (size < length)
        return static_cast<int>(-length);

    put_u16_be(buffer, static_cast<uint16_t>(length));
    unsigned char* p = buffer + 2;
    n = 0;
    for (const char* f = format; *f; f++) {
        const ItemValue& v = values[n];
        switch (*f) {
        case 'b':
            *p++ = 'b';
            *p++ = static_cast<unsigned char>(v.number);
            break;
        case 's':
            *p++ = 's';
            p += put_u16_be(p, static_cast<uint16_t>(v.number));
            break;
        case 'l':
            *p++ = 'l';
            p += put_u32_be(p, v.number);
            break;
        case 'c': {
            const char* text = v.text ? v.text : "";
            int count = static_cast<int>(strlen(text)) + 1;
            *p++ = 'c';
            p += put_u16_be(p, static_cast<uint16_t>(count));
            memcpy(p, text, count);
            p += count;
            break;
        }
        // Skips n++, so an unknown letter takes no value, as in the first pass.
        default:
            continue;
        }
        n++;
    }
    return static_cast<int>(length);
}

// Walks the items of the body at `bytes`. With `expected` set, every tag must
// match the format's letter in turn and the items must match it in number.
// Each item goes to store(index, tag, value). Returns 0 or CV_ERROR_INTERNAL.
template <typename Store>
int walk_items(const unsigned char* bytes, const char* expected, Store store)
{
    int length = get_u16_be(bytes);
    if (length < 2)
        return CV_ERROR_INTERNAL;
    int pos = 2;
    int index = 0;
    while (pos < length) {
        char tag = static_cast<char>(bytes[pos]);
        if (expected && tag != expected[index])
            return CV_ERROR_INTERNAL;
        ItemValue v = {0, nullptr};
        int size;
        switch (tag) {
        case 'b': size = 2; break;
        case 's': size = 3; break;
        case 'l': size = 5; break;
        // The 2-byte count must itself lie inside the body before it is read.
        case 'c':
            if (pos + 3 > length)
                return CV_ERROR_INTERNAL;
            size = 3 + get_u16_be(bytes + pos + 1);
            break;
        default:
            return CV_ERROR_INTERNAL;
        }
        if (pos + size > length)
            return CV_ERROR_INTERNAL;
        const unsigned char* data = bytes + pos + 1;
        switch (tag) {
        case 'b': v.number = data[0]; break;
        case 's': v.number = static_cast<uint16_t>(get_u16_be(data)); break;
        case 'l': v.number = static_cast<uint32_t>(get_u32_be(data)); break;
        case 'c':
            // A string must carry at least its NUL, and end with it.
            if (size == 3 || data[size - 2] != 0)
                return CV_ERROR_INTERNAL;
            // The text is not copied, so it is valid only as long as the bytes it was read from.
            v.text = reinterpret_cast<const char*>(data + 2);
            break;
        }
        store(index, tag, v);
        pos += size;
        index++;
    }
    if (pos != length)
        return CV_ERROR_INTERNAL;
    if (expected && expected[index] != '\0')
        return CV_ERROR_INTERNAL;
    return 0;
}

// Byte pointer to the field at a layouts offset.
unsigned char* field_at(ControlMessage* m, int offset)
{
    return reinterpret_cast<unsigned char*>(m) + offset;
}

}  // namespace

// Most significant byte first: 0x01020304 becomes 01 02 03 04. Returns the bytes written so
// callers can advance with p +=.
int put_u32_be(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
    return 4;
}

// Returns an int, so values from 0x80000000 up come out negative. Callers cast the result back to
// uint32_t.
int get_u32_be(const unsigned char* bytes)
{
    return static_cast<int>((static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                            (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3]);
}

int put_u16_be(unsigned char* bytes, uint16_t value)
{
    bytes[0] = static_cast<unsigned char>(value >> 8);
    bytes[1] = static_cast<unsigned char>(value);
    return 2;
}

// Result lies in 0..65535.
int get_u16_be(const unsigned char* bytes)
{
    return (bytes[0] << 8) | bytes[1];
}

// Letters are counted first, so a format with more than 16 items is refused before any argument is
// read. Numbers are read as int, the promoted type of byte and short arguments. The result is
// pack_items', with no code byte.
int message_pack(unsigned char* buffer, int size, const char* format, ...)
{
    ItemValue values[max_pack_items] = {};
    int letters = 0;
    for (const char* f = format ? format : ""; *f; f++)
        letters += strchr("bslc", *f) != nullptr;
    if (letters > max_pack_items)
        return 0;
    va_list ap;
    va_start(ap, format);
    int n = 0;
    for (const char* f = format ? format : ""; *f; f++) {
        switch (*f) {
        case 'b': case 's': case 'l':
            values[n++].number = static_cast<uint32_t>(va_arg(ap, int));
            break;
        case 'c':
            values[n++].text = va_arg(ap, const char*);
            break;
        default:
            break;
        }
    }
    va_end(ap);
    return pack_items(buffer, size, format, values);
}

// The caller passes one pointer per item, in body order, typed by its tag: uint8_t*, uint16_t*,
// uint32_t* or const char**. No format is checked, so the pointers must match the body's actual
// items. String results point into bytes.
int message_unpack(const unsigned char* bytes, ...)
{
    va_list ap;
    va_start(ap, bytes);
    int result = walk_items(bytes, nullptr, [&ap](int, char tag, const ItemValue& v) {
        switch (tag) {
        case 'b': *va_arg(ap, uint8_t*) = static_cast<uint8_t>(v.number); break;
        case 's': *va_arg(ap, uint16_t*) = static_cast<uint16_t>(v.number); break;
        case 'l': *va_arg(ap, uint32_t*) = v.number; break;
        case 'c': *va_arg(ap, const char**) = v.text; break;
        }
    });
    va_end(ap);
    return result;
}

// Returns 1 + body length on success, 0 for a code outside 1..CV_MSG_LAST or a body over max_body,
// or minus the total bytes needed when size is short. Field values are read at the layout offsets
// with memcpy, so unaligned offsets are fine.
int message_encode(const ControlMessage* message, unsigned char* buffer, int size)
{
    int code = message->code;
    if (code < 1 || code > CV_MSG_LAST)
        return 0;
    const MessageLayout& layout = layouts[code];
    ItemValue values[max_items] = {};
    const unsigned char* base = reinterpret_cast<const unsigned char*>(message);
    for (int i = 0; layout.format[i]; i++) {
        const unsigned char* field = base + layout.offsets[i];
        switch (layout.format[i]) {
        case 'b': values[i].number = *field; break;
        case 's': { uint16_t v; memcpy(&v, field, 2); values[i].number = v; break; }
        case 'l': { uint32_t v; memcpy(&v, field, 4); values[i].number = v; break; }
        case 'c': memcpy(&values[i].text, field, sizeof(const char*)); break;
        }
    }
    // Not even the code byte fits. Packing with a null buffer and size 0 only measures, since
    // pack_items returns before writing.
    if (size < 1) {
        int body = pack_items(nullptr, 0, layout.format, values);
        return body == 0 ? 0 : -(1 - body);
    }
    int body = pack_items(buffer + 1, size - 1, layout.format, values);
    if (body == 0)
        return 0;
    // Adds the code byte: a body needing 7 bytes gives -(1 - (-7)) = -8.
    if (body < 0)
        return -(1 - body);
    buffer[0] = static_cast<unsigned char>(code);
    return 1 + body;
}

// bytes must hold the code byte and a whole body; take_message checks the length before calling
// this. Fields not named by the layout keep whatever the message held before.
int message_decode(ControlMessage* message, const unsigned char* bytes)
{
    message->code = bytes[0];
    if (message->code == 0 || message->code > CV_MSG_LAST)
        return CV_ERROR_INVALID_MESSAGE;
    const MessageLayout& layout = layouts[message->code];
    // Codes with no items return here without reading the body at all.
    if (layout.format[0] == '\0')
        return 0;
    return walk_items(bytes + 1, layout.format, [&](int i, char tag, const ItemValue& v) {
        unsigned char* field = field_at(message, layout.offsets[i]);
        switch (tag) {
        case 'b': *field = static_cast<uint8_t>(v.number); break;
        case 's': { uint16_t x = static_cast<uint16_t>(v.number); memcpy(field, &x, 2); break; }
        case 'l': memcpy(field, &v.number, 4); break;
        case 'c': memcpy(field, &v.text, sizeof(const char*)); break;
        }
    });
}

namespace {

// Values outside 0..3 print as empty text.
const char* channels_text(int channels)
{
    static const char* const names[] = {"[STEREO]", "[LEFT]", "[RIGHT]", "[MIX]"};
    return channels >= 0 && channels < 4 ? names[channels] : "";
}

// Codes above CV_MSG_LAST print as "CV_INTERNAL_ERROR".
const char* command_name(int command)
{
    return command <= CV_MSG_LAST ? control_message_names[command] : "CV_INTERNAL_ERROR";
}

const char* str(const char* text)
{
    return text ? text : "";
}

// Only 0 reads as OPEN; every other value prints CLOSED.
const char* open_closed(int state)
{
    return state == 0 ? "OPEN" : "CLOSED";
}

}  // namespace

// Returns snprintf's result: the length the full text would have, even when it was cut short to
// fit size. String fields go through str, so a null pointer prints as empty. Input names are
// passed through url_hide_password.
int message_to_string(char* buffer, size_t size, const ControlMessage* m)
{
    static const char* const player_states[] = {"[STOPPED]", "[PLAYING]", "[PAUSED]", "[EOF]"};
    static const char* const stream_modes[] = {"STEREO", "JOINT-STEREO", "DUAL-CHANNEL", "MONO"};
    const char* ports = "[LINE+SPEAKER+HEADPHONE]";

    switch (m->code) {
// Each use expands to a case that returns the snprintf result directly, so no break is needed.
#define TEXT(code, text) case code: return snprintf(buffer, size, "%s", text)
#define FORMAT(code, ...) case code: return snprintf(buffer, size, __VA_ARGS__)
    TEXT(CV_MSG_COMMAND_EXIT, "MSG command exit");
    FORMAT(CV_MSG_COMMAND_PING, "MSG command ping [%ld]", static_cast<long>(m->ping.value));
    TEXT(CV_MSG_COMMAND_PLAY, "MSG command play");
    TEXT(CV_MSG_COMMAND_PAUSE, "MSG command pause");
    TEXT(CV_MSG_COMMAND_STOP, "MSG command stop");
    FORMAT(CV_MSG_COMMAND_SEEK, "MSG command seek [offset=%ld, range=%ld]",
           static_cast<long>(m->position.offset), static_cast<long>(m->position.range));
    // Input names may be URLs with a password, which no debug text shows.
    FORMAT(CV_MSG_COMMAND_INPUT_OPEN, "MSG command input open [%s]", url_hide_password(m->name.name).c_str());
    TEXT(CV_MSG_COMMAND_INPUT_CLOSE, "MSG command input close");
    FORMAT(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, "MSG command input module register [%s]", str(m->name.name));
    FORMAT(CV_MSG_COMMAND_INPUT_MODULE_QUERY, "MSG command input module query [%d]", m->module.id);
    TEXT(CV_MSG_COMMAND_INPUT_MODULES_LIST, "MSG command input modules list");
    FORMAT(CV_MSG_COMMAND_OUTPUT_OPEN, "MSG command output open [%s]", str(m->name.name));
    TEXT(CV_MSG_COMMAND_OUTPUT_CLOSE, "MSG command output close");
    TEXT(CV_MSG_COMMAND_OUTPUT_MUTE, "MSG command output mute");
    TEXT(CV_MSG_COMMAND_OUTPUT_UNMUTE, "MSG command output unmute");
    TEXT(CV_MSG_COMMAND_OUTPUT_RESET, "MSG command output reset");
    TEXT(CV_MSG_COMMAND_OUTPUT_DRAIN, "MSG command output drain");
    FORMAT(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, "MSG command output module register [%s]", str(m->name.name));
    FORMAT(CV_MSG_COMMAND_OUTPUT_MODULE_QUERY, "MSG command output module query [%d]", m->module.id);
    TEXT(CV_MSG_COMMAND_OUTPUT_MODULES_LIST, "MSG command output modules list");
    FORMAT(CV_MSG_SET_PLAYER_MODE, "MSG set player mode [%ld]", static_cast<long>(m->mode.mode));
    TEXT(CV_MSG_GET_PLAYER_MODE, "MSG get player mode");
    FORMAT(CV_MSG_SET_INPUT_MODULE, "MSG set input module [%d]", m->module.id);
    TEXT(CV_MSG_GET_INPUT_MODULE, "MSG get input module");
    FORMAT(CV_MSG_SET_INPUT_NAME, "MSG set input name [%s]", url_hide_password(m->name.name).c_str());
    TEXT(CV_MSG_GET_INPUT_NAME, "MSG get input name");
    FORMAT(CV_MSG_SET_INPUT_POSITION_RANGE, "MSG set input position range [%ld]",
           static_cast<long>(m->range.range));
    TEXT(CV_MSG_GET_INPUT_POSITION_RANGE, "MSG get input position range");
    FORMAT(CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, "MSG set input timecode granularity [%ld]",
           static_cast<long>(m->granularity.granularity));
    TEXT(CV_MSG_GET_INPUT_TIMECODE_GRANULARITY, "MSG get input timecode granularity");
    FORMAT(CV_MSG_SET_OUTPUT_MODULE, "MSG set output module [%d]", m->module.id);
    TEXT(CV_MSG_GET_OUTPUT_MODULE, "MSG get output module");
    FORMAT(CV_MSG_SET_OUTPUT_NAME, "MSG set output name [%s]", str(m->name.name));
    TEXT(CV_MSG_GET_OUTPUT_NAME, "MSG get output name");
    FORMAT(CV_MSG_SET_OUTPUT_VOLUME, "MSG set output volume [balance=%d, level=%d, master = %d]",
           m->volume.balance, m->volume.level, m->volume.master);
    TEXT(CV_MSG_GET_OUTPUT_VOLUME, "MSG get output volume");
    FORMAT(CV_MSG_SET_OUTPUT_CHANNELS, "MSG set output channels %s", channels_text(m->channels.channels));
    TEXT(CV_MSG_GET_OUTPUT_CHANNELS, "MSG get output channels");
    FORMAT(CV_MSG_SET_OUTPUT_PORTS, "MSG set output ports %s", ports);
    TEXT(CV_MSG_GET_OUTPUT_PORTS, "MSG get output ports");
    FORMAT(CV_MSG_SET_NOTIFICATION_MASK, "MSG set notification mask [%lx]",
           static_cast<unsigned long>(static_cast<uint32_t>(m->mask.mask)));
    TEXT(CV_MSG_GET_NOTIFICATION_MASK, "MSG get notify mask");
    FORMAT(CV_MSG_SET_DEBUG_LEVEL, "MSG command set debug level [%d]", m->debug_level.level);
    TEXT(CV_MSG_GET_DEBUG_LEVEL, "MSG get debug level");
    TEXT(CV_MSG_NOTIFY_READY, "MSG notify ready");
    FORMAT(CV_MSG_NOTIFY_ACK, "MSG notify ack [%s]", command_name(m->ack.command));
    FORMAT(CV_MSG_NOTIFY_NACK, "MSG notify nack [command=%s, code=%d, string=\"%s\"]",
           command_name(m->nack.command), m->nack.code, decoder_error_string(m->nack.code));
    FORMAT(CV_MSG_NOTIFY_PONG, "MSG notify pong [%ld]", static_cast<long>(m->ping.value));
    TEXT(CV_MSG_NOTIFY_EXITED, "MSG notify exited");
    TEXT(CV_MSG_NOTIFY_CAN_SEEK, "MSG notify can seek");
    TEXT(CV_MSG_NOTIFY_CANNOT_SEEK, "MSG notify cannot seek");
    // States past the table print as [UNKNOWN] rather than indexing beyond it.
    FORMAT(CV_MSG_NOTIFY_PLAYER_STATE, "MSG notify player state %s",
           m->state.state < 4 ? player_states[m->state.state] : "[UNKNOWN]");
    FORMAT(CV_MSG_NOTIFY_PLAYER_MODE, "MSG notify player mode [%ld]", static_cast<long>(m->mode.mode));
    FORMAT(CV_MSG_NOTIFY_INPUT_STATE, "MSG notify input state [%s]", open_closed(m->state.state));
    FORMAT(CV_MSG_NOTIFY_INPUT_POSITION_RANGE, "MSG notify input duration range [%ld]",
           static_cast<long>(m->range.range));
    FORMAT(CV_MSG_NOTIFY_INPUT_POSITION, "MSG notify position [offset=%ld, range=%ld]",
           static_cast<long>(m->position.offset), static_cast<long>(m->position.range));
    FORMAT(CV_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY, "MSG notify input timecode granularity [%ld]",
           static_cast<long>(m->granularity.granularity));
    FORMAT(CV_MSG_NOTIFY_INPUT_TIMECODE, "MSG notify timecode [%02d:%02d:%02d:%02d]", m->timecode.hours,
           m->timecode.minutes, m->timecode.seconds, m->timecode.hundredths);
    FORMAT(CV_MSG_NOTIFY_INPUT_DURATION, "MSG notify duration [%ld]", static_cast<long>(m->duration.duration));
    FORMAT(CV_MSG_NOTIFY_INPUT_STREAM_INFO,
           "MSG notify stream info [level=%d, layer=%d, bitrate=%d, frequency=%d, mode=%s]",
           m->stream_info.level, m->stream_info.layer, m->stream_info.bitrate, m->stream_info.frequency,
           m->stream_info.mode < 4 ? stream_modes[m->stream_info.mode] : "UNKNOWN");
    FORMAT(CV_MSG_NOTIFY_INPUT_MODULE_INFO,
           "MSG notify input module info [id=%d, nb_devices=%d, name=\"%s\", description=\"%s\"]",
           m->module_info.id, m->module_info.nb_devices, str((m->module_info.name)), str(m->module_info.description));
    FORMAT(CV_MSG_NOTIFY_INPUT_DEVICE_INFO,
           "MSG notify input device info [module_id=%d, index=%d, flags=%x, name=\"%s\", description=\"%s\"]",
           m->device_info.module_id, m->device_info.index, m->device_info.flags, str((m->device_info.name)),
           str(m->device_info.description));
    FORMAT(CV_MSG_NOTIFY_INPUT_MODULE, "MSG notify input module [%d]", m->module.id);
    FORMAT(CV_MSG_NOTIFY_INPUT_NAME, "MSG notify input name [%s]", url_hide_password(m->name.name).c_str());
    FORMAT(CV_MSG_NOTIFY_OUTPUT_STATE, "MSG notify output state [%s]", open_closed(m->state.state));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_MODULE_INFO,
           "MSG notify output module info [id=%d, nb_devices=%d, name=\"%s\", description=\"%s\"]",
           m->module_info.id, m->module_info.nb_devices, str((m->module_info.name)), str(m->module_info.description));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO,
           "MSG notify output device info [module_id=%d, index=%d, flags=%x, name=\"%s\", description=\"%s\"]",
           m->device_info.module_id, m->device_info.index, m->device_info.flags, str((m->device_info.name)),
           str(m->device_info.description));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_MODULE, "MSG notify output module [%d]", m->module.id);
    FORMAT(CV_MSG_NOTIFY_OUTPUT_NAME, "MSG notify output name [%s]", str(m->name.name));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_VOLUME, "MSG notify output volume [balance=%d, level=%d, master = %d]",
           m->volume.balance, m->volume.level, m->volume.master);
    FORMAT(CV_MSG_NOTIFY_OUTPUT_BALANCE, "MSG notify output balance [%d]", m->balance.balance);
    FORMAT(CV_MSG_NOTIFY_OUTPUT_LEVEL, "MSG notify output level [%d]", m->level.level);
    FORMAT(CV_MSG_NOTIFY_OUTPUT_MASTER, "MSG notify output master [%d]", m->master.master);
    FORMAT(CV_MSG_NOTIFY_OUTPUT_CHANNELS, "MSG notify output channels %s", channels_text(m->channels.channels));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_CAPS, "MSG notify output caps [%ld]", static_cast<long>(m->caps.caps));
    FORMAT(CV_MSG_NOTIFY_OUTPUT_PORTS, "MSG notify output ports %s", ports);
    FORMAT(CV_MSG_NOTIFY_NOTIFICATION_MASK, "MSG notify notification mask [%lx]",
           static_cast<unsigned long>(static_cast<uint32_t>(m->mask.mask)));
    FORMAT(CV_MSG_NOTIFY_DEBUG_LEVEL, "MSG command set debug level [%d]", m->debug_level.level);
    FORMAT(CV_MSG_NOTIFY_PROGRESS, "MSG notify progress [source=%d, code=%d, value=%d, message=\"%s\"]",
           m->progress.source, m->progress.code, m->progress.value, str(m->progress.message));
    FORMAT(CV_MSG_NOTIFY_DEBUG, "MSG notify debug [source=%d, level=%d, message=\"%s\"]", m->debug.source,
           m->debug.level, str(m->debug.message));
    FORMAT(CV_MSG_NOTIFY_ERROR, "MSG notify error [source=%d, code=%d, message=\"%s\"]", m->error.source,
           m->error.code, str(m->error.message));
#undef TEXT
#undef FORMAT
    // Reached by code 0 and any value past the named cases.
    default:
        return snprintf(buffer, size, "MSG unknown");
    }
}

// Text longer than 2047 characters is cut off. Returns printf's result.
int message_print(const ControlMessage* message)
{
    char text[2048];
    message_to_string(text, sizeof text, message);
    return printf("%s\n", text);
}

// Out-of-range codes give the empty format, so message_fill_args reads no arguments for them.
const char* message_format(int code)
{
    return code >= 1 && code <= CV_MSG_LAST ? layouts[code].format : "";
}

// given must hold CONTROL_MESSAGE_MAX_ITEMS values, since the whole array is copied. Callers pass
// volume as balance, level, master, but the layout stores master first. Swapping entries 0 and 2
// puts them in layout order. String values are stored as pointers, so the caller's text must
// outlive the message.
void message_fill(ControlMessage* message, int code, const intptr_t* given)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS];
    memcpy(values, given, sizeof values);
    if (code == CV_MSG_SET_OUTPUT_VOLUME || code == CV_MSG_NOTIFY_OUTPUT_VOLUME) {
        values[0] = given[2];
        values[2] = given[0];
    }
    // Zeroing first makes every field the layout does not name 0. An out-of-range code leaves a
    // zeroed message holding only that code.
    memset(message, 0, sizeof *message);
    message->code = code;
    if (code < 1 || code > CV_MSG_LAST)
        return;
    const MessageLayout& layout = layouts[code];
    for (int i = 0; layout.format[i]; i++) {
        unsigned char* field = field_at(message, layout.offsets[i]);
        switch (layout.format[i]) {
        case 'b': *field = static_cast<uint8_t>(values[i]); break;
        case 's': { uint16_t v = static_cast<uint16_t>(values[i]); memcpy(field, &v, 2); break; }
        case 'l': { uint32_t v = static_cast<uint32_t>(values[i]); memcpy(field, &v, 4); break; }
        case 'c': { const char* t = reinterpret_cast<const char*>(values[i]); memcpy(field, &t, sizeof t); break; }
        }
    }
}

// String items are read as const char* and all others as int, following the code's format. Entries
// past the format stay zero.
void message_fill_args(ControlMessage* message, int code, va_list args)
{
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {};
    const char* format = message_format(code);
    for (int i = 0; format[i]; i++) {
        if (format[i] == 'c')
            values[i] = reinterpret_cast<intptr_t>(va_arg(args, const char*));
        else
            values[i] = va_arg(args, int);
    }
    message_fill(message, code, values);
}
