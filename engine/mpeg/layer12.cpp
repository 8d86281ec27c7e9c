// Layer I and Layer II decoding: allocation, scale factors, requantization and
// the synthesis steps of one frame.
#include "layer12.h"

#include <stdint.h>
#include <string.h>

#include "bitstream.h"
#include "errors.h"
#include "layer_state.h"
#include "mpeg_header.h"
#include "synth.h"

// Abandons the frame unless `bits` more bits lie inside the frame body, so that
// no code is ever taken from beyond it.
static void require_bits(BitStream* bs, const LayerState* state, int bits)
{
    const MpegHeader* h = &state->header;
    int frame_bytes = h->layer == MPEG_LAYER_I ? layer1_frame_size(h) : layer2_frame_size(h);
    if (bitstream_tell(bs) + bits > (frame_bytes - 4) * 8)
        frame_guard_abort(state->guard);
}

// The reading stages' bit reader: the bit stream's cursor held in a 64-bit
// cache, so that the many short codes of a frame cost a shift each. It reads
// the frame reader's word buffer as bitstream_get_bits does, most significant
// bit first, and puts the stream's cursor behind the last bit taken when done.
struct FrameBits {
    const unsigned int* next;  // next word to load
    uint64_t cache;            // unread bits, left-aligned
    int avail;                 // bits in `cache`
    int start;                 // bit position of the stream at the start
    int loaded;                // bits loaded into `cache` since the start
};

// Takes over the stream's position. A word is loaded only when a bit of it is
// wanted, so no word behind the frame body is ever touched.
static inline void frame_bits_begin(FrameBits* r, const BitStream* bs)
{
    r->start = bitstream_tell(bs);
    if (bs->bits_left == 32) {
        r->avail = 0;
        r->cache = 0;
        r->next = bs->cursor;
    } else {
        r->avail = bs->bits_left;
        r->cache = (uint64_t)(*bs->cursor << (32 - bs->bits_left)) << 32;
        r->next = bs->cursor + 1;
    }
    r->loaded = r->avail;
}

// The next n bits, n = 1..16.
static inline unsigned int frame_bits_get(FrameBits* r, int n)
{
    if (r->avail < n) {
        r->cache |= (uint64_t)*r->next++ << (32 - r->avail);
        r->avail += 32;
        r->loaded += 32;
    }
    unsigned int value = (unsigned int)(r->cache >> (64 - n));
    r->cache <<= n;
    r->avail -= n;
    return value;
}

// Three codes of n bits each, n = 1..10, first code first.
static inline void frame_bits_get3(FrameBits* r, int n, unsigned int x[3])
{
    if (r->avail < 3 * n) {
        r->cache |= (uint64_t)*r->next++ << (32 - r->avail);
        r->avail += 32;
        r->loaded += 32;
    }
    unsigned int w = (unsigned int)(r->cache >> (64 - 3 * n));
    unsigned int mask = (1u << n) - 1;
    x[0] = w >> 2 * n;
    x[1] = (w >> n) & mask;
    x[2] = w & mask;
    r->cache <<= 3 * n;
    r->avail -= 3 * n;
}

static inline void frame_bits_end(const FrameBits* r, BitStream* bs)
{
    bitstream_seek_bits(bs, r->start + r->loaded - r->avail);
}

// ---------------------------------------------------------------- Layer I

// First subband whose allocation and samples both channels share: the bound in
// joint stereo, else 32.
static int layer1_split(const LayerState* state)
{
    return state->header.mode == MPEG_MODE_JOINT_STEREO ? state->layer12.bound : 32;
}

void layer1_read_allocation(BitStream* bs, LayerState* state)
{
    Layer1Subband* sub = state->layer12.layer1.subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer1_split(state);
    require_bits(bs, state, 4 * (split * nch + (32 - split)));
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int sb = 0; sb < split; sb++) {
        for (int ch = 0; ch < nch; ch++) {
            int a = (int)frame_bits_get(&r, 4);
            if (a == 15)
                frame_guard_abort(state->guard);
            sub[sb].allocation[ch] = a;
        }
        if (nch == 1)
            sub[sb].allocation[1] = 0;
    }
    for (int sb = split; sb < 32; sb++) {
        int a = (int)frame_bits_get(&r, 4);
        if (a == 15)
            frame_guard_abort(state->guard);
        sub[sb].allocation[0] = sub[sb].allocation[1] = a;
    }
    frame_bits_end(&r, bs);
}

void layer1_read_scalefactors(BitStream* bs, LayerState* state)
{
    Layer1Subband* sub = state->layer12.layer1.subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer1_split(state);
    int bits = 0;
    for (int sb = 0; sb < 32; sb++) {
        for (int ch = 0; ch < nch; ch++)
            if (sub[sb].allocation[ch])
                bits += 6 + (sb < split || ch == 0 ? 12 * (sub[sb].allocation[ch] + 1) : 0);
    }
    require_bits(bs, state, bits);  // scale factors and samples
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int sb = 0; sb < 32; sb++) {
        for (int ch = 0; ch < nch; ch++) {
            if (!sub[sb].allocation[ch])
                continue;
            int s = (int)frame_bits_get(&r, 6);
            if (s == 63)
                frame_guard_abort(state->guard);
            sub[sb].scale[ch] = scalefactor_table[s];
        }
    }
    frame_bits_end(&r, bs);
}

void layer1_read_samples(BitStream* bs, LayerState* state)
{
    Layer1State* l1 = &state->layer12.layer1;
    const Layer1Subband* sub = l1->subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer1_split(state);
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int p = 0; p < 12; p++) {
        float* out0 = l1->samples[0][p];
        float* out1 = l1->samples[1][p];
        for (int sb = 0; sb < split; sb++) {
            for (int ch = 0; ch < nch; ch++) {
                int a = sub[sb].allocation[ch];
                float v = 0.0f;
                if (a) {
                    float x = (float)frame_bits_get(&r, a + 1);
                    v = (x * layer1_requant_table[a][0] + layer1_requant_table[a][1]) * sub[sb].scale[ch];
                }
                l1->samples[ch][p][sb] = v;
            }
        }
        for (int sb = split; sb < 32; sb++) {
            int a = sub[sb].allocation[0];
            if (a) {
                float x = (float)frame_bits_get(&r, a + 1);
                float v = x * layer1_requant_table[a][0] + layer1_requant_table[a][1];
                out0[sb] = v * sub[sb].scale[0];
                out1[sb] = v * sub[sb].scale[1];
            } else {
                out0[sb] = out1[sb] = 0.0f;
            }
        }
    }
    frame_bits_end(&r, bs);
}

// `steps` synthesis steps of one filter over consecutive rows of 32 samples.
static void synthesize_rows(SynthFilter* filter, const float (*rows)[32], int steps)
{
    for (int t = 0; t < steps; t++) {
        filter->subbands = rows[t];
        synth_frame(filter);
    }
}

// `steps` synthesis steps of one filter over the means of two channels' rows.
static void synthesize_mix(SynthFilter* filter, const float (*rows0)[32], const float (*rows1)[32], int steps,
                           float* input)
{
    filter->subbands = input;
    for (int t = 0; t < steps; t++) {
        for (int sb = 0; sb < 32; sb++)
            input[sb] = (rows0[t][sb] + rows1[t][sb]) * 0.5f;
        synth_frame(filter);
    }
}

// The synthesis steps of a frame's two channels (rows of 32 subband samples,
// one per step): the mean of the two into a filter given twice, else each
// present filter on its channel (a single-channel frame feeds either one).
static void synthesize_channels(const float (*rows0)[32], const float (*rows1)[32], int nch, int steps,
                                float* input, SynthFilter* left, SynthFilter* right)
{
    if (left && left == right && nch == 2) {
        synthesize_mix(left, rows0, rows1, steps, input);
        return;
    }
    if (left)
        synthesize_rows(left, rows0, steps);
    if (right && right != left)
        synthesize_rows(right, nch == 2 ? rows1 : rows0, steps);
}

void layer1_synthesize(LayerState* state, SynthFilter* left, SynthFilter* right)
{
    Layer1State* l1 = &state->layer12.layer1;
    synthesize_channels(l1->samples[0], l1->samples[1], mpeg_header_channels(&state->header), 12, l1->input, left,
                        right);
}

void layer1_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right)
{
    const MpegHeader* h = &state->header;
    state->layer12.layer2_stale_known = 0;  // the next Layer II frame clears every column
    state->layer12.bound = h->mode == MPEG_MODE_JOINT_STEREO ? (h->mode_extension + 1) * 4 : 0;
    layer1_read_allocation(bs, state);
    layer1_read_scalefactors(bs, state);
    layer1_read_samples(bs, state);
    layer1_synthesize(state, left, right);
}

// ---------------------------------------------------------------- Layer II

// First subband whose allocation and samples both channels share: the bound in
// joint stereo, else sblimit.
static int layer2_split(const LayerState* state)
{
    return state->header.mode == MPEG_MODE_JOINT_STEREO ? state->layer12.bound : state->layer12.layer2.sblimit;
}

void layer2_select_table(LayerState* state)
{
    const MpegHeader* h = &state->header;
    Layer2State* l2 = &state->layer12.layer2;
    const Layer2AllocTable* table;
    if (h->id) {
        int index = h->bitrate_index;
        if (mpeg_header_channels(h) == 2)
            index = index == 4 || index == 5 ? 1 : index - 4;
        // The frame reader admits no other combination; a header from elsewhere may.
        if (index < 0 || index > 10 || h->sampling_frequency < 0 || h->sampling_frequency > 2)
            frame_guard_abort(state->guard);
        int sblimit = layer2_sblimit_table[h->sampling_frequency][index];
        table = &layer2_alloc_tables[sblimit == 27   ? LAYER2_TABLE_B2A
                                     : sblimit == 30 ? LAYER2_TABLE_B2B
                                     : sblimit == 8  ? LAYER2_TABLE_B2C
                                                     : LAYER2_TABLE_B2D];
    } else {
        table = &layer2_alloc_tables[LAYER2_TABLE_LSF];
    }
    l2->sblimit = table->sblimit;
    for (int sb = 0; sb < table->sblimit; sb++)
        l2->subband[sb].row = table->rows[sb];
    state->layer12.bound = h->mode == MPEG_MODE_JOINT_STEREO ? (h->mode_extension + 1) * 4 : 0;
    if (state->layer12.bound > l2->sblimit)
        frame_guard_abort(state->guard);
}

void layer2_read_allocation(BitStream* bs, LayerState* state)
{
    Layer2State* l2 = &state->layer12.layer2;
    Layer2Subband* sub = l2->subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer2_split(state);
    int bits = 0;
    for (int sb = 0; sb < l2->sblimit; sb++)
        bits += sub[sb].row->nbal * (sb < split ? nch : 1);
    require_bits(bs, state, bits);
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int sb = 0; sb < split; sb++) {
        const Layer2AllocRow* row = sub[sb].row;
        for (int ch = 0; ch < nch; ch++) {
            int a = (int)frame_bits_get(&r, row->nbal);
            sub[sb].allocation[ch] = a;
            sub[sb].quant[ch] = row->classes[a];
        }
        if (nch == 1) {
            sub[sb].allocation[1] = 0;
            sub[sb].quant[1] = NULL;
        }
    }
    for (int sb = split; sb < l2->sblimit; sb++) {
        const Layer2AllocRow* row = sub[sb].row;
        int a = (int)frame_bits_get(&r, row->nbal);
        sub[sb].allocation[0] = sub[sb].allocation[1] = a;
        sub[sb].quant[0] = sub[sb].quant[1] = row->classes[a];
    }
    frame_bits_end(&r, bs);
}

void layer2_read_scfsi(BitStream* bs, LayerState* state)
{
    Layer2State* l2 = &state->layer12.layer2;
    Layer2Subband* sub = l2->subband;
    int nch = mpeg_header_channels(&state->header);
    int bits = 0;
    for (int sb = 0; sb < l2->sblimit; sb++)
        for (int ch = 0; ch < nch; ch++)
            if (sub[sb].allocation[ch])
                bits += 2;
    require_bits(bs, state, bits);
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int sb = 0; sb < l2->sblimit; sb++)
        for (int ch = 0; ch < nch; ch++)
            if (sub[sb].allocation[ch])
                sub[sb].scfsi[ch] = (int)frame_bits_get(&r, 2);
    frame_bits_end(&r, bs);
}

void layer2_read_scalefactors(BitStream* bs, LayerState* state)
{
    static const int scalefactor_bits[4] = {18, 12, 6, 12};  // by scfsi
    Layer2State* l2 = &state->layer12.layer2;
    Layer2Subband* sub = l2->subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer2_split(state);
    int bits = 0;
    for (int sb = 0; sb < l2->sblimit; sb++) {
        for (int ch = 0; ch < nch; ch++) {
            const Layer2QuantClass* q = sub[sb].quant[ch];
            if (!q)
                continue;
            bits += scalefactor_bits[sub[sb].scfsi[ch]];
            if (sb < split || ch == 0)
                bits += 12 * (q->group ? q->bits : 3 * q->bits);
        }
    }
    require_bits(bs, state, bits);  // scale factors and samples
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int sb = 0; sb < l2->sblimit; sb++) {
        for (int ch = 0; ch < nch; ch++) {
            if (!sub[sb].quant[ch])
                continue;
            int s0, s1, s2;
            switch (sub[sb].scfsi[ch]) {
            case 0:
                s0 = (int)frame_bits_get(&r, 6);
                s1 = (int)frame_bits_get(&r, 6);
                s2 = (int)frame_bits_get(&r, 6);
                break;
            case 1:
                s0 = s1 = (int)frame_bits_get(&r, 6);
                s2 = (int)frame_bits_get(&r, 6);
                break;
            case 2:
                s0 = s1 = s2 = (int)frame_bits_get(&r, 6);
                break;
            default:
                s0 = (int)frame_bits_get(&r, 6);
                s1 = s2 = (int)frame_bits_get(&r, 6);
                break;
            }
            sub[sb].scale[ch][0] = scalefactor_table[s0];
            sub[sb].scale[ch][1] = scalefactor_table[s1];
            sub[sb].scale[ch][2] = scalefactor_table[s2];
        }
    }
    frame_bits_end(&r, bs);
}

void layer2_read_samples(BitStream* bs, LayerState* state)
{
    Layer2State* l2 = &state->layer12.layer2;
    const Layer2Subband* sub = l2->subband;
    int nch = mpeg_header_channels(&state->header);
    int split = layer2_split(state);
    // The coded subbands in reading order; a shared one writes both channels.
    struct Coded {
        const Layer2QuantClass* q;
        const float* scale0;   // multipliers by third
        const float* scale1;   // of channel 1 for a shared subband, else NULL
        float* out0;           // samples[ch][0] + sb
        float* out1;           // samples[1][0] + sb for a shared subband
    } coded[64];
    int count = 0;
    for (int sb = 0; sb < l2->sblimit; sb++) {
        int shared = sb >= split;
        for (int ch = 0; ch < (shared ? 1 : nch); ch++) {
            if (!sub[sb].quant[ch])
                continue;
            Coded* c = &coded[count++];
            c->q = sub[sb].quant[ch];
            c->scale0 = sub[sb].scale[ch];
            c->out0 = &l2->samples[ch][0][sb];
            c->scale1 = shared ? sub[sb].scale[1] : NULL;
            c->out1 = shared ? &l2->samples[1][0][sb] : NULL;
        }
    }
    // Zeros for every channel and subband without codes, unless the column
    // still holds the zeros of the previous Layer II frame.
    if (!state->layer12.layer2_stale_known) {
        memset(l2->stale, 1, sizeof l2->stale);
        state->layer12.layer2_stale_known = 1;
    }
    for (int ch = 0; ch < 2; ch++) {
        for (int sb = 0; sb < 32; sb++) {
            if (sb < l2->sblimit && sub[sb].quant[ch] && ch < nch) {
                l2->stale[ch][sb] = 1;
            } else if (l2->stale[ch][sb]) {
                for (int t = 0; t < 36; t++)
                    l2->samples[ch][t][sb] = 0.0f;
                l2->stale[ch][sb] = 0;
            }
        }
    }
    FrameBits r;
    frame_bits_begin(&r, bs);
    for (int p = 0; p < 12; p++) {
        int third = p >> 2;
        int row = 3 * p * 32;
        for (int i = 0; i < count; i++) {
            const Coded* c = &coded[i];
            const Layer2QuantClass* q = c->q;
            int bits = q->bits;
            float v0, v1, v2;
            if (q->group) {
                const float* g = q->group[frame_bits_get(&r, bits)];
                v0 = g[0];
                v1 = g[1];
                v2 = g[2];
            } else if (q->values) {
                unsigned int x[3];
                frame_bits_get3(&r, bits, x);
                v0 = q->values[x[0]];
                v1 = q->values[x[1]];
                v2 = q->values[x[2]];
            } else {
                float cq = q->c, dq = q->d;
                v0 = (float)frame_bits_get(&r, bits) * cq + dq;
                v1 = (float)frame_bits_get(&r, bits) * cq + dq;
                v2 = (float)frame_bits_get(&r, bits) * cq + dq;
            }
            float m = c->scale0[third];
            float* out = c->out0 + row;
            out[0] = v0 * m;
            out[32] = v1 * m;
            out[64] = v2 * m;
            if (c->out1) {
                m = c->scale1[third];
                out = c->out1 + row;
                out[0] = v0 * m;
                out[32] = v1 * m;
                out[64] = v2 * m;
            }
        }
    }
    frame_bits_end(&r, bs);
}

void layer2_synthesize(LayerState* state, SynthFilter* left, SynthFilter* right)
{
    Layer2State* l2 = &state->layer12.layer2;
    synthesize_channels(l2->samples[0], l2->samples[1], mpeg_header_channels(&state->header), 36, l2->input, left,
                        right);
}

void layer2_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right)
{
    layer2_select_table(state);
    layer2_read_allocation(bs, state);
    layer2_read_scfsi(bs, state);
    layer2_read_scalefactors(bs, state);
    layer2_read_samples(bs, state);
    layer2_synthesize(state, left, right);
}
