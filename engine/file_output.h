// The file output module: writes decoded PCM to a file, or to standard output
// for the file part "-". The name may start with a format prefix: "raw:"
// (headerless PCM, also the default), "wav:" (a 44-byte WAV header), "aiff:" and
// "sun:" (both headerless PCM). Accepts every name.
#pragma once

#include "decoder.h"

enum FileOutputFormat {
    FILE_OUTPUT_RAW = 0,
    FILE_OUTPUT_WAV = 1,
    FILE_OUTPUT_AIFF = 2,
    FILE_OUTPUT_SUN = 3,
};

enum { WAV_HEADER_BYTES = 44 };

// Fills probe, query, new_device, delete_device, open, close and write of
// `table`; get_buffer, set_control, get_control and get_caps are NULL, so the
// decoder's defaults apply (16-bit samples always). Returns 0.
int file_output_module_register(OutputModule* table);

// The WAV header of 16-bit PCM: `data_bytes` of samples at `sample_rate` Hz,
// two channels when `stereo` is not 0, every number little-endian.
void wav_header_fill(unsigned char header[WAV_HEADER_BYTES], int data_bytes, int sample_rate, int stereo);
