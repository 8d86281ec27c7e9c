// The per-frame driver: reads the next frame, routes the decoded channels to
// the synthesis filters by the output's channel mask, runs the layer decoder
// and records the frame's PCM layout.
#include <stddef.h>

#include "decoder_frame.h"

int mpeg_decode_frame(BitStream* bs, SynthFilter* left, SynthFilter* right, int channel_mask,
                      LayerState* layer, PcmBuffer* pcm, DecoderInput* input)
{
    MpegHeader* h = &layer->header;
    // A nonzero result goes back unchanged, before pcm or the filters are touched.
    int r = bitstream_next_frame(bs, h);
    if (r != 0)
        return r;
    pcm->sample_rate = mpeg_header_hz(h);

    SynthFilter* lf = NULL;
    SynthFilter* rf = NULL;
    int16_t* samples = pcm->samples;
    if (mpeg_header_channels(h) == 1) {
        lf = left;
        pcm->stereo = 0;
    } else if (channel_mask & CHANNEL_MASK_MIX) {
        // Both channels go into the one left filter, so the output is mono.
        lf = rf = left;
        pcm->stereo = 0;
    } else if (channel_mask & CHANNEL_MASK_INTERLEAVED) {
        lf = left;
        rf = right;
        pcm->stereo = 1;
    } else {
        if (channel_mask & CHANNEL_MASK_LEFT)
            lf = left;
        if (channel_mask & CHANNEL_MASK_RIGHT)
            rf = right;
        pcm->stereo = 0;
    }
    int stride = pcm->stereo ? 2 : 1;
    if (lf) {
        lf->output = samples;
        lf->stride = stride;
    }
    // When mixing, rf is lf and already has its output, so it is not set a second time.
    if (rf && rf != lf) {
        // Interleaved output starts the right channel one sample in, and stride 2 gives L R L R.
        rf->output = samples + (pcm->stereo ? 1 : 0);
        rf->stride = stride;
    }

    switch (h->layer) {
    case MPEG_LAYER_I:
        layer1_decode(bs, layer, lf, rf);
        break;
    case MPEG_LAYER_II:
        layer2_decode(bs, layer, lf, rf);
        break;
    default:
        layer3_decode(bs, layer, lf, rf);
        break;
    }
    int size = mpeg_header_samples(h);
    // Counts int16 values: for example, 1152 samples per channel in stereo give 2304.
    pcm->size = pcm->stereo ? 2 * size : size;

    // kbps × 1000 / 8 gives bytes per second, so 128 kbps is 16000.
    int byte_rate = 125 * mpeg_header_kbps(h);
    unsigned audio = input->size > bs->audio_start ? input->size - bs->audio_start : input->size;
    // Whole seconds, so 4,000,000 bytes at 16000 bytes/s give 250; a bitrate of 0 gives 0.
    input->duration = byte_rate > 0 ? (int)(audio / (unsigned)byte_rate) : 0;
    return 0;
}
