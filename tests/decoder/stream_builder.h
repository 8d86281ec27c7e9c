// Builds small MPEG-1 Layer III streams bit by bit for reader and decoder
// tests: 44.1 kHz, 128 kbit/s frames of 417 bytes whose granules each hold one
// quantized line, so every frame decodes to a tone burst of its own loudness.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out, size_t at) : out_(out), bit_(at * 8) {}
    void put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--, bit_++) {
            unsigned char mask = (unsigned char)(0x80 >> (bit_ % 8));
            if ((value >> i) & 1)
                out_[bit_ / 8] |= mask;
            else
                out_[bit_ / 8] &= (unsigned char)~mask;
        }
    }

private:
    std::vector<unsigned char>& out_;
    size_t bit_;
};

struct Layer3StreamOptions {
    int frames = 20;
    bool mono = false;
    int main_data_begin = 0;  // > 0: each frame after the first keeps its data in the previous one
    int big_values = 1;       // of every granule
};

enum { TEST_FRAME_BYTES = 417, TEST_MAIN_DATA_OFFSET = 4 + 32 };

// One quantized line (x = 1, y = 0, table 1: code "01", sign "0") per granule
// and channel: part2_3_length 3 bits.
inline std::vector<unsigned char> build_layer3_stream(const Layer3StreamOptions& o)
{
    const int side = o.mono ? 17 : 32;
    const int channels = o.mono ? 1 : 2;
    const int main_bytes = TEST_FRAME_BYTES - 4 - side;
    std::vector<unsigned char> s(o.frames * TEST_FRAME_BYTES, 0);
    for (int f = 0; f < o.frames; f++) {
        size_t base = (size_t)f * TEST_FRAME_BYTES;
        s[base] = 0xFF;
        s[base + 1] = 0xFB;  // MPEG-1, Layer III, no CRC
        s[base + 2] = 0x90;  // 128 kbit/s, 44.1 kHz, no padding
        s[base + 3] = o.mono ? 0xC0 : 0x00;
        int mdb = f == 0 ? 0 : o.main_data_begin;
        BitWriter side_info(s, base + 4);
        side_info.put(mdb, 9);
        side_info.put(0, o.mono ? 5 : 3);
        side_info.put(0, 4 * channels);  // scfsi
        for (int gr = 0; gr < 2; gr++) {
            for (int ch = 0; ch < channels; ch++) {
                side_info.put(3, 12);                        // part2_3_length
                side_info.put(o.big_values, 9);
                side_info.put(150 + (f * 3 + gr + ch) % 40, 8);  // global_gain
                side_info.put(0, 4);                         // scalefac_compress
                side_info.put(0, 1);                         // window_switching_flag
                side_info.put(1, 5);                         // table_select[0]
                side_info.put(1, 5);
                side_info.put(1, 5);
                side_info.put(0, 4);                         // region0_count
                side_info.put(0, 3);                         // region1_count
                side_info.put(0, 3);                         // preflag, scalefac_scale, count1table
            }
        }
        // Main data: in this frame, or main_data_begin bytes before it.
        size_t data_at = base + TEST_MAIN_DATA_OFFSET;
        if (mdb > 0)
            data_at = base - TEST_FRAME_BYTES + TEST_MAIN_DATA_OFFSET + main_bytes - mdb;
        BitWriter main_data(s, data_at);
        for (int i = 0; i < 2 * channels; i++)
            main_data.put(2, 3);  // "010"
    }
    return s;
}

// An ID3v2 tag: the 10-byte header ("ID3", version, revision 0, flags, the
// body size in four 7-bit bytes), `body_size` bytes of `fill` repeated and,
// when flag bit 4 is set, the 10-byte footer ("3DI" and the same fields).
inline std::vector<unsigned char> build_id3v2_tag(unsigned body_size, unsigned char version, unsigned char flags,
                                                  const std::vector<unsigned char>& fill)
{
    std::vector<unsigned char> fields = {version, 0, flags, (unsigned char)(body_size >> 21 & 0x7F),
                                         (unsigned char)(body_size >> 14 & 0x7F),
                                         (unsigned char)(body_size >> 7 & 0x7F), (unsigned char)(body_size & 0x7F)};
    std::vector<unsigned char> tag = {'I', 'D', '3'};
    tag.insert(tag.end(), fields.begin(), fields.end());
    for (unsigned i = 0; i < body_size; i++)
        tag.push_back(fill[i % fill.size()]);
    if (flags & 0x10) {
        tag.insert(tag.end(), {'3', 'D', 'I'});
        tag.insert(tag.end(), fields.begin(), fields.end());
    }
    return tag;
}
