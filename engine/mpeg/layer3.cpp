// Layer III frame decoding: side information, Huffman decoding and
// requantization, and the granule loop that drives the hybrid filter bank and
// the synthesis filters.
#include "layer3.h"

#include <math.h>
#include <string.h>

#include "errors.h"
#include "layer_state.h"
#include "tables/layer3_tables.h"

namespace {

enum { POW43_SIZE = 8207, GAIN_OFFSET = 256 };

// How far past the main data the Huffman decoding may read before it stops:
// the checks let the bit cache run two words ahead of the word buffer, and one
// pair or quadruple then loads at most two more, all within the zeroed guard
// words behind the frame reader's buffer.
enum { LAYER3_CACHE_AHEAD_WORDS = 2, LAYER3_WORDS_PER_CODE = 2 };
static_assert(LAYER3_CACHE_AHEAD_WORDS + LAYER3_WORDS_PER_CODE <= BITSTREAM_GUARD_WORDS,
              "the Huffman decoding may read past the frame reader's guard");

// x^(4/3) for the quantized values 0..8206 (ISO 11172-3 2.4.3.4.7.1) and
// 2^(-(i + 210) / 4) for i = -256..255, the gain with its offset of 210.
struct RequantTables {
    float pow43[POW43_SIZE];
    float gain[512];
    RequantTables()
    {
        for (int i = 0; i < POW43_SIZE; i++)
            pow43[i] = (float)pow((double)i, 4.0 / 3.0);
        for (int i = -256; i < 256; i++)
            gain[i + GAIN_OFFSET] = (float)pow(2.0, -(i + 210) / 4.0);
    }
};
const RequantTables requant;

}  // namespace

const float* const pow43_table = requant.pow43;
const float* const gain_table = requant.gain + GAIN_OFFSET;

// ISO 11172-3 Table 3-B.6 (pretab), and no pre-emphasis.
const int pretab[2][22] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0},
};

void layer3_reset_channel(ChannelBlock* block)
{
    memset(block, 0, sizeof(*block));
}

void layer3_reset(LayerState* state)
{
    layer3_reset_channel(&state->layer3.channel[0]);
    layer3_reset_channel(&state->layer3.channel[1]);
}

// Start line of long band `band` for the frame; the terminator and bands past
// the table count as the end of the spectrum.
static int long_band_start(const MpegHeader* h, int band)
{
    if (band >= 22)
        return 576;
    int start = sfb_long_table[h->id][h->sampling_frequency][band].start;
    return start < 0 ? 576 : start;
}

// One granule's side information for one channel (ISO 11172-3 2.4.1.7,
// ISO 13818-3 2.4.1.7); `mpeg1` selects the MPEG-1 field widths.
static void read_granule_side_info(BitStream* bs, LayerState* state, GranuleInfo* gi, int mpeg1)
{
    const MpegHeader* h = &state->header;
    Layer3State* l3 = &state->layer3;
    gi->part2_3_length = (int)bitstream_get_bits(bs, 12);
    l3->main_data_bits += gi->part2_3_length;
    gi->big_values = (int)bitstream_get_bits(bs, 9);
    if (gi->big_values > 288)
        frame_guard_abort(state->guard);
    gi->global_gain = (int)bitstream_get_bits(bs, 8);
    gi->scalefac_compress = (int)bitstream_get_bits(bs, mpeg1 ? 4 : 9);
    gi->window_switching_flag = (int)bitstream_get_bits(bs, 1);
    if (gi->window_switching_flag) {
        gi->block_type = (int)bitstream_get_bits(bs, 2);
        if (gi->block_type == BLOCK_TYPE_NORMAL)
            frame_guard_abort(state->guard);
        gi->mixed_block_flag = (int)bitstream_get_bits(bs, 1);
        gi->table_select[0] = (int)bitstream_get_bits(bs, 5);
        gi->table_select[1] = (int)bitstream_get_bits(bs, 5);
        gi->table_select[2] = 0;
        for (int w = 0; w < 3; w++)
            gi->subblock_gain[w] = (int)bitstream_get_bits(bs, 3);
        gi->region0_count = gi->region1_count = 0;
        gi->region1_start = (mpeg1 || gi->block_type == BLOCK_TYPE_SHORT) ? 36 : 54;
        gi->region2_start = 576;
    } else {
        gi->block_type = BLOCK_TYPE_NORMAL;
        gi->mixed_block_flag = 0;
        for (int r = 0; r < 3; r++)
            gi->table_select[r] = (int)bitstream_get_bits(bs, 5);
        gi->subblock_gain[0] = gi->subblock_gain[1] = gi->subblock_gain[2] = 0;
        gi->region0_count = (int)bitstream_get_bits(bs, 4);
        gi->region1_count = (int)bitstream_get_bits(bs, 3);
        gi->region1_start = long_band_start(h, gi->region0_count + 1);
        gi->region2_start = long_band_start(h, gi->region0_count + gi->region1_count + 2);
    }
    gi->preflag = mpeg1 ? (int)bitstream_get_bits(bs, 1) : 0;
    gi->scalefac_scale = (int)bitstream_get_bits(bs, 1);
    gi->count1table_select = (int)bitstream_get_bits(bs, 1);
}

void layer3_read_side_info_mpeg1(BitStream* bs, LayerState* state)
{
    Layer3State* l3 = &state->layer3;
    int nch = mpeg_header_channels(&state->header);
    l3->main_data_bits = 0;
    l3->main_data_begin = (int)bitstream_get_bits(bs, 9);
    l3->private_bits = (int)bitstream_get_bits(bs, nch == 1 ? 5 : 3);
    for (int ch = 0; ch < nch; ch++)
        for (int i = 0; i < 4; i++)
            l3->scfsi[ch][i] = (int)bitstream_get_bits(bs, 1);
    for (int gr = 0; gr < 2; gr++)
        for (int ch = 0; ch < nch; ch++)
            read_granule_side_info(bs, state, &l3->granule[gr][ch], 1);
}

void layer3_read_side_info_mpeg2(BitStream* bs, LayerState* state)
{
    Layer3State* l3 = &state->layer3;
    int nch = mpeg_header_channels(&state->header);
    l3->main_data_bits = 0;
    l3->main_data_begin = (int)bitstream_get_bits(bs, 8);
    l3->private_bits = (int)bitstream_get_bits(bs, nch == 1 ? 1 : 2);
    for (int ch = 0; ch < nch; ch++)
        read_granule_side_info(bs, state, &l3->granule[0][ch], 0);
}

namespace {

// Reads the word buffer through a 64-bit cache whose top bits are the next
// ones of the stream. After refill() at least 33 bits are cached.
struct BitCache {
    const unsigned int* words;
    const unsigned int* next;  // next word to load
    unsigned long long cache;
    int bits;                  // valid bits at the top of `cache`

    BitCache(const unsigned int* w, int pos) : words(w)
    {
        const unsigned int* p = w + (pos >> 5);
        cache = ((unsigned long long)p[0] << 32 | p[1]) << (pos & 31);
        bits = 64 - (pos & 31);
        next = p + 2;
    }
    inline void refill()
    {
        if (bits <= 32) {
            cache |= (unsigned long long)*next++ << (32 - bits);
            bits += 32;
        }
    }
    inline unsigned int top() const { return (unsigned int)(cache >> 32); }
    inline void skip(int n)
    {
        cache <<= n;
        bits -= n;
    }
    // Bit position of the next unread bit, from the start of `words`.
    inline int position() const { return (int)(next - words) * 32 - bits; }
};

// First-level look-up of a Huffman tree by the next 8 bits: a code of at most
// 8 bits gives its leaf | length << 16; a longer one the tree entry reached
// after 8 bits, | 0x80000000. Built from the trees at start-up.
enum { LOOKUP_BITS = 8 };

struct HuffmanLookup {
    int entry[34][1 << LOOKUP_BITS];  // tables 0..31, count1 A and B
    HuffmanLookup()
    {
        for (int t = 0; t < 34; t++) {
            const int16_t* tree = t < 32 ? huffman_tables[t].tree : count1_trees[t - 32];
            for (int prefix = 0; prefix < (1 << LOOKUP_BITS); prefix++) {
                int i = 0, n = 0;
                while (tree[i] < 0 && n < LOOKUP_BITS) {
                    int bit = (prefix >> (LOOKUP_BITS - 1 - n)) & 1;
                    i += 1 + (bit ? -tree[i] : 0);
                    n++;
                }
                entry[t][prefix] = tree[i] >= 0 ? tree[i] | n << 16 : (int)(0x80000000u | (unsigned)i);
            }
        }
    }
};
const HuffmanLookup huffman_lookup;

// Decodes one code word of tree `t` (its look-up `lookup`) from the cache.
inline int decode_code(BitCache& bc, const int* lookup, const int16_t* tree)
{
    int e = lookup[bc.top() >> (32 - LOOKUP_BITS)];
    if (e >= 0) {
        bc.skip(e >> 16);
        return e & 0xFFFF;
    }
    // Longer codes: walk the tree on from where the look-up stopped.
    bc.skip(LOOKUP_BITS);
    const int16_t* node = tree + (e & 0xFFFF);
    int v;
    while ((v = *node) < 0) {
        node += 1 + ((long long)bc.cache < 0 ? -v : 0);
        bc.skip(1);
    }
    return v;
}

// A requantized line: escape bits for 15 with linbits, then the sign bit of a
// non-zero value.
inline float line_value(BitCache& bc, int x, int linbits, float mult)
{
    if (!x)
        return 0.0f;
    if (x == 15 && linbits) {
        x += (int)(bc.top() >> (32 - linbits));
        bc.skip(linbits);
    }
    float value = pow43_table[x] * mult;
    if ((long long)bc.cache < 0)
        value = -value;
    bc.skip(1);
    return value;
}

// One stretch of `xr` that shares a multiplier: a long band, or one window of
// a short band (lines `step` positions apart).
struct Segment {
    short position;
    short width;
    short step;
    short gain_index;
};

// The granule's segments in Huffman order with their gain indices; returns the count.
int build_segments(const LayerState* state, const GranuleInfo* gi, Segment* seg)
{
    const MpegHeader* h = &state->header;
    const ScaleFactorBand* lb = sfb_long_table[h->id][h->sampling_frequency];
    const ScaleFactorBand* sb = sfb_short_table[h->id][h->sampling_frequency];
    int g = -gi->global_gain + (state->layer3.ms_stereo ? 2 : 0);
    int shift = gi->scalefac_scale + 1;
    int n = 0;
    if (gi->block_type != BLOCK_TYPE_SHORT) {
        const int* p = pretab[gi->preflag ? 1 : 0];
        for (int b = 0; b < 22; b++, n++) {
            seg[n].position = lb[b].start;
            seg[n].width = lb[b].width;
            seg[n].step = 1;
            seg[n].gain_index = (short)(g + ((gi->scalefac_l[b] + p[b]) << shift));
        }
        return n;
    }
    int first_short = 0;
    if (gi->mixed_block_flag) {
        // Long bands up to line 36 (the two lowest subbands), then short bands
        // from the first one that starts at line 12 of a window.
        for (int b = 0; lb[b].start < 36; b++, n++) {
            seg[n].position = lb[b].start;
            seg[n].width = lb[b].width;
            seg[n].step = 1;
            seg[n].gain_index = (short)(g + (gi->scalefac_l[b] << shift));
        }
        while (sb[3 * first_short].start < 12)
            first_short++;
    }
    for (int i = 3 * first_short; sb[i].start >= 0; i++, n++) {
        int b = i / 3, w = i % 3;
        seg[n].position = sb[i].position;
        seg[n].width = sb[i].width;
        seg[n].step = 3;
        seg[n].gain_index = (short)(g + 8 * gi->subblock_gain[w] + (gi->scalefac_s[b][w] << shift));
    }
    return n;
}

// Walks the segments of a granule in Huffman order.
struct SegmentCursor {
    const Segment* seg;
    int index = 0;
    int left, pos, step;
    float mult;
    explicit SegmentCursor(const Segment* s) : seg(s) { enter(); }
    void enter()
    {
        left = seg[index].width;
        pos = seg[index].position;
        step = seg[index].step;
        mult = gain_table[seg[index].gain_index];
    }
    void next()
    {
        index++;
        enter();
    }
};

}  // namespace

// Region ends of the big-values pairs in Huffman order (ISO 11172-3
// 2.4.2.7, region0/1/2): each no further than 2 x big_values.
static void big_value_region_ends(const GranuleInfo* gi, int region_end[3])
{
    unsigned n_big = 2u * (unsigned)gi->big_values;
    unsigned r1 = (unsigned)gi->region1_start, r2 = (unsigned)gi->region2_start;
    region_end[0] = (int)(n_big <= r1 ? n_big : r1);
    region_end[1] = (int)(n_big <= r1 ? n_big : n_big <= r2 ? n_big : r2);
    region_end[2] = (int)n_big;
}

// The big-values region: pairs (x, y) of each of the three regions' tables,
// from line 0 to region_end[2]. Returns the lines written. (Out of line, and
// on local copies of the cache and cursor, so that the compiler keeps them in
// registers although the lines written are floats like the cursor's
// multiplier: as fast as one function for all regions.)
__attribute__((noinline)) static int decode_big_values(BitCache& cache, LayerState* state, const GranuleInfo* gi, SegmentCursor& cursor,
                             float* xr, const unsigned int* last_word)
{
    BitCache bc = cache;
    SegmentCursor cur = cursor;
    int region_end[3];
    big_value_region_ends(gi, region_end);
    int line = 0;
    for (int r = 0; r < 3; r++) {
        const int select = gi->table_select[r];
        const int16_t* tree = huffman_tables[select].tree;
        const int* lookup = huffman_lookup.entry[select];
        const int linbits = huffman_tables[select].linbits;
        while (line < region_end[r]) {
            if (cur.left == 0)
                cur.next();
            // The pairs of this segment within this region (widths are even).
            int n = region_end[r] - line < cur.left ? region_end[r] - line : cur.left;
            float* out = xr + cur.pos;
            const int step = cur.step;
            for (int i = 0; i < n; i += 2) {
                if (bc.next > last_word)
                    frame_guard_abort(state->guard);
                bc.refill();
                int leaf = decode_code(bc, lookup, tree);
                bc.refill();
                float fx = line_value(bc, leaf >> 4, linbits, cur.mult);
                float fy = line_value(bc, leaf & 15, linbits, cur.mult);
                out[0] = fx;
                out[step] = fy;
                out += 2 * step;
            }
            cur.pos += n * step;
            cur.left -= n;
            line += n;
        }
    }
    cache = bc;
    cursor = cur;
    return line;
}

// The count1 region: quadruples (v, w, x, y) of values -1, 0, 1 from `line`
// until the granule's bits (to bit `end`) or its 576 lines run out.
__attribute__((noinline)) static void decode_count1(BitCache& cache, LayerState* state, const GranuleInfo* gi, SegmentCursor& cursor,
                          float* xr, const unsigned int* last_word, int line, int end)
{
    BitCache bc = cache;
    SegmentCursor cur = cursor;
    const int table = 32 + gi->count1table_select;
    const int16_t* tree = count1_trees[gi->count1table_select];
    while (line + 4 <= 576 && bc.position() < end) {
        if (bc.next > last_word)
            frame_guard_abort(state->guard);
        bc.refill();
        int leaf = decode_code(bc, huffman_lookup.entry[table], tree);
        if (cur.left >= 4) {
            const int step = cur.step;
            float* out = xr + cur.pos;
            out[0] = line_value(bc, leaf >> 3, 0, cur.mult);
            out[step] = line_value(bc, (leaf >> 2) & 1, 0, cur.mult);
            out[2 * step] = line_value(bc, (leaf >> 1) & 1, 0, cur.mult);
            out[3 * step] = line_value(bc, leaf & 1, 0, cur.mult);
            cur.pos += 4 * step;
            cur.left -= 4;
        } else {
            // The quadruple crosses into the next segment (tested before v and x).
            for (int k = 0; k < 4; k++) {
                if (cur.left == 0)
                    cur.next();
                xr[cur.pos] = line_value(bc, (leaf >> (3 - k)) & 1, 0, cur.mult);
                cur.pos += cur.step;
                cur.left--;
            }
        }
        line += 4;
    }
    cache = bc;
    cursor = cur;
}

// The zero region: lines not written are zero, from the current line of a
// long band, from the end of the current band of a short one. Returns the
// count of lines that may be non-zero.
static int zero_rest(const Segment* seg, int nseg, SegmentCursor& cur, float* xr)
{
    const Segment& last = seg[cur.index];
    int nonzero = last.step == 1 ? cur.pos : 3 * ((last.position - last.position % 3) / 3 + last.width);
    if (last.step == 1 && seg[nseg - 1].step == 1) {
        memset(xr + cur.pos, 0, (576 - cur.pos) * sizeof(float));
        cur.left = 0;
        cur.index = nseg - 1;
    }
    for (;;) {
        for (; cur.left > 0; cur.left--, cur.pos += cur.step)
            xr[cur.pos] = 0.0f;
        if (cur.index + 1 >= nseg)
            break;
        cur.next();
    }
    return nonzero;
}

void layer3_huffman_requantize(BitStream* bs, LayerState* state, int granule, int channel)
{
    const GranuleInfo* gi = &state->layer3.granule[granule][channel];
    float* xr = state->layer3.channel[channel].xr;
    const int start = bitstream_tell(bs);
    const int end = start + gi->part2_3_length - gi->part2_length;
    BitCache bc(bs->words, start);
    const unsigned int* const last_word = bs->words + BITSTREAM_WORD_BYTES / 4 + LAYER3_CACHE_AHEAD_WORDS;

    Segment seg[40];
    int nseg = build_segments(state, gi, seg);
    SegmentCursor cur(seg);
    int line = decode_big_values(bc, state, gi, cur, xr, last_word);
    decode_count1(bc, state, gi, cur, xr, last_word, line, end);
    state->layer3.nonzero_lines[channel] = zero_rest(seg, nseg, cur, xr);
    bitstream_seek_bits(bs, end);
}

// Scale factors and spectrum of one granule and channel.
static void decode_spectrum(BitStream* bs, LayerState* state, int granule, int channel)
{
    if (state->header.id)
        layer3_read_scalefactors_mpeg1(bs, state, granule, channel);
    else
        layer3_read_scalefactors_mpeg2(bs, state, channel);
    layer3_huffman_requantize(bs, state, granule, channel);
}

// One granule: the spectrum of each channel, the stereo processing, then the
// hybrid filter bank and synthesis of each channel a filter takes. A mono
// frame feeds whichever filter there is; the same filter twice takes the mix
// of the two channels.
static void decode_granule(BitStream* bs, LayerState* state, int gr, SynthFilter* left, SynthFilter* right)
{
    Layer3State* l3 = &state->layer3;
    const int nch = mpeg_header_channels(&state->header);
    for (int ch = 0; ch < nch; ch++)
        decode_spectrum(bs, state, gr, ch);
    if (nch == 2 && l3->ms_stereo) {
        layer3_ms_stereo(&l3->channel[0], &l3->channel[1]);
        int n = l3->nonzero_lines[0] > l3->nonzero_lines[1] ? l3->nonzero_lines[0] : l3->nonzero_lines[1];
        l3->nonzero_lines[0] = l3->nonzero_lines[1] = n;
    }
    SynthFilter* filter[2] = {left, right};
    const bool mix = nch == 2 && left && left == right;
    if (nch == 1) {
        filter[0] = left ? left : right;
        filter[1] = NULL;
    } else if (mix) {
        filter[1] = NULL;
    }
    for (int ch = 0; ch < nch; ch++) {
        if (nch == 2 && !filter[ch] && !mix)
            continue;  // only the selected channel needs the rest of the filter bank
        layer3_antialias(state, gr, ch);
        layer3_imdct(&l3->channel[ch], &l3->granule[gr][ch], layer3_zero_subband(l3->nonzero_lines[ch]));
    }
    for (int t = 0; t < 18; t++) {
        if (mix)
            layer3_mix_channels(&l3->channel[0], &l3->channel[1], t);
        for (int ch = 0; ch < 2; ch++) {
            if (filter[ch]) {
                filter[ch]->subbands = l3->channel[ch].hybrid[t];
                synth_frame(filter[ch]);
            }
        }
    }
}

void layer3_decode_granules(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right)
{
    for (int gr = 0; gr < state->layer3.granule_count; gr++)
        decode_granule(bs, state, gr, left, right);
}

void layer3_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right)
{
    const MpegHeader* h = &state->header;
    Layer3State* l3 = &state->layer3;
    l3->granule_count = h->id ? 2 : 1;
    l3->ms_stereo = h->mode == MPEG_MODE_JOINT_STEREO ? (h->mode_extension >> 1) & 1 : 0;
    l3->intensity_stereo = h->mode == MPEG_MODE_JOINT_STEREO ? h->mode_extension & 1 : 0;
    if (h->id)
        layer3_read_side_info_mpeg1(bs, state);
    else
        layer3_read_side_info_mpeg2(bs, state);
    if (!bitstream_prepare_main_data(bs, l3->main_data_begin, l3->main_data_bits)) {
        for (int gr = 0; gr < l3->granule_count; gr++) {
            for (int t = 0; t < 18; t++) {
                synth_silence(left);
                if (right != left)
                    synth_silence(right);
            }
        }
        layer3_reset(state);
        return;
    }
    layer3_decode_granules(bs, state, left, right);
}
