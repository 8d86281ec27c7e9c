// MPEG audio Layer III decoding (ISO 11172-3 clause 2.4.3.4, and ISO 13818-3
// for the low sampling frequencies): side information, scale factors, Huffman
// decoding and requantization, mid/side stereo, alias reduction, IMDCT and the
// synthesis steps. Intensity stereo is not reconstructed.
#pragma once

#include "bitstream.h"
#include "synth.h"
#include "tables/layer3_tables.h"

struct LayerState;

// Block types of a granule (ISO 11172-3 2.4.2.7, block_type).
enum {
    BLOCK_TYPE_NORMAL = 0,
    BLOCK_TYPE_START = 1,
    BLOCK_TYPE_SHORT = 2,
    BLOCK_TYPE_STOP = 3,
};

// Side information and scale factors of one granule of one channel.
struct GranuleInfo {
    int part2_3_length;
    int part2_length;        // bits taken by the scale factors
    int big_values;
    int global_gain;
    int scalefac_compress;
    int window_switching_flag;
    int block_type;          // BLOCK_TYPE_*
    int mixed_block_flag;
    int table_select[3];
    int subblock_gain[3];
    int region0_count;
    int region1_count;
    int region1_start;       // first line of region 1
    int region2_start;       // first line of region 2
    int preflag;
    int scalefac_scale;
    int count1table_select;
    int scalefac_s[13][3];   // [band][window]
    int scalefac_l[22];
};

// The spectrum and the hybrid filter bank's state of one channel.
struct ChannelBlock {
    alignas(16) float xr[576];        // spectrum; short blocks at 3 x (start + i) + window
    alignas(16) float hybrid[18][32]; // IMDCT output: [time slot][subband]
    alignas(16) float overlap[32][18];// second IMDCT halves for the next granule
};

struct Layer3State {
    int main_data_begin;
    int main_data_bits;      // sum of part2_3_length over the frame
    int private_bits;
    int scfsi[2][4];
    GranuleInfo granule[2][2];  // [granule][channel]
    int granule_count;          // 2 MPEG-1, 1 MPEG-2
    int ms_stereo;
    int intensity_stereo;
    int nonzero_lines[2];       // per channel: every line of `xr` from here on is zero
    ChannelBlock channel[2];
};

// ISO 11172-3 Table 3-B.6 pre-emphasis, and 22 zeros.
extern const int pretab[2][22];

// Decodes one Layer III frame of the header in `state` and runs its synthesis
// steps on the filters (either may be NULL; the same filter twice mixes).
void layer3_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right);
// The side information of an MPEG-1 / MPEG-2 frame into the state; big_values
// above 288 or window switching with block type 0 abandon the frame.
void layer3_read_side_info_mpeg1(BitStream* bs, LayerState* state);
void layer3_read_side_info_mpeg2(BitStream* bs, LayerState* state);
// One granule's scale factors and part2_length (layer3_scalefactors.cpp);
// MPEG-2 also sets preflag.
void layer3_read_scalefactors_mpeg1(BitStream* bs, LayerState* state, int granule, int channel);
void layer3_read_scalefactors_mpeg2(BitStream* bs, LayerState* state, int channel);
// Fills the channel's `xr` from the granule's Huffman data and leaves the
// cursor at the end of the granule's part2_3_length bits.
void layer3_huffman_requantize(BitStream* bs, LayerState* state, int granule, int channel);
// The granule loop: spectra, stereo, filter bank and 18 synthesis steps per
// granule and filter.
void layer3_decode_granules(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right);
// Zeroes a channel's spectrum, time slots and overlap; layer3_reset both channels.
void layer3_reset_channel(ChannelBlock* block);
void layer3_reset(LayerState* state);

// The hybrid filter bank (layer3_hybrid.cpp).
// Mid/side to left/right: a + b and a - b over the 576 lines (the 1/sqrt(2)
// is in the requantization).
void layer3_ms_stereo(ChannelBlock* left, ChannelBlock* right);
// Alias reduction of the channel's spectrum by the granule's block type.
void layer3_antialias(LayerState* state, int granule, int channel);
// 36-point IMDCT (block type 0, 1 or 3) or three 12-point IMDCTs of one
// subband, windowed, overlapped into `hybrid` and frequency-inverted.
void imdct_long(ChannelBlock* block, int subband, int block_type);
void imdct_short(ChannelBlock* block, int subband);
// IMDCT of the 32 subbands of a channel by the granule's block type; the
// subbands from `zero_from` on have an all-zero spectrum.
void layer3_imdct(ChannelBlock* block, const GranuleInfo* info, int zero_from);
// The first subband whose spectrum is zero after alias reduction, for a
// spectrum that is zero from line `nonzero_lines` on.
int layer3_zero_subband(int nonzero_lines);
// Channel 0's time slot becomes the average of both channels' (MIX setting).
void layer3_mix_channels(ChannelBlock* left, const ChannelBlock* right, int time_slot);
