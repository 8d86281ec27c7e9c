// Constant tables of Layer I and Layer II decoding (ISO 11172-3 Annex B, and
// ISO 13818-3 Annex B for the Layer II low sampling frequencies).
#pragma once

// One Layer II class of quantization (ISO 11172-3 Table 3-B.4). An ungrouped
// code x becomes x * c + d; a grouped code indexes `group`, three values each.
struct Layer2QuantClass {
    int steps;                // quantization steps: 3, 5, 7, 9, 15 .. 65535
    int bits;                 // bits of one code (grouped: of the three samples' code)
    const float (*group)[3];  // grouped classes: values by code; NULL when ungrouped
    float c;                  // 2 / steps
    float d;                  // -(steps - 1) / steps
    const float* values;      // ungrouped classes of up to 8 bits: x * c + d by code x; else NULL
};

// One subband's row of a Layer II allocation table: the allocation field's
// width and the class of each allocation value (NULL for 0, no samples).
struct Layer2AllocRow {
    int nbal;
    const Layer2QuantClass* classes[16];
};

// A Layer II allocation table: `sblimit` coded subbands and their rows.
struct Layer2AllocTable {
    int sblimit;
    const Layer2AllocRow* rows[32];  // NULL from sblimit on
};

enum {
    LAYER2_TABLE_B2A = 0,   // ISO 11172-3 Table 3-B.2a, 27 subbands
    LAYER2_TABLE_B2B = 1,   // Table 3-B.2b, 30 subbands
    LAYER2_TABLE_B2C = 2,   // Table 3-B.2c, 8 subbands
    LAYER2_TABLE_B2D = 3,   // Table 3-B.2d, 12 subbands
    LAYER2_TABLE_LSF = 4,   // ISO 13818-3 Table B.1, 30 subbands
    LAYER2_TABLE_COUNT = 5,
};

// Scale factors (ISO 11172-3 Table 3-B.1): 2^(1 - i/3) for i = 0..62; entry 63 is 0.
extern const float scalefactor_table[64];
// Layer I requantization by allocation a = 1..14 (a + 1 bits per sample, 2^(a+1) - 1
// steps): {A, B} with A = 2/steps and B = -(steps - 1)/steps; a code x becomes
// x * A + B (ISO 11172-3 clause 2.4.3.2). Row 0 is unused.
extern const float layer1_requant_table[15][2];
// The 17 classes of quantization of ISO 11172-3 Table 3-B.4, in table order.
extern const Layer2QuantClass layer2_quant_classes[17];
// Values of the grouped codes for 3, 5 and 9 steps, in this order (32, 128 and
// 1024 codes; ISO 11172-3 clause 2.4.3.3.4): code c = x0 + n x1 + n^2 x2 gives
// (2x - (n - 1)) / n for x0, x1, x2; codes at or above n^3 give three zeros.
extern const float (*const layer2_group_tables[3])[3];
// Coded subbands of MPEG-1 Layer II by sampling_frequency (44.1, 48, 32 kHz) and
// per-channel bitrate index 0..10 (ISO 11172-3 Annex B, choice of Table 3-B.2a-d).
extern const int layer2_sblimit_table[3][11];
// The allocation tables 3-B.2a-d of ISO 11172-3 and B.1 of ISO 13818-3, by LAYER2_TABLE_*.
extern const Layer2AllocTable layer2_alloc_tables[LAYER2_TABLE_COUNT];
