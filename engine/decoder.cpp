// The decoder object: life, input and output operations, the play step and
// the status it keeps.
#include "decoder.h"

#include <cstdlib>

#include "decoder_frame.h"
#include "decoder_internal.h"
#include "errors.h"

// The frame reader's source: the decoder's open input.
static int decoder_source_read(void* user, void* buffer, int n)
{
    // Gives the frame reader the convention of decoder_input_read: 0 once all n bytes were read
    // and counted into input->position, CV_ERROR_INPUT_END at the end of the input, another
    // negative code on failure.
    return decoder_input_read(static_cast<Decoder*>(user), buffer, n);
}

// Builds the decoder from zero-filled blocks; on any failed allocation it frees what exists
// through decoder_delete, leaves *out null and returns CV_ERROR_OUT_OF_MEMORY.
int decoder_new(Decoder** out)
{
    // *out takes the pointer before the check, so a failed calloc still leaves the caller's
    // pointer null.
    Decoder* decoder = static_cast<Decoder*>(calloc(1, sizeof(Decoder)));
    *out = decoder;
    if (!decoder)
        return CV_ERROR_OUT_OF_MEMORY;
    decoder->name = "CORVANE";
    decoder->input = static_cast<DecoderInput*>(calloc(1, sizeof(DecoderInput)));
    decoder->output = static_cast<DecoderOutput*>(calloc(1, sizeof(DecoderOutput)));
    decoder->module_counts = static_cast<int*>(calloc(2, sizeof(int)));
    decoder->status = static_cast<DecoderStatus*>(calloc(1, sizeof(DecoderStatus)));
    decoder->pcm = static_cast<PcmBuffer*>(calloc(1, sizeof(PcmBuffer)));
    decoder->internal = static_cast<DecoderWork*>(calloc(1, sizeof(DecoderWork)));
    // decoder_delete frees only the pointers that are set, so a partly built decoder can go to it.
    if (!decoder->input || !decoder->output || !decoder->module_counts || !decoder->status || !decoder->pcm ||
        !decoder->internal) {
        decoder_delete(decoder);
        *out = nullptr;
        return CV_ERROR_OUT_OF_MEMORY;
    }
    // A stereo of -1 matches no real format, so the first frame played differs from it and
    // decoder_play sends the module its format through set_control.
    decoder->pcm->stereo = -1;
    // Samples go to the decoder's own buffer until an output module hands out one of its own.
    decoder->pcm->samples = decoder->internal->pcm;

    DecoderWork* work = decoder->internal;
    work->bitstream = bitstream_new();
    // The frame reader pulls bytes through decoder_source_read and is given the address of
    // input->position.
    MpegSource source = {decoder, decoder_source_read, &decoder->input->position};
    // A failed init frees and nulls the bitstream, so the check below treats it like a failed
    // allocation.
    if (work->bitstream && bitstream_init(work->bitstream, source) < 0) {
        bitstream_free(work->bitstream);
        free(work->bitstream);
        work->bitstream = nullptr;
    }
    work->synth[0] = synth_new();
    work->synth[1] = synth_new();
    // The layer state gets the frame guard, so it can abandon a frame back to
    // decoder_guarded_frame.
    work->layer = layer_state_new(&work->guard);
    if (!work->bitstream || !work->synth[0] || !work->synth[1] || !work->layer) {
        decoder_delete(decoder);
        *out = nullptr;
        return CV_ERROR_OUT_OF_MEMORY;
    }
    return 0;
}

// Frees every registry node of one list.
template <typename Node>
static void registry_free(Node* node)
{
    while (node) {
        Node* next = node->next;
        free(node);
        node = next;
    }
}

// Deletes the device of any input or output that still has a module, then frees every block and
// both registry lists; a null decoder is accepted and 0 is always returned.
int decoder_delete(Decoder* decoder)
{
    if (!decoder)
        return 0;
    if (decoder->input) {
        if (decoder->input->module)
            decoder_input_delete(decoder);
        free(decoder->input);
    }
    if (decoder->output) {
        if (decoder->output->module)
            decoder_output_delete(decoder);
        free(decoder->output);
    }
    free(decoder->status);
    free(decoder->pcm);
    if (DecoderWork* work = decoder->internal) {
        if (work->bitstream) {
            bitstream_free(work->bitstream);
            free(work->bitstream);
        }
        synth_free(work->synth[0]);
        synth_free(work->synth[1]);
        layer_state_free(work->layer);
        registry_free(work->inputs);
        registry_free(work->outputs);
        free(work);
    }
    free(decoder->module_counts);
    free(decoder);
    return 0;
}

// Any of the three out pointers may be null and is then skipped.
const char* decoder_version(const char** major, const char** minor, const char** patch)
{
    if (major)
        *major = "1";
    if (minor)
        *minor = "1";
    if (patch)
        *patch = "1";
    return "1.11";
}

// The input offset where the audio begins: after an ID3v2 tag at the start
// of the input, below its size when that is known (else 0).
static unsigned decoder_audio_start(const Decoder* decoder)
{
    // Example: size 1,000,000 and start 10 give 10; size 1000 and start 1200 give 0; an unknown
    // size (0) keeps the start as it is.
    unsigned start = decoder->internal->bitstream->audio_start;
    return decoder->input->size == 0 || start < decoder->input->size ? start : 0;
}

// True when the open input went DECODER_NO_AUDIO_LIMIT bytes past the start
// of its audio without giving a frame; never while an ID3v2 tag at its start
// is still being skipped.
static bool decoder_no_audio_within_limit(const Decoder* decoder)
{
    const DecoderWork* work = decoder->internal;
    // Once a frame was played, or while tag_state is nonzero, the limit cannot be reached.
    if (work->audio_seen || work->bitstream->tag_state != 0)
        return false;
    unsigned start = decoder_audio_start(decoder);
    unsigned position = decoder->input->position;
    // The position > start test keeps position - start from wrapping as unsigned when the reader
    // is still before the audio start.
    return position > start && position - start >= DECODER_NO_AUDIO_LIMIT;
}

// Resets everything that carries decoding history from one frame to the next.
static void decoder_reset_frame_history(Decoder* decoder)
{
    // Called on open and on every seek, so the first frame after a jump uses no synthesis, layer,
    // lookahead or reservoir data from before it.
    DecoderWork* work = decoder->internal;
    synth_reset(work->synth[0]);
    synth_reset(work->synth[1]);
    layer_state_reset(work->layer);
    bitstream_drop_lookahead(work->bitstream);
    bitstream_reset_reservoir(work->bitstream);
}

// The time code of `seconds` into the status (conversions truncate).
static void decoder_set_timecode(DecoderStatus* status, float seconds)
{
    // Example: 3725.25 s gives hours 1, rest 125.25, minutes 2, rest 5.25, seconds 5 and
    // hundredths 525 - 500 = 25.
    int hours = static_cast<int>(seconds) / 3600;
    float rest = seconds - hours * 3600.0f;
    int minutes = static_cast<int>(rest) / 60;
    rest -= minutes * 60.0f;
    int whole = static_cast<int>(rest);
    status->hours = hours;
    status->minutes = minutes;
    status->seconds = whole;
    status->hundredths = static_cast<int>(rest * 100.0f - whole * 100.0f);
}

// Needs a CLOSED input with its module set; opens the device, queries caps and size, resets status
// and decoding history, and for a seekable input probes the first frame header before seeking to
// the audio start.
int decoder_input_open(Decoder* decoder)
{
    int result = decoder_input_check_state(decoder, DECODER_CLOSED);
    if (result < 0)
        return result;
    DecoderInput* input = decoder->input;
    result = input->module->open(input->device);
    if (result < 0)
        return result;

    input->position = 0;
    // A module without can_seek gives caps 0: no probe and no seeking for this input.
    input->caps = input->module->can_seek ? input->module->can_seek(input->device) : 0;
    // A size already set is kept; a size of 0 or less from the module stays 0, meaning unknown.
    if (input->size == 0 && input->module->get_size) {
        int size = input->module->get_size(input->device);
        input->size = size > 0 ? static_cast<unsigned>(size) : 0;
    }

    DecoderStatus* status = decoder->status;
    status->info = StreamInfo{};
    bitstream_reset(decoder->internal->bitstream);
    // The state must be OPEN before the probe below, as decoder_input_read and decoder_input_seek
    // refuse any other state.
    input->state = DECODER_OPEN;
    decoder_reset_frame_history(decoder);
    status->reserved = 0;
    status->fraction = 0.0f;
    decoder_set_timecode(status, 0.0f);
    decoder->internal->audio_seen = 0;

    if (input->caps & INPUT_CAN_SEEK) {
        // An ID3v2 tag at the start is no audio: the probe, the duration and
        // every seek take the bytes after it.
        unsigned char bytes[10];
        StreamInfo info{};
        int bytes_per_second = 0;
        BitStream* bs = decoder->internal->bitstream;
        // Reads the 10 bytes of an ID3v2 header; a short read gives a tag length of 0 and no
        // probe.
        int read = decoder_input_read(decoder, bytes, 10);
        unsigned tag = read == 0 ? mpeg_id3v2_length(bytes) : 0;
        // The tag is skipped only when it ends inside a known size and the module seeks there;
        // then the 4 bytes read after it replace the first ones for the probe.
        if (tag > 0 && tag < input->size && input->module->seek &&
            input->module->seek(input->device, static_cast<int>(tag)) >= 0) {
            input->position = tag;
            bs->audio_start = tag;
            read = decoder_input_read(decoder, bytes, 4);
        }
        // Example: size 4,010,000, audio start 10,000 and 16,000 bytes per second give a duration
        // of 250 s; info.changed makes the status report the new stream info.
        if (read == 0 && mpeg_header_probe(bytes, &info, &bytes_per_second)) {
            info.changed = 1;
            status->info = info;
            input->duration =
                bytes_per_second > 0 ? static_cast<int>((input->size - bs->audio_start) / bytes_per_second) : 0;
        }
        // Returns to the audio start: the seek resets history and the time code, and since its
        // offset is not past the start it leaves audio_seen at 0.
        decoder_input_seek(decoder, 0.0f);
    }
    return 0;
}

// Needs an OPEN input; clears size, duration and caps so the next open queries them again, marks
// the input CLOSED before closing the device and returns the module's result.
int decoder_input_close(Decoder* decoder)
{
    int result = decoder_input_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    DecoderInput* input = decoder->input;
    bitstream_reset(decoder->internal->bitstream);
    input->size = 0;
    input->duration = 0;
    input->caps = 0;
    input->state = DECODER_CLOSED;
    return input->module->close(input->device);
}

// Returns 0 only when the module reports a positive result; position then advances by the
// requested n, not by that result.
int decoder_input_read(Decoder* decoder, void* buffer, int n)
{
    int result = decoder_input_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    // A null buffer or negative count is refused; a count of 0 returns 0 without calling the
    // module.
    if (!buffer || n < 0)
        return CV_ERROR_INVALID_PARAMETERS;
    if (n == 0)
        return 0;
    DecoderInput* input = decoder->input;
    result = input->module->read(input->device, buffer, n);
    if (result == 0)
        return CV_ERROR_INPUT_END;
    if (result < 0)
        return result;
    input->position += static_cast<unsigned>(n);
    return 0;
}

// Returns -1 for an input that cannot seek, has an unknown size or a module without seek;
// otherwise the module's seek result.
int decoder_input_seek(Decoder* decoder, float fraction)
{
    int result = decoder_input_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    DecoderInput* input = decoder->input;
    if (!(input->caps & INPUT_CAN_SEEK) || input->size == 0 || !input->module->seek)
        return -1;
    // NaN fails the > 0 test, so it seeks to 0 like any negative fraction.
    if (!(fraction > 0.0f))
        fraction = 0.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;
    // Fractions count the audio after an ID3v2 tag at the start.
    unsigned start = decoder_audio_start(decoder);
    // Example: size 1,010,000, start 10,000 and fraction 0.5 give offset 10,000 + 500,000 =
    // 510,000; the double keeps the product precise for large sizes.
    unsigned offset = start + static_cast<unsigned>(static_cast<double>(input->size - start) * fraction);
    input->position = offset;
    decoder->status->fraction = fraction;
    decoder_set_timecode(decoder->status, input->duration * fraction);
    decoder_reset_frame_history(decoder);
    // Frames skipped by a seek may hold the audio: an end reached after one
    // says nothing about the input as a whole.
    if (offset > start)
        decoder->internal->audio_seen = 1;
    return input->module->seek(input->device, static_cast<int>(offset));
}

// Needs a CLOSED output with its module set; after the device opens, the PCM format is reset so
// the first frame sends every format flag through set_control.
int decoder_output_open(Decoder* decoder)
{
    int result = decoder_output_check_state(decoder, DECODER_CLOSED);
    if (result < 0)
        return result;
    DecoderOutput* output = decoder->output;
    result = output->module->open(output->device);
    if (result < 0)
        return result;
    PcmBuffer* pcm = decoder->pcm;
    // Without get_buffer the samples go back to the decoder's own buffer, in case an earlier
    // module left them in one of its buffers.
    if (!output->module->get_buffer)
        pcm->samples = decoder->internal->pcm;
    pcm->stereo = -1;
    pcm->bytes_per_sample = 0;
    pcm->sample_rate = 0;
    synth_reset(decoder->internal->synth[0]);
    synth_reset(decoder->internal->synth[1]);
    // The state is OPEN before decoder_output_get_caps, which refuses any other state.
    output->state = DECODER_OPEN;
    // A module without get_caps gives -1, which has every bit set, so decoder_play treats that
    // output as 16-bit.
    output->caps = decoder_output_get_caps(decoder);
    return 0;
}

// Needs an OPEN output; marks it CLOSED before closing the device and returns the module's result.
int decoder_output_close(Decoder* decoder)
{
    int result = decoder_output_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    DecoderOutput* output = decoder->output;
    output->state = DECODER_CLOSED;
    return output->module->close(output->device);
}

// Passes samples straight to the module; CV_ERROR_INTERNAL when the output is not open or lacks
// module or device.
int decoder_output_write(Decoder* decoder, void* samples, int byte_count, int bytes_per_sample, int stereo,
                         int sample_rate)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    DecoderOutput* output = decoder->output;
    if (output->state != DECODER_OPEN || !output->module || !output->device)
        return CV_ERROR_INTERNAL;
    return output->module->write(output->device, samples, byte_count, bytes_per_sample, stereo, sample_rate);
}

// A module without set_control takes no settings and 0 is returned.
int decoder_output_set_control(Decoder* decoder, OutputControl* control, int flags)
{
    int result = decoder_output_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    DecoderOutput* output = decoder->output;
    if (!output->module->set_control)
        return 0;
    return output->module->set_control(output->device, control, flags);
}

// Without a module get_control, each requested field gets a default (stereo 1, level 100, balance
// 50, ports 1) and fields not requested are left untouched.
int decoder_output_get_control(Decoder* decoder, OutputControl* control, int flags)
{
    int result = decoder_output_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    if (!control)
        return decoder_internal_error(decoder, "null control block");
    DecoderOutput* output = decoder->output;
    if (output->module->get_control)
        return output->module->get_control(output->device, control, flags);
    if (flags & OUTPUT_CONTROL_STEREO)
        control->stereo = 1;
    if (flags & OUTPUT_CONTROL_LEVEL)
        control->level = 100;
    if (flags & OUTPUT_CONTROL_BALANCE)
        control->balance = 50;
    if (flags & OUTPUT_CONTROL_PORTS)
        control->ports = 1;
    return 0;
}

int decoder_output_get_caps(Decoder* decoder)
{
    int result = decoder_output_check_state(decoder, DECODER_OPEN);
    if (result < 0)
        return result;
    DecoderOutput* output = decoder->output;
    if (!output->module->get_caps)
        return -1;
    return output->module->get_caps(output->device);
}

// The channel mask of an output channels setting, or -1 for an unknown one.
static int channel_mask(int channels)
{
    // Stereo keeps both channels interleaved, mix keeps both with the mix flag, left or right
    // keeps one.
    switch (channels) {
    case OUTPUT_CHANNELS_STEREO:
        return CHANNEL_MASK_LEFT | CHANNEL_MASK_RIGHT | CHANNEL_MASK_INTERLEAVED;
    case OUTPUT_CHANNELS_LEFT:
        return CHANNEL_MASK_LEFT;
    case OUTPUT_CHANNELS_RIGHT:
        return CHANNEL_MASK_RIGHT;
    case OUTPUT_CHANNELS_MIX:
        return CHANNEL_MASK_LEFT | CHANNEL_MASK_RIGHT | CHANNEL_MASK_MIX;
    default:
        return -1;
    }
}

// Runs the frame driver under the frame guard: CV_ERROR_INVALID_FRAME when a
// layer decoder or the frame reader abandons the frame.
static int decoder_guarded_frame(Decoder* decoder, int mask)
{
    // setjmp gives 0 on the direct call; an abort of the frame jumps back here with nonzero, and
    // the guard is disarmed before the error returns.
    DecoderWork* work = decoder->internal;
    if (setjmp(work->guard.target) != 0) {
        work->guard.armed = 0;
        return CV_ERROR_INVALID_FRAME;
    }
    // The guard is armed only while mpeg_decode_frame runs.
    work->guard.armed = 1;
    int result = mpeg_decode_frame(work->bitstream, work->synth[0], work->synth[1], mask, work->layer,
                                   decoder->pcm, decoder->input);
    work->guard.armed = 0;
    return result;
}

// Decodes one frame, converts it to the output's sample format, tells the module of any format
// change, writes the samples and updates the status; both input and output must be open.
int decoder_play(Decoder* decoder)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    DecoderOutput* output = decoder->output;
    if (output->state != DECODER_OPEN)
        return decoder_internal_error(decoder, "output not open");
    if (decoder->input->state != DECODER_OPEN)
        return decoder_internal_error(decoder, "input not open");

    PcmBuffer* pcm = decoder->pcm;
    // The format before the frame, compared after it to find what changed, or restored when the
    // frame fails.
    int previous_bytes_per_sample = pcm->bytes_per_sample;
    int previous_stereo = pcm->stereo;
    int previous_rate = pcm->sample_rate;

    if (output->module->get_buffer) {
        void* buffer = output->module->get_buffer(output->device, DECODER_FRAME_BYTES);
        // A module that offers no buffer this time gets the decoder's own.
        pcm->samples = buffer ? static_cast<int16_t*>(buffer) : decoder->internal->pcm;
    }
    int mask = channel_mask(output->channels);
    // An unknown channels setting stops the play step before anything is decoded.
    if (mask < 0)
        return CV_ERROR_INTERNAL;
    pcm->bytes_per_sample = 2;

    int result = decoder_guarded_frame(decoder, mask);
    // An end of input before any frame was played, or bad frames past the byte limit with no audio
    // found, are reported through the callbacks and returned as CV_ERROR_UNSUPPORTED_INPUT_TYPE.
    if ((result == CV_ERROR_INPUT_END && !decoder->internal->audio_seen) ||
        (result == CV_ERROR_INVALID_FRAME && decoder_no_audio_within_limit(decoder))) {
        module_report_error(&decoder->callbacks, 0, CV_ERROR_UNSUPPORTED_INPUT_TYPE, DECODER_NO_AUDIO_TEXT,
                            nullptr);
        result = CV_ERROR_UNSUPPORTED_INPUT_TYPE;
    }
    if (result != 0) {
        // A frame abandoned after it set the format was never written: the
        // output still has the previous format, which the next frame compares with.
        pcm->bytes_per_sample = previous_bytes_per_sample;
        pcm->stereo = previous_stereo;
        pcm->sample_rate = previous_rate;
        return result;
    }

    // The size is doubled to count the bytes of 16-bit samples; the 8-bit conversions keep one
    // byte per sample, so their count stands.
    if (output->caps & OUTPUT_CAPS_16BIT) {
        pcm->size *= 2;
    } else {
        pcm->bytes_per_sample = 1;
        if (output->caps & OUTPUT_CAPS_MULAW)
            pcm_to_mulaw(pcm->samples, pcm->size, pcm->stereo, output->caps);
        else
            pcm_to_u8(pcm->samples, pcm->size, pcm->stereo, output->caps);
    }

    pcm->changed = 0;
    int flags = 0;
    if (pcm->bytes_per_sample != previous_bytes_per_sample)
        flags |= OUTPUT_CONTROL_BYTES_PER_SAMPLE;
    // A change of channels also flags the sample rate, so the module gets both again.
    if (pcm->stereo != previous_stereo)
        flags |= OUTPUT_CONTROL_STEREO | OUTPUT_CONTROL_SAMPLE_RATE;
    if (pcm->sample_rate != previous_rate)
        flags |= OUTPUT_CONTROL_SAMPLE_RATE;
    if (flags) {
        // changed stays set for this frame even when the module has no set_control.
        pcm->changed = 1;
        if (output->module->set_control && output->state == DECODER_OPEN) {
            OutputControl control{};
            control.bytes_per_sample = pcm->bytes_per_sample;
            control.sample_rate = pcm->sample_rate;
            control.stereo = pcm->stereo;
            output->module->set_control(output->device, &control, flags);
        }
    }
    // Set before the write, so a failed write still counts the input as holding audio.
    decoder->internal->audio_seen = 1;
    // A failed write returns CV_ERROR_WRITE_FAILED and leaves the status as it was.
    if (output->state == DECODER_OPEN && output->module->write(output->device, pcm->samples, pcm->size,
                                                    pcm->bytes_per_sample, pcm->stereo, pcm->sample_rate) < 0)
        return CV_ERROR_WRITE_FAILED;
    decoder_update_status(decoder);
    return 0;
}

// Reads the stream info from the last frame header and sets changed for this update only when
// level, layer, bitrate, frequency or mode differ; then derives the time code.
int decoder_update_status(Decoder* decoder)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    DecoderStatus* status = decoder->status;
    DecoderInput* input = decoder->input;
    StreamInfo info = status->info;
    mpeg_header_stream_info(&decoder->internal->layer->header, &info);
    status->info.changed = 0;
    if (info.level != status->info.level || info.layer != status->info.layer ||
        info.bitrate != status->info.bitrate || info.frequency != status->info.frequency ||
        info.mode != status->info.mode) {
        info.changed = 1;
        status->info = info;
    }

    float seconds;
    unsigned start = decoder_audio_start(decoder);
    unsigned played = input->position > start ? input->position - start : 0;
    if (input->size == 0 && info.bitrate != 0) {
        // 64-bit so that streams past 512 MB do not wrap.
        uint64_t bits = static_cast<uint64_t>(played) * 8u;
        // Example: 1,600,000 bytes played at 128 kbit/s give 12,800,000 / 128,000 = 100 s; the
        // integer division cuts to whole seconds and the fraction is not updated.
        seconds = static_cast<float>(bits / (static_cast<uint64_t>(static_cast<unsigned>(info.bitrate)) * 1000u));
    } else {
        // With a known size the fraction counts bytes after the audio start; with neither size nor
        // bitrate it is 0 and so is the time.
        status->fraction = input->size ? static_cast<float>(played) / static_cast<float>(input->size - start)
                                       : 0.0f;
        seconds = input->duration * status->fraction;
    }
    decoder_set_timecode(status, seconds);
    return 0;
}

// Hands the frame guard to frame_guard_abort; while mpeg_decode_frame runs under
// decoder_guarded_frame, the frame ends there with CV_ERROR_INVALID_FRAME.
void decoder_abort_frame(Decoder* decoder)
{
    frame_guard_abort(&decoder->internal->guard);
}
