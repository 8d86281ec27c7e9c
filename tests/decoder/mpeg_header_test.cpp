// Header arithmetic: validity, frame and side-information sizes, probe.
#include <gtest/gtest.h>

#include "decoder.h"
#include "mpeg_header.h"

namespace {

MpegHeader parse(unsigned word)
{
    MpegHeader h;
    mpeg_header_parse(word, &h);
    return h;
}

// Header word from fields: id, layer code, bitrate_index, sampling_frequency, padding, mode.
unsigned header(int id, int layer, int bitrate, int freq, int padding, int mode)
{
    // Sync bits fill the top 12 bits; protection bit 16 is set and the low six bits stay zero.
    // header(1, 1, 9, 0, 0, 0) is 0xFFFB9000.
    return 0xFFF00000u | id << 19 | layer << 17 | 1 << 16 | bitrate << 12 | freq << 10 | padding << 9 | mode << 6;
}

TEST(MpegHeader, FieldsAndValidity)
{
    MpegHeader h = parse(0xFFFB9064u);
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layer, 1);
    EXPECT_EQ(h.protection_bit, 1);
    EXPECT_EQ(h.bitrate_index, 9);
    EXPECT_EQ(h.sampling_frequency, 0);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.mode_extension, 2);
    EXPECT_EQ(h.copy_bit, 0);
    EXPECT_EQ(h.home_bit, 1);

    struct Case {
        unsigned word;
        int valid;
        const char* what;
    };
    // Layer codes 1, 2 and 3 here are Layer III, II and I. Padding is expected to be invalid at 48
    // and 32 kHz but valid at 22.05 kHz, and Layer II 32 kbit/s only in mono.
    const Case cases[] = {
        {header(1, 1, 9, 0, 0, 0), 1, "Layer III 128 kbit/s 44.1 kHz"},
        {header(1, 1, 0, 0, 0, 0), 0, "free format"},
        {header(1, 1, 15, 0, 0, 0), 0, "bitrate index 15"},
        {header(1, 0, 9, 0, 0, 0), 0, "reserved layer"},
        {header(1, 1, 9, 1, 1, 0), 0, "padding at 48 kHz"},
        {header(1, 1, 9, 2, 1, 0), 0, "padding at 32 kHz"},
        {header(0, 1, 9, 0, 1, 0), 1, "padding at 22.05 kHz"},
        {header(1, 1, 9, 3, 0, 0), 0, "reserved frequency"},
        {header(1, 2, 1, 0, 0, 0), 0, "Layer II 32 kbit/s stereo"},
        {header(1, 2, 1, 0, 0, 3), 1, "Layer II 32 kbit/s mono"},
        {header(1, 2, 14, 0, 0, 3), 0, "Layer II 384 kbit/s mono"},
        {header(1, 2, 14, 0, 0, 2), 1, "Layer II 384 kbit/s dual channel"},
        {header(0, 2, 1, 0, 0, 0), 1, "MPEG-2 Layer II 8 kbit/s stereo"},
    };
    for (const Case& c : cases) {
        MpegHeader p = parse(c.word);
        EXPECT_EQ(mpeg_header_valid(&p), c.valid) << c.what;
    }
}

TEST(MpegHeader, FrameAndSideInformationSizes)
{
    struct Case {
        unsigned word;
        int frame, side;
    };
    const Case cases[] = {
        {header(1, 1, 9, 0, 0, 0), 417, 32},  {header(1, 1, 9, 0, 1, 0), 418, 32},
        {header(0, 1, 8, 0, 0, 3), 208, 9},   {header(0, 1, 8, 0, 1, 1), 209, 17},
        {header(1, 1, 9, 1, 0, 3), 384, 17},  {header(1, 2, 14, 2, 0, 0), 1728, -1},
        {header(1, 3, 14, 2, 0, 0), 672, -1}, {header(1, 3, 1, 0, 1, 3), 4 * (8 + 1), -1},
    };
    for (const Case& c : cases) {
        MpegHeader h = parse(c.word);
        int frame = 0, side = -1;
        mpeg_frame_sizes(&h, &frame, &side);
        EXPECT_EQ(frame, c.frame) << std::hex << c.word;
        EXPECT_EQ(side, c.side) << std::hex << c.word;
    }
    MpegHeader reserved = parse(header(1, 0, 9, 0, 0, 0));
    // A reserved layer must leave both outputs untouched.
    int frame = 7, side = 7;
    mpeg_frame_sizes(&reserved, &frame, &side);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(side, 7);
}

TEST(MpegHeader, ProbeAndText)
{
    const unsigned char good[4] = {0xFF, 0xF3, 0x80, 0xC4};  // MPEG-2 Layer III 64 kbit/s 22.05 kHz mono
    StreamInfo info = {};
    int bytes_per_second = 0;
    ASSERT_EQ(mpeg_header_probe(good, &info, &bytes_per_second), 1);
    EXPECT_EQ(info.level, 2);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.bitrate, 64);
    EXPECT_EQ(info.frequency, 22050);
    EXPECT_EQ(info.mode, 3);
    // 64 kbit/s divided by 8 is 8000 bytes per second.
    EXPECT_EQ(bytes_per_second, 8000);

    const unsigned char bad[4] = {0xFF, 0xE3, 0x80, 0xC4};  // MPEG 2.5
    // A rejected header must write neither output.
    StreamInfo untouched = {9, 9, 9, 9, 9, 9};
    bytes_per_second = 5;
    EXPECT_EQ(mpeg_header_probe(bad, &untouched, &bytes_per_second), 0);
    EXPECT_EQ(untouched.level, 9);
    EXPECT_EQ(bytes_per_second, 5);

    char text[100];
    MpegHeader h = parse(0xFFFB9044u);
    mpeg_header_sprintf(&h, text);
    EXPECT_STREQ(text, "MPEG 1, layer III, joint stereo, 128 kbps, 44100 hz");
    // Writes the 4 low bits of 5, most significant first.
    bits_to_string(0x5, 4, text);
    EXPECT_STREQ(text, "0101");
}

}  // namespace
