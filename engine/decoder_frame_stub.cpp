// STAND-IN for the frame decoder (frame reader, header arithmetic, synthesis,
// layer decoders) declared in decoder_frame.h, so that the decoder object and
// the engine process build and run before the real one exists: no header is
// ever recognised and every input ends at once.
//
// The commit that adds engine/bitstream.cpp, mpeg_header.cpp, synth.cpp and
// the layer files deletes this file.
#include "decoder_frame.h"

#include <cstdlib>

#include "errors.h"

struct BitStream { Decoder* decoder; };
struct SynthFilter { int unused; };
struct LayerState { int unused; };

BitStream* bitstream_new(void) { return static_cast<BitStream*>(calloc(1, sizeof(BitStream))); }
int bitstream_init(BitStream* stream, Decoder* decoder) { stream->decoder = decoder; return 0; }
void bitstream_free(BitStream*) {}
void bitstream_reset(BitStream*) {}
void bitstream_reset_reservoir(BitStream*) {}
void bitstream_drop_lookahead(BitStream*) {}

SynthFilter* synth_new(void) { return static_cast<SynthFilter*>(calloc(1, sizeof(SynthFilter))); }
void synth_free(SynthFilter* filter) { free(filter); }
void synth_reset(SynthFilter*) {}

LayerState* layer_state_new(Decoder*) { return static_cast<LayerState*>(calloc(1, sizeof(LayerState))); }
void layer_state_free(LayerState* state) { free(state); }
void layer_state_reset(LayerState*) {}

int mpeg_header_probe(const unsigned char*, StreamInfo*, int*) { return 0; }
void mpeg_header_stream_info(const MpegHeader*, StreamInfo*) {}

int mpeg_decode_frame(BitStream*, SynthFilter*, SynthFilter*, int, LayerState*, PcmBuffer*, DecoderInput*, Decoder*)
{
    return CV_ERROR_INPUT_END;
}

void pcm_to_u8(int16_t*, int, int, int) {}
void pcm_to_mulaw(int16_t*, int, int, int) {}
