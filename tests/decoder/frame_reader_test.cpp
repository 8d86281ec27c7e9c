// The frame reader through the decoder: synchronisation, confirmation by the
// next header, the end of the input, time-outs and the reservoir after a seek.
#include <gtest/gtest.h>

#include <algorithm>

#include "bitstream.h"
#include "errors.h"
#include "fake_modules.h"
#include "stream_builder.h"

namespace {

struct Decoded {
    int frames = 0;
    int invalid = 0;
    std::vector<unsigned char> pcm;
};

Decoded decode(const std::vector<unsigned char>& bytes, int timeout_at_read = -1, bool seekable = false)
{
    fake_modules_reset();
    fake_input.data = bytes;
    fake_input.seekable = fake_input.report_size = seekable;
    Decoder* decoder = fake_decoder_open();
    EXPECT_NE(decoder, nullptr);
    Decoded run;
    if (!decoder)
        return run;
    fake_input.reads = 0;
    fake_input.timeout_at_read = timeout_at_read;
    run.frames = fake_decoder_play_all(decoder, &run.invalid);
    run.pcm = fake_output_bytes();
    decoder_delete(decoder);
    return run;
}

bool all_zero(const unsigned char* p, size_t n)
{
    return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

const size_t FRAME_PCM_BYTES = 1152 * 2 * 2;

TEST(FrameReader, DecodesEveryFrameOfACleanStreamIncludingTheLast)
{
    Layer3StreamOptions o;
    Decoded run = decode(build_layer3_stream(o));
    EXPECT_EQ(run.frames, o.frames);
    EXPECT_EQ(run.invalid, 0);
    ASSERT_EQ(run.pcm.size(), o.frames * FRAME_PCM_BYTES);
    EXPECT_FALSE(all_zero(run.pcm.data() + (o.frames - 1) * FRAME_PCM_BYTES, FRAME_PCM_BYTES));
}

TEST(FrameReader, TruncatedLastFrameEndsTheInput)
{
    Layer3StreamOptions o;
    std::vector<unsigned char> s = build_layer3_stream(o);
    s.resize(s.size() - 100);
    Decoded run = decode(s);
    EXPECT_EQ(run.frames, o.frames - 1);
}

TEST(FrameReader, GarbageAndAFalseSyncBeforeTheStreamAreSkipped)
{
    Layer3StreamOptions o;
    std::vector<unsigned char> clean = build_layer3_stream(o);
    Decoded reference = decode(clean);

    // Garbage without sync bytes, a valid header at its start whose successor
    // (417 bytes on) is garbage, then the real stream.
    std::vector<unsigned char> s(600);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (unsigned char)(i * 37 % 200);
    s[0] = 0xFF;
    s[1] = 0xFB;
    s[2] = 0x90;
    s[3] = 0x00;
    s.insert(s.end(), clean.begin(), clean.end());
    Decoded run = decode(s);
    EXPECT_EQ(run.frames, o.frames);
    EXPECT_EQ(run.pcm, reference.pcm);
}

TEST(FrameReader, LongGarbageIsSearchedInBoundedSteps)
{
    // A search gives up after BITSTREAM_SEARCH_LIMIT bytes so that the player
    // can take commands; the next call goes on where it stopped, and the
    // stream behind the garbage decodes as if the garbage were not there.
    Layer3StreamOptions o;
    std::vector<unsigned char> clean = build_layer3_stream(o);
    Decoded reference = decode(clean);
    struct Case {
        size_t size;
        unsigned char fill;  // 0: no sync at all; 0xFF: an invalid header every 4 bytes
    } cases[] = {{200001, 0x00}, {200000, 0xFF}};
    for (const Case& c : cases) {
        std::vector<unsigned char> s(c.size, c.fill);
        s.insert(s.end(), clean.begin(), clean.end());
        Decoded run = decode(s);
        EXPECT_EQ(run.frames, o.frames) << int(c.fill);
        EXPECT_EQ(run.pcm, reference.pcm) << int(c.fill);
        EXPECT_GE(run.invalid, int(c.size / BITSTREAM_SEARCH_LIMIT)) << int(c.fill);
    }
}

TEST(FrameReader, InvalidHeaderCostsItsFourBytes)
{
    // A sync word with a reserved sampling frequency, whose bytes 2 and 3 hide
    // the start of a real frame: that frame is lost, the next one is found.
    Layer3StreamOptions o;
    o.frames = 3;
    std::vector<unsigned char> clean = build_layer3_stream(o);
    std::vector<unsigned char> s = {0xFF, 0xFF, 0xFF, 0xFB};
    s[2] = 0xFF;  // bytes 2..3 = FF FB, the real frame would start at byte 2
    s.insert(s.end(), clean.begin() + 2, clean.end());
    Decoded run = decode(s);
    EXPECT_EQ(run.frames, o.frames - 1);
}

TEST(FrameReader, StrayBytesBetweenFramesCostNoFrame)
{
    // A frame found in sync is played even when no header follows it; the
    // next frame is found one byte on, with its reservoir, so the stream
    // decodes as if the stray bytes were not there. A frame found by a search
    // (right after a stray byte, or a header among the stray bytes that does
    // not continue the stream) is still dropped when no header follows it.
    Layer3StreamOptions o;
    o.main_data_begin = 100;
    std::vector<unsigned char> clean = build_layer3_stream(o);
    Decoded reference = decode(clean);
    ASSERT_EQ(reference.frames, o.frames);
    const struct {
        std::vector<unsigned char> stray;
        std::vector<int> after;  // frame numbers a stray run follows
        int lost;
    } cases[] = {
        {{0x00}, {3}, 0},
        {{0xFF}, {3}, 0},
        {{0x55}, {1, 3, 7, 12, 18}, 0},
        {{0xFF}, {o.frames - 1}, 0},
        {{0x55}, {4, 5}, 1},                    // frame 5 follows a stray byte and has one behind it
        {{0xFF, 0xFB, 0x90, 0xC0}, {5}, 1},     // a mono header: its body hides frame 6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.stray[0]) << " after frame " << c.after[0]);
        std::vector<unsigned char> s = clean;
        for (size_t i = c.after.size(); i-- > 0;)
            s.insert(s.begin() + (c.after[i] + 1) * TEST_FRAME_BYTES, c.stray.begin(), c.stray.end());
        Decoded run = decode(s);
        EXPECT_EQ(run.frames, o.frames - c.lost);
        if (c.lost == 0) {
            EXPECT_EQ(run.pcm, reference.pcm);
        }
    }
    // The search one byte on resumes after a time-out at any of its reads.
    std::vector<unsigned char> s = clean;
    s.insert(s.begin() + 4 * TEST_FRAME_BYTES, 0xFF);
    for (int at = 0; at < 5 * o.frames; at++)
        ASSERT_EQ(decode(s, at).pcm, reference.pcm) << "time-out at read " << at;
}

TEST(FrameReader, Id3v2TagAtTheStartIsSkippedWhole)
{
    // The tag's body holds whole frames of another stream (as an embedded
    // picture may hold sync patterns): none of them is played, on an input
    // that can seek and on one that cannot, however large the tag. Bytes
    // that begin with "ID3" but are no tag header are searched as usual.
    Layer3StreamOptions o;
    std::vector<unsigned char> clean = build_layer3_stream(o);
    Decoded reference = decode(clean);
    Layer3StreamOptions other;
    other.frames = 4;
    other.mono = true;
    const std::vector<unsigned char> frames = build_layer3_stream(other);
    std::vector<unsigned char> not_a_tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 0};
    not_a_tag.insert(not_a_tag.end(), frames.begin(), frames.end());
    const struct {
        const char* what;
        std::vector<unsigned char> head;
        int frames;
    } cases[] = {
        {"version 3", build_id3v2_tag(3 * TEST_FRAME_BYTES, 3, 0, frames), o.frames},
        {"version 4 with a footer", build_id3v2_tag(3 * TEST_FRAME_BYTES, 4, 0x10, frames), o.frames},
        {"empty body", build_id3v2_tag(0, 4, 0, frames), o.frames},
        {"beyond one search's budget", build_id3v2_tag(3 * BITSTREAM_SEARCH_LIMIT + 5, 3, 0, frames), o.frames},
        {"no tag: a size byte above 0x7f", not_a_tag, other.frames + o.frames},
    };
    for (const auto& c : cases) {
        for (bool seekable : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (seekable ? ", seekable" : ""));
            std::vector<unsigned char> s = c.head;
            s.insert(s.end(), clean.begin(), clean.end());
            Decoded run = decode(s, -1, seekable);
            EXPECT_EQ(run.frames, c.frames);
            if (c.frames == o.frames) {
                EXPECT_EQ(run.pcm, reference.pcm);
            }
        }
    }
    // A time-out at any read of the tag changes nothing.
    std::vector<unsigned char> s = cases[1].head;
    s.insert(s.end(), clean.begin(), clean.end());
    for (int at = 0; at < 10; at++)
        ASSERT_EQ(decode(s, at).pcm, reference.pcm) << "time-out at read " << at;
}

TEST(FrameReader, FreeFormatAndMpeg25YieldNoFrame)
{
    Layer3StreamOptions o;
    std::vector<unsigned char> free_format = build_layer3_stream(o);
    std::vector<unsigned char> mpeg25 = free_format;
    for (int f = 0; f < o.frames; f++) {
        free_format[f * TEST_FRAME_BYTES + 2] &= 0x0F;  // bitrate_index 0
        mpeg25[f * TEST_FRAME_BYTES + 1] = 0xE3;         // eleven sync bits, then 0
    }
    EXPECT_EQ(decode(free_format).frames, 0);
    EXPECT_EQ(decode(mpeg25).frames, 0);
}

TEST(FrameReader, TimeOutAtAnyReadChangesNothing)
{
    // The main data of 20 frames wraps the 4096-byte ring once; a time-out
    // at each read in turn, the wrapping main-data read among them.
    Layer3StreamOptions o;
    o.main_data_begin = 100;
    std::vector<unsigned char> s = build_layer3_stream(o);
    Decoded reference = decode(s);
    ASSERT_EQ(reference.frames, o.frames);
    for (int at = 0; at < 5 * o.frames; at++) {
        Decoded run = decode(s, at);
        ASSERT_EQ(run.pcm, reference.pcm) << "time-out at read " << at;
    }
}

TEST(FrameReader, SeekEmptiesTheReservoir)
{
    Layer3StreamOptions o;
    o.main_data_begin = 100;
    std::vector<unsigned char> s = build_layer3_stream(o);
    fake_modules_reset();
    fake_input.data = s;
    Decoder* decoder = fake_decoder_open();
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder_play(decoder), 0);
    std::vector<unsigned char> pcm = fake_output_bytes();
    ASSERT_FALSE(all_zero(pcm.data(), pcm.size()));
    ASSERT_EQ(decoder_input_seek(decoder, 10.0f * TEST_FRAME_BYTES / s.size()), 0);
    fake_output.writes.clear();
    ASSERT_EQ(decoder_play(decoder), 0);
    pcm = fake_output_bytes();
    EXPECT_TRUE(all_zero(pcm.data(), pcm.size()));  // its main data lies before the seek
    fake_output.writes.clear();
    ASSERT_EQ(decoder_play(decoder), 0);
    pcm = fake_output_bytes();
    EXPECT_FALSE(all_zero(pcm.data(), pcm.size()));
    decoder_delete(decoder);
}

TEST(FrameReader, CorruptSideInformationAbandonsOnlyThatFrame)
{
    Layer3StreamOptions o;
    o.frames = 6;
    std::vector<unsigned char> s = build_layer3_stream(o);
    Layer3StreamOptions bad = o;
    bad.big_values = 289;
    std::vector<unsigned char> corrupt = build_layer3_stream(bad);
    std::copy(corrupt.begin() + 2 * TEST_FRAME_BYTES, corrupt.begin() + 3 * TEST_FRAME_BYTES,
              s.begin() + 2 * TEST_FRAME_BYTES);
    Decoded run = decode(s);
    EXPECT_EQ(run.invalid, 1);
    EXPECT_EQ(run.frames, o.frames - 1);
}

TEST(FrameReader, SeekWhileTheWrappedMainDataWaitsStaysInTheRing)
{
    // A time-out between the two pieces of a main-data read that wraps the
    // ring, then a seek: the reader must not go on from the old frame's place.
    Layer3StreamOptions o;
    o.main_data_begin = 100;
    std::vector<unsigned char> s = build_layer3_stream(o);
    int cases = 0;
    for (int at = 0; at < 5 * o.frames; at++) {
        fake_modules_reset();
        fake_input.data = s;
        Decoder* decoder = fake_decoder_open();
        ASSERT_NE(decoder, nullptr);
        fake_input.reads = 0;
        fake_input.timeout_at_read = at;
        int r;
        while ((r = decoder_play(decoder)) == 0) {
        }
        BitStream* bs = decoder->internal->bitstream;
        if (r == CV_ERROR_TIMEOUT && bs->read_state == BITSTREAM_MAIN_DATA_WRAPPED) {
            cases++;
            ASSERT_EQ(decoder_input_seek(decoder, 0.0f), 0);
            int frames = fake_decoder_play_all(decoder);
            EXPECT_GE(frames, o.frames - 2);
            EXPECT_GE(bs->write_pos, bs->ring);
            EXPECT_LE(bs->write_pos, bs->ring + BITSTREAM_RING_BYTES);
        }
        decoder_delete(decoder);
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
