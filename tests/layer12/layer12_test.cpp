// Layer I and Layer II decoding through the decoder: frames that must be
// abandoned, grouped codes out of range, the joint-stereo bound, the choice of
// the allocation table, and the output channel settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "errors.h"
#include "fake_modules.h"
#include "frame_builder.h"
#include "layer_state.h"

namespace {

struct Decoded {
    std::vector<int> results;  // decoder_play result of each call up to the input end
    std::vector<int16_t> pcm;
    int stereo = -1;
};

Decoded decode(const std::vector<unsigned char>& stream, int channels = OUTPUT_CHANNELS_STEREO)
{
    fake_modules_reset();
    fake_input.data = stream;
    fake_input.seekable = fake_input.report_size = false;
    Decoded d;
    Decoder* decoder = fake_decoder_open(channels);
    EXPECT_NE(decoder, nullptr);
    if (!decoder)
        return d;
    for (int i = 0; i < 10000; i++) {
        int r = decoder_play(decoder);
        if (r == CV_ERROR_INPUT_END)
            break;
        d.results.push_back(r);
    }
    decoder_delete(decoder);
    std::vector<unsigned char> bytes = fake_output_bytes();
    d.pcm.resize(bytes.size() / 2);
    memcpy(d.pcm.data(), bytes.data(), d.pcm.size() * 2);
    d.stereo = fake_output.writes.empty() ? -1 : fake_output.writes.back().stereo;
    return d;
}

// The frames in a row; all but those marked `overruns` fit their length.
std::vector<unsigned char> frames(std::vector<FrameSpec> specs, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> s;
    for (const FrameSpec& desc : specs) {
        int bits = append_frame(s, desc, rng);
        if (!desc.overruns) {
            EXPECT_LE(bits, 8 * frame_spec_bytes(desc));
        }
    }
    return s;
}

FrameSpec layer1_spec(int mode = 0, int mode_extension = 0)
{
    FrameSpec f;
    f.layer = 1;
    f.bitrate_index = 14;  // 448 kbit/s
    f.mode = mode;
    f.mode_extension = mode_extension;
    return f;
}

FrameSpec layer2_spec(int mode = 0, int mode_extension = 0)
{
    FrameSpec f;
    f.bitrate_index = 14;  // 384 kbit/s: Table 3-B.2a at 48 kHz
    f.mode = mode;
    f.mode_extension = mode_extension;
    return f;
}

// A frame whose allocation of subband 5 (or the first scale factor of subband
// 5, channel 1) is `value`.
FrameSpec with_allocation(FrameSpec f, int value)
{
    f.allocation = [value](int sb, int) { return sb == 5 ? value : 2; };
    return f;
}

FrameSpec with_scalefactor(FrameSpec f, int value)
{
    f.allocation = [](int, int) { return 2; };
    f.scalefactor = [value](int sb, int ch, int k) { return sb == 5 && ch == 1 && k == 0 ? value : 30; };
    return f;
}

// Frames with a corrupt code between two good ones: the corrupt one is
// abandoned, and the output equals that of the good ones alone.
TEST(Layer12Decode, CorruptFramesAreAbandonedAndDecodingGoesOn)
{
    struct Case {
        const char* name;
        FrameSpec bad;
        FrameSpec good;
    };
    FrameSpec low_rate_joint = layer2_spec(1, 3);  // bound 16
    low_rate_joint.bitrate_index = 4;              // 64 kbit/s stereo: Table 3-B.2c, sblimit 8
    FrameSpec low_rate_ok = layer2_spec(1, 1);     // bound 8 = sblimit
    low_rate_ok.bitrate_index = 4;
    FrameSpec mono = layer2_spec(3);
    mono.bitrate_index = 10;  // 192 kbit/s, the most for a single channel
    FrameSpec overrun = mono;
    const Layer2AllocTable* table = &frame_spec_table(overrun);
    overrun.allocation = [table](int sb, int) { return (1 << table->rows[sb]->nbal) - 1; };
    overrun.overruns = true;
    const Case cases[] = {
        {"Layer I allocation 15", with_allocation(layer1_spec(), 15), layer1_spec()},
        {"Layer I joint-stereo allocation 15", with_allocation(layer1_spec(1, 0), 15), layer1_spec(1, 0)},
        {"Layer I scale factor 63", with_scalefactor(layer1_spec(), 63), layer1_spec()},
        {"Layer II bound above sblimit", low_rate_joint, low_rate_ok},
        {"Layer II codes past the frame's end", overrun, mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> stream = frames({c.good, c.bad, c.good}, 7);
        Decoded with_bad = decode(stream);
        // The same two good frames without the bad one between them.
        size_t good = (size_t)frame_spec_bytes(c.good);
        std::vector<unsigned char> good_only(stream.begin(), stream.begin() + good);
        good_only.insert(good_only.end(), stream.end() - good, stream.end());
        Decoded without = decode(good_only);
        EXPECT_EQ(with_bad.results, (std::vector<int>{0, CV_ERROR_INVALID_FRAME, 0}));
        EXPECT_EQ(with_bad.pcm, without.pcm);
        EXPECT_EQ(without.results, (std::vector<int>{0, 0}));
    }
}

TEST(Layer12Decode, Layer2ScaleFactor63IsAccepted)
{
    Decoded d = decode(frames({with_scalefactor(layer2_spec(), 63)}));
    EXPECT_EQ(d.results, (std::vector<int>{0}));
}

// Three-step codes of 27 to 31 stand for no sample values: silence.
TEST(Layer12Decode, GroupedCodesOutOfRangeGiveSilence)
{
    FrameSpec f = layer2_spec();
    f.allocation = [](int, int) { return 1; };  // 3 steps in every row
    f.scalefactor = [](int, int, int) { return 0; };
    f.code = [](int sb, int ch, int p, int, unsigned) { return 27u + (unsigned)(sb + ch + p) % 5; };
    Decoded silent = decode(frames({f, f}));
    ASSERT_EQ(silent.results, (std::vector<int>{0, 0}));
    ASSERT_EQ(silent.pcm.size(), 2u * 2 * 1152);
    for (int16_t s : silent.pcm)
        ASSERT_EQ(s, 0);
    f.code = [](int sb, int ch, int p, int, unsigned) { return (unsigned)(sb + ch + p) % 27; };
    Decoded loud = decode(frames({f, f}));
    int nonzero = 0;
    for (int16_t s : loud.pcm)
        nonzero += s != 0;
    EXPECT_GT(nonzero, 1000);
}

// A subband without allocation is silent, whatever the frames before it held,
// Layer I frames (whose samples share the memory) among them.
TEST(Layer12Decode, SubbandsWithoutAllocationAreSilent)
{
    FrameSpec loud1 = layer1_spec();
    loud1.allocation = [](int, int) { return 2; };
    FrameSpec loud2 = layer2_spec();
    loud2.allocation = [](int, int) { return 2; };
    FrameSpec silent = layer2_spec();
    silent.allocation = [](int, int) { return 0; };
    for (const auto& specs : {std::vector<FrameSpec>{loud2, silent, silent},
                              std::vector<FrameSpec>{loud2, loud1, silent, silent}}) {
        Decoded d = decode(frames(specs));
        ASSERT_EQ(d.results, std::vector<int>(specs.size(), 0));
        ASSERT_GE(d.pcm.size(), 2u * 1152);
        int nonzero = 0;
        for (size_t i = d.pcm.size() - 2 * 1152; i < d.pcm.size(); i++)
            nonzero += d.pcm[i] != 0;
        EXPECT_EQ(nonzero, 0) << specs.size() << " frames";
    }
}

// In joint stereo the subbands from the bound up carry one set of codes for both
// channels, each with its own scale factors.
TEST(Layer12Decode, JointStereoSharesSubbandsFromTheBound)
{
    for (int layer : {1, 2}) {
        SCOPED_TRACE(layer);
        FrameSpec f = layer == 1 ? layer1_spec(1, 3) : layer2_spec(1, 0);  // bound 16, 4
        int bound = layer == 1 ? 16 : 4;
        f.allocation = [bound](int sb, int) { return sb < bound ? 0 : 2; };
        // Right: 6 dB lower (scale factor index + 3).
        f.scalefactor = [](int, int ch, int) { return ch == 0 ? 24 : 27; };
        Decoded d = decode(frames({f, f, f}));
        ASSERT_EQ(d.results, (std::vector<int>{0, 0, 0}));
        double left_energy = 0;
        for (size_t i = 0; i + 1 < d.pcm.size(); i += 2) {
            ASSERT_NEAR(d.pcm[i + 1], d.pcm[i] / 2.0, 1.0) << "sample " << i / 2;
            left_energy += (double)d.pcm[i] * d.pcm[i];
        }
        EXPECT_GT(left_energy, 1e6);
    }
}

// LEFT and RIGHT give exactly the channels of the STEREO decode, MIX their mean.
TEST(Layer12Decode, ChannelSettingsFollowTheStereoDecode)
{
    const FrameSpec specs[] = {layer1_spec(0), layer1_spec(1, 1), layer1_spec(2), layer2_spec(0),
                               layer2_spec(1, 2), layer2_spec(2)};
    for (const FrameSpec& desc : specs) {
        SCOPED_TRACE(testing::Message() << "layer " << desc.layer << " mode " << desc.mode);
        std::vector<unsigned char> stream = frames({desc, desc, desc, desc, desc}, 3);
        Decoded stereo = decode(stream, OUTPUT_CHANNELS_STEREO);
        Decoded left = decode(stream, OUTPUT_CHANNELS_LEFT);
        Decoded right = decode(stream, OUTPUT_CHANNELS_RIGHT);
        Decoded mix = decode(stream, OUTPUT_CHANNELS_MIX);
        ASSERT_EQ(stereo.stereo, 1);
        size_t n = stereo.pcm.size() / 2;
        ASSERT_EQ(n, 5u * (desc.layer == 1 ? 384 : 1152));
        ASSERT_EQ(left.pcm.size(), n);
        ASSERT_EQ(right.pcm.size(), n);
        ASSERT_EQ(mix.pcm.size(), n);
        EXPECT_EQ(left.stereo, 0);
        EXPECT_EQ(right.stereo, 0);
        EXPECT_EQ(mix.stereo, 0);
        int differing = 0;
        for (size_t i = 0; i < n; i++) {
            int l = stereo.pcm[2 * i], r = stereo.pcm[2 * i + 1];
            ASSERT_EQ(left.pcm[i], l) << i;
            ASSERT_EQ(right.pcm[i], r) << i;
            ASSERT_NEAR(mix.pcm[i], (l + r) / 2.0, 1.0) << i;
            differing += std::abs(l - r) > 2;
        }
        EXPECT_GT(differing, (int)n / 2);  // the two channels really differ
    }
}

// The allocation table by frequency, bitrate and mode.
TEST(Layer12Decode, Layer2TableSelection)
{
    struct Case {
        int id, sampling_frequency, bitrate_index, mode;
        int table;
    };
    const Case cases[] = {
        {1, 1, 4, 0, LAYER2_TABLE_B2C},   // 64 kbit/s stereo at 48 kHz: 32 per channel
        {1, 0, 3, 3, LAYER2_TABLE_B2A},   // 56 kbit/s mono at 44.1 kHz
        {1, 0, 2, 3, LAYER2_TABLE_B2C},   // 48 kbit/s mono at 44.1 kHz
        {1, 2, 2, 3, LAYER2_TABLE_B2D},   // 48 kbit/s mono at 32 kHz
        {1, 2, 5, 2, LAYER2_TABLE_B2D},   // 80 kbit/s dual channel at 32 kHz
        {1, 0, 11, 1, LAYER2_TABLE_B2B},  // 224 kbit/s joint stereo at 44.1 kHz
        {1, 1, 14, 0, LAYER2_TABLE_B2A},  // 384 kbit/s stereo at 48 kHz
        {1, 0, 10, 3, LAYER2_TABLE_B2B},  // 192 kbit/s mono at 44.1 kHz
        {0, 1, 1, 3, LAYER2_TABLE_LSF},   // 8 kbit/s at 24 kHz
        {0, 2, 14, 0, LAYER2_TABLE_LSF},  // 160 kbit/s at 16 kHz
    };
    LayerState* state = layer_state_new(nullptr);
    ASSERT_NE(state, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " frequency " << c.sampling_frequency << " bitrate "
                                        << c.bitrate_index << " mode " << c.mode);
        state->header.id = c.id;
        state->header.sampling_frequency = c.sampling_frequency;
        state->header.bitrate_index = c.bitrate_index;
        state->header.mode = c.mode;
        state->header.mode_extension = 0;
        layer2_select_table(state);
        const Layer2AllocTable& t = layer2_alloc_tables[c.table];
        EXPECT_EQ(state->layer12.layer2.sblimit, t.sblimit);
        for (int sb = 0; sb < t.sblimit; sb++)
            EXPECT_EQ(state->layer12.layer2.subband[sb].row, t.rows[sb]) << sb;
        EXPECT_EQ(state->layer12.bound, c.mode == 1 ? 4 : 0);
    }
    layer_state_free(state);
}

}  // namespace
