// MPEG audio frame headers (ISO 11172-3 clause 2.4.1.3, ISO 13818-3 for the
// low sampling frequencies): splitting the 32-bit header word, validity, frame
// and side-information sizes, and the stream information shown to the user.
#pragma once

// Codes of the header's layer field (ISO 11172-3 2.4.2.3).
enum {
    MPEG_LAYER_RESERVED = 0,
    MPEG_LAYER_III = 1,
    MPEG_LAYER_II = 2,
    MPEG_LAYER_I = 3,
};

// Codes of the header's mode field.
enum {
    MPEG_MODE_STEREO = 0,
    MPEG_MODE_JOINT_STEREO = 1,
    MPEG_MODE_DUAL_CHANNEL = 2,
    MPEG_MODE_SINGLE_CHANNEL = 3,
};

// The twelve fields of a frame header, named as in the ISO header syntax.
struct MpegHeader {
    int id;                 // 1 MPEG-1, 0 MPEG-2 low sampling frequencies
    int layer;              // MPEG_LAYER_*
    int protection_bit;     // 0: a 16-bit CRC follows the header
    int bitrate_index;
    int sampling_frequency;
    int padding_bit;
    int private_bit;
    int mode;               // MPEG_MODE_*
    int mode_extension;
    int copy_bit;
    int home_bit;
    int emphasis;
};

// What the user is shown of a stream: the values of one frame's header.
struct StreamInfo {
    int changed;    // 1 when the values differ from those of the previous frame
    int level;      // 1 MPEG-1, 2 MPEG-2
    int layer;      // 1 to 3
    int bitrate;    // kbit/s
    int frequency;  // Hz
    int mode;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
};


// kbit/s by id, 3 - layer code (Layer I, II, III) and bitrate_index.
extern const int mpeg_bitrate_table[2][3][16];
// Hz by id and sampling_frequency.
extern const int mpeg_frequency_table[2][4];

// Splits a header word (first stream byte most significant) into its fields.
void mpeg_header_parse(unsigned int word, MpegHeader* header);
// 1 when the header describes a frame this decoder accepts, else 0.
int mpeg_header_valid(const MpegHeader* header);
// Level, layer, bitrate, frequency and mode of the header; `changed` is left alone.
void mpeg_header_stream_info(const MpegHeader* header, StreamInfo* info);
// Checks four stream bytes for a sync word and a valid header. On success fills
// `info` (its `changed` untouched) and `*bytes_per_second` and returns 1; else 0
// and writes nothing.
int mpeg_header_probe(const unsigned char* bytes, StreamInfo* info, int* bytes_per_second);

// The length in bytes of the ID3v2 tag whose 10-byte header is `bytes`
// ("ID3", two version bytes below 0xFF, a flags byte, four size bytes below
// 0x80 holding 7 bits each): header, body and, when flag bit 4 announces
// one, the 10-byte footer. 0 when the bytes are no ID3v2 header.
unsigned mpeg_id3v2_length(const unsigned char* bytes);

// Channels of the frame: 1 in single channel mode, else 2.
int mpeg_header_channels(const MpegHeader* header);
// PCM samples per channel of one frame: 384 for Layer I, 1152 for Layer II
// and MPEG-1 Layer III, 576 for MPEG-2 Layer III.
int mpeg_header_samples(const MpegHeader* header);

// Bit rate in kbit/s and sampling frequency in Hz of a header.
int mpeg_header_kbps(const MpegHeader* header);
int mpeg_header_hz(const MpegHeader* header);

// Frame length in bytes (header included) into *frame_bytes, and for Layer III
// the side-information length into *side_info_bytes; for layers I and II the
// latter, and for a reserved layer both, are left unchanged.
void mpeg_frame_sizes(const MpegHeader* header, int* frame_bytes, int* side_info_bytes);
int layer1_frame_size(const MpegHeader* header);
int layer2_frame_size(const MpegHeader* header);
int layer3_frame_size(const MpegHeader* header);
// Layer III side information in bytes (CRC not included): 17, 32, 9 or 17.
int layer3_side_info_size(const MpegHeader* header);

// Writes "MPEG <level>, <layer>, <mode>, <kbps> kbps, <Hz> hz" into text
// (at least 80 bytes); returns the length.
int mpeg_header_sprintf(const MpegHeader* header, char* text);
// Writes the low n bits of value as '0'/'1', most significant first, and a NUL.
void bits_to_string(unsigned int value, int n, char* text);
