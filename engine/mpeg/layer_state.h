// The layer decoders' state, owned by the decoder: the header of the frame
// being decoded, the frame guard a corrupt frame jumps to, and each layer's
// own part.
#pragma once

#include "frame_guard.h"
#include "layer12.h"
#include "layer3.h"
#include "mpeg_header.h"

struct LayerState {
    MpegHeader header;   // the frame being decoded
    FrameGuard* guard;   // where corrupt data leaves to
    Layer12State layer12;  // Layers I and II
    Layer3State layer3;
};

// A zeroed state whose corrupt frames leave through `guard` (NULL: they
// abort the process); NULL when out of memory.
LayerState* layer_state_new(FrameGuard* guard);
void layer_state_free(LayerState* state);
// Clears what the layer decoders keep between frames (input open, seek).
void layer_state_reset(LayerState* state);
