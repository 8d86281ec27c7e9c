// Builds MPEG audio Layer I and Layer II frames bit by bit for the decoder
// tests: the header fields, allocations, scale factors and sample codes come
// from a FrameSpec whose hooks a test may replace.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "decoder/stream_builder.h"
#include "layer12_tables.h"
#include "mpeg_header.h"

struct FrameSpec {
    int layer = 2;               // 1 or 2
    int id = 1;                  // 1 MPEG-1, 0 MPEG-2 low sampling frequencies
    int bitrate_index = 8;
    int sampling_frequency = 1;  // 48 or 24 kHz: no padding
    int mode = 0;
    int mode_extension = 0;
    // Allocation of subband sb, channel ch (ch 0 for a shared subband). Layer I:
    // 0..15, Layer II: below 2^nbal. Default: random, small enough for the frame
    // at the highest bitrates (Layer I 0..2, Layer II 0..2).
    std::function<int(int sb, int ch)> allocation;
    // Layer II scale factor selection information. Default: random.
    std::function<int(int sb, int ch)> scfsi;
    // Scale factor number k of an allocated channel. Default: random 20..40.
    std::function<int(int sb, int ch, int k)> scalefactor;
    // Code for period p, sample i (0 for a grouped code) with `limit` possible
    // values (2^bits). Default: random below the class's steps (or n^3).
    std::function<unsigned(int sb, int ch, int p, int i, unsigned limit)> code;
    bool overruns = false;  // the codes are meant to exceed the frame's length
};

// Frame length in bytes of the described frame's header.
inline int frame_spec_bytes(const FrameSpec& desc)
{
    MpegHeader h;
    unsigned word = 0xFFF00000u | (unsigned)desc.id << 19 | (unsigned)(4 - desc.layer) << 17 | 1u << 16 |
                    (unsigned)desc.bitrate_index << 12 | (unsigned)desc.sampling_frequency << 10 |
                    (unsigned)desc.mode << 6 | (unsigned)desc.mode_extension << 4;
    mpeg_header_parse(word, &h);
    return desc.layer == 1 ? layer1_frame_size(&h) : layer2_frame_size(&h);
}

// The Layer II allocation table that the described frame's header selects.
inline const Layer2AllocTable& frame_spec_table(const FrameSpec& desc)
{
    if (!desc.id)
        return layer2_alloc_tables[LAYER2_TABLE_LSF];
    int index = desc.bitrate_index;
    if (desc.mode != 3)
        index = index == 4 || index == 5 ? 1 : index - 4;
    int sblimit = layer2_sblimit_table[desc.sampling_frequency][index];
    return layer2_alloc_tables[sblimit == 27 ? LAYER2_TABLE_B2A
                               : sblimit == 30 ? LAYER2_TABLE_B2B
                               : sblimit == 8  ? LAYER2_TABLE_B2C
                                               : LAYER2_TABLE_B2D];
}

// Appends one frame to `out` and returns the number of bits it needed. Codes
// that do not fit are cut off at the frame's end (a frame that claims more
// than its length).
inline int append_frame(std::vector<unsigned char>& out, const FrameSpec& desc, std::mt19937& rng)
{
    const int bytes = frame_spec_bytes(desc);
    const int nch = desc.mode == 3 ? 1 : 2;
    const bool layer1 = desc.layer == 1;
    const Layer2AllocTable* table = layer1 ? nullptr : &frame_spec_table(desc);
    const int sblimit = layer1 ? 32 : table->sblimit;
    const int bound = desc.mode == 1 ? (desc.mode_extension + 1) * 4 : sblimit;
    auto allocation = desc.allocation ? desc.allocation : [&](int sb, int) {
        (void)sb;
        return (int)(rng() % 3);
    };
    auto scfsi = desc.scfsi ? desc.scfsi : [&](int, int) { return (int)(rng() % 4); };
    auto scalefactor = desc.scalefactor ? desc.scalefactor : [&](int, int, int) { return 20 + (int)(rng() % 21); };

    std::vector<unsigned char> frame((size_t)bytes + 8192, 0);
    BitWriter writer(frame, 0);
    int used = 0;
    struct Counting {
        BitWriter& w;
        int& used;
        void put(unsigned value, int bits)
        {
            w.put(value, bits);
            used += bits;
        }
    } w{writer, used};
    w.put(0xFFF, 12);
    w.put(desc.id, 1);
    w.put(4 - desc.layer, 2);
    w.put(1, 1);  // no CRC
    w.put(desc.bitrate_index, 4);
    w.put(desc.sampling_frequency, 2);
    w.put(0, 2);  // padding, private
    w.put(desc.mode, 2);
    w.put(desc.mode_extension, 2);
    w.put(0, 4);  // copyright, original, emphasis

    int alloc[32][2] = {};
    int sel[32][2] = {};
    for (int sb = 0; sb < sblimit; sb++) {
        int nbal = layer1 ? 4 : table->rows[sb]->nbal;
        if (sb < bound) {
            for (int ch = 0; ch < nch; ch++)
                w.put(alloc[sb][ch] = allocation(sb, ch), nbal);
        } else {
            w.put(alloc[sb][0] = alloc[sb][1] = allocation(sb, 0), nbal);
        }
    }
    // Allocation 15 of Layer I is invalid: nothing of it follows.
    auto coded = [&](int sb, int ch) { return alloc[sb][ch] != 0 && !(layer1 && alloc[sb][ch] == 15); };
    if (!layer1)
        for (int sb = 0; sb < sblimit; sb++)
            for (int ch = 0; ch < nch; ch++)
                if (coded(sb, ch))
                    w.put(sel[sb][ch] = scfsi(sb, ch), 2);
    for (int sb = 0; sb < sblimit; sb++) {
        for (int ch = 0; ch < nch; ch++) {
            if (!coded(sb, ch))
                continue;
            static const int count[4] = {3, 2, 1, 2};
            int n = layer1 ? 1 : count[sel[sb][ch]];
            for (int k = 0; k < n; k++)
                w.put(scalefactor(sb, ch, k), 6);
        }
    }
    for (int p = 0; p < 12; p++) {
        for (int sb = 0; sb < sblimit; sb++) {
            for (int ch = 0; ch < (sb < bound ? nch : 1); ch++) {
                if (!coded(sb, ch))
                    continue;
                int bits, codes;
                unsigned valid;
                if (layer1) {
                    bits = alloc[sb][ch] + 1;
                    codes = 1;
                    valid = (1u << bits) - 1;
                } else {
                    const Layer2QuantClass* q = table->rows[sb]->classes[alloc[sb][ch]];
                    bits = q->bits;
                    codes = q->group ? 1 : 3;
                    valid = q->group ? (unsigned)(q->steps * q->steps * q->steps) : (unsigned)q->steps;
                }
                for (int i = 0; i < codes; i++) {
                    unsigned c = desc.code ? desc.code(sb, ch, p, i, 1u << bits) : (unsigned)(rng() % valid);
                    w.put(c, bits);
                }
            }
        }
    }
    out.insert(out.end(), frame.begin(), frame.begin() + bytes);
    return used;
}
