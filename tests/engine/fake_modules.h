// In-memory modules for the decoder, frame reader, layer and player tests and
// the decoding fuzz target: an input that serves a byte vector and an output
// that records what it is given. Their state is global (module tables carry no
// user pointer); fake_modules_reset clears it.
#pragma once

#include <string>
#include <vector>

#include "decoder.h"

struct FakeInputState {
    std::vector<unsigned char> data;
    size_t offset = 0;
    bool seekable = true;
    bool report_size = true;
    int fail_new = 0;     // result of new_device when not 0
    int fail_open = 0;    // result of open when not 0
    int read_error = 0;   // result of every read when not 0
    int reads = 0;        // read calls so far
    int timeout_at_read = -1;  // this read call (counted from 0) fails once with CV_ERROR_TIMEOUT
    int news = 0, deletes = 0, opens = 0, closes = 0;
    std::vector<int> seeks;
    std::vector<std::string> probed;  // names passed to probe ("(null)" for NULL)
};

struct FakeWrite {
    std::vector<unsigned char> bytes;
    int bytes_per_sample, stereo, sample_rate;
};

struct FakeOutputState {
    bool has_caps = false;
    int caps = 0;
    bool has_set_control = true;
    bool has_get_control = false;  // a mixer with master 70, level 60, balance 40
    bool master_fails = false;     // its master cannot be read (-1 whenever asked)
    int write_result = 0;          // result of every write when not 0 (nothing is recorded then)
    int news = 0, deletes = 0, opens = 0, closes = 0;
    std::vector<FakeWrite> writes;
    std::vector<int> control_flags;       // flags of every set_control call
    std::vector<OutputControl> controls;  // their records (zeros for NULL)
};

extern FakeInputState fake_input;
extern FakeOutputState fake_output;
void fake_modules_reset();

// Tables of the fakes (both probes take every name). Set the fake's state
// before making its table: optional slots follow it.
InputModule fake_input_table();
OutputModule fake_output_table();

// A decoder with the two fakes registered, selected and opened (input first),
// playing to `channels`; NULL when that fails.
Decoder* fake_decoder_open(int channels = OUTPUT_CHANNELS_STEREO);
// Plays until the input ends, retrying time-outs and skipping bad frames.
// Returns the number of frames written; *invalid counts the frames dropped.
int fake_decoder_play_all(Decoder* decoder, int* invalid = nullptr);
// Every byte written so far, in order.
std::vector<unsigned char> fake_output_bytes();

// Debug reports received by a decoder whose callbacks were set with
// capture_reports; "message (reason)" per report.
extern std::vector<std::string> captured_reports;
void capture_reports(Decoder* decoder);
