// The frame driver: channel routing by the output's channels setting, the
// sample counts and the duration estimate.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_modules.h"
#include "stream_builder.h"

namespace {

// Decodes a whole non-seekable stream of unreported size with the given channels setting and
// returns the output as 16-bit samples in host byte order; `stereo` receives the flag of the last
// output write, or -1 when nothing was written.
std::vector<int16_t> decode(const std::vector<unsigned char>& bytes, int channels, int* stereo = nullptr)
{
    fake_modules_reset();
    fake_input.data = bytes;
    fake_input.seekable = fake_input.report_size = false;
    Decoder* decoder = fake_decoder_open(channels);
    EXPECT_NE(decoder, nullptr);
    if (!decoder)
        return {};
    fake_decoder_play_all(decoder);
    decoder_delete(decoder);
    if (stereo)
        *stereo = fake_output.writes.empty() ? -1 : fake_output.writes.back().stereo;
    std::vector<unsigned char> bytes_out = fake_output_bytes();
    std::vector<int16_t> samples(bytes_out.size() / 2);
    memcpy(samples.data(), bytes_out.data(), samples.size() * 2);
    return samples;
}

// Stereo output interleaves 2304 samples per frame, 1152 for each channel; left and right each
// give 1152 samples with the stereo flag 0, and must equal the even and odd stereo samples.
TEST(FrameDriver, ChannelSettingsRouteTheTwoChannels)
{
    Layer3StreamOptions o;
    o.frames = 8;
    std::vector<unsigned char> s = build_layer3_stream(o);
    int stereo = -1;
    std::vector<int16_t> both = decode(s, OUTPUT_CHANNELS_STEREO, &stereo);
    EXPECT_EQ(stereo, 1);
    ASSERT_EQ(both.size(), 8u * 2304);
    std::vector<int16_t> left = decode(s, OUTPUT_CHANNELS_LEFT, &stereo);
    EXPECT_EQ(stereo, 0);
    std::vector<int16_t> right = decode(s, OUTPUT_CHANNELS_RIGHT);
    std::vector<int16_t> mix = decode(s, OUTPUT_CHANNELS_MIX);
    ASSERT_EQ(left.size(), 8u * 1152);
    ASSERT_EQ(right.size(), left.size());
    ASSERT_EQ(mix.size(), left.size());
    bool differ = false;
    for (size_t i = 0; i < left.size(); i++) {
        ASSERT_EQ(left[i], both[2 * i]) << i;
        ASSERT_EQ(right[i], both[2 * i + 1]) << i;
        // Mix must be the average of left and right: twice the mixed sample may differ from their
        // sum by at most 2, which allows for rounding.
        ASSERT_LE(std::abs(2 * mix[i] - (left[i] + right[i])), 2) << i;
        // Routing is only shown to work if the two channels actually differ somewhere.
        differ |= left[i] != right[i];
    }
    EXPECT_TRUE(differ);
}

// A mono stream gives one channel whatever the setting: mix, stereo and right all produce the same
// 1152 samples per frame with the stereo flag 0.
TEST(FrameDriver, MonoStreamIgnoresTheMixSetting)
{
    Layer3StreamOptions o;
    o.frames = 4;
    o.mono = true;
    std::vector<unsigned char> s = build_layer3_stream(o);
    int stereo = -1;
    std::vector<int16_t> mix = decode(s, OUTPUT_CHANNELS_MIX, &stereo);
    EXPECT_EQ(stereo, 0);
    EXPECT_EQ(mix.size(), 4u * 1152);
    EXPECT_EQ(mix, decode(s, OUTPUT_CHANNELS_STEREO));
    EXPECT_EQ(mix, decode(s, OUTPUT_CHANNELS_RIGHT));
}

TEST(FrameDriver, DurationFollowsTheFramesBitrate)
{
    Layer3StreamOptions o;
    o.frames = 4;
    fake_modules_reset();
    fake_input.data = build_layer3_stream(o);
    // Padding the input to 4,000,000 bytes makes the duration depend on the input's size and the
    // bitrate in the frame header; one decoder_play call is enough to set it.
    fake_input.data.resize(4000000);
    Decoder* decoder = fake_decoder_open();
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder_play(decoder), 0);
    EXPECT_EQ(decoder->input->duration, 250);
    decoder_delete(decoder);
}

}  // namespace
