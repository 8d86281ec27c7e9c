// Constant tables of Layer III generated from the standards' tables
// (layer3_tables.cpp, by generate_layer3_tables.py).
#pragma once

#include <stdint.h>

// One scale factor band: first line, width and the position of its first line
// in `xr` (start for long bands, 3 x start + window for short band-windows).
struct ScaleFactorBand {
    short start;
    short width;
    short position;
};

// Band tables by id (0 MPEG-2, 1 MPEG-1) and sampling_frequency; each ends
// with a record whose start is -1.
extern const ScaleFactorBand sfb_long_table[2][3][23];
extern const ScaleFactorBand sfb_short_table[2][3][40];

// A Huffman code table: linbits and the code tree. A tree entry -k is a branch
// (read one bit: 0 goes to the next entry, 1 skips k entries beyond it); an
// entry >= 0 is a leaf holding the decoded value.
struct HuffmanTable {
    int linbits;
    const int16_t* tree;
};

// By table_select; tables 0, 4 and 14 are the empty code (one leaf 0).
extern const HuffmanTable huffman_tables[32];
// Count1 tables A and B by count1table_select.
extern const int16_t* const count1_trees[2];
