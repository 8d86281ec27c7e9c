// What the decoder object needs from the frame reader (bitstream), the header
// arithmetic (mpeg_header), the synthesis filter bank and frame driver (synth)
// and the layer decoders' state (layer*). Those files define the records named
// here and implement these calls; the decoder sees the records only through
// pointers. Their own headers may repeat these declarations.
#pragma once

#include "decoder.h"

struct MpegHeader;

// Frame reader. bitstream_new allocates a zeroed record with calloc (the
// decoder frees it with free() after bitstream_free); NULL when out of memory.
BitStream* bitstream_new(void);
// Allocates the word buffer and the main-data ring of `stream` and binds it to
// the decoder's input: 0 or CV_ERROR_OUT_OF_MEMORY.
int bitstream_init(BitStream* stream, Decoder* decoder);
// Frees the two buffers (not the record) and clears the pointers.
void bitstream_free(BitStream* stream);
// Back to the start state: no look-ahead, empty reservoir, header search.
void bitstream_reset(BitStream* stream);
// Empties the main-data reservoir.
void bitstream_reset_reservoir(BitStream* stream);
// Forgets the look-ahead header (after a seek).
void bitstream_drop_lookahead(BitStream* stream);

// Synthesis filters: one per output channel. NULL when out of memory.
SynthFilter* synth_new(void);
void synth_free(SynthFilter* filter);
void synth_reset(SynthFilter* filter);

// The layer decoders' state: a standard-layout record whose first member is
// the MpegHeader of the current frame, so a LayerState* may be read as a
// const MpegHeader*. layer_state_new returns a zeroed state bound to the
// decoder (for decoder_abort_frame), NULL when out of memory.
LayerState* layer_state_new(Decoder* decoder);
void layer_state_free(LayerState* state);
// Clears the history the layer decoders keep between frames.
void layer_state_reset(LayerState* state);

// 1 when the four bytes are a valid frame header: fills *info (not its
// changed flag) and *bytes_per_second (kbps x 125). Else 0, nothing written.
int mpeg_header_probe(const unsigned char* bytes, StreamInfo* info, int* bytes_per_second);
// Level, layer, bitrate, frequency and mode of a header; `changed` untouched.
void mpeg_header_stream_info(const MpegHeader* header, StreamInfo* info);

// Reads and decodes the next frame into pcm->samples as 16-bit samples; sets
// pcm's sample rate, stereo flag and size (in samples) and revises
// input->duration. `left`/`right` are the two filters; channel_mask is a
// CHANNEL_MASK_* combination. 0, or a read error of the frame reader unchanged.
// Corrupt data leaves through decoder_abort_frame.
int mpeg_decode_frame(BitStream* stream, SynthFilter* left, SynthFilter* right, int channel_mask,
                      LayerState* layer, PcmBuffer* pcm, DecoderInput* input, Decoder* decoder);

// In-place conversion of `count` 16-bit samples to 8-bit unsigned / mu-law.
void pcm_to_u8(int16_t* samples, int count, int stereo, int caps);
void pcm_to_mulaw(int16_t* samples, int count, int stereo, int caps);
