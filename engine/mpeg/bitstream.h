// The MPEG frame reader: finds and confirms frames in the decoder's input, reads
// their bodies into a buffer of 32-bit words, keeps the Layer III main data in a
// ring (the bit reservoir) and hands out bits most significant first. Reading is
// resumable: a read error leaves the reader where it was, and the next call goes on.
#pragma once

#include "mpeg_header.h"

// Where the frame reader's bytes come from.
struct MpegSource {
    void* user;
    // Reads exactly n bytes into buffer: 0, CV_ERROR_INPUT_END at the end of
    // the input, or another negative code (CV_ERROR_TIMEOUT: try again later).
    int (*read)(void* user, void* buffer, int n);
    const unsigned* position;  // byte offset of the input's next byte
};

enum {
    BITSTREAM_WORD_BYTES = 2048,  // largest frame body or Layer III main data
    BITSTREAM_RING_BYTES = 4096,  // Layer III main-data ring
    // Bytes one bitstream_next_frame may pass over while it hunts for a frame;
    // beyond them it gives up for this call, so that a player polling commands
    // between frames stays responsive on an input of garbage.
    BITSTREAM_SEARCH_LIMIT = 65536,
    // Zeroed words behind the word buffer: a corrupt granule may read a few
    // words past its main data before the Layer III decoder notices.
    BITSTREAM_GUARD_WORDS = 16,
};

// Reader states (BitStream::read_state).
enum {
    BITSTREAM_SEARCH = 0,
    BITSTREAM_BODY = 1,
    BITSTREAM_MAIN_DATA = 2,
    BITSTREAM_MAIN_DATA_WRAPPED = 3,
    BITSTREAM_LOOKAHEAD = 4,
};

struct BitStream {
    MpegSource source;          // where the bytes come from
    unsigned int* words;        // BITSTREAM_WORD_BYTES, frame body or main data
    unsigned int* cursor;       // current word in `words`
    unsigned char* ring;        // BITSTREAM_RING_BYTES of Layer III main data
    unsigned char* frame_start; // where this frame's main data begins in `ring`
    unsigned char* write_pos;   // where the next main-data byte goes
    int reservoir;              // main-data bytes in `ring` before this frame, 0..4096
    int bits_left;              // unread bits of *cursor, 1..32
    int swap_bytes;             // 1: stream bytes are reversed into little-endian words
    int read_state;             // BITSTREAM_SEARCH .. BITSTREAM_LOOKAHEAD
    int lookahead_valid;        // 1 when `lookahead` holds the next frame's header
    MpegHeader lookahead;
    unsigned int search_word;   // the last four bytes of a search cut short
    int search_resume;          // 1: the next search goes on from search_word; 2: from its last three bytes
    int tag_state;              // ID3v2 tag at the input's start: 0 none, 1 header being read, 2 body skipped
    unsigned char tag_header[10];
    unsigned tag_left;          // bytes of the tag still to skip
    unsigned audio_start;       // input offset after an ID3v2 tag at the input's start; 0 when none
    int in_sync;                // 1 when this frame's header was a look-ahead that continued the stream
    int lookahead_in_sync;      // 1 when `lookahead` has the id, layer, sampling frequency and
                                // channel count of the frame before it
    unsigned int search_start;  // input position where this bitstream_next_frame began
};

// A zeroed record for bitstream_init (free it with free() after bitstream_free);
// NULL when out of memory.
BitStream* bitstream_new(void);
// Allocates the buffers, binds the reader to `source` and sets it to search;
// 0 or CV_ERROR_OUT_OF_MEMORY.
int bitstream_init(BitStream* bs, MpegSource source);
// Frees both buffers (NULL-safe) and clears the pointers.
void bitstream_free(BitStream* bs);
// Back to the header search with an empty reservoir and no look-ahead, for
// a new input (audio_start 0).
void bitstream_reset(BitStream* bs);
// Empties the reservoir (after a seek); a main-data read cut short at the
// ring's end still completes in the ring.
void bitstream_reset_reservoir(BitStream* bs);
// Forgets the look-ahead header (after a seek).
void bitstream_drop_lookahead(BitStream* bs);

// An ID3v2 tag met by a search that starts at input offset 0 is skipped whole
// (within the search budget per call) and audio_start set to the offset after it.
// Reads the next frame that is followed by a valid header (or by the input's
// end or a read error other than a time-out, or, for a frame found in sync,
// by anything: the search for the next header then starts one byte after
// this frame's end) and fills *header: 0, or a read error (CV_ERROR_INPUT_END, CV_ERROR_TIMEOUT...),
// or CV_ERROR_INVALID_FRAME when BITSTREAM_SEARCH_LIMIT bytes went by without
// a frame (the next call goes on searching where this one stopped).
int bitstream_next_frame(BitStream* bs, MpegHeader* header);
// One attempt of the above: 0, CV_ERROR_INVALID_FRAME (frame dropped) or a read error.
int bitstream_read_frame(BitStream* bs, MpegHeader* header);
// Reads the body of the frame whose header is given: 0 or a read error.
int bitstream_read_frame_body(BitStream* bs, const MpegHeader* header);

// The next n bits (0..16), most significant first.
unsigned int bitstream_get_bits(BitStream* bs, int n);
// Moves the cursor back by n bits.
void bitstream_unget_bits(BitStream* bs, int n);
// Bit position of the cursor counted from the start of `words`.
int bitstream_tell(const BitStream* bs);
// Puts the cursor at a bit position counted from the start of `words`.
void bitstream_seek_bits(BitStream* bs, int position);

// After the Layer III side information: copies main data of `bit_count` bits
// that starts `main_data_begin` bytes before this frame's own into `words`.
// 1 when done, 0 when the reservoir does not reach back that far.
int bitstream_prepare_main_data(BitStream* bs, int main_data_begin, int bit_count);
