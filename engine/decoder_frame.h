// What the decoder object uses of the MPEG decoding core (frame reader,
// header arithmetic, synthesis filter bank, layer decoders) and the frame
// driver that joins them for one play step.
#pragma once

#include "bitstream.h"
#include "decoder.h"
#include "layer_state.h"
#include "mpeg_header.h"
#include "synth.h"

// Reads and decodes the next frame into pcm->samples as 16-bit samples; sets
// pcm's sample rate, stereo flag and size (in samples) and revises
// input->duration. `left`/`right` are the two filters; channel_mask is a
// CHANNEL_MASK_* combination. 0, or a read error of the frame reader unchanged.
// Corrupt data leaves through the layer state's frame guard.
int mpeg_decode_frame(BitStream* stream, SynthFilter* left, SynthFilter* right, int channel_mask,
                      LayerState* layer, PcmBuffer* pcm, DecoderInput* input);
