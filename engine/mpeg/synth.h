// The polyphase synthesis filter bank of ISO 11172-3 (clause 2.4.3.2.2 and
// Annex A Figure A.2): 32 subband samples in, 32 PCM samples out per step, with
// the history kept as two halves of 17 x 16 floats and a rotating column.
// Also the in-place converters from 16-bit PCM to 8-bit unsigned and mu-law.
#pragma once

#include <stdint.h>

#include "cpu_features.h"

enum {
    SYNTH_ROWS = 17,
    SYNTH_COLUMNS = 16,
    SYNTH_BUFFER_FLOATS = SYNTH_ROWS * SYNTH_COLUMNS,  // 272
    SYNTH_BUFFER_ALIGNMENT = 32,  // bytes: the history halves suit aligned AVX loads
};
static_assert(SYNTH_BUFFER_FLOATS * sizeof(float) % SYNTH_BUFFER_ALIGNMENT == 0,
              "aligned_alloc wants a multiple of the alignment");

// One output channel's synthesis filter.
struct SynthFilter {
    float* buffers[2];      // history halves A and B, row r column c at 16r + c (SYNTH_BUFFER_ALIGNMENT)
    float* current;         // A with an even `offset`, B with an odd one
    const float* subbands;  // 32 subband samples of the next step, set by the layer decoder
    int offset;             // column written by the next step, 0..15
    int16_t* output;        // where the next 32 samples go
    int stride;             // samples between consecutive outputs: 1, or 2 for interleaved stereo
};

// 32768 x the ISO synthesis window, 34 rows of 16 (each row stored twice).
extern const float synthesis_window[544];
// G.711 mu-law codes of the 16-bit samples divided by 32, index -1024..1023
// (the table pointer addresses index 0).
extern const unsigned char* const mulaw_table;

// A new filter with zeroed history; NULL when memory runs out.
SynthFilter* synth_new(void);
// Frees a filter (NULL-safe).
void synth_free(SynthFilter* filter);
// Zeroes the history: A current, offset 0.
void synth_reset(SynthFilter* filter);
// One step: matrixing of `subbands`, windowing into 32 samples at `output`
// (advanced by 32 x stride), then the next column and the other buffer.
void synth_frame(SynthFilter* filter);
// The matrixing of `subbands` into the column `offset` of both buffers.
void synth_dct32(SynthFilter* filter);
// The windowing of the current buffer into 32 rounded, clipped samples.
void synth_window(SynthFilter* filter);
// Writes 32 zero samples at `output` (advancing it); NULL does nothing.
void synth_silence(SynthFilter* filter);

// Converts count 16-bit samples in place to unsigned 8-bit bytes at the start
// of the same buffer. The stereo flag and caps do not change the result.
void pcm_to_u8(int16_t* samples, int count, int stereo, int caps);
// Converts count 16-bit samples in place to 8-bit mu-law bytes.
void pcm_to_mulaw(int16_t* samples, int count, int stereo, int caps);
