// Layer III stages against the standard's definitions: Huffman trees, side
// information, scale factors, requantization and the hybrid filter bank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bitstream.h"
#include "cpu_features.h"
#include "layer_state.h"
#include "tables/layer3_tables.h"

namespace {

// A frame reader whose word buffer holds the given bits ('0'/'1' characters).
class Bits {
public:
    // Only '1' characters are ORed in, most significant bit first: bit i goes to word i / 32 under
    // mask 0x80000000 >> (i % 32), so bit 33 sets 0x40000000 in word 1. The '0' positions keep
    // whatever bitstream_init left there.
    explicit Bits(const std::string& bits)
    {
        EXPECT_EQ(bitstream_init(&bs, MpegSource{}), 0);
        for (size_t i = 0; i < bits.size(); i++)
            if (bits[i] == '1')
                bs.words[i / 32] |= 0x80000000u >> (i % 32);
    }
    ~Bits() { bitstream_free(&bs); }
    BitStream bs = {};
};

// Writes the low n bits of value, most significant first, and drops any higher bits: bits_of(5, 4)
// is "0101".
std::string bits_of(unsigned value, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; i--)
        s += (value >> i) & 1 ? '1' : '0';
    return s;
}

// The code word of a leaf, found by walking the tree.
bool code_of(const int16_t* tree, int index, int leaf, std::string& path)
{
    // A non-negative entry is a leaf holding its value. A negative entry -k is a node whose
    // 0-child starts at index + 1 and whose 1-child starts k entries later, so k is the size of
    // the 0-subtree.
    if (tree[index] >= 0)
        return tree[index] == leaf;
    int k = -tree[index];
    path += '0';
    if (code_of(tree, index + 1, leaf, path))
        return true;
    // The 0-subtree failed, so the same path position is retried as the 1-branch.
    path.back() = '1';
    if (code_of(tree, index + 1 + k, leaf, path))
        return true;
    // On failure the bit added here is removed, so path returns unchanged to the caller.
    path.pop_back();
    return false;
}

// Walks a tree along a code word: the leaf, or -1 when the word ends early.
int decode_code(const int16_t* tree, const std::string& code, size_t* used)
{
    // With tree {-1, 7, -1, 3, 4}, "0" reaches leaf 7, "10" leaf 3 and "11" leaf 4, each using as
    // many bits as it has. "1" alone runs out at the second node and gives -1.
    int i = 0;
    size_t n = 0;
    while (tree[i] < 0) {
        // Returns before any character past the end of code is read; *used is then left as it was.
        if (n == code.size())
            return -1;
        int k = -tree[i];
        i += 1 + (code[n++] == '1' ? k : 0);
    }
    *used = n;
    return tree[i];
}

TEST(Layer3Huffman, TreesDecodeEveryCodeOfTheStandard)
{
    // Each data line gives the values, the code length and the code word; "table" and "count1"
    // lines switch the tree that the lines after them are checked against.
    std::ifstream in(std::string(OSTREL_SHARED_DIR) + "/iso-tables/layer3_huffman.txt");
    if (!in)
        GTEST_SKIP() << "../shared/iso-tables is absent";
    std::string line;
    const int16_t* tree = nullptr;
    bool count1 = false;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        std::string word;
        f >> word;
        if (word == "table") {
            int n, linbits;
            std::string skip;
            // After the table number, five fields are skipped and the next field is compared with
            // the table's linbits.
            f >> n >> skip >> skip >> skip >> skip >> skip >> linbits;
            tree = huffman_tables[n].tree;
            EXPECT_EQ(huffman_tables[n].linbits, linbits) << "table " << n;
            count1 = false;
        } else if (word == "count1") {
            f >> word;
            // "B" selects count1_trees[1]; any other name selects count1_trees[0].
            tree = count1_trees[word == "B"];
            count1 = true;
        } else {
            int v[4];
            v[0] = std::stoi(word);
            int values = count1 ? 4 : 2;
            for (int i = 1; i < values; i++)
                f >> v[i];
            int length;
            std::string code;
            f >> length >> code;
            // A pair packs as x << 4 | y, so (3, 2) must decode to 50; a count1 quadruple packs
            // its four values as bits 3 to 0.
            int expected = count1 ? (v[0] << 3 | v[1] << 2 | v[2] << 1 | v[3]) : (v[0] << 4 | v[1]);
            size_t used = 0;
            EXPECT_EQ(decode_code(tree, code, &used), expected) << line;
            // The whole code word must be consumed, so a tree that reaches a leaf early also
            // fails.
            EXPECT_EQ(used, code.size()) << line;
            checked++;
        }
    }
    // Any missing or extra line in the file changes this count.
    EXPECT_EQ(checked, 1410);
    // Tables 0, 4 and 14 must hold a lone leaf of value 0 at the root, so decoding with them
    // yields 0 without reading a bit.
    for (int empty : {0, 4, 14})
        EXPECT_EQ(huffman_tables[empty].tree[0], 0);
}

// MPEG-2 mono side information of one granule with the given region counts.
std::string mpeg2_side_info(int part2_3_length, int big_values, int global_gain, int scalefac_compress,
                            int table, int region0, int region1)
{
    // 72 bits in all: 8-bit main_data_begin, 1 private bit, then the granule with
    // window_switching_flag 0, the same table in all three table_select fields, and a final 00 for
    // scalefac_scale and count1table_select. MPEG-2 has no scfsi or preflag bits here.
    return bits_of(0, 8) + bits_of(0, 1) + bits_of(part2_3_length, 12) + bits_of(big_values, 9) +
           bits_of(global_gain, 8) + bits_of(scalefac_compress, 9) + "0" + bits_of(table, 5) + bits_of(table, 5) +
           bits_of(table, 5) + bits_of(region0, 4) + bits_of(region1, 3) + "00";
}

struct State {
    State(unsigned header_word)
    {
        // The header is parsed into the state before any reader runs, because the readers take
        // sampling frequency and mode from it.
        state = layer_state_new(nullptr);
        mpeg_header_parse(header_word, &state->header);
    }
    ~State() { layer_state_free(state); }
    LayerState* state;
};

TEST(Layer3SideInfo, RegionStartsFromTheBandTable)
{
    State s(0xFFF2C8C4u);  // MPEG-2 Layer III, 16 kHz, mono
    ASSERT_EQ(s.state->header.sampling_frequency, 2);
    {
        // region0_count 15 and region1_count 4: region1 starts at long band 16 and region2 at band
        // 21 of this rate's band table.
        Bits b(mpeg2_side_info(0, 0, 0, 0, 1, 15, 4));
        layer3_read_side_info_mpeg2(&b.bs, s.state);
        EXPECT_EQ(s.state->layer3.granule[0][0].region1_start, 238);
        EXPECT_EQ(s.state->layer3.granule[0][0].region2_start, 522);
    }
    {
        // region0_count + region1_count + 2 = 24 points past the table: the
        // region reaches to the end of the spectrum.
        Bits b(mpeg2_side_info(0, 0, 0, 0, 1, 15, 7));
        layer3_read_side_info_mpeg2(&b.bs, s.state);
        EXPECT_EQ(s.state->layer3.granule[0][0].region2_start, 576);
    }
    // Short band 5 at 24 kHz starts at line 26 of each window.
    EXPECT_EQ(sfb_short_table[0][1][5 * 3 + 2].position, 3 * 26 + 2);
    // The entry after the 13 short bands, and below the one after the 22 long bands, has start -1.
    EXPECT_EQ(sfb_short_table[0][1][39].start, -1);
    EXPECT_EQ(sfb_long_table[1][0][22].start, -1);
}

TEST(Layer3Requantize, LargestEscapeValueAndBudget)
{
    State s(0xFFF2C8C4u);
    std::string code;
    // Finds the code of the pair (15, 0); 15 in table 23 is the escape value, to which the 13
    // linbits are added.
    ASSERT_TRUE(code_of(huffman_tables[23].tree, 0, 15 << 4, code));
    // One pair (15 + 8191, 0) in table 23 (linbits 13), gain 2^0, no count1
    // quadruple; the next granule's bits start right after part2_3_length.
    std::string data = code + bits_of(8191, 13) + "1";
    int length = (int)data.size();
    // part2_3_length is exactly the data length, big_values 1 covers the single pair, and regions
    // 15 and 7 put region2_start at 576.
    Bits b(mpeg2_side_info(length, 1, 210, 0, 23, 15, 7));
    layer3_read_side_info_mpeg2(&b.bs, s.state);
    // One more "1" past the budget stands for the next granule's first bit and must stay unread.
    Bits main_data(data + "1");
    layer3_read_scalefactors_mpeg2(&main_data.bs, s.state, 0);
    // scalefac_compress 0 gives all slen zero, so no scale factor bits come before the Huffman
    // data.
    EXPECT_EQ(s.state->layer3.granule[0][0].part2_length, 0);
    layer3_huffman_requantize(&main_data.bs, s.state, 0, 0);
    const float* xr = s.state->layer3.channel[0].xr;
    // |x| = 15 + 8191 = 8206, raised to 4/3 and scaled by 2^0, negative from its sign bit.
    EXPECT_FLOAT_EQ(xr[0], -(float)std::pow(8206.0, 4.0 / 3.0));
    for (int i = 1; i < 576; i++)
        ASSERT_EQ(xr[i], 0.0f) << i;
    EXPECT_EQ(bitstream_tell(&main_data.bs), length);
    EXPECT_EQ(bitstream_get_bits(&main_data.bs, 1), 1u);
}

TEST(Layer3Requantize, BigValuesPastTheBudgetLeaveTheCursorAtTheGranuleEnd)
{
    State s(0xFFF2C8C4u);
    // 288 pairs of table 1 with part2_3_length 10: the pairs read far more.
    Bits b(mpeg2_side_info(10, 288, 210, 0, 1, 15, 7));
    layer3_read_side_info_mpeg2(&b.bs, s.state);
    // 800 bits keep every read that goes past the 10-bit budget inside the buffer.
    Bits main_data(std::string(800, '0'));
    layer3_huffman_requantize(&main_data.bs, s.state, 0, 0);
    // Whatever the pairs consume, the cursor must end exactly part2_3_length bits from the start.
    EXPECT_EQ(bitstream_tell(&main_data.bs), 10);
}

TEST(Layer3ScaleFactors, Mpeg1ReuseAndEmptyCompress)
{
    State s(0xFFFB90C4u);  // MPEG-1 mono
    Layer3State* l3 = &s.state->layer3;
    GranuleInfo* g0 = &l3->granule[0][0];
    GranuleInfo* g1 = &l3->granule[1][0];
    g0->scalefac_compress = g1->scalefac_compress = 15;  // slen 4 and 3
    std::string bits;
    // Bands 0 to 10 take slen1 = 4 bits and bands 11 to 20 take slen2 = 3 bits; each value b % 8
    // fits in 3 bits.
    for (int b = 0; b < 21; b++)
        bits += bits_of(b % 8, b < 11 ? 4 : 3);
    Bits b(bits);
    layer3_read_scalefactors_mpeg1(&b.bs, s.state, 0, 0);
    EXPECT_EQ(g0->part2_length, 11 * 4 + 10 * 3);
    EXPECT_EQ(g0->scalefac_l[20], 20 % 8);
    // With every scfsi group set, granule 1 takes all four groups from granule 0 and reads
    // nothing, so an empty reader is enough.
    for (int i = 0; i < 4; i++)
        l3->scfsi[0][i] = 1;
    Bits none("");
    layer3_read_scalefactors_mpeg1(&none.bs, s.state, 1, 0);
    EXPECT_EQ(g1->part2_length, 0);
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(g1->scalefac_l[i], g0->scalefac_l[i]);

    // scalefac_compress 0 with no reuse gives slen 0 for both halves: nothing is read and each
    // factor becomes 0.
    g1->scalefac_compress = 0;
    for (int i = 0; i < 4; i++)
        l3->scfsi[0][i] = 0;
    layer3_read_scalefactors_mpeg1(&none.bs, s.state, 1, 0);
    EXPECT_EQ(g1->part2_length, 0);
    EXPECT_EQ(g1->scalefac_l[5], 0);
}

TEST(Layer3ScaleFactors, Mpeg2PreflagAndIntensityTable)
{
    State s(0xFFF3C854u);  // MPEG-2 24 kHz joint stereo, intensity on
    Layer3State* l3 = &s.state->layer3;
    l3->intensity_stereo = 1;
    GranuleInfo* left = &l3->granule[0][0];
    GranuleInfo* right = &l3->granule[0][1];
    left->scalefac_compress = 500 + 3 * 2 + 1;  // slen (2, 1), preflag, counts 11 10
    // All ones, so every factor equals its width's maximum: 3 for 2 bits and 1 for 1 bit.
    Bits b(std::string(64, '1'));
    layer3_read_scalefactors_mpeg2(&b.bs, s.state, 0);
    EXPECT_EQ(left->preflag, 1);
    EXPECT_EQ(left->part2_length, 11 * 2 + 10 * 1);
    // Band 10 is the last of the eleven 2-bit bands; band 11 is the first 1-bit band.
    EXPECT_EQ(left->scalefac_l[10], 3);
    EXPECT_EQ(left->scalefac_l[11], 1);
    // Right channel: intensity record 90 = (2, 3, 0), counts 7 7 7.
    right->scalefac_compress = 181;
    Bits r(std::string(64, '1'));
    layer3_read_scalefactors_mpeg2(&r.bs, s.state, 1);
    EXPECT_EQ(right->preflag, 0);
    // Bands 0 to 6 take 2 bits and bands 7 to 13 take 3 bits; bands 14 to 20 have width 0 and read
    // as 0.
    EXPECT_EQ(right->part2_length, 7 * 2 + 7 * 3);
    EXPECT_EQ(right->scalefac_l[13], 7);
    EXPECT_EQ(right->scalefac_l[14], 0);
}

// The standard's windows (ISO 11172-3 2.4.3.4.10.3).
double iso_window(int block_type, int i)
{
    switch (block_type) {
    case 1:
        // Start window: rising long sine for 0 to 17, flat 1 to 23, falling short sine to 29, then
        // zero.
        return i < 18 ? std::sin(M_PI / 36 * (i + 0.5)) : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12 * (i - 18 + 0.5)) : 0.0;
    case 3:
        // Stop window, the start window mirrored: zero to 5, rising short sine to 11, flat 1 to
        // 17, then falling long sine.
        return i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : std::sin(M_PI / 36 * (i + 0.5));
    default:
        // Reached here for type 0; the short-block reference builds its own 12-point window.
        return std::sin(M_PI / 36 * (i + 0.5));
    }
}

// Runs the IMDCT of one subband, or with `whole` of the granule (which
// takes the subbands four at a time where it can).
void run_imdct(ChannelBlock* block, int sb, int block_type, bool whole)
{
    if (whole) {
        // Only window_switching_flag and block_type are set; mixed_block_flag stays 0, so every
        // subband uses the given type.
        GranuleInfo gi = {};
        gi.window_switching_flag = block_type != 0;
        gi.block_type = block_type;
        layer3_imdct(block, &gi, 32);
    } else if (block_type == 2) {
        imdct_short(block, sb);
    } else {
        imdct_long(block, sb, block_type);
    }
}

TEST(Layer3Imdct, LongAndShortMatchTheDirectTransforms)
{
    srand(3);
    for (bool whole : {false, true})
    for (int block_type : {0, 1, 2, 3}) {
        // Subbands 1 and 31 are odd, which checks the frequency inversion; 0 and 6 are even.
        for (int sb : {0, 1, 6, 31}) {
            ChannelBlock block;
            layer3_reset_channel(&block);
            double x[18], overlap[18];
            for (int k = 0; k < 18; k++) {
                // Values lie in [-1, 1] in steps of 0.001 and are kept in doubles for the
                // reference.
                x[k] = block.xr[18 * sb + k] = (float)((rand() % 2001 - 1000) / 1000.0);
                overlap[k] = block.overlap[sb][k] = (float)((rand() % 2001 - 1000) / 1000.0);
            }
            // Zeroed because the three short windows together fill only slots 6 to 29 of the 36.
            double y[36] = {0};
            run_imdct(&block, sb, block_type, whole);
            if (block_type == 2) {
                // Three 12-point IMDCTs over the interleaved lines x[3k + w], each windowed and
                // added in at slot 6 + 6w, so neighbouring windows overlap by 6 slots.
                for (int w = 0; w < 3; w++)
                    for (int i = 0; i < 12; i++) {
                        double sum = 0;
                        for (int k = 0; k < 6; k++)
                            sum += x[3 * k + w] * std::cos(M_PI / 24 * (2 * i + 7) * (2 * k + 1));
                        y[6 + 6 * w + i] += sum * std::sin(M_PI / 12 * (i + 0.5));
                    }
            } else {
                // The 36-point IMDCT of the 18 lines, shaped by the block type's window.
                for (int i = 0; i < 36; i++) {
                    double sum = 0;
                    for (int k = 0; k < 18; k++)
                        sum += x[k] * std::cos(M_PI / 72 * (2 * i + 19) * (2 * k + 1));
                    y[i] = sum * iso_window(block_type, i);
                }
            }
            // The first 18 outputs plus the stored overlap go to hybrid; the last 18 become the
            // new overlap.
            for (int t = 0; t < 18; t++) {
                double sign = (sb & 1) && (t & 1) ? -1.0 : 1.0;  // frequency inversion
                // sign * (y + overlap * sign) equals sign * y + overlap: the stored overlap is
                // added unchanged, which requires it to be saved already inverted, as the check
                // below the next one expects.
                EXPECT_NEAR(block.hybrid[t][sb], sign * (y[t] + overlap[t] * sign), 2e-5)
                    << "type " << block_type << " subband " << sb << " slot " << t;
                EXPECT_NEAR(block.overlap[sb][t], sign * y[t + 18], 2e-5)
                    << "type " << block_type << " subband " << sb << " slot " << t;
            }
        }
    }
}

TEST(Layer3Imdct, MixedBlockLowSubbandsAreLongBlocks)
{
    ChannelBlock mixed, normal;
    layer3_reset_channel(&mixed);
    layer3_reset_channel(&normal);
    // Both blocks get the same input, so only the block type changes the result.
    for (int i = 0; i < 576; i++)
        mixed.xr[i] = normal.xr[i] = (float)std::sin(i * 0.37);
    GranuleInfo gi = {};
    gi.window_switching_flag = 1;
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    layer3_imdct(&mixed, &gi, 32);
    GranuleInfo long_gi = {};
    // A zeroed GranuleInfo is a type 0 long block over all subbands; the mixed block's two lowest
    // subbands must match it.
    layer3_imdct(&normal, &long_gi, 32);
    for (int t = 0; t < 18; t++)
        for (int sb = 0; sb < 2; sb++)
            EXPECT_NEAR(mixed.hybrid[t][sb], normal.hybrid[t][sb], 2e-5);
}

TEST(Layer3Imdct, AvxAndSse2GiveIdenticalResults)
{
    // Skips when cpu_select_avx(1) returns false.
    if (!cpu_select_avx(1))
        GTEST_SKIP() << "no AVX IMDCT on this build or processor";
    // {block_type, mixed_block_flag}
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {1, 1}};
    for (const auto& c : cases) {
        GranuleInfo gi = {};
        gi.window_switching_flag = c[0] != 0;
        gi.block_type = c[0];
        gi.mixed_block_flag = c[1];
        ChannelBlock blocks[2];
        for (int avx = 0; avx < 2; avx++) {
            ChannelBlock* b = &blocks[avx];
            layer3_reset_channel(b);
            // Reseeded for each path so both blocks start from identical lines and overlaps.
            srand(7);
            for (int i = 0; i < 576; i++)
                b->xr[i] = (float)((rand() % 20001 - 10000) / 1000.0);
            for (int sb = 0; sb < 32; sb++)
                for (int t = 0; t < 18; t++)
                    b->overlap[sb][t] = (float)((rand() % 2001 - 1000) / 1000.0);
            cpu_select_avx(avx);
            layer3_imdct(b, &gi, 29);
        }
        // Leaves AVX selected for the tests that run after this one.
        cpu_select_avx(1);
        // memcmp demands bit-identical output, not a tolerance.
        EXPECT_EQ(memcmp(blocks[0].hybrid, blocks[1].hybrid, sizeof blocks[0].hybrid), 0) << "type " << c[0];
        EXPECT_EQ(memcmp(blocks[0].overlap, blocks[1].overlap, sizeof blocks[0].overlap), 0) << "type " << c[0];
    }
}

}  // namespace
