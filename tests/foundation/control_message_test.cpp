/*
 * Each test drives the control-message codec from end to end: a message is sent through a control
 * channel that writes into a pipe, the raw bytes are read back and checked, and then they are
 * decoded, printed as debug text and encoded again. On the wire a message is one code byte, then a
 * big-endian 16-bit length that counts every byte after the code, then tagged items. Further tests
 * pin exact bytes for a few messages, the text printed for out-of-range values, password masking,
 * refusal of malformed bodies, the pack and unpack primitives, and how encode reports the size it
 * needs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "control_message.h"
#include "errors.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Turns a string pointer into an integer so that strings and numbers can share one argument
// vector; the literals it is given live for the whole program, so the pointers stay valid.
intptr_t S(const char* text) { return reinterpret_cast<intptr_t>(text); }

// One message as the sending call takes it, the tags it must carry on the
// wire and the debug text it must print.
struct Row {
    int code;
    // Expected tag letters in wire order, one per item; "" means a message with no body.
    const char* tags;
    std::vector<intptr_t> args;
    const char* text;
};

// One row per message code, 81 in all; the test at the first TEST checks that count, so adding a
// code means adding a row here.
const Row rows[] = {
    {CV_MSG_COMMAND_EXIT, "", {}, "MSG command exit"},
    {CV_MSG_COMMAND_PING, "l", {123456}, "MSG command ping [123456]"},
    {CV_MSG_COMMAND_PLAY, "", {}, "MSG command play"},
    {CV_MSG_COMMAND_PAUSE, "", {}, "MSG command pause"},
    {CV_MSG_COMMAND_STOP, "", {}, "MSG command stop"},
    {CV_MSG_COMMAND_SEEK, "ll", {70000, 100000}, "MSG command seek [offset=70000, range=100000]"},
    {CV_MSG_COMMAND_INPUT_OPEN, "c", {S("/music/a.mp3")}, "MSG command input open [/music/a.mp3]"},
    {CV_MSG_COMMAND_INPUT_CLOSE, "", {}, "MSG command input close"},
    {CV_MSG_COMMAND_INPUT_MODULE_REGISTER, "c", {S("lib.so")}, "MSG command input module register [lib.so]"},
    {CV_MSG_COMMAND_INPUT_MODULE_QUERY, "b", {3}, "MSG command input module query [3]"},
    {CV_MSG_COMMAND_INPUT_MODULES_LIST, "", {}, "MSG command input modules list"},
    {CV_MSG_COMMAND_OUTPUT_OPEN, "c", {S("wav:x.wav")}, "MSG command output open [wav:x.wav]"},
    {CV_MSG_COMMAND_OUTPUT_CLOSE, "", {}, "MSG command output close"},
    {CV_MSG_COMMAND_OUTPUT_MUTE, "", {}, "MSG command output mute"},
    {CV_MSG_COMMAND_OUTPUT_UNMUTE, "", {}, "MSG command output unmute"},
    {CV_MSG_COMMAND_OUTPUT_RESET, "", {}, "MSG command output reset"},
    {CV_MSG_COMMAND_OUTPUT_DRAIN, "", {}, "MSG command output drain"},
    {CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, "c", {S("o.so")}, "MSG command output module register [o.so]"},
    {CV_MSG_COMMAND_OUTPUT_MODULE_QUERY, "b", {255}, "MSG command output module query [255]"},
    {CV_MSG_COMMAND_OUTPUT_MODULES_LIST, "", {}, "MSG command output modules list"},
    {CV_MSG_SET_PLAYER_MODE, "l", {7}, "MSG set player mode [7]"},
    {CV_MSG_GET_PLAYER_MODE, "", {}, "MSG get player mode"},
    {CV_MSG_SET_INPUT_MODULE, "b", {1}, "MSG set input module [1]"},
    {CV_MSG_GET_INPUT_MODULE, "", {}, "MSG get input module"},
    {CV_MSG_SET_INPUT_NAME, "c", {S("in")}, "MSG set input name [in]"},
    {CV_MSG_GET_INPUT_NAME, "", {}, "MSG get input name"},
    {CV_MSG_SET_INPUT_POSITION_RANGE, "l", {1000}, "MSG set input position range [1000]"},
    {CV_MSG_GET_INPUT_POSITION_RANGE, "", {}, "MSG get input position range"},
    {CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, "l", {10}, "MSG set input timecode granularity [10]"},
    {CV_MSG_GET_INPUT_TIMECODE_GRANULARITY, "", {}, "MSG get input timecode granularity"},
    {CV_MSG_SET_OUTPUT_MODULE, "b", {2}, "MSG set output module [2]"},
    {CV_MSG_GET_OUTPUT_MODULE, "", {}, "MSG get output module"},
    {CV_MSG_SET_OUTPUT_NAME, "c", {S("out")}, "MSG set output name [out]"},
    {CV_MSG_GET_OUTPUT_NAME, "", {}, "MSG get output name"},
    {CV_MSG_SET_OUTPUT_VOLUME, "bbb", {50, 80, 70}, "MSG set output volume [balance=50, level=80, master = 70]"},
    {CV_MSG_GET_OUTPUT_VOLUME, "", {}, "MSG get output volume"},
    {CV_MSG_SET_OUTPUT_CHANNELS, "b", {3}, "MSG set output channels [MIX]"},
    {CV_MSG_GET_OUTPUT_CHANNELS, "", {}, "MSG get output channels"},
    {CV_MSG_SET_OUTPUT_PORTS, "b", {2}, "MSG set output ports [LINE+SPEAKER+HEADPHONE]"},
    {CV_MSG_GET_OUTPUT_PORTS, "", {}, "MSG get output ports"},
    {CV_MSG_SET_NOTIFICATION_MASK, "l", {0x1ff}, "MSG set notification mask [1ff]"},
    {CV_MSG_GET_NOTIFICATION_MASK, "", {}, "MSG get notify mask"},
    {CV_MSG_SET_DEBUG_LEVEL, "b", {4}, "MSG command set debug level [4]"},
    {CV_MSG_GET_DEBUG_LEVEL, "", {}, "MSG get debug level"},
    {CV_MSG_NOTIFY_READY, "", {}, "MSG notify ready"},
    {CV_MSG_NOTIFY_ACK, "b", {CV_MSG_COMMAND_PLAY}, "MSG notify ack [CV_MSG_COMMAND_PLAY]"},
    {CV_MSG_NOTIFY_NACK, "bs", {CV_MSG_COMMAND_INPUT_OPEN, CV_ERROR_NO_SUCH_FILE},
     "MSG notify nack [command=CV_MSG_COMMAND_INPUT_OPEN, code=-512, string=\"no such file\"]"},
    {CV_MSG_NOTIFY_PONG, "l", {-5}, "MSG notify pong [-5]"},
    {CV_MSG_NOTIFY_EXITED, "", {}, "MSG notify exited"},
    {CV_MSG_NOTIFY_CAN_SEEK, "", {}, "MSG notify can seek"},
    {CV_MSG_NOTIFY_CANNOT_SEEK, "", {}, "MSG notify cannot seek"},
    {CV_MSG_NOTIFY_PLAYER_STATE, "b", {3}, "MSG notify player state [EOF]"},
    {CV_MSG_NOTIFY_PLAYER_MODE, "l", {2}, "MSG notify player mode [2]"},
    {CV_MSG_NOTIFY_INPUT_STATE, "b", {0}, "MSG notify input state [OPEN]"},
    {CV_MSG_NOTIFY_INPUT_POSITION_RANGE, "l", {400}, "MSG notify input duration range [400]"},
    {CV_MSG_NOTIFY_INPUT_POSITION, "ll", {12, 400}, "MSG notify position [offset=12, range=400]"},
    {CV_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY, "l", {100}, "MSG notify input timecode granularity [100]"},
    {CV_MSG_NOTIFY_INPUT_TIMECODE, "bbbb", {1, 2, 3, 4}, "MSG notify timecode [01:02:03:04]"},
    {CV_MSG_NOTIFY_INPUT_DURATION, "l", {245}, "MSG notify duration [245]"},
    {CV_MSG_NOTIFY_INPUT_STREAM_INFO, "bbssb", {1, 3, 320, 44100, 1},
     "MSG notify stream info [level=1, layer=3, bitrate=320, frequency=44100, mode=JOINT-STEREO]"},
    {CV_MSG_NOTIFY_INPUT_MODULE_INFO, "bbcc", {1, 0, S("net"), S("network input")},
     "MSG notify input module info [id=1, nb_devices=0, name=\"net\", description=\"network input\"]"},
    {CV_MSG_NOTIFY_INPUT_DEVICE_INFO, "bbbcc", {1, 2, 0x1f, S("d"), S("desc")},
     "MSG notify input device info [module_id=1, index=2, flags=1f, name=\"d\", description=\"desc\"]"},
    {CV_MSG_NOTIFY_INPUT_MODULE, "b", {0}, "MSG notify input module [0]"},
    {CV_MSG_NOTIFY_INPUT_NAME, "c", {S("a b")}, "MSG notify input name [a b]"},
    {CV_MSG_NOTIFY_OUTPUT_STATE, "b", {1}, "MSG notify output state [CLOSED]"},
    {CV_MSG_NOTIFY_OUTPUT_MODULE_INFO, "bbcc", {0, 1, S("file"), S("")},
     "MSG notify output module info [id=0, nb_devices=1, name=\"file\", description=\"\"]"},
    {CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO, "bbbcc", {0, 0, 3, S("dsp"), S("oss")},
     "MSG notify output device info [module_id=0, index=0, flags=3, name=\"dsp\", description=\"oss\"]"},
    {CV_MSG_NOTIFY_OUTPUT_MODULE, "b", {1}, "MSG notify output module [1]"},
    {CV_MSG_NOTIFY_OUTPUT_NAME, "c", {S("/dev/dsp")}, "MSG notify output name [/dev/dsp]"},
    {CV_MSG_NOTIFY_OUTPUT_VOLUME, "bbb", {40, 60, 90},
     "MSG notify output volume [balance=40, level=60, master = 90]"},
    {CV_MSG_NOTIFY_OUTPUT_BALANCE, "b", {50}, "MSG notify output balance [50]"},
    {CV_MSG_NOTIFY_OUTPUT_LEVEL, "b", {75}, "MSG notify output level [75]"},
    {CV_MSG_NOTIFY_OUTPUT_MASTER, "b", {100}, "MSG notify output master [100]"},
    {CV_MSG_NOTIFY_OUTPUT_CHANNELS, "b", {1}, "MSG notify output channels [LEFT]"},
    {CV_MSG_NOTIFY_OUTPUT_CAPS, "l", {0x31}, "MSG notify output caps [49]"},
    {CV_MSG_NOTIFY_OUTPUT_PORTS, "b", {0}, "MSG notify output ports [LINE+SPEAKER+HEADPHONE]"},
    {CV_MSG_NOTIFY_NOTIFICATION_MASK, "l", {0xabc}, "MSG notify notification mask [abc]"},
    {CV_MSG_NOTIFY_DEBUG_LEVEL, "b", {9}, "MSG command set debug level [9]"},
    {CV_MSG_NOTIFY_PROGRESS, "bbsc", {1, 2, -300, S("buffering")},
     "MSG notify progress [source=1, code=2, value=-300, message=\"buffering\"]"},
    {CV_MSG_NOTIFY_DEBUG, "bbc", {0, 3, S("hello")}, "MSG notify debug [source=0, level=3, message=\"hello\"]"},
    {CV_MSG_NOTIFY_ERROR, "bsc", {1, CV_ERROR_HOST_UNKNOWN, S("no host")},
     "MSG notify error [source=1, code=-208, message=\"no host\"]"},
};

// A pipe whose read end collects what a channel sends.
struct SentBytes {
    int fds[2];
    ControlChannel* channel;
    SentBytes()
    {
        EXPECT_EQ(pipe(fds), 0);
        // The read side is -1 because only sending is tested; the write end of the pipe becomes
        // the channel's output.
        channel = control_channel_open(-1, fds[1], 0);
    }
    ~SentBytes()
    {
        close(fds[0]);
        control_destroy(channel);
    }
    Bytes take()
    {
        // Non-blocking, so a send that wrote nothing yields an empty vector at once instead of
        // hanging the test.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // 70000 bytes is more than the largest message a 16-bit length can describe, so any single
        // message fits in one read.
        Bytes out(70000);
        ssize_t n = read(fds[0], out.data(), out.size());
        // A failed or empty read gives an empty vector, which the size assertion in the caller
        // then rejects.
        out.resize(n > 0 ? n : 0);
        return out;
    }
};

// Picks the sending call by how many arguments the row carries; fields are passed as intptr_t and
// narrowed by the callee.
int send_row(ControlChannel* channel, const Row& row)
{
    const std::vector<intptr_t>& a = row.args;
    switch (a.size()) {
    case 0: return control_message_send_0(channel, row.code);
    case 1: return control_message_send_1(channel, row.code, a[0]);
    case 2: return control_message_send_2(channel, row.code, a[0], a[1]);
    case 3: return control_message_send_3(channel, row.code, a[0], a[1], a[2]);
    case 4: return control_message_send_4(channel, row.code, a[0], a[1], a[2], a[3]);
    // Rows with more than four arguments go through the variadic form.
    default: {
        // Five fields: the variadic form.
        return control_message_send(channel, row.code, (int)a[0], (int)a[1], (int)a[2],
                                    reinterpret_cast<const char*>(a[3]), reinterpret_cast<const char*>(a[4]));
    }
    }
}

// The tags of the items of a whole message, checking their sizes on the way.
std::string tags_of(const Bytes& bytes)
{
    std::string tags;
    // Items start after the 3-byte header. Each tag is followed by its payload: 'b' 1 byte, 's' 2,
    // 'l' 4, and 'c' a 2-byte count followed by that many bytes. For example, 'c' 00 06 "a.mp3"
    // NUL moves pos from 3 to 12.
    size_t pos = 3;
    while (pos < bytes.size()) {
        char tag = static_cast<char>(bytes[pos]);
        tags += tag;
        switch (tag) {
        case 'b': pos += 2; break;
        case 's': pos += 3; break;
        case 'l': pos += 5; break;
        case 'c': pos += 3 + ((bytes[pos + 1] << 8) | bytes[pos + 2]); break;
        // An unknown tag stops the walk and marks the result with '?', so it can never equal the
        // expected tags.
        default: return tags + "?";
        }
    }
    // A last item that runs past the end of the bytes, or stops short of it, appends '!', so
    // length errors show up as a tag mismatch.
    return pos == bytes.size() ? tags : tags + "!";
}

TEST(ControlMessage, EveryCodeRoundTripsWithItsDebugText)
{
    ASSERT_EQ(sizeof rows / sizeof rows[0], 81u);
    for (const Row& row : rows) {
        // Names the current code in any failure message.
        SCOPED_TRACE(control_message_names[row.code]);
        SentBytes sent;
        ASSERT_EQ(send_row(sent.channel, row), 0);
        Bytes wire = sent.take();
        ASSERT_GE(wire.size(), 3u);
        EXPECT_EQ(wire[0], row.code);
        // The length field counts everything after the code byte, so PLAY, which is 3 bytes in
        // total, carries length 2.
        EXPECT_EQ(static_cast<size_t>((wire[1] << 8) | wire[2]), wire.size() - 1);
        EXPECT_EQ(tags_of(wire), row.tags);

        ControlMessage decoded;
        ASSERT_EQ(message_decode(&decoded, wire.data()), 0);
        EXPECT_EQ(decoded.code, row.code);
        char text[512];
        message_to_string(text, sizeof text, &decoded);
        EXPECT_STREQ(text, row.text);

        unsigned char again[512];
        // Re-encoding the decoded message must give back the exact bytes that were sent, which
        // shows that decoding lost no field and kept the item order.
        int size = message_encode(&decoded, again, sizeof again);
        ASSERT_EQ(size, static_cast<int>(wire.size()));
        EXPECT_EQ(Bytes(again, again + size), wire);
    }
}

TEST(ControlMessage, ExactWireBytes)
{
    struct Case { Row row; Bytes bytes; };
    // Tags and text are left empty because only the bytes are compared. A null string goes out as
    // count 1 holding only its NUL, -512 goes out as the 16-bit pattern FE 00, and the volume
    // arguments (balance, level, master) are reversed on the wire.
    const Case cases[] = {
        {{CV_MSG_COMMAND_PLAY, "", {}, ""}, {0x03, 0x00, 0x02}},
        {{CV_MSG_COMMAND_PING, "", {5}, ""}, {0x02, 0x00, 0x07, 'l', 0, 0, 0, 5}},
        {{CV_MSG_COMMAND_INPUT_OPEN, "", {S("a.mp3")}, ""},
         {0x07, 0x00, 0x0B, 'c', 0x00, 0x06, 'a', '.', 'm', 'p', '3', 0x00}},
        {{CV_MSG_COMMAND_INPUT_OPEN, "", {0}, ""}, {0x07, 0x00, 0x06, 'c', 0x00, 0x01, 0x00}},
        {{CV_MSG_NOTIFY_NACK, "", {7, -512}, ""}, {0x2F, 0x00, 0x07, 'b', 0x07, 's', 0xFE, 0x00}},
        // balance, level, master in; master first on the wire.
        {{CV_MSG_SET_OUTPUT_VOLUME, "", {50, 80, 70}, ""}, {0x23, 0x00, 0x08, 'b', 70, 'b', 80, 'b', 50}},
    };
    for (const Case& c : cases) {
        SentBytes sent;
        ASSERT_EQ(send_row(sent.channel, c.row), 0);
        EXPECT_EQ(sent.take(), c.bytes) << control_message_names[c.row.code];
    }

    ControlMessage nack;
    const unsigned char wire[] = {0x2F, 0x00, 0x07, 'b', 0x07, 's', 0xFE, 0x00};
    // Decoding must sign-extend the 16-bit 's' item, so FE 00 comes back as -512 rather than
    // 65024.
    ASSERT_EQ(message_decode(&nack, wire), 0);
    EXPECT_EQ(nack.nack.code, -512);
    const unsigned char null_name[] = {0x07, 0x00, 0x06, 'c', 0x00, 0x01, 0x00};
    ControlMessage open;
    // A string item of count 1 decodes to an empty string, which is how a null name survives the
    // round trip.
    ASSERT_EQ(message_decode(&open, null_name), 0);
    EXPECT_STREQ(open.name.name, "");
}

TEST(ControlMessage, DebugTextOfOddValues)
{
    struct Case { ControlMessage m; const char* text; };
    // Each message is value-initialised, so every field left unset is zero; the zeros show in the
    // stream-info text.
    ControlMessage ack{}; ack.code = CV_MSG_NOTIFY_ACK; ack.ack.command = 200;
    ControlMessage state{}; state.code = CV_MSG_NOTIFY_PLAYER_STATE; state.state.state = 7;
    ControlMessage channels{}; channels.code = CV_MSG_SET_OUTPUT_CHANNELS; channels.channels.channels = 9;
    ControlMessage info{}; info.code = CV_MSG_NOTIFY_INPUT_STREAM_INFO; info.stream_info.mode = 4;
    ControlMessage unknown{}; unknown.code = 82;
    ControlMessage no_name{}; no_name.code = CV_MSG_COMMAND_INPUT_OPEN;
    // Out-of-range values print as placeholders: an ack for code 200 names CV_INTERNAL_ERROR, and
    // state 7 or mode 4 prints UNKNOWN. Channels 9 prints the label with no brackets, code 82
    // prints only "MSG unknown", and a null name prints empty brackets.
    const Case cases[] = {
        {ack, "MSG notify ack [CV_INTERNAL_ERROR]"},
        {state, "MSG notify player state [UNKNOWN]"},
        {channels, "MSG set output channels "},
        {info, "MSG notify stream info [level=0, layer=0, bitrate=0, frequency=0, mode=UNKNOWN]"},
        {unknown, "MSG unknown"},
        {no_name, "MSG command input open []"},
    };
    for (const Case& c : cases) {
        char text[256];
        message_to_string(text, sizeof text, &c.m);
        EXPECT_STREQ(text, c.text);
    }
    char small[8];
    // As with snprintf, the return value is the full length the text would have had, 34 here,
    // while the 8-byte buffer keeps only the first 7 characters and a NUL.
    EXPECT_EQ(message_to_string(small, sizeof small, &cases[0].m), static_cast<int>(strlen(cases[0].text)));
    EXPECT_STREQ(small, "MSG not");
}

// Input names are shown without their password; other names as they are.
TEST(ControlMessage, DebugTextHidesPasswordsOfInputNames)
{
    const struct {
        int code;
        const char* name;
        const char* text;
    } cases[] = {
        {CV_MSG_COMMAND_INPUT_OPEN, "ftp://joe:secret@h/a.mp3", "MSG command input open [ftp://joe:****@h/a.mp3]"},
        {CV_MSG_SET_INPUT_NAME, "http://joe:secret@h/", "MSG set input name [http://joe:****@h/]"},
        {CV_MSG_NOTIFY_INPUT_NAME, "http://joe:secret@h", "MSG notify input name [http://joe:****@h]"},
        {CV_MSG_NOTIFY_INPUT_NAME, "/music/a:b@c.mp3", "MSG notify input name [/music/a:b@c.mp3]"},
    };
    // Only the part between ':' and '@' after a scheme's "//" is masked; a plain path that happens
    // to contain ':' and '@' is printed unchanged.
    for (const auto& c : cases) {
        ControlMessage m{};
        m.code = c.code;
        m.name.name = c.name;
        char text[256];
        message_to_string(text, sizeof text, &m);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(ControlMessage, MalformedBodiesAreRefused)
{
    struct Case { const char* what; Bytes bytes; int result; };
    // Codes 0 and 82 fall outside the 81 known codes and give CV_ERROR_INVALID_MESSAGE. Any body
    // whose items disagree with the length, with the code's fields or with their own string counts
    // gives CV_ERROR_INTERNAL.
    const Case cases[] = {
        {"code 0", {0x00, 0x00, 0x02}, CV_ERROR_INVALID_MESSAGE},
        {"code 82", {82, 0x00, 0x02}, CV_ERROR_INVALID_MESSAGE},
        {"item ends past the body", {0x02, 0x00, 0x06, 'l', 0, 0, 0, 5}, CV_ERROR_INTERNAL},
        {"item ends before the body", {0x02, 0x00, 0x08, 'l', 0, 0, 0, 5, 0}, CV_ERROR_INTERNAL},
        {"unknown tag", {0x02, 0x00, 0x07, 'x', 0, 0, 0, 5}, CV_ERROR_INTERNAL},
        {"tag of another kind", {0x02, 0x00, 0x04, 'b', 5}, CV_ERROR_INTERNAL},
        {"more items than fields", {0x0A, 0x00, 0x06, 'b', 1, 'b', 2}, CV_ERROR_INTERNAL},
        {"fewer items than fields", {0x2F, 0x00, 0x04, 'b', 7}, CV_ERROR_INTERNAL},
        {"string without its NUL", {0x07, 0x00, 0x06, 'c', 0x00, 0x01, 'a'}, CV_ERROR_INTERNAL},
        {"string of count 0", {0x07, 0x00, 0x05, 'c', 0x00, 0x00}, CV_ERROR_INTERNAL},
        {"string count past the body", {0x07, 0x00, 0x06, 'c', 0x00, 0x09, 0}, CV_ERROR_INTERNAL},
    };
    for (const Case& c : cases) {
        ControlMessage m;
        EXPECT_EQ(message_decode(&m, c.bytes.data()), c.result) << c.what;
        // The code byte is stored in the message even when decoding fails.
        EXPECT_EQ(m.code, c.bytes[0]) << c.what;
    }
    // A field-less code does not look at its body.
    const unsigned char play[] = {0x03, 0x00, 0x09};
    ControlMessage m;
    // The length of 9 goes beyond the 3 bytes given, yet this succeeds, because a field-less code
    // never reads its body.
    EXPECT_EQ(message_decode(&m, play), 0);
}

TEST(ControlMessage, PackAndUnpack)
{
    unsigned char buffer[64];
    // "bl" needs 9 bytes: a 2-byte length prefix, 'b' plus 1 byte, and 'l' plus 4 bytes. A 3-byte
    // buffer is too small, so pack returns the needed size negated.
    EXPECT_EQ(message_pack(buffer, 3, "bl", 1, 2), -9);
    // 18 bytes = 2 prefix + 2 ('b') + 3 ('s') + 6 ('c' with count and "hi" NUL) + 5 ('l'); 'x'
    // adds no bytes and takes no argument. Values wider than their item are cut down, so 0x101
    // becomes 1 and 0x12345 becomes 0x2345.
    EXPECT_EQ(message_pack(buffer, sizeof buffer, "bxscl", 0x101, 0x12345, "hi", -1), 18);
    // An empty format still writes the 2-byte prefix.
    EXPECT_EQ(message_pack(buffer + 20, sizeof buffer, nullptr), 2);

    uint8_t b = 0;
    uint16_t s = 0;
    const char* c = nullptr;
    uint32_t l = 0;
    ASSERT_EQ(message_unpack(buffer, &b, &s, &c, &l), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(s, 0x2345);
    EXPECT_STREQ(c, "hi");
    EXPECT_EQ(l, 0xFFFFFFFFu);
    // The unpacked string points into the buffer itself, at byte 10: prefix 0–1, 'b' item 2–3, 's'
    // item 4–6, 'c' tag 7, count 8–9. It is not a copy, so the buffer must outlive it.
    EXPECT_EQ(c, reinterpret_cast<const char*>(buffer) + 10);

    unsigned char be[4];
    put_u32_be(be, 0x01020304);
    EXPECT_EQ(Bytes(be, be + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(get_u32_be(be), 0x01020304);
    put_u16_be(be, 0xFFFE);
    EXPECT_EQ(get_u16_be(be), 0xFFFE);
}

TEST(ControlMessage, EncodeReportsTheSizeItNeeds)
{
    ControlMessage m{};
    m.code = CV_MSG_COMMAND_INPUT_OPEN;
    m.name.name = "a.mp3";
    unsigned char buffer[12];
    // "a.mp3" needs 12 bytes: 3 header + 'c' + 2-byte count + 6 bytes of text with its NUL. An
    // 11-byte buffer therefore gives -12, the needed size negated.
    EXPECT_EQ(message_encode(&m, buffer, 11), -12);
    EXPECT_EQ(message_encode(&m, buffer, 12), 12);
    m.code = 0;
    // Codes outside the table encode to nothing and return 0, not a negative size.
    EXPECT_EQ(message_encode(&m, buffer, 12), 0);
    m.code = 82;
    EXPECT_EQ(message_encode(&m, buffer, 12), 0);

    // A name too long for the 16-bit length field cannot be encoded.
    std::string huge(70000, 'x');
    m.code = CV_MSG_COMMAND_INPUT_OPEN;
    m.name.name = huge.c_str();
    // The count cannot hold 70001 bytes, so the result is 0, not a negative size as it would be
    // for a buffer that is merely too small.
    EXPECT_EQ(message_encode(&m, buffer, 12), 0);
}

}  // namespace
