// Constant tables of Layer I and Layer II decoding: scale factors, Layer I
// requantization, the Layer II classes of quantization with their group tables,
// and the Layer II allocation tables with their choice by bitrate.
#include <stddef.h>

#include "layer12_tables.h"

namespace {

// Values of one grouped class: code c = x0 + n x1 + n^2 x2 (ISO 11172-3
// clause 2.4.3.3.4), v(x) = (2x - (n - 1)) / n; codes from n^3 on give zeros.
template <int N, int CODES>
struct GroupTable {
    float v[CODES][3];
};

template <int N, int CODES>
constexpr GroupTable<N, CODES> make_group_table()
{
    GroupTable<N, CODES> table{};
    for (int code = 0; code < N * N * N; code++) {
        int rest = code;
        for (int i = 0; i < 3; i++) {
            int x = rest % N;
            rest /= N;
            table.v[code][i] = (float)(2 * x - (N - 1)) / (float)N;
        }
    }
    return table;
}

constexpr GroupTable<3, 32> group3 = make_group_table<3, 32>();
constexpr GroupTable<5, 128> group5 = make_group_table<5, 128>();
constexpr GroupTable<9, 1024> group9 = make_group_table<9, 1024>();

// 2^(1 - i/3): a power of two times 2, 2^(2/3) or 2^(1/3).
struct ScaleFactors {
    float v[64];
};

constexpr ScaleFactors make_scalefactors()
{
    const float base[3] = {2.0f, 1.58740105196819947475f, 1.25992104989487316477f};
    ScaleFactors t{};
    for (int i = 0; i < 63; i++) {
        float f = base[i % 3];
        for (int k = 0; k < i / 3; k++)
            f *= 0.5f;
        t.v[i] = f;
    }
    t.v[63] = 0.0f;
    return t;
}

constexpr ScaleFactors scalefactors = make_scalefactors();

// Ungrouped class of 2^bits - 1 steps, with its values by code when given.
constexpr Layer2QuantClass ungrouped(int bits, const float* values = NULL)
{
    int steps = (1 << bits) - 1;
    return {steps, bits, NULL, 2.0f / (float)steps, -(float)(steps - 1) / (float)steps, values};
}

// x * c + d of an ungrouped class for every code x, evaluated as the decoder
// would (single precision, the product rounded before the sum), so that a
// look-up gives the same value as the arithmetic.
template <int BITS>
struct ValueTable {
    float v[1 << BITS];
};

template <int BITS>
constexpr ValueTable<BITS> make_values()
{
    Layer2QuantClass q = ungrouped(BITS);
    ValueTable<BITS> t{};
    for (int x = 0; x < (1 << BITS); x++) {
        float product = (float)x * q.c;
        t.v[x] = product + q.d;
    }
    return t;
}

constexpr ValueTable<3> values3 = make_values<3>();
constexpr ValueTable<4> values4 = make_values<4>();
constexpr ValueTable<5> values5 = make_values<5>();
constexpr ValueTable<6> values6 = make_values<6>();
constexpr ValueTable<7> values7 = make_values<7>();
constexpr ValueTable<8> values8 = make_values<8>();

}  // namespace

const float scalefactor_table[64] = {
#define S(i) scalefactors.v[i]
    S(0),  S(1),  S(2),  S(3),  S(4),  S(5),  S(6),  S(7),  S(8),  S(9),  S(10), S(11), S(12),
    S(13), S(14), S(15), S(16), S(17), S(18), S(19), S(20), S(21), S(22), S(23), S(24), S(25),
    S(26), S(27), S(28), S(29), S(30), S(31), S(32), S(33), S(34), S(35), S(36), S(37), S(38),
    S(39), S(40), S(41), S(42), S(43), S(44), S(45), S(46), S(47), S(48), S(49), S(50), S(51),
    S(52), S(53), S(54), S(55), S(56), S(57), S(58), S(59), S(60), S(61), S(62), S(63),
#undef S
};

#define R(a) {2.0f / (float)((2 << (a)) - 1), -(float)((2 << (a)) - 2) / (float)((2 << (a)) - 1)}
const float layer1_requant_table[15][2] = {
    {0.0f, 0.0f}, R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(13), R(14),
};
#undef R

// ISO 11172-3 Table 3-B.4, classes 1 to 17.
constexpr Layer2QuantClass layer2_quant_classes[17] = {
    {3, 5, group3.v, 0.0f, 0.0f, NULL},
    {5, 7, group5.v, 0.0f, 0.0f, NULL},
    ungrouped(3, values3.v),
    {9, 10, group9.v, 0.0f, 0.0f, NULL},
    ungrouped(4, values4.v), ungrouped(5, values5.v), ungrouped(6, values6.v), ungrouped(7, values7.v),
    ungrouped(8, values8.v), ungrouped(9),
    ungrouped(10), ungrouped(11), ungrouped(12), ungrouped(13), ungrouped(14), ungrouped(15),
    ungrouped(16),
};

const float (*const layer2_group_tables[3])[3] = {group3.v, group5.v, group9.v};

const int layer2_sblimit_table[3][11] = {
    {30, 8, 8, 27, 27, 27, 30, 30, 30, 30, 30},   // 44.1 kHz
    {27, 8, 8, 27, 27, 27, 27, 27, 27, 27, 27},   // 48 kHz
    {30, 12, 12, 27, 27, 27, 30, 30, 30, 30, 30}, // 32 kHz
};

namespace {

// The class of a given number of steps, for the allocation rows below.
constexpr const Layer2QuantClass* quant(int steps)
{
    int i = 0;
    while (layer2_quant_classes[i].steps != steps)
        i++;
    return &layer2_quant_classes[i];
}

#define NONE NULL
// Tables 3-B.2a and 3-B.2b, subbands 0-2.
constexpr Layer2AllocRow row_ab_low = {4, {NONE, quant(3), quant(7), quant(15), quant(31), quant(63),
    quant(127), quant(255), quant(511), quant(1023), quant(2047), quant(4095), quant(8191), quant(16383),
    quant(32767), quant(65535)}};
// Tables 3-B.2a and 3-B.2b, subbands 3-10.
constexpr Layer2AllocRow row_ab_mid = {4, {NONE, quant(3), quant(5), quant(7), quant(9), quant(15),
    quant(31), quant(63), quant(127), quant(255), quant(511), quant(1023), quant(2047), quant(4095),
    quant(8191), quant(65535)}};
// Tables 3-B.2a and 3-B.2b, subbands 11-22.
constexpr Layer2AllocRow row_ab_high = {3, {NONE, quant(3), quant(5), quant(7), quant(9), quant(15),
    quant(31), quant(65535)}};
// Tables 3-B.2a and 3-B.2b, subbands 23-29.
constexpr Layer2AllocRow row_ab_top = {2, {NONE, quant(3), quant(5), quant(65535)}};
// Tables 3-B.2c and 3-B.2d, subbands 0-1.
constexpr Layer2AllocRow row_cd_low = {4, {NONE, quant(3), quant(5), quant(9), quant(15), quant(31),
    quant(63), quant(127), quant(255), quant(511), quant(1023), quant(2047), quant(4095), quant(8191),
    quant(16383), quant(32767)}};
// Tables 3-B.2c and 3-B.2d from subband 2; ISO 13818-3 Table B.1, subbands 4-10.
constexpr Layer2AllocRow row_cd_high = {3, {NONE, quant(3), quant(5), quant(9), quant(15), quant(31),
    quant(63), quant(127)}};
// ISO 13818-3 Table B.1, subbands 0-3.
constexpr Layer2AllocRow row_lsf_low = {4, {NONE, quant(3), quant(5), quant(7), quant(9), quant(15),
    quant(31), quant(63), quant(127), quant(255), quant(511), quant(1023), quant(2047), quant(4095),
    quant(8191), quant(16383)}};
// ISO 13818-3 Table B.1, subbands 11-29.
constexpr Layer2AllocRow row_lsf_high = {2, {NONE, quant(3), quant(5), quant(9)}};
#undef NONE

}  // namespace

const Layer2AllocTable layer2_alloc_tables[LAYER2_TABLE_COUNT] = {
    // ISO 11172-3 Table 3-B.2a
    {27,
     {
      &row_ab_low, &row_ab_low, &row_ab_low, &row_ab_mid, &row_ab_mid, &row_ab_mid,
      &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_high,
      &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high,
      &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_top,
      &row_ab_top, &row_ab_top, &row_ab_top,
     }},
    // ISO 11172-3 Table 3-B.2b
    {30,
     {
      &row_ab_low, &row_ab_low, &row_ab_low, &row_ab_mid, &row_ab_mid, &row_ab_mid,
      &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_mid, &row_ab_high,
      &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high,
      &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_high, &row_ab_top,
      &row_ab_top, &row_ab_top, &row_ab_top, &row_ab_top, &row_ab_top, &row_ab_top,
     }},
    // ISO 11172-3 Table 3-B.2c
    {8,
     {
      &row_cd_low, &row_cd_low, &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high,
      &row_cd_high, &row_cd_high,
     }},
    // ISO 11172-3 Table 3-B.2d
    {12,
     {
      &row_cd_low, &row_cd_low, &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high,
      &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high,
     }},
    // ISO 13818-3 Table B.1
    {30,
     {
      &row_lsf_low, &row_lsf_low, &row_lsf_low, &row_lsf_low, &row_cd_high, &row_cd_high,
      &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high, &row_cd_high, &row_lsf_high,
      &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high,
      &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high,
      &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high, &row_lsf_high,
     }},
};
