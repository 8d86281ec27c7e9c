#include "bitstream.h"

#include <stdlib.h>
#include <string.h>

#include "errors.h"

static const unsigned int bit_masks[17] = {
    0x0,    0x1,    0x3,    0x7,    0xF,    0x1F,   0x3F,   0x7F,   0xFF,
    0x1FF,  0x3FF,  0x7FF,  0xFFF,  0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF,
};

BitStream* bitstream_new(void)
{
    return (BitStream*)calloc(1, sizeof(BitStream));
}

int bitstream_init(BitStream* bs, MpegSource source)
{
    bs->source = source;
    bs->words = (unsigned int*)calloc(BITSTREAM_WORD_BYTES / 4 + BITSTREAM_GUARD_WORDS, 4);
    bs->ring = (unsigned char*)calloc(BITSTREAM_RING_BYTES, 1);
    bs->cursor = bs->words;
    bs->bits_left = 32;
    bs->read_state = BITSTREAM_SEARCH;
    bs->frame_start = bs->write_pos = bs->ring;
    bs->reservoir = 0;
    if (!bs->words || !bs->ring)
        return CV_ERROR_OUT_OF_MEMORY;
    bs->lookahead_valid = 0;
    bs->swap_bytes = 1;
    return 0;
}

void bitstream_free(BitStream* bs)
{
    free(bs->words);
    free(bs->ring);
    bs->words = bs->cursor = NULL;
    bs->ring = bs->frame_start = bs->write_pos = NULL;
}

void bitstream_reset(BitStream* bs)
{
    bs->cursor = bs->words;
    bs->bits_left = 32;
    bs->read_state = BITSTREAM_SEARCH;
    bitstream_reset_reservoir(bs);
    bs->lookahead_valid = 0;
    bs->search_resume = 0;
    bs->tag_state = 0;
    bs->audio_start = 0;
}

void bitstream_reset_reservoir(BitStream* bs)
{
    bs->reservoir = 0;
    // A frame whose main data waits for the piece after the ring's end keeps
    // its first piece where it is, so that the rest still lands in the ring.
    if (bs->read_state != BITSTREAM_MAIN_DATA_WRAPPED)
        bs->frame_start = bs->ring;
    bs->write_pos = bs->ring;
}

void bitstream_drop_lookahead(BitStream* bs)
{
    bs->lookahead_valid = 0;
    bs->search_resume = 0;
    bs->tag_state = 0;
}

static int bitstream_input(BitStream* bs, void* buffer, int n)
{
    return bs->source.read(bs->source.user, buffer, n);
}

// True once this bitstream_next_frame has passed over its share of the input.
static bool search_over_budget(const BitStream* bs)
{
    return *bs->source.position - bs->search_start > BITSTREAM_SEARCH_LIMIT;
}

static unsigned int header_word(const unsigned char* b)
{
    return (unsigned int)b[0] << 24 | (unsigned int)b[1] << 16 | (unsigned int)b[2] << 8 | b[3];
}

// Reverses each group of four bytes of the first `bytes` bytes of the word
// buffer, so that stream order becomes most significant first in native words.
static void swap_words(BitStream* bs, int bytes)
{
    if (!bs->swap_bytes)
        return;
    int n = (bytes + 3) / 4;
    for (int i = 0; i < n; i++)
        bs->words[i] = __builtin_bswap32(bs->words[i]);
}

// At input offset 0: reads an ID3v2 tag's header and skips the tag, in
// pieces that a read error or the search budget may interrupt (the next call
// goes on). 0 when the search may go on (bytes that were no tag header are
// left to it in search_word), else a read error or CV_ERROR_INVALID_FRAME.
static int skip_id3v2_tag(BitStream* bs)
{
    if (bs->tag_state == 0) {
        if (bs->search_resume || *bs->source.position != 0)
            return 0;
        int r = bitstream_input(bs, bs->tag_header, 4);
        if (r < 0)
            return r;
        bs->search_word = header_word(bs->tag_header);
        bs->search_resume = 1;
        if (memcmp(bs->tag_header, "ID3", 3) != 0)
            return 0;
        bs->search_resume = 0;
        bs->tag_state = 1;
    }
    if (bs->tag_state == 1) {
        int r = bitstream_input(bs, bs->tag_header + 4, 6);
        if (r < 0)
            return r;
        unsigned length = mpeg_id3v2_length(bs->tag_header);
        if (length == 0) {
            // No tag: its last four bytes are searched on.
            bs->tag_state = 0;
            bs->search_word = header_word(bs->tag_header + 6);
            bs->search_resume = 1;
            return 0;
        }
        bs->tag_left = length - 10;
        bs->tag_state = 2;
    }
    while (bs->tag_left > 0) {
        if (search_over_budget(bs))
            return CV_ERROR_INVALID_FRAME;
        int piece = bs->tag_left < BITSTREAM_WORD_BYTES ? (int)bs->tag_left : BITSTREAM_WORD_BYTES;
        int r = bitstream_input(bs, bs->words, piece);
        if (r < 0)
            return r;
        bs->tag_left -= (unsigned)piece;
    }
    bs->tag_state = 0;
    bs->audio_start = *bs->source.position;
    return 0;
}

// Header search: one header that carries the sync word and passes validation.
// Past the search budget it stops with CV_ERROR_INVALID_FRAME, keeping the
// bytes under examination for the next call.
static int search_header(BitStream* bs, MpegHeader* header)
{
    int tag = skip_id3v2_tag(bs);
    if (tag < 0)
        return tag;
    for (;;) {
        unsigned int word;
        // A resumed search from the bytes after a frame examines them one
        // byte on: as read, they were no valid header.
        int shift = bs->search_resume == 2;
        if (bs->search_resume) {
            word = bs->search_word;
            bs->search_resume = 0;
        } else {
            if (search_over_budget(bs))
                return CV_ERROR_INVALID_FRAME;
            unsigned char b[4];
            int r = bitstream_input(bs, b, 4);
            if (r < 0)
                return r;
            word = header_word(b);
        }
        while (shift || (word >> 20) != 0xFFF) {
            if (search_over_budget(bs)) {
                bs->search_word = word;
                bs->search_resume = shift ? 2 : 1;
                return CV_ERROR_INVALID_FRAME;
            }
            unsigned char c;
            int r = bitstream_input(bs, &c, 1);
            if (r < 0) {
                if (shift) {
                    bs->search_word = word;
                    bs->search_resume = 2;
                }
                return r;
            }
            word = word << 8 | c;
            shift = 0;
        }
        mpeg_header_parse(word, header);
        if (mpeg_header_valid(header))
            return 0;
    }
}

int bitstream_read_frame_body(BitStream* bs, const MpegHeader* h)
{
    int frame_bytes = 0, side_bytes = 0;
    mpeg_frame_sizes(h, &frame_bytes, &side_bytes);
    int body = frame_bytes - 4;
    bs->cursor = bs->words;
    bs->bits_left = 32;
    if (body < 0 || body > BITSTREAM_WORD_BYTES)
        return CV_ERROR_INVALID_FRAME;  // unreachable for a header that passed validation
    int r;
    if (h->layer == MPEG_LAYER_III) {
        if (!h->protection_bit)
            side_bytes += 2;
        if (bs->read_state == BITSTREAM_BODY) {
            r = bitstream_input(bs, bs->words, side_bytes);
            if (r < 0)
                return r;
            swap_words(bs, side_bytes);
            bs->read_state = BITSTREAM_MAIN_DATA;
        }
        int main_bytes = body - side_bytes;
        unsigned char* ring_end = bs->ring + BITSTREAM_RING_BYTES;
        if (bs->read_state == BITSTREAM_MAIN_DATA) {
            bs->frame_start = bs->write_pos;
            if (bs->write_pos + main_bytes < ring_end) {
                r = bitstream_input(bs, bs->write_pos, main_bytes);
                if (r < 0)
                    return r;
                bs->write_pos += main_bytes;
            } else {
                int first = (int)(ring_end - bs->write_pos);
                if (first > 0) {
                    r = bitstream_input(bs, bs->write_pos, first);
                    if (r < 0)
                        return r;
                }
                bs->read_state = BITSTREAM_MAIN_DATA_WRAPPED;
            }
        }
        if (bs->read_state == BITSTREAM_MAIN_DATA_WRAPPED) {
            int rest = main_bytes - (int)(ring_end - bs->frame_start);
            if (rest > 0) {
                r = bitstream_input(bs, bs->ring, rest);
                if (r < 0)
                    return r;
            }
            bs->write_pos = bs->ring + rest;
        }
    } else {
        r = bitstream_input(bs, bs->words, body);
        if (r < 0)
            return r;
        swap_words(bs, body);
    }
    if (!h->protection_bit)
        bitstream_get_bits(bs, 16);
    return 0;
}

int bitstream_read_frame(BitStream* bs, MpegHeader* header)
{
    int r;
    if (bs->read_state == BITSTREAM_SEARCH) {
        if (bs->lookahead_valid) {
            *header = bs->lookahead;
            bs->lookahead_valid = 0;
            bs->in_sync = bs->lookahead_in_sync;
        } else {
            r = search_header(bs, header);
            if (r < 0)
                return r;
            bs->in_sync = 0;
        }
        bs->read_state = BITSTREAM_BODY;
    }
    if (bs->read_state != BITSTREAM_LOOKAHEAD) {
        r = bitstream_read_frame_body(bs, header);
        if (r < 0)
            return r;
        bs->read_state = BITSTREAM_LOOKAHEAD;
    }
    unsigned char b[4];
    r = bitstream_input(bs, b, 4);
    if (r < 0) {
        bs->lookahead_valid = 0;
        // Data still on its way: try the look-ahead again next time. An input
        // that ended, cleanly or not, has given this frame whole: it is played,
        // and the next call meets the end or the error itself.
        if (r == CV_ERROR_TIMEOUT)
            return r;
        bs->read_state = BITSTREAM_SEARCH;
        return 0;
    }
    bs->read_state = BITSTREAM_SEARCH;
    unsigned int word = header_word(b);
    if ((word >> 20) == 0xFFF) {
        mpeg_header_parse(word, &bs->lookahead);
        if (mpeg_header_valid(&bs->lookahead)) {
            const MpegHeader* next = &bs->lookahead;
            bs->lookahead_valid = 1;
            bs->lookahead_in_sync = next->id == header->id && next->layer == header->layer &&
                                    next->sampling_frequency == header->sampling_frequency &&
                                    (next->mode == MPEG_MODE_SINGLE_CHANNEL) == (header->mode == MPEG_MODE_SINGLE_CHANNEL);
            return 0;
        }
    }
    // No header where the next frame should begin (a stray byte, a cut): a
    // frame found in sync is still played, and the next header is searched
    // for from the byte after this frame's end, so that the frame behind a
    // stray byte is found with its reservoir.
    bs->search_word = word;
    bs->search_resume = 2;
    return bs->in_sync ? 0 : CV_ERROR_INVALID_FRAME;
}

int bitstream_next_frame(BitStream* bs, MpegHeader* header)
{
    bs->search_start = *bs->source.position;
    int r;
    do {
        r = bitstream_read_frame(bs, header);
    } while (r == CV_ERROR_INVALID_FRAME && !search_over_budget(bs));
    return r;
}

unsigned int bitstream_get_bits(BitStream* bs, int n)
{
    if (n == 0)
        return 0;
    bs->bits_left -= n;
    if (bs->bits_left > 0)
        return (*bs->cursor >> bs->bits_left) & bit_masks[n];
    unsigned int value;
    if (bs->bits_left == 0) {
        value = *bs->cursor & bit_masks[n];
        bs->bits_left = 32;
    } else {
        int d = -bs->bits_left;
        value = ((*bs->cursor << d) | (bs->cursor[1] >> (32 - d))) & bit_masks[n];
        bs->bits_left = 32 - d;
    }
    bs->cursor++;
    return value;
}

void bitstream_unget_bits(BitStream* bs, int n)
{
    bs->bits_left += n;
    if (bs->bits_left > 32) {
        bs->bits_left -= 32;
        bs->cursor--;
    }
}

int bitstream_tell(const BitStream* bs)
{
    return (int)(bs->cursor - bs->words) * 32 + 32 - bs->bits_left;
}

void bitstream_seek_bits(BitStream* bs, int position)
{
    bs->cursor = bs->words + position / 32;
    bs->bits_left = 32 - position % 32;
}

int bitstream_prepare_main_data(BitStream* bs, int main_data_begin, int bit_count)
{
    bs->cursor = bs->words;
    bs->bits_left = 32;
    int length = (int)(bs->write_pos - bs->frame_start);
    if (length < 0)
        length += BITSTREAM_RING_BYTES;
    int previous = bs->reservoir;
    bs->reservoir = previous + length;
    if (bs->reservoir > BITSTREAM_RING_BYTES)
        bs->reservoir = BITSTREAM_RING_BYTES;
    if (main_data_begin > previous)
        return 0;
    if (bit_count == 0)
        return 1;
    int pos = (int)(bs->frame_start - bs->ring) - main_data_begin;
    if (pos < 0)
        pos += BITSTREAM_RING_BYTES;
    if (bs->swap_bytes) {
        int n = (bit_count + 31) / 32;
        unsigned char* out = (unsigned char*)bs->words;
        for (int i = 0; i < n; i++) {
            unsigned char b0 = bs->ring[pos];
            unsigned char b1 = bs->ring[(pos + 1) & (BITSTREAM_RING_BYTES - 1)];
            unsigned char b2 = bs->ring[(pos + 2) & (BITSTREAM_RING_BYTES - 1)];
            unsigned char b3 = bs->ring[(pos + 3) & (BITSTREAM_RING_BYTES - 1)];
            out[4 * i] = b3;
            out[4 * i + 1] = b2;
            out[4 * i + 2] = b1;
            out[4 * i + 3] = b0;
            pos = (pos + 4) & (BITSTREAM_RING_BYTES - 1);
        }
    } else {
        int bytes = (bit_count + 7) / 8;
        int first = BITSTREAM_RING_BYTES - pos;
        if (first > bytes)
            first = bytes;
        memcpy(bs->words, bs->ring + pos, first);
        memcpy((unsigned char*)bs->words + first, bs->ring, bytes - first);
    }
    return 1;
}
