/*
 * Fake input and output modules whose function tables are registered with a real Decoder, so tests
 * can drive it without devices. Each callback records its calls in the global fake_input and
 * fake_output states and returns results the test put there beforehand. Tests call
 * fake_modules_reset, adjust those states, then build a decoder with fake_decoder_open;
 * fake_output_table reads the has_ flags when it builds the table. fake_decoder_play_all runs
 * playback, fake_output_bytes joins what was written, and capture_reports sends the decoder's
 * debug messages into captured_reports.
 */
#include "fake_modules.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

FakeInputState fake_input;
FakeOutputState fake_output;
std::vector<std::string> captured_reports;

void fake_modules_reset()
{
    // Assigning fresh default objects restores every counter, failure switch and recorded list at
    // once.
    fake_input = FakeInputState();
    fake_output = FakeOutputState();
    captured_reports.clear();
}

// Its address is the device handle both modules hand out; no callback looks at the handle, so one
// token serves both.
static int device_token;

static int in_probe(const char* name)
{
    // A null name is recorded as the text (null), so the list holds only strings.
    fake_input.probed.push_back(name ? name : "(null)");
    return 0;
}

static int in_new(void** out, const char*, int, ModuleCallbacks*, int*)
{
    ++fake_input.news;
    // A nonzero fail_new is returned as the error code and no handle is stored.
    if (fake_input.fail_new)
        return fake_input.fail_new;
    *out = &device_token;
    return 0;
}

static int in_delete(void*)
{
    ++fake_input.deletes;
    return 0;
}

static int in_open(void*)
{
    ++fake_input.opens;
    if (fake_input.fail_open)
        return fake_input.fail_open;
    // Each successful open rewinds the fake stream to its start.
    fake_input.offset = 0;
    return 0;
}

static int in_close(void*)
{
    ++fake_input.closes;
    return 0;
}

static int in_read(void*, void* buffer, int n)
{
    // The counter advances even on failing calls, so timeout_at_read counts all reads from zero.
    // With timeout_at_read 2, the third call returns CV_ERROR_TIMEOUT once, and later calls
    // continue from the same offset.
    int call = fake_input.reads++;
    if (fake_input.read_error)
        return fake_input.read_error;
    if (call == fake_input.timeout_at_read)
        return CV_ERROR_TIMEOUT;
    // Only whole requests are served. With 10 bytes left and n 16, it returns 0 and the tail is
    // never delivered.
    if (fake_input.offset + static_cast<size_t>(n) > fake_input.data.size())
        return 0;
    memcpy(buffer, fake_input.data.data() + fake_input.offset, static_cast<size_t>(n));
    fake_input.offset += static_cast<size_t>(n);
    return n;
}

static int in_seek(void*, int offset)
{
    fake_input.seeks.push_back(offset);
    // The offset is taken as an absolute position in data.
    fake_input.offset = static_cast<size_t>(offset);
    return 0;
}

static int in_can_seek(void*)
{
    return fake_input.seekable ? 1 : 0;
}

static int in_get_size(void*)
{
    // Reports 0 instead of the data length when report_size is off.
    return fake_input.report_size ? static_cast<int>(fake_input.data.size()) : 0;
}

InputModule fake_input_table()
{
    // Value-initialised, so entries this fake does not set stay null.
    InputModule t{};
    t.probe = in_probe;
    t.new_device = in_new;
    t.delete_device = in_delete;
    t.open = in_open;
    t.close = in_close;
    t.read = in_read;
    t.seek = in_seek;
    t.can_seek = in_can_seek;
    t.get_size = in_get_size;
    return t;
}

static int out_probe(const char*)
{
    return 0;
}

static int out_new(void** out, const char*, int, ModuleCallbacks*, int*)
{
    ++fake_output.news;
    *out = &device_token;
    return 0;
}

static int out_delete(void*)
{
    ++fake_output.deletes;
    return 0;
}

static int out_open(void*)
{
    ++fake_output.opens;
    return 0;
}

static int out_close(void*)
{
    ++fake_output.closes;
    return 0;
}

static int out_write(void*, void* samples, int byte_count, int bytes_per_sample, int stereo, int sample_rate)
{
    // A nonzero write_result replaces the normal return and nothing is recorded.
    if (fake_output.write_result)
        return fake_output.write_result;
    FakeWrite w;
    const unsigned char* p = static_cast<const unsigned char*>(samples);
    w.bytes.assign(p, p + byte_count);
    w.bytes_per_sample = bytes_per_sample;
    w.stereo = stereo;
    w.sample_rate = sample_rate;
    fake_output.writes.push_back(w);
    return byte_count;
}

static int out_set_control(void*, OutputControl* control, int flags)
{
    fake_output.control_flags.push_back(flags);
    // A null control is recorded as a default OutputControl, so controls and control_flags stay
    // the same length.
    fake_output.controls.push_back(control ? *control : OutputControl{});
    return 0;
}

static int out_get_control(void*, OutputControl* control, int flags)
{
    // Fixed values per flag: level 60, balance 40, master 70. When master_fails is set, the call
    // returns -1 after level and balance were already filled in.
    if (flags & OUTPUT_CONTROL_LEVEL)
        control->level = 60;
    if (flags & OUTPUT_CONTROL_BALANCE)
        control->balance = 40;
    if (flags & OUTPUT_CONTROL_MASTER) {
        if (fake_output.master_fails)
            return -1;
        control->master = 70;
    }
    return 0;
}

static int out_get_caps(void*)
{
    return fake_output.caps;
}

OutputModule fake_output_table()
{
    OutputModule t{};
    t.probe = out_probe;
    t.new_device = out_new;
    t.delete_device = out_delete;
    t.open = out_open;
    t.close = out_close;
    t.write = out_write;
    // Optional entries stay null unless the test enables them, so these flags must be set before
    // the table is built.
    if (fake_output.has_set_control)
        t.set_control = out_set_control;
    if (fake_output.has_caps)
        t.get_caps = out_get_caps;
    if (fake_output.has_get_control)
        t.get_control = out_get_control;
    return t;
}

Decoder* fake_decoder_open(int channels)
{
    Decoder* decoder = nullptr;
    if (decoder_new(&decoder) != 0)
        return nullptr;
    InputModule in = fake_input_table();
    OutputModule out = fake_output_table();
    decoder_input_module_register(decoder, &in);
    decoder_output_module_register(decoder, &out);
    decoder->output->channels = channels;
    // The steps short-circuit in order; any failure deletes the partly built decoder and yields
    // null.
    if (decoder_input_select(decoder, "fake", -1) != 0 || decoder_output_select(decoder, "fake", -1) != 0 ||
        decoder_input_open(decoder) != 0 || decoder_output_open(decoder) != 0) {
        decoder_delete(decoder);
        return nullptr;
    }
    return decoder;
}

int fake_decoder_play_all(Decoder* decoder, int* invalid)
{
    int frames = 0, bad = 0;
    // The guard caps the loop at a million calls so a decoder that never stops cannot hang the
    // test. Time-outs are skipped, invalid frames are counted, and any other nonzero result ends
    // the loop.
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

std::vector<unsigned char> fake_output_bytes()
{
    std::vector<unsigned char> bytes;
    for (const FakeWrite& w : fake_output.writes)
        bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
    return bytes;
}

static int report(void*, int, int, const char* message, const char* reason)
{
    std::string text = message ? message : "";
    // A nonempty reason is appended in parentheses: message "bad frame" with reason "sync" becomes
    // "bad frame (sync)".
    if (reason && *reason)
        text += std::string(" (") + reason + ")";
    captured_reports.push_back(text);
    return 0;
}

void capture_reports(Decoder* decoder)
{
    // Only the debug callback is replaced; the other callbacks keep their values.
    decoder->callbacks.debug = report;
}
