// The Layer III hybrid filter bank (ISO 11172-3 2.4.3.4.9 to 2.4.3.4.10):
// mid/side stereo, alias reduction, IMDCT with windowing, overlap-add and
// frequency inversion, and the channel mix of the MIX output setting.
#include <math.h>

#include "cpu_features.h"
#include "layer3.h"
#include "layer_state.h"

#if OSTREL_SSE2
#include <emmintrin.h>
#endif

namespace {

// ISO 11172-3 Table 3-B.9, the alias reduction coefficients c[i], as
// cs[i] = 1 / sqrt(1 + c^2) and ca[i] = c / sqrt(1 + c^2).
struct AliasTables {
    alignas(16) float cs[8];
    alignas(16) float ca[8];
    AliasTables()
    {
        static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; i++) {
            double d = sqrt(1.0 + c[i] * c[i]);
            cs[i] = (float)(1.0 / d);
            ca[i] = (float)(c[i] / d);
        }
    }
};
const AliasTables alias;

// The IMDCT windows of ISO 11172-3 2.4.3.4.10.3 by block type, each divided by
// the output factor the fast transforms leave out (2 cos(pi (2i + 19) / 72) for
// 36 points, 2 cos(pi (2i + 7) / 24) for 12), for even subbands [0] and, with
// every odd entry negated (frequency inversion), for odd subbands [1].
// Also the cosines of the two 9-point and the 3-point kernels.
struct ImdctTables {
    float window[4][2][36];
    float cos9[9][5];       // cos(pi l (2q + 1) / 18), l = 0..8, q = 0..4
    float twiddle36[9];     // 1 / (2 cos(pi (2q + 1) / 36))
    float twiddle12[3];     // 1 / (2 cos(pi (2q + 1) / 12))
    ImdctTables()
    {
        for (int bt = 0; bt < 4; bt++) {
            for (int i = 0; i < 36; i++) {
                double z;
                if (bt == BLOCK_TYPE_SHORT) {
                    z = i < 12 ? sin(M_PI / 12 * (i + 0.5)) : 0.0;
                } else if (bt == BLOCK_TYPE_START) {
                    z = i < 18 ? sin(M_PI / 36 * (i + 0.5)) : i < 24 ? 1.0 : i < 30 ? sin(M_PI / 12 * (i - 18 + 0.5)) : 0.0;
                } else if (bt == BLOCK_TYPE_STOP) {
                    z = i < 6 ? 0.0 : i < 12 ? sin(M_PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : sin(M_PI / 36 * (i + 0.5));
                } else {
                    z = sin(M_PI / 36 * (i + 0.5));
                }
                double factor = bt == BLOCK_TYPE_SHORT ? 2.0 * cos(M_PI * (2 * i + 7) / 24) : 2.0 * cos(M_PI * (2 * i + 19) / 72);
                double w = z / factor;
                window[bt][0][i] = (float)w;
                window[bt][1][i] = (float)(i & 1 ? -w : w);
            }
        }
        for (int l = 0; l < 9; l++)
            for (int q = 0; q < 5; q++)
                cos9[l][q] = (float)cos(M_PI * l * (2 * q + 1) / 18);
        for (int q = 0; q < 9; q++)
            twiddle36[q] = (float)(1.0 / (2.0 * cos(M_PI * (2 * q + 1) / 36)));
        for (int q = 0; q < 3; q++)
            twiddle12[q] = (float)(1.0 / (2.0 * cos(M_PI * (2 * q + 1) / 12)));
    }
};
const ImdctTables imdct;

// E[q] = sum over l of a[2l] cos(pi l (2q + 1) / 18) for q = 0..8: the 9-point
// kernel over every second input, using E[8 - q] = even part - odd part.
inline void kernel9(const float* a, float* E)
{
    const float(*c)[5] = imdct.cos9;
    for (int q = 0; q < 4; q++) {
        float even = a[0] + a[4] * c[2][q] + a[8] * c[4][q] + a[12] * c[6][q] + a[16] * c[8][q];
        float odd = a[2] * c[1][q] + a[6] * c[3][q] + a[10] * c[5][q] + a[14] * c[7][q];
        E[q] = even + odd;
        E[8 - q] = even - odd;
    }
    E[4] = a[0] - a[4] + a[8] - a[12] + a[16];
}


#if OSTREL_SSE2

// The long IMDCT of four adjacent subbands at once (one per lane): the same
// algorithm as imdct_long, on the subbands' values transposed into vectors.
struct ImdctVectors {
    __m128 window[4][36];  // lanes: even, odd, even, odd subband windows
    __m128 cos9[9][5];
    __m128 twiddle36[9];
    ImdctVectors()
    {
        for (int bt = 0; bt < 4; bt++)
            for (int i = 0; i < 36; i++)
                window[bt][i] = _mm_setr_ps(imdct.window[bt][0][i], imdct.window[bt][1][i], imdct.window[bt][0][i],
                                            imdct.window[bt][1][i]);
        for (int l = 0; l < 9; l++)
            for (int q = 0; q < 5; q++)
                cos9[l][q] = _mm_set1_ps(imdct.cos9[l][q]);
        for (int q = 0; q < 9; q++)
            twiddle36[q] = _mm_set1_ps(imdct.twiddle36[q]);
    }
};
const ImdctVectors imdct_vectors;

// Rows r..r+3 (18 floats apart) of `in`, columns 0..17, as 18 vectors
// (vector k = column k of the four rows).
inline void transpose_in(const float* in, __m128* v)
{
#pragma GCC unroll 18
    for (int k = 0; k < 16; k += 4) {
        __m128 r0 = _mm_loadu_ps(in + k), r1 = _mm_loadu_ps(in + 18 + k);
        __m128 r2 = _mm_loadu_ps(in + 36 + k), r3 = _mm_loadu_ps(in + 54 + k);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        v[k] = r0;
        v[k + 1] = r1;
        v[k + 2] = r2;
        v[k + 3] = r3;
    }
    __m128 a = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd((const double*)(in + 16))),
                               _mm_castpd_ps(_mm_load_sd((const double*)(in + 34))));
    __m128 b = _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd((const double*)(in + 52))),
                               _mm_castpd_ps(_mm_load_sd((const double*)(in + 70))));
    v[16] = _mm_movelh_ps(a, b);
    v[17] = _mm_movehl_ps(b, a);
}

// The inverse of transpose_in.
inline void transpose_out(float* out, const __m128* v)
{
#pragma GCC unroll 18
    for (int k = 0; k < 16; k += 4) {
        __m128 r0 = v[k], r1 = v[k + 1], r2 = v[k + 2], r3 = v[k + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(out + k, r0);
        _mm_storeu_ps(out + 18 + k, r1);
        _mm_storeu_ps(out + 36 + k, r2);
        _mm_storeu_ps(out + 54 + k, r3);
    }
    __m128 a = _mm_unpacklo_ps(v[16], v[17]);  // rows 0 and 1
    __m128 b = _mm_unpackhi_ps(v[16], v[17]);  // rows 2 and 3
    _mm_storel_pi((__m64*)(out + 16), a);
    _mm_storeh_pi((__m64*)(out + 34), a);
    _mm_storel_pi((__m64*)(out + 52), b);
    _mm_storeh_pi((__m64*)(out + 70), b);
}

// kernel9 on vectors.
inline void kernel9_4(const __m128* a, __m128* E)
{
    const ImdctVectors& d = imdct_vectors;
#pragma GCC unroll 18
    for (int q = 0; q < 4; q++) {
        __m128 even = _mm_add_ps(_mm_add_ps(a[0], _mm_mul_ps(a[4], d.cos9[2][q])),
                                 _mm_add_ps(_mm_mul_ps(a[8], d.cos9[4][q]),
                                            _mm_add_ps(_mm_mul_ps(a[12], d.cos9[6][q]), _mm_mul_ps(a[16], d.cos9[8][q]))));
        __m128 odd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[2], d.cos9[1][q]), _mm_mul_ps(a[6], d.cos9[3][q])),
                                _mm_add_ps(_mm_mul_ps(a[10], d.cos9[5][q]), _mm_mul_ps(a[14], d.cos9[7][q])));
        E[q] = _mm_add_ps(even, odd);
        E[8 - q] = _mm_sub_ps(even, odd);
    }
    E[4] = _mm_add_ps(_mm_sub_ps(_mm_add_ps(a[0], a[8]), _mm_add_ps(a[4], a[12])), a[16]);
}

// Long IMDCT of subbands sb..sb+3 (sb a multiple of 4), all of one block type.
inline void imdct_long4_vectors(ChannelBlock* block, int sb, int block_type)
{
    __m128 x[18], ov[18];
    transpose_in(block->xr + 18 * sb, x);
    transpose_in(block->overlap[sb], ov);
#pragma GCC unroll 18
    for (int k = 17; k > 0; k--)
        x[k] = _mm_add_ps(x[k], x[k - 1]);
#pragma GCC unroll 18
    for (int k = 17; k > 2; k -= 2)
        x[k] = _mm_add_ps(x[k], x[k - 2]);
    __m128 even[9], odd[9];
    kernel9_4(x, even);
    kernel9_4(x + 1, odd);
    const __m128* w = imdct_vectors.window[block_type];
#pragma GCC unroll 18
    for (int q = 0; q < 9; q++) {
        __m128 t = _mm_mul_ps(odd[q], imdct_vectors.twiddle36[q]);
        __m128 d = _mm_sub_ps(even[q], t);
        __m128 s = _mm_add_ps(even[q], t);
        _mm_store_ps(&block->hybrid[8 - q][sb], _mm_add_ps(_mm_mul_ps(d, w[8 - q]), ov[8 - q]));
        _mm_store_ps(&block->hybrid[9 + q][sb], _mm_add_ps(_mm_mul_ps(d, w[9 + q]), ov[9 + q]));
        ov[8 - q] = _mm_mul_ps(s, w[26 - q]);
        ov[9 + q] = _mm_mul_ps(s, w[27 + q]);
    }
    transpose_out(block->overlap[sb], ov);
}

// Short IMDCT of subbands sb..sb+3 (sb a multiple of 4): imdct_short on vectors.
inline void imdct_short4_vectors(ChannelBlock* block, int sb)
{
    __m128 x[18], ov[18];
    transpose_in(block->xr + 18 * sb, x);
    transpose_in(block->overlap[sb], ov);
    const __m128 zero = _mm_setzero_ps();
    __m128 out[36];
#pragma GCC unroll 18
    for (int i = 0; i < 36; i++)
        out[i] = zero;
    const __m128* w = imdct_vectors.window[2];
    const __m128 c30 = _mm_set1_ps(0.866025404f), half = _mm_set1_ps(0.5f);
#pragma GCC unroll 18
    for (int win = 0; win < 3; win++) {
        __m128 u[6];
#pragma GCC unroll 18
        for (int k = 0; k < 6; k++)
            u[k] = x[3 * k + win];
#pragma GCC unroll 18
        for (int k = 5; k > 0; k--)
            u[k] = _mm_add_ps(u[k], u[k - 1]);
        u[5] = _mm_add_ps(u[5], u[3]);
        u[3] = _mm_add_ps(u[3], u[1]);
        __m128 even[3], odd[3];
        __m128 e_mid = _mm_add_ps(u[0], _mm_mul_ps(u[4], half));
        __m128 e_side = _mm_mul_ps(u[2], c30);
        even[0] = _mm_add_ps(e_mid, e_side);
        even[1] = _mm_sub_ps(u[0], u[4]);
        even[2] = _mm_sub_ps(e_mid, e_side);
        __m128 o_mid = _mm_add_ps(u[1], _mm_mul_ps(u[5], half));
        __m128 o_side = _mm_mul_ps(u[3], c30);
        odd[0] = _mm_add_ps(o_mid, o_side);
        odd[1] = _mm_sub_ps(u[1], u[5]);
        odd[2] = _mm_sub_ps(o_mid, o_side);
        __m128* o = out + 6 + 6 * win;
#pragma GCC unroll 18
        for (int q = 0; q < 3; q++) {
            __m128 t = _mm_mul_ps(odd[q], _mm_set1_ps(imdct.twiddle12[q]));
            __m128 d = _mm_sub_ps(even[q], t);
            __m128 s = _mm_add_ps(even[q], t);
            o[2 - q] = _mm_add_ps(o[2 - q], _mm_mul_ps(d, w[2 - q]));
            o[3 + q] = _mm_add_ps(o[3 + q], _mm_mul_ps(d, w[3 + q]));
            o[8 - q] = _mm_add_ps(o[8 - q], _mm_mul_ps(s, w[8 - q]));
            o[9 + q] = _mm_add_ps(o[9 + q], _mm_mul_ps(s, w[9 + q]));
        }
    }
#pragma GCC unroll 18
    for (int t = 0; t < 18; t++) {
        _mm_store_ps(&block->hybrid[t][sb], _mm_add_ps(out[t], ov[t]));
        ov[t] = out[t + 18];
    }
    transpose_out(block->overlap[sb], ov);
}

// The vector IMDCTs in SSE2 encoding, and with the same operations in AVX's
// three-operand encoding, which saves register copies (same results).
static void imdct_long4(ChannelBlock* block, int sb, int block_type)
{
    imdct_long4_vectors(block, sb, block_type);
}

static void imdct_short4(ChannelBlock* block, int sb)
{
    imdct_short4_vectors(block, sb);
}

__attribute__((target("avx"), flatten)) static void imdct_long4_avx(ChannelBlock* block, int sb, int block_type)
{
    imdct_long4_vectors(block, sb, block_type);
}

__attribute__((target("avx"), flatten)) static void imdct_short4_avx(ChannelBlock* block, int sb)
{
    imdct_short4_vectors(block, sb);
}

#endif
}  // namespace

void layer3_ms_stereo(ChannelBlock* left, ChannelBlock* right)
{
    float* a = left->xr;
    float* b = right->xr;
    for (int j = 0; j < 576; j++) {
        float m = a[j], s = b[j];
        a[j] = m + s;
        b[j] = m - s;
    }
}

void layer3_antialias(LayerState* state, int granule, int channel)
{
    const GranuleInfo* gi = &state->layer3.granule[granule][channel];
    float* xr = state->layer3.channel[channel].xr;
    int boundaries;
    if (gi->block_type == BLOCK_TYPE_SHORT)
        boundaries = gi->mixed_block_flag ? 1 : 0;
    else
        boundaries = 31;
    // Boundaries above the non-zero lines have zeros on both sides.
    int needed = state->layer3.nonzero_lines[channel] / 18 + 1;
    if (boundaries > needed)
        boundaries = needed;
    for (int sb = 0; sb < boundaries; sb++) {
        float* lo = xr + 18 * sb + 17;
        float* hi = xr + 18 * sb + 18;
#if OSTREL_SSE2
        // Lines 17 - i below the boundary and 18 + i above it, i = 0..7.
        for (int i = 0; i < 8; i += 4) {
            __m128 l = _mm_loadu_ps(lo - i - 3);
            l = _mm_shuffle_ps(l, l, _MM_SHUFFLE(0, 1, 2, 3));
            __m128 u = _mm_loadu_ps(hi + i);
            __m128 cs = _mm_load_ps(alias.cs + i), ca = _mm_load_ps(alias.ca + i);
            __m128 nl = _mm_sub_ps(_mm_mul_ps(l, cs), _mm_mul_ps(u, ca));
            __m128 nu = _mm_add_ps(_mm_mul_ps(u, cs), _mm_mul_ps(l, ca));
            _mm_storeu_ps(lo - i - 3, _mm_shuffle_ps(nl, nl, _MM_SHUFFLE(0, 1, 2, 3)));
            _mm_storeu_ps(hi + i, nu);
        }
#else
        for (int i = 0; i < 8; i++) {
            float l = lo[-i], u = hi[i];
            lo[-i] = l * alias.cs[i] - u * alias.ca[i];
            hi[i] = u * alias.cs[i] + l * alias.ca[i];
        }
#endif
    }
}

void imdct_long(ChannelBlock* block, int subband, int block_type)
{
    float* x = block->xr + 18 * subband;
    // Prefix sums: x[k] + x[k - 1], then over the odd entries x[k] + x[k - 2].
    for (int k = 17; k > 0; k--)
        x[k] += x[k - 1];
    for (int k = 17; k > 2; k -= 2)
        x[k] += x[k - 2];
    float even[9], odd[9];
    kernel9(x, even);
    kernel9(x + 1, odd);
    const float* w = imdct.window[block_type][subband & 1];
    float* overlap = block->overlap[subband];
    float* out = &block->hybrid[0][subband];
    for (int q = 0; q < 9; q++) {
        float t = odd[q] * imdct.twiddle36[q];
        float d = even[q] - t;  // outputs 8 - q and 9 + q
        float s = even[q] + t;  // outputs 26 - q and 27 + q
        out[32 * (8 - q)] = d * w[8 - q] + overlap[8 - q];
        out[32 * (9 + q)] = d * w[9 + q] + overlap[9 + q];
        overlap[8 - q] = s * w[26 - q];
        overlap[9 + q] = s * w[27 + q];
    }
}

void imdct_short(ChannelBlock* block, int subband)
{
    const float* x = block->xr + 18 * subband;
    const float* w = imdct.window[2][subband & 1];
    float out[36] = {0};
    for (int win = 0; win < 3; win++) {
        float u[6];
        for (int k = 0; k < 6; k++)
            u[k] = x[3 * k + win];
        for (int k = 5; k > 0; k--)
            u[k] += u[k - 1];
        u[5] += u[3];
        u[3] += u[1];
        // 3-point kernels over the even and the odd entries.
        const float c30 = 0.866025404f;
        float even[3] = {u[0] + u[2] * c30 + u[4] * 0.5f, u[0] - u[4], 0};
        float odd[3] = {u[1] + u[3] * c30 + u[5] * 0.5f, u[1] - u[5], 0};
        even[2] = u[0] - u[2] * c30 + u[4] * 0.5f;
        odd[2] = u[1] - u[3] * c30 + u[5] * 0.5f;
        float* o = out + 6 + 6 * win;
        for (int q = 0; q < 3; q++) {
            float t = odd[q] * imdct.twiddle12[q];
            float d = even[q] - t;  // outputs 2 - q and 3 + q
            float s = even[q] + t;  // outputs 8 - q and 9 + q
            o[2 - q] += d * w[2 - q];
            o[3 + q] += d * w[3 + q];
            o[8 - q] += s * w[8 - q];
            o[9 + q] += s * w[9 + q];
        }
    }
    float* overlap = block->overlap[subband];
    for (int t = 0; t < 18; t++) {
        block->hybrid[t][subband] = out[t] + overlap[t];
        overlap[t] = out[t + 18];
    }
}

int layer3_zero_subband(int nonzero_lines)
{
    // One subband more than the non-zero lines reach: alias reduction spreads
    // the last of them across the boundary.
    int sb = (nonzero_lines + 17) / 18 + 1;
    return sb < 32 ? sb : 32;
}

// The IMDCT of an all-zero spectrum: the overlap alone.
static void imdct_zero(ChannelBlock* block, int subband)
{
    float* overlap = block->overlap[subband];
    for (int t = 0; t < 18; t++) {
        block->hybrid[t][subband] = overlap[t];
        overlap[t] = 0.0f;
    }
}

void layer3_imdct(ChannelBlock* block, const GranuleInfo* gi, int zero_from)
{
    int sb = 0;
    // The two lowest subbands of a granule with mixed_block_flag take the
    // normal window, whatever the block type (ISO 11172-3 2.4.3.4.10.3; the
    // reference decoder does the same for start and stop blocks).
    if (gi->mixed_block_flag) {
        imdct_long(block, 0, 0);
        imdct_long(block, 1, 0);
        sb = 2;
    }
    if (zero_from < sb)
        zero_from = sb;
    if (gi->block_type == BLOCK_TYPE_SHORT) {
#if OSTREL_SSE2
        for (; sb & 3; sb++)
            imdct_short(block, sb);
        void (*short4)(ChannelBlock*, int) = cpu_use_avx ? imdct_short4_avx : imdct_short4;
        for (; sb < zero_from; sb += 4)
            short4(block, sb);
#endif
        for (; sb < zero_from; sb++)
            imdct_short(block, sb);
    } else {
#if OSTREL_SSE2
        for (; sb & 3; sb++)
            imdct_long(block, sb, sb < 2 ? 0 : gi->block_type);
        void (*long4)(ChannelBlock*, int, int) = cpu_use_avx ? imdct_long4_avx : imdct_long4;
        for (; sb < zero_from; sb += 4)
            long4(block, sb, gi->block_type);
#endif
        for (; sb < zero_from; sb++)
            imdct_long(block, sb, gi->block_type);
    }
    for (; sb < 32; sb++)
        imdct_zero(block, sb);
}

void layer3_mix_channels(ChannelBlock* left, const ChannelBlock* right, int time_slot)
{
    float* a = left->hybrid[time_slot];
    const float* b = right->hybrid[time_slot];
    for (int sb = 0; sb < 32; sb++)
        a[sb] = (a[sb] + b[sb]) * 0.5f;
}
