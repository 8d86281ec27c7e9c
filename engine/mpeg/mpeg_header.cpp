#include "mpeg_header.h"

#include <stdio.h>


// ISO 11172-3 Table 2.4.2.3 (bitrate_index) for MPEG-1 and ISO 13818-3
// Table 2.4.2.3 for the low sampling frequencies; index 0 (free format) and 15
// (forbidden) hold 0.
const int mpeg_bitrate_table[2][3][16] = {
    {   // MPEG-2
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
    {   // MPEG-1
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
};

// ISO 11172-3 and ISO 13818-3 Table 2.4.2.3 (sampling_frequency); 3 is reserved.
const int mpeg_frequency_table[2][4] = {
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

static const char* const layer_names[4] = {"INVALID", "layer III", "layer II", "layer I"};
static const char* const mode_names[4] = {"stereo", "joint stereo", "dual channel", "mono"};

// Fields are stored unchecked, and mpeg_header_valid decides whether they form a usable header.
void mpeg_header_parse(unsigned int word, MpegHeader* h)
{
    h->id = (word >> 19) & 1;
    h->layer = (word >> 17) & 3;
    h->protection_bit = (word >> 16) & 1;
    h->bitrate_index = (word >> 12) & 15;
    h->sampling_frequency = (word >> 10) & 3;
    h->padding_bit = (word >> 9) & 1;
    h->private_bit = (word >> 8) & 1;
    h->mode = (word >> 6) & 3;
    h->mode_extension = (word >> 4) & 3;
    h->copy_bit = (word >> 3) & 1;
    h->home_bit = (word >> 2) & 1;
    h->emphasis = word & 3;
}

int mpeg_header_valid(const MpegHeader* h)
{
    // Free format (index 0) is rejected along with the forbidden 15, so every accepted frame has a
    // table bitrate.
    if (h->bitrate_index == 15 || h->bitrate_index == 0)
        return 0;
    if (h->layer == MPEG_LAYER_RESERVED)
        return 0;
    if (h->padding_bit && h->sampling_frequency != 0)
        return 0;
    if (h->sampling_frequency == 3)
        return 0;
    if (h->id == 1 && h->layer == MPEG_LAYER_II) {
        // ISO 11172-3 2.4.2.3: allowed Layer II bitrate and mode combinations.
        int b = h->bitrate_index;
        if ((b == 1 || b == 2 || b == 3 || b == 5) && h->mode != MPEG_MODE_SINGLE_CHANNEL)
            return 0;
        if (b >= 11 && b <= 14 && h->mode == MPEG_MODE_SINGLE_CHANNEL)
            return 0;
    }
    return 1;
}

int mpeg_header_kbps(const MpegHeader* h)
{
    // (3 - layer) % 3 maps layer code 3 (I) to row 0, 2 (II) to row 1 and 1 (III) to row 2. For
    // example, MPEG-1 Layer III with index 9 gives 128.
    return mpeg_bitrate_table[h->id & 1][(3 - h->layer) % 3][h->bitrate_index & 15];
}

int mpeg_header_channels(const MpegHeader* h)
{
    return h->mode == MPEG_MODE_SINGLE_CHANNEL ? 1 : 2;
}

int mpeg_header_samples(const MpegHeader* h)
{
    if (h->layer == MPEG_LAYER_I)
        return 384;
    // MPEG-2 Layer III frames hold one granule of 576 samples, while MPEG-1 Layer III and Layer II
    // hold 1152.
    return h->layer == MPEG_LAYER_III && h->id == 0 ? 576 : 1152;
}

int mpeg_header_hz(const MpegHeader* h)
{
    // Index 3 holds 0, which mpeg_frame_sizes checks before dividing.
    return mpeg_frequency_table[h->id & 1][h->sampling_frequency & 3];
}

void mpeg_header_stream_info(const MpegHeader* h, StreamInfo* info)
{
    // id 1 gives level 1 and id 0 gives level 2; layer code 3 gives layer 1.
    info->level = 2 - h->id;
    info->layer = 4 - h->layer;
    info->bitrate = mpeg_header_kbps(h);
    info->frequency = mpeg_header_hz(h);
    info->mode = h->mode;
}

int mpeg_header_probe(const unsigned char* bytes, StreamInfo* info, int* bytes_per_second)
{
    // Builds the word big-endian, so bytes must have four readable bytes.
    unsigned int word = (unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16 |
                        (unsigned int)bytes[2] << 8 | bytes[3];
    if ((word >> 20) != 0xFFF)
        return 0;
    MpegHeader h;
    mpeg_header_parse(word, &h);
    if (!mpeg_header_valid(&h))
        return 0;
    // kbps times 125 (1000 / 8) gives bytes per second; 128 kbps is 16000.
    mpeg_header_stream_info(&h, info);
    *bytes_per_second = info->bitrate * 125;
    return 1;
}

unsigned mpeg_id3v2_length(const unsigned char* bytes)
{
    // An ID3v2 header is "ID3", two version bytes that are not 0xFF, a flags byte at 5, and a
    // synchsafe size in bytes 6 to 9 that carries 7 bits per byte.
    if (bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3' || bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    unsigned size = 0;
    for (int i = 6; i < 10; i++) {
        // A set top bit means the size is not synchsafe, so no tag length is reported.
        if (bytes[i] & 0x80)
            return 0;
        size = size << 7 | bytes[i];
    }
    // The length is the 10-byte header plus the size, plus a 10-byte footer when flag 0x10 is set.
    // Size bytes 00 00 02 01 give 257, so 267.
    return 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
}

// The padding slot counts only at index 0, the one frequency that admits it.
static int padding_slot(const MpegHeader* h)
{
    return h->sampling_frequency == 0 ? h->padding_bit : 0;
}

int layer1_frame_size(const MpegHeader* h)
{
    // Counts 4-byte slots, with kbps times 1000 folded into 12000. 32 kbps at 32000 Hz gives 4 *
    // 12 = 48 bytes.
    return 4 * (12000 * mpeg_header_kbps(h) / mpeg_header_hz(h) + padding_slot(h));
}

int layer2_frame_size(const MpegHeader* h)
{
    // 128 kbps at 44100 Hz gives 18432000 / 44100, truncated to 417 bytes.
    return 144000 * mpeg_header_kbps(h) / mpeg_header_hz(h) + padding_slot(h);
}

int layer3_frame_size(const MpegHeader* h)
{
    int size = 144000 * mpeg_header_kbps(h) / mpeg_header_hz(h);
    // MPEG-2 Layer III frames carry half the samples, so half the bytes.
    if (h->id == 0)
        size /= 2;
    return size + padding_slot(h);
}

int layer3_side_info_size(const MpegHeader* h)
{
    int mono = mpeg_header_channels(h) == 1;
    if (h->id == 1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

void mpeg_frame_sizes(const MpegHeader* h, int* frame_bytes, int* side_info_bytes)
{
    // The reserved frequency index gives 0 Hz. Returning here avoids dividing by it and leaves
    // both outputs unchanged.
    if (mpeg_header_hz(h) == 0)
        return;
    // Only Layer III writes side_info_bytes; the other layers leave it as the caller set it.
    switch (h->layer) {
    case MPEG_LAYER_I:
        *frame_bytes = layer1_frame_size(h);
        break;
    case MPEG_LAYER_II:
        *frame_bytes = layer2_frame_size(h);
        break;
    case MPEG_LAYER_III:
        *frame_bytes = layer3_frame_size(h);
        *side_info_bytes = layer3_side_info_size(h);
        break;
    default:
        break;
    }
}

int mpeg_header_sprintf(const MpegHeader* h, char* text)
{
    // Layer and mode are masked to 2 bits so the name lookups stay in range. text must hold the
    // whole formatted line.
    return sprintf(text, "MPEG %d, %s, %s, %d kbps, %d hz", 2 - h->id, layer_names[h->layer & 3],
                   mode_names[h->mode & 3], mpeg_header_kbps(h), mpeg_header_hz(h));
}

void bits_to_string(unsigned int value, int n, char* text)
{
    // Writes the low n bits, most significant first, then a terminator, so text needs n + 1 chars.
    // Value 5 with n 4 gives "0101".
    for (int i = 0; i < n; i++)
        text[i] = (value >> (n - 1 - i)) & 1 ? '1' : '0';
    text[n] = '\0';
}
