// Feeds arbitrary bytes through an in-memory input module into decoder_play
// until the input ends: an ID3v2 tag at the start, frame search and
// confirmation, the bit reservoir, every layer decoder and the channel
// routing. The first byte picks the channels setting (bits 0-1), the output
// format (bits 2-3: 16-bit, mu-law, unsigned 8-bit), a seek half-way (bit 4;
// at the first time-out when there is one) and time-outs (bits 5-7, the read
// that fails once).
#include <cstddef>
#include <cstdint>

#include "errors.h"
#include "fake_modules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int control = data[0];
    fake_modules_reset();
    fake_input.data.assign(data + 1, data + size);
    fake_input.seekable = fake_input.report_size = (control & 0x10) != 0;
    static const int caps[4] = {OUTPUT_CAPS_16BIT, OUTPUT_CAPS_MULAW, 0, -1};
    fake_output.has_caps = true;
    fake_output.caps = caps[(control >> 2) & 3];
    Decoder* decoder = fake_decoder_open(control & 3);
    if (!decoder)
        return 0;
    fake_input.timeout_at_read = (control >> 5) ? 3 + 7 * (control >> 5) : -1;
    fake_input.reads = 0;
    if (fake_input.seekable) {
        // With time-outs the seek comes at the first one, while a frame waits
        // half read; without, after the first frame.
        for (int plays = 0; plays < 256; plays++) {
            int r = decoder_play(decoder);
            if (fake_input.timeout_at_read < 0 || r == CV_ERROR_TIMEOUT || r == CV_ERROR_INPUT_END)
                break;
        }
        decoder_input_seek(decoder, 0.5f);
    }
    fake_decoder_play_all(decoder);
    decoder_delete(decoder);
    return 0;
}
