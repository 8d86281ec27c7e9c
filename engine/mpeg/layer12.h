// MPEG audio Layer I and Layer II decoding (ISO 11172-3 clauses 2.4.1.5-2.4.1.6
// and 2.4.3.2-2.4.3.3; Layer II also at the low sampling frequencies of ISO
// 13818-3): bit allocation, scale factors and requantization of the subband
// samples of one frame from the frame reader's word buffer, then the synthesis
// steps of the filters that the frame driver routed. Corrupt allocation or
// scale factor codes, an impossible joint-stereo bound, and a frame whose codes
// would run past its body abandon the frame through the decoder's frame guard.
#pragma once

#include "layer12_tables.h"

struct BitStream;
struct LayerState;
struct SynthFilter;

// Allocation and scale factors of one subband of a Layer I frame.
struct Layer1Subband {
    int allocation[2];      // 0..14 per channel; above the joint-stereo bound both hold the shared value
    float scale[2];         // scale factor multiplier per channel
};

struct Layer1State {
    Layer1Subband subband[32];
    // Requantized samples times their multiplier by channel, period and
    // subband (0 without allocation): each row is the input of one synthesis step.
    float samples[2][12][32];
    float input[32];        // the mixed input of one step (MIX)
};

// Allocation, classes and scale factors of one subband of a Layer II frame.
struct Layer2Subband {
    const Layer2AllocRow* row;       // this subband's row of the selected allocation table
    int allocation[2];               // per channel; above the bound both hold the shared value
    const Layer2QuantClass* quant[2];// class of the allocation; NULL without allocation
    int scfsi[2];                    // scale factor selection information, 0..3
    float scale[2][3];               // multiplier per channel and third of the frame
};

struct Layer2State {
    int sblimit;                     // coded subbands: 8, 12, 27 or 30
    Layer2Subband subband[32];
    // Requantized samples times their multiplier by channel, time slot (12
    // periods of 3) and subband; 0 without allocation and from sblimit on.
    float samples[2][36][32];
    float input[32];                 // the mixed input of one step (MIX)
    unsigned char stale[2][32];      // 1: the column of samples may hold values of an earlier frame
};

// The Layer I/II part of the layer state: the joint-stereo bound and the
// state of each layer. Rewritten by every frame.
struct Layer12State {
    int bound;  // (mode_extension + 1) x 4 in joint stereo, else 0
    int layer2_stale_known;  // 0 when layer2.stale means nothing (no Layer II frame since a Layer I one)
    Layer1State layer1;
    Layer2State layer2;
};

// Decodes the Layer I frame whose header is in `state` and whose body the frame
// reader holds, and runs 12 synthesis steps per filter. `left` and `right` may
// be NULL; the same filter twice asks for the mix (L + R) / 2 of a two-channel
// frame. Abandons corrupt frames through the state's frame guard.
void layer1_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right);
// The reading stages of layer1_decode.
void layer1_read_allocation(BitStream* bs, LayerState* state);
void layer1_read_scalefactors(BitStream* bs, LayerState* state);
void layer1_read_samples(BitStream* bs, LayerState* state);
// 12 synthesis steps per filter from the decoded samples.
void layer1_synthesize(LayerState* state, SynthFilter* left, SynthFilter* right);

// Decodes one Layer II frame (MPEG-1 or the low sampling frequencies), like
// layer1_decode, with 36 synthesis steps per filter.
void layer2_decode(BitStream* bs, LayerState* state, SynthFilter* left, SynthFilter* right);
// Chooses the allocation table by frequency and bitrate: `sblimit`, each
// subband's row and the bound (a bound above `sblimit` abandons the frame).
void layer2_select_table(LayerState* state);
// The reading stages of layer2_decode.
void layer2_read_allocation(BitStream* bs, LayerState* state);
void layer2_read_scfsi(BitStream* bs, LayerState* state);
void layer2_read_scalefactors(BitStream* bs, LayerState* state);
void layer2_read_samples(BitStream* bs, LayerState* state);
// 36 synthesis steps per filter from the decoded samples.
void layer2_synthesize(LayerState* state, SynthFilter* left, SynthFilter* right);
