// The decoder's whole path over outside bytes: an input open (header probe),
// then play steps to the end of the input, with a seek on the way. The first
// two bytes choose the output's caps and channels setting and where to seek;
// the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder.h"
#include "errors.h"

namespace {

const uint8_t* stream_data;
size_t stream_size;
size_t stream_offset;
int output_caps;
int device_token;

int in_probe(const char*) { return 0; }
int in_new(void** out, const char*, int, ModuleCallbacks*, int*) { *out = &device_token; return 0; }
int in_delete(void*) { return 0; }
int in_open(void*) { stream_offset = 0; return 0; }
int in_close(void*) { return 0; }
int in_can_seek(void*) { return 1; }
int in_get_size(void*) { return static_cast<int>(stream_size); }

int in_read(void*, void* buffer, int n)
{
    if (n <= 0 || stream_size - stream_offset < static_cast<size_t>(n))
        return 0;
    memcpy(buffer, stream_data + stream_offset, static_cast<size_t>(n));
    stream_offset += static_cast<size_t>(n);
    return n;
}

int in_seek(void*, int offset)
{
    if (offset < 0 || static_cast<size_t>(offset) > stream_size)
        return -1;
    stream_offset = static_cast<size_t>(offset);
    return 0;
}

int out_probe(const char*) { return 0; }
int out_new(void** out, const char*, int, ModuleCallbacks*, int*) { *out = &device_token; return 0; }
int out_delete(void*) { return 0; }
int out_open(void*) { return 0; }
int out_close(void*) { return 0; }
int out_get_caps(void*) { return output_caps; }

// Touches every byte it is given, so that a size past the buffer shows.
int out_write(void*, void* samples, int bytes, int, int, int)
{
    const volatile uint8_t* p = static_cast<const uint8_t*>(samples);
    unsigned sum = 0;
    for (int i = 0; i < bytes; ++i)
        sum += p[i];
    return sum == 0xffffffffu ? 0 : bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int caps[4] = {-1, OUTPUT_CAPS_16BIT, OUTPUT_CAPS_MULAW, 0};
    output_caps = caps[data[0] & 3];
    int channels = (data[0] >> 2) & 3;
    float seek_to = data[1] / 255.0f;
    int seek_after = data[1] & 7;
    stream_data = data + 2;
    stream_size = size - 2;

    Decoder* decoder = nullptr;
    if (decoder_new(&decoder) < 0)
        return 0;
    InputModule in{};
    in.probe = in_probe;
    in.new_device = in_new;
    in.delete_device = in_delete;
    in.open = in_open;
    in.close = in_close;
    in.read = in_read;
    in.seek = in_seek;
    in.can_seek = in_can_seek;
    in.get_size = in_get_size;
    OutputModule out{};
    out.probe = out_probe;
    out.new_device = out_new;
    out.delete_device = out_delete;
    out.open = out_open;
    out.close = out_close;
    out.write = out_write;
    out.get_caps = out_get_caps;
    decoder_input_module_register(decoder, &in);
    decoder_output_module_register(decoder, &out);
    decoder_input_select(decoder, "fuzz", -1);
    decoder_output_select(decoder, "fuzz", -1);
    decoder->output->channels = channels;
    if (decoder_output_open(decoder) == 0 && decoder_input_open(decoder) == 0) {
        // Every step consumes input or ends it; the bound only guards the test.
        for (int step = 0; step < 4000; ++step) {
            if (step == seek_after)
                decoder_input_seek(decoder, seek_to);
            if (decoder_play(decoder) == CV_ERROR_INPUT_END)
                break;
        }
    }
    decoder_delete(decoder);
    return 0;
}
