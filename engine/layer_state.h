// The layer decoders' state, owned by the decoder: the header of the frame
// being decoded, the decoder whose frame guard a corrupt frame jumps to, and
// each layer's own part.
#pragma once

#include "layer12.h"
#include "layer3.h"
#include "mpeg_header.h"

struct Decoder;

struct LayerState {
    MpegHeader header;  // first member: a LayerState* may be read as a MpegHeader*
    Decoder* decoder;
    Layer12State layer12;  // Layers I and II
    Layer3State layer3;
};

// A zeroed state bound to `decoder`; NULL when out of memory.
LayerState* layer_state_new(Decoder* decoder);
void layer_state_free(LayerState* state);
// Clears what the layer decoders keep between frames (input open, seek).
void layer_state_reset(LayerState* state);
