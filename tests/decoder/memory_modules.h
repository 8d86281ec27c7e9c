// In-memory input and output modules for decoder tests: the input serves a
// byte vector (optionally seekable, optionally failing one read with a
// time-out), the output collects what the decoder writes.
#pragma once

#include <cstring>
#include <vector>

#include "decoder.h"
#include "errors.h"

struct MemoryInput {
    std::vector<unsigned char> data;
    size_t pos = 0;
    bool seekable = false;
    int reads = 0;               // read calls so far
    int timeout_at_read = -1;    // this read call fails once with CV_ERROR_TIMEOUT
};

struct MemoryOutput {
    std::vector<unsigned char> bytes;
    int writes = 0;
    int caps = OUTPUT_CAPS_16BIT;
    int last_stereo = -1;
    int last_rate = 0;
};

// The instances the modules serve; set before selecting "mem".
inline MemoryInput* memory_input = nullptr;
inline MemoryOutput* memory_output = nullptr;

inline int memory_probe(const char* name)
{
    return name && strcmp(name, "mem") == 0 ? 0 : 1;
}

inline int memory_input_new(void** device, const char*, int, ModuleCallbacks*, int*)
{
    *device = memory_input;
    return 0;
}

inline int memory_output_new(void** device, const char*, int, ModuleCallbacks*, int*)
{
    *device = memory_output;
    return 0;
}

inline int memory_nothing(void*)
{
    return 0;
}

inline int memory_read(void* device, void* buffer, int n)
{
    MemoryInput* in = static_cast<MemoryInput*>(device);
    if (in->reads++ == in->timeout_at_read)
        return CV_ERROR_TIMEOUT;
    if (in->pos + n > in->data.size()) {
        in->pos = in->data.size();
        return 0;
    }
    memcpy(buffer, in->data.data() + in->pos, n);
    in->pos += n;
    return n;
}

inline int memory_seek(void* device, int offset)
{
    static_cast<MemoryInput*>(device)->pos = offset;
    return 0;
}

inline int memory_can_seek(void* device)
{
    return static_cast<MemoryInput*>(device)->seekable ? 1 : 0;
}

inline int memory_size(void* device)
{
    MemoryInput* in = static_cast<MemoryInput*>(device);
    return in->seekable ? (int)in->data.size() : 0;
}

inline int memory_write(void* device, void* samples, int bytes, int, int stereo, int rate)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(device);
    const unsigned char* p = static_cast<const unsigned char*>(samples);
    out->bytes.insert(out->bytes.end(), p, p + bytes);
    out->writes++;
    out->last_stereo = stereo;
    out->last_rate = rate;
    return 0;
}

inline int memory_caps(void* device)
{
    return static_cast<MemoryOutput*>(device)->caps;
}

// A decoder with the two memory modules selected and opened (input first).
inline Decoder* memory_decoder_open(MemoryInput* in, MemoryOutput* out, int channels = OUTPUT_CHANNELS_STEREO)
{
    memory_input = in;
    memory_output = out;
    Decoder* decoder = nullptr;
    if (decoder_new(&decoder) != 0)
        return nullptr;
    InputModule im = {};
    im.probe = memory_probe;
    im.new_device = memory_input_new;
    im.delete_device = memory_nothing;
    im.open = memory_nothing;
    im.close = memory_nothing;
    im.read = memory_read;
    im.seek = memory_seek;
    im.can_seek = memory_can_seek;
    im.get_size = memory_size;
    OutputModule om = {};
    om.probe = memory_probe;
    om.new_device = memory_output_new;
    om.delete_device = memory_nothing;
    om.open = memory_nothing;
    om.close = memory_nothing;
    om.write = memory_write;
    om.get_caps = memory_caps;
    decoder_input_module_register(decoder, &im);
    decoder_output_module_register(decoder, &om);
    decoder->output->channels = channels;
    if (decoder_input_select(decoder, "mem", -1) != 0 || decoder_output_select(decoder, "mem", -1) != 0 ||
        decoder_input_open(decoder) != 0 || decoder_output_open(decoder) != 0) {
        decoder_delete(decoder);
        return nullptr;
    }
    return decoder;
}

// Plays until the input ends, retrying time-outs and skipping bad frames.
// Returns the number of frames written; *invalid counts the frames dropped.
inline int memory_decoder_play_all(Decoder* decoder, int* invalid = nullptr)
{
    int frames = 0, bad = 0;
    for (int guard = 0; guard < 1000000; guard++) {
        int r = decoder_play(decoder);
        if (r == 0)
            frames++;
        else if (r == CV_ERROR_INVALID_FRAME)
            bad++;
        else if (r != CV_ERROR_TIMEOUT)
            break;
    }
    if (invalid)
        *invalid = bad;
    return frames;
}
