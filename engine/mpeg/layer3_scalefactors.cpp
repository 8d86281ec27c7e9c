// Layer III scale factors: the MPEG-1 form with scale factor selection
// (ISO 11172-3 2.4.1.7 and 2.4.2.7) and the MPEG-2 form with its partitions
// (ISO 13818-3 2.4.3.2).
#include "layer3.h"
#include "layer_state.h"

// ISO 11172-3 2.4.2.7, slen1 and slen2 by scalefac_compress.
static const unsigned char slen_table[16][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
    {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3},
};

// ISO 13818-3 Table 2.4.3.2 (nr_of_sfb_block): scale factors per partition by
// [normal 0 / intensity right channel 1][long 0, short 1, mixed 2][row][partition].
static const unsigned char nr_of_sfb_table[2][3][3][4] = {
    {
        {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}},
        {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}},
        {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}},
    },
    {
        {{7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},
        {{12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},
        {{6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},
    },
};

// One record of the MPEG-2 scale factor length tables.
struct LsfSlen {
    unsigned char slen[4];
    unsigned char preflag;
    unsigned char row;
};

// ISO 13818-3 2.4.3.2: slen, preflag and partition row by the 9-bit
// scalefac_compress (normal) and by its half (right channel with intensity).
struct LsfSlenTables {
    LsfSlen normal[512];
    LsfSlen intensity[256];
    LsfSlenTables()
    {
        for (int c = 0; c < 512; c++) {
            LsfSlen& r = normal[c];
            if (c < 400)
                r = {{(unsigned char)((c >> 4) / 5), (unsigned char)((c >> 4) % 5),
                      (unsigned char)((c % 16) >> 2), (unsigned char)(c % 4)}, 0, 0};
            else if (c < 500) {
                int s = c - 400;
                r = {{(unsigned char)((s >> 2) / 5), (unsigned char)((s >> 2) % 5), (unsigned char)(s % 4), 0}, 0, 1};
            } else {
                int s = c - 500;
                r = {{(unsigned char)(s / 3), (unsigned char)(s % 3), 0, 0}, 1, 2};
            }
        }
        for (int i = 0; i < 256; i++) {
            LsfSlen& r = intensity[i];
            if (i < 180)
                r = {{(unsigned char)(i / 36), (unsigned char)((i % 36) / 6), (unsigned char)(i % 6), 0}, 0, 0};
            else if (i < 244) {
                int s = i - 180;
                r = {{(unsigned char)((s % 64) >> 4), (unsigned char)((s % 16) >> 2), (unsigned char)(s % 4), 0}, 0, 1};
            } else {
                int s = i - 244;
                r = {{(unsigned char)(s / 3), (unsigned char)(s % 3), 0, 0}, 0, 2};
            }
        }
    }
};
static const LsfSlenTables lsf_slen_table;

// Reads `count` values of `bits` bits each (0 bits: zeros) into out[0..count-1].
static int read_values(BitStream* bs, int* out, int count, int bits)
{
    for (int i = 0; i < count; i++)
        out[i] = (int)bitstream_get_bits(bs, bits);
    return count * bits;
}

void layer3_read_scalefactors_mpeg1(BitStream* bs, LayerState* state, int granule, int channel)
{
    Layer3State* l3 = &state->layer3;
    GranuleInfo* gi = &l3->granule[granule][channel];
    int slen1 = slen_table[gi->scalefac_compress][0];
    int slen2 = slen_table[gi->scalefac_compress][1];
    int bits = 0;
    if (gi->window_switching_flag && gi->block_type == BLOCK_TYPE_SHORT) {
        int first = 0;
        if (gi->mixed_block_flag) {
            bits += read_values(bs, gi->scalefac_l, 8, slen1);
            first = 3;
        }
        for (int b = first; b < 6; b++)
            bits += read_values(bs, gi->scalefac_s[b], 3, slen1);
        for (int b = 6; b < 12; b++)
            bits += read_values(bs, gi->scalefac_s[b], 3, slen2);
        gi->scalefac_s[12][0] = gi->scalefac_s[12][1] = gi->scalefac_s[12][2] = 0;
    } else {
        // Groups of bands that scfsi lets granule 1 take over from granule 0.
        static const int group_start[5] = {0, 6, 11, 16, 21};
        const GranuleInfo* g0 = &l3->granule[0][channel];
        for (int g = 0; g < 4; g++) {
            int from = group_start[g], count = group_start[g + 1] - from;
            if (granule == 1 && l3->scfsi[channel][g]) {
                for (int b = from; b < from + count; b++)
                    gi->scalefac_l[b] = g0->scalefac_l[b];
            } else {
                bits += read_values(bs, gi->scalefac_l + from, count, g < 2 ? slen1 : slen2);
            }
        }
        gi->scalefac_l[21] = 0;
    }
    gi->part2_length = bits;
}

void layer3_read_scalefactors_mpeg2(BitStream* bs, LayerState* state, int channel)
{
    Layer3State* l3 = &state->layer3;
    GranuleInfo* gi = &l3->granule[0][channel];
    int is_right = channel == 1 && l3->intensity_stereo;
    const LsfSlen* rec = is_right ? &lsf_slen_table.intensity[gi->scalefac_compress >> 1]
                                  : &lsf_slen_table.normal[gi->scalefac_compress];
    gi->preflag = rec->preflag;
    int bits = 0;
    if (gi->block_type == BLOCK_TYPE_SHORT) {
        // Short values go band by band, windows 0, 1, 2; a mixed block first
        // fills the six long bands below line 36, then short bands from 3 on.
        int kind = gi->mixed_block_flag ? 2 : 1;
        const unsigned char* counts = nr_of_sfb_table[is_right][kind][rec->row];
        int values[39];
        int n = 0;
        for (int p = 0; p < 4; p++) {
            int slen = rec->slen[p];
            bits += read_values(bs, values + n, counts[p], slen);
            n += counts[p];
        }
        int v = 0, first = 0;
        if (gi->mixed_block_flag) {
            for (int b = 0; b < 6; b++)
                gi->scalefac_l[b] = values[v++];
            first = 3;
        }
        for (int b = first; b < 12; b++)
            for (int w = 0; w < 3; w++)
                gi->scalefac_s[b][w] = v < n ? values[v++] : 0;
        gi->scalefac_s[12][0] = gi->scalefac_s[12][1] = gi->scalefac_s[12][2] = 0;
    } else {
        const unsigned char* counts = nr_of_sfb_table[is_right][0][rec->row];
        int n = 0;
        for (int p = 0; p < 4; p++) {
            bits += read_values(bs, gi->scalefac_l + n, counts[p], rec->slen[p]);
            n += counts[p];
        }
        gi->scalefac_l[21] = 0;
    }
    gi->part2_length = bits;
}
