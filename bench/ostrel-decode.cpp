// ostrel-decode [--channels stereo|left|right|mix] [--repeat N] INPUT OUTPUT
//
// Decodes INPUT to OUTPUT through the engine's own decoder with the engine's
// built-in modules, both chosen by probing the names as the engine does
// ("-", a file, "raw:out.pcm", "wav:out.wav", "raw:-" ...). Frames with
// corrupt data are skipped and time-outs retried. Silent on success; on
// failure (an input that cannot be read or holds no MPEG audio, an output that
// cannot be written) prints one line with the engine's error text and exits
// with 1.
// --repeat N decodes the input N times into the same output (for timing).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder.h"
#include "errors.h"
#include "player.h"

// The text of the last error report of the decoder or a module.
static char last_error[512];

static int keep_error(void*, int, int, const char* message, const char* reason)
{
    if (reason && *reason)
        snprintf(last_error, sizeof last_error, "%s (%s)", message, reason);
    else
        snprintf(last_error, sizeof last_error, "%s", message);
    return 0;
}

// Prints the failure with the report made for it, else the code's text.
static int fail(const char* what, int code)
{
    fprintf(stderr, "ostrel-decode: %s: %s\n", what, last_error[0] ? last_error : decoder_error_string(code));
    return 1;
}

static int usage()
{
    fprintf(stderr, "usage: ostrel-decode [--channels stereo|left|right|mix] [--repeat N] INPUT OUTPUT\n");
    return 1;
}

// Plays the open input to its end: 0, or the first error that is neither a
// skipped frame nor a time-out.
static int play_to_end(Decoder* decoder)
{
    for (;;) {
        int r = decoder_play(decoder);
        if (r == 0 || r == CV_ERROR_INVALID_FRAME || r == CV_ERROR_TIMEOUT)
            continue;
        return r == CV_ERROR_INPUT_END ? 0 : r;
    }
}

int main(int argc, char** argv)
{
    int channels = OUTPUT_CHANNELS_STEREO;
    long repeat = 1;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0 && argv[i][2]; i++) {
        if (strcmp(argv[i], "--channels") == 0 && i + 1 < argc) {
            static const char* const names[] = {"stereo", "left", "right", "mix"};
            channels = -1;
            for (int c = 0; c < 4; c++)
                if (strcmp(argv[i + 1], names[c]) == 0)
                    channels = c;
            if (channels < 0)
                return usage();
            i++;
        } else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            char* end;
            repeat = strtol(argv[i + 1], &end, 10);
            if (*end || repeat < 1)
                return usage();
            i++;
        } else {
            return usage();
        }
    }
    if (argc - i != 2)
        return usage();
    const char* input = argv[i];
    const char* output = argv[i + 1];

    Decoder* decoder = nullptr;
    int r = decoder_new(&decoder);
    if (r < 0)
        return fail("decoder", r);
    decoder->callbacks.error = keep_error;
    player_register_modules(decoder);
    decoder->output->channels = channels;

    int status = 0;
    if ((r = decoder_input_select(decoder, input, -1)) < 0)
        status = fail(input, r);
    else if ((r = decoder_output_select(decoder, output, -1)) < 0)
        status = fail(output, r);
    else if ((r = decoder_output_open(decoder)) < 0)
        status = fail(output, r);
    for (long n = 0; status == 0 && n < repeat; n++) {
        if ((r = decoder_input_open(decoder)) < 0) {
            status = fail(input, r);
            break;
        }
        if ((r = play_to_end(decoder)) < 0)
            status = fail(r == CV_ERROR_WRITE_FAILED ? output : input, r);
        decoder_input_close(decoder);
    }
    if (decoder->output->state == 1 && (r = decoder_output_close(decoder)) < 0 && status == 0)
        status = fail(output, r);
    decoder_delete(decoder);
    return status;
}
