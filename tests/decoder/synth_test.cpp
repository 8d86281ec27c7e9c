// The synthesis filter against the ISO 11172-3 synthesis computed directly,
// and the 8-bit converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "synth.h"

namespace {

// The synthesis window D[0..511] from the stored table: D[32j + r] for
// r = 0..16 is row 2r, column j; the rest follows from D[512 - i] = -D[i].
std::vector<double> window_from_table()
{
    std::vector<double> D(512, 0.0);
    // Takes the first 16 entries of each of the first 17 32-entry rows, scaled by 1/32768.
    for (int r = 0; r <= 16; r++)
        for (int j = 0; j < 16; j++)
            D[32 * j + r] = synthesis_window[32 * r + j] / 32768.0;
    // Positions with i % 32 above 16 mirror an entry already filled: i = 17 takes -D[495], and 495
    // % 32 = 15.
    for (int i = 1; i < 512; i++)
        if (i % 32 > 16)
            D[i] = -D[512 - i];
    return D;
}

// ISO 11172-3 Figure A.2: shift V, matrix, build U, window, sum.
class ReferenceSynthesis {
public:
    ReferenceSynthesis() : V_(1024, 0.0), D_(window_from_table()) {}
    void step(const float* S, double* out)
    {
        // V keeps 16 steps of 64 values, and the oldest step falls off the end.
        for (int i = 1023; i >= 64; i--)
            V_[i] = V_[i - 64];
        // Matrixing: V[i] is the sum over k of cos((16 + i)(2k + 1)π / 64) * S[k].
        for (int i = 0; i < 64; i++) {
            double sum = 0;
            for (int k = 0; k < 32; k++)
                sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * S[k];
            V_[i] = sum;
        }
        double U[512];
        // U takes the first and last 32 of each 128-value group of V.
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 32; j++) {
                U[i * 64 + j] = V_[i * 128 + j];
                U[i * 64 + 32 + j] = V_[i * 128 + 96 + j];
            }
        // Each output sums 16 products of U and D, and the result is scaled back to 16-bit units.
        for (int j = 0; j < 32; j++) {
            double sum = 0;
            for (int i = 0; i < 16; i++)
                sum += U[j + 32 * i] * D_[j + 32 * i];
            out[j] = sum * 32768.0;
        }
    }

private:
    std::vector<double> V_, D_;
};

TEST(Synth, MatchesTheStandardsSynthesisWithinOneLsb)
{
    SynthFilter* f = synth_new();
    ASSERT_NE(f, nullptr);
    ReferenceSynthesis ref;
    srand(7);
    float S[32];
    int16_t out[32];
    double expected[32];
    int worst = 0;
    for (int step = 0; step < 60; step++) {
        for (int k = 0; k < 32; k++)
            S[k] = (float)((rand() % 2001 - 1000) / 1000.0 * (k < 8 ? 0.5 : 0.05));
        f->subbands = S;
        f->output = out;
        f->stride = 1;
        synth_frame(f);
        ref.step(S, expected);
        for (int n = 0; n < 32; n++) {
            // The reference is rounded and clamped in the same way as 16-bit output before the
            // difference is taken.
            double e = std::max(-32768.0, std::min(32767.0, std::nearbyint(expected[n])));
            worst = std::max(worst, std::abs(out[n] - (int)e));
        }
    }
    EXPECT_LE(worst, 1);
    synth_free(f);
}

TEST(Synth, StoredWindowIsTheStandardsTable)
{
    std::ifstream in(std::string(OSTREL_SHARED_DIR) + "/iso-tables/synthesis_window.txt");
    if (!in)
        GTEST_SKIP() << "../shared/iso-tables is absent";
    std::vector<double> D = window_from_table();
    std::string line;
    int i = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Lines after the comments and blank lines are D[0] onward, in order; exactly 512 must
        // follow.
        EXPECT_NEAR(D[i], std::stod(line), 1e-7) << "D[" << i << "]";
        i++;
    }
    EXPECT_EQ(i, 512);
}

TEST(Synth, FullScaleClipsAndResetGivesSilence)
{
    SynthFilter* f = synth_new();
    ASSERT_NE(f, nullptr);
    float S[32] = {0};
    int16_t out[32 * 40];
    f->output = out;
    f->stride = 1;
    for (int step = 0; step < 40; step++) {
        // Subband 0 alternates between -4 and 4 while subband 1 stays at 4, which drives outputs
        // past both ends of the range.
        S[0] = step % 2 ? 4.0f : -4.0f;
        S[1] = 4.0f;
        f->subbands = S;
        synth_frame(f);
    }
    bool high = false, low = false;
    for (int16_t s : out) {
        high |= s == 32767;
        low |= s == -32768;
    }
    EXPECT_TRUE(high && low);

    // After a reset the history is clear, so zero input must give exact zeros.
    synth_reset(f);
    float zeros[32] = {0};
    f->subbands = zeros;
    f->output = out;
    synth_frame(f);
    for (int n = 0; n < 32; n++)
        EXPECT_EQ(out[n], 0);
    synth_free(f);
}

TEST(Synth, StrideInterleavesAndSilenceAdvances)
{
    SynthFilter* f = synth_new();
    ASSERT_NE(f, nullptr);
    int16_t out[64];
    // Prefilled with 1 so that slots the filter skips can be seen.
    for (int16_t& s : out)
        s = 1;
    f->output = out;
    f->stride = 2;
    synth_silence(f);
    // With stride 2 the silence writes 32 zeros to the even slots and moves output on by 64.
    EXPECT_EQ(f->output, out + 64);
    for (int n = 0; n < 64; n++)
        EXPECT_EQ(out[n], n % 2 ? 1 : 0);
    // A null filter is accepted.
    synth_silence(nullptr);
    synth_free(f);
}

TEST(PcmConversion, EightBitUnsignedAndMulaw)
{
    // {sample, unsigned 8-bit, mu-law or -1 when not checked}
    const int cases[][3] = {
        {0, 128, 0x7E},   {-1, 128, 0x7E},    {-31, 128, 0x7E},   {-32, 128, 0xFE},  {-255, 128, -1},
        {-256, 127, -1},  {255, 128, -1},     {256, 129, -1},     {-32768, 0, 0x9F}, {32767, 255, 0x1F},
    };
    for (const auto& c : cases) {
        int16_t a[2] = {(int16_t)c[0], (int16_t)c[0]};
        int16_t b[2] = {(int16_t)c[0], (int16_t)c[0]};
        // Each converter rewrites the two samples as bytes at the start of the buffer. The 8-bit
        // cases show s / 256 truncated toward zero plus 128: -255 gives 128, -256 gives 127, 256
        // gives 129.
        pcm_to_u8(a, 2, 1, 0);
        pcm_to_mulaw(b, 2, 1, 0);
        const unsigned char* pa = reinterpret_cast<unsigned char*>(a);
        const unsigned char* pb = reinterpret_cast<unsigned char*>(b);
        EXPECT_EQ(pa[0], c[1]) << c[0];
        EXPECT_EQ(pa[1], c[1]) << c[0];
        if (c[2] >= 0) {
            EXPECT_EQ(pb[0], c[2]) << c[0];
            EXPECT_EQ(pb[1], c[2]) << c[0];
        }
    }
    // Indexed with negative values, the table runs from -1024 to 1023. Its ends match the
    // converter results for -32768 and 32767, and index -1 matches -32.
    EXPECT_EQ(mulaw_table[0], 0x7E);
    EXPECT_EQ(mulaw_table[-1], 0xFE);
    EXPECT_EQ(mulaw_table[1023], 0x1F);
    EXPECT_EQ(mulaw_table[-1024], 0x9F);
}

TEST(Synth, SumsBeyondTheIntegerRangeClipToTheirOwnSign)
{
    // Corrupt Layer III data can scale subband samples so far that the
    // window sums pass 2^31: they still clip to the nearest 16-bit value.
    SynthFilter* f = synth_new();
    ASSERT_NE(f, nullptr);
    ReferenceSynthesis reference;
    float S[32] = {0};
    int16_t out[32];
    double expected[32];
    int checked = 0;
    for (int step = 0; step < 24; step++) {
        for (int k = 0; k < 32; k++)
            S[k] = (float)(((k * 7 + step * 3) % 5) - 2) * 3.0e6f;
        f->subbands = S;
        f->output = out;
        f->stride = 1;
        synth_frame(f);
        reference.step(S, expected);
        for (int n = 0; n < 32; n++) {
            // Only samples whose reference passes 4e9, well beyond 2^31, are checked.
            if (std::fabs(expected[n]) < 4.0e9)
                continue;
            checked++;
            EXPECT_EQ(out[n], expected[n] > 0 ? 32767 : -32768) << "step " << step << " sample " << n;
        }
    }
    // At least 100 such samples must have occurred for the case to count as covered.
    EXPECT_GT(checked, 100);
    synth_free(f);
}

}  // namespace

// Samples of 64 steps of pseudo-random subbands (some far past full scale)
// through a fresh filter, interleaved with stride 2.
static std::vector<int16_t> synthesize_random_steps()
{
    SynthFilter* f = synth_new();
    std::vector<int16_t> out(2 * 32 * 64, 0);
    // If the filter cannot be created, the result is all zeros.
    if (!f)
        return out;
    // A private linear congruential generator, so both runs see the same inputs whatever rand()
    // has done.
    unsigned seed = 12345;
    float S[32];
    f->output = out.data();
    f->stride = 2;
    for (int step = 0; step < 64; step++) {
        for (int k = 0; k < 32; k++) {
            seed = seed * 1103515245u + 12345u;
            // Steps 5, 21, 37 and 53 scale by 4, past full scale, so both paths must also agree on
            // clipping.
            float scale = step % 16 == 5 ? 4.0f : 0.3f;
            // Bits 8 to 23 of the seed map to [-1, 1) before scaling.
            S[k] = ((float)((seed >> 8) & 0xFFFF) / 32768.0f - 1.0f) * scale;
        }
        f->subbands = S;
        synth_frame(f);
    }
    synth_free(f);
    return out;
}

TEST(Synth, AvxAndSse2FiltersGiveIdenticalSamples)
{
    if (!cpu_select_avx(1))
        GTEST_SKIP() << "no AVX filter on this build or processor";
    std::vector<int16_t> avx = synthesize_random_steps();
    cpu_select_avx(0);
    std::vector<int16_t> sse2 = synthesize_random_steps();
    // Restores AVX for the tests that follow.
    cpu_select_avx(1);
    EXPECT_EQ(avx, sse2);
    int clipped = 0;
    for (int16_t s : avx)
        clipped += s == 32767 || s == -32768;
    // Requires some clipped samples, so the equal comparison also covered the clipping path.
    EXPECT_GT(clipped, 0);
}
