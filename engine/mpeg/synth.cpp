#include "synth.h"

#include "cpu_features.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#if OSTREL_SSE2
#include <immintrin.h>
#endif

namespace {

// Butterfly factors of the fast DCT: for a transform of size N,
// 1 / (2 cos((2i + 1) pi / 2N)), i = 0 .. N/2 - 1.
struct DctFactors {
    float n32[16], n16[8], n8[4], n4[2], n2[1];
    DctFactors()
    {
        fill(n32, 32);
        fill(n16, 16);
        fill(n8, 8);
        fill(n4, 4);
        fill(n2, 2);
    }
    static void fill(float* f, int n)
    {
        for (int i = 0; i < n / 2; i++)
            f[i] = (float)(1.0 / (2.0 * cos((2 * i + 1) * M_PI / (2.0 * n))));
    }
    const float* get(int n) const
    {
        return n == 32 ? n32 : n == 16 ? n16 : n == 8 ? n8 : n == 4 ? n4 : n2;
    }
};
const DctFactors dct_factors;

// DCT-II of size N, X[n] = sum x[k] cos(pi n (2k + 1) / 2N), by Lee's
// factorisation: the even outputs are the half-size transform of the sums, the
// odd ones adjacent pairs of the half-size transform of the scaled differences.
template <int N>
struct Dct {
    static inline void run(const float* x, float* X)
    {
        const float* f = dct_factors.get(N);
        float a[N / 2], b[N / 2], A[N / 2], B[N / 2];
        for (int k = 0; k < N / 2; k++) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * f[k];
        }
        Dct<N / 2>::run(a, A);
        Dct<N / 2>::run(b, B);
        for (int m = 0; m < N / 2 - 1; m++) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + B[m + 1];
        }
        X[N - 2] = A[N / 2 - 1];
        X[N - 1] = B[N / 2 - 1];
    }
};

template <>
struct Dct<1> {
    static inline void run(const float* x, float* X) { X[0] = x[0]; }
};

#if !OSTREL_SSE2
// Rounds to the nearest integer, ties to even, and clips to 16 bits.
inline int16_t round_clip(float v)
{
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    // Adding 1.5 x 2^23 leaves the rounded integer in the low mantissa bits.
    float biased = v + 12582912.0f;
    int32_t bits;
    memcpy(&bits, &biased, sizeof bits);
    return (int16_t)(bits - 0x4B400000);
}
#endif

// mu-law codes by the rule of G.711 for the 16-bit value -8(i + 1) (i >= 0)
// or -8i (i < 0), stored for index -1024 .. 1023.
struct MulawTable {
    unsigned char codes[2048];
    MulawTable()
    {
        for (int i = -1024; i < 1024; i++) {
            int v = i >= 0 ? i + 1 : -i;
            int w = v + 16;
            int e = 0;
            while (w >= 32 << e)
                e++;
            int mantissa = w / (1 << e) - 16;
            int code = 16 * e + mantissa;
            codes[i + 1024] = (unsigned char)(code ^ (i >= 0 ? 0x7F : 0xFF));
        }
    }
};
const MulawTable mulaw;

}  // namespace

const unsigned char* const mulaw_table = mulaw.codes + 1024;

SynthFilter* synth_new(void)
{
    SynthFilter* f = (SynthFilter*)calloc(1, sizeof(SynthFilter));
    if (!f)
        return NULL;
    // The windowing reads the rows with aligned vector loads.
    for (float*& buffer : f->buffers) {
        buffer = (float*)aligned_alloc(SYNTH_BUFFER_ALIGNMENT, SYNTH_BUFFER_FLOATS * sizeof(float));
        if (!buffer) {
            synth_free(f);
            return NULL;
        }
        memset(buffer, 0, SYNTH_BUFFER_FLOATS * sizeof(float));
    }
    f->current = f->buffers[0];
    f->stride = 1;
    return f;
}

void synth_free(SynthFilter* f)
{
    if (!f)
        return;
    free(f->buffers[0]);
    free(f->buffers[1]);
    free(f);
}

void synth_reset(SynthFilter* f)
{
    memset(f->buffers[0], 0, SYNTH_BUFFER_FLOATS * sizeof(float));
    memset(f->buffers[1], 0, SYNTH_BUFFER_FLOATS * sizeof(float));
    f->current = f->buffers[0];
    f->offset = 0;
}

// Stores the matrixing result V, from the DCT-II X of the subband samples,
// in column `offset` of both buffers.
static void store_columns(SynthFilter* f, const float* X)
{
    float* cur = f->current;
    float* other = f->current == f->buffers[0] ? f->buffers[1] : f->buffers[0];
    int o = f->offset;
    // V[k] = X[16 + k] and V[32 + k] = -X[16 - k] for k = 0..16 (V[16] = 0).
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) {
        cur[16 * k + o] = X[16 + k];
        other[16 * k + o] = -X[16 - k];
    }
    cur[256 + o] = 0.0f;
    other[256 + o] = -X[0];
}

#if OSTREL_SSE2

namespace {

// The butterfly factors of the 32- and 16-point stages as vectors along the
// data, those of the 8-point stage splatted, and the 4-point DCT-II as a
// matrix of splatted cos(pi n (2k + 1) / 8).
struct DctVectors {
    __m128 f32[4], f16[2], f8[4];
    __m128 c4[4][4];
    DctVectors()
    {
        for (int j = 0; j < 4; j++)
            f32[j] = _mm_loadu_ps(dct_factors.n32 + 4 * j);
        for (int j = 0; j < 2; j++)
            f16[j] = _mm_loadu_ps(dct_factors.n16 + 4 * j);
        for (int j = 0; j < 4; j++)
            f8[j] = _mm_set1_ps(dct_factors.n8[j]);
        for (int n = 0; n < 4; n++)
            for (int k = 0; k < 4; k++)
                c4[n][k] = _mm_set1_ps((float)cos(M_PI * n * (2 * k + 1) / 8.0));
    }
};
const DctVectors dct_vectors;

inline __m128 reverse(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// The first stage of a DCT-II of size 4n (n vectors): the sums x[k] + x[4n-1-k]
// and the differences scaled by the stage's factors f, n / 2 vectors each.
template <int n>
inline void lee_split(const __m128* x, const __m128* f, __m128* sums, __m128* diffs)
{
#pragma GCC unroll 8
    for (int j = 0; j < n / 2; j++) {
        __m128 mirror = reverse(x[n - 1 - j]);
        sums[j] = _mm_add_ps(x[j], mirror);
        diffs[j] = _mm_mul_ps(_mm_sub_ps(x[j], mirror), f[j]);
    }
}

// From the transform E of the sums and O of the scaled differences of a
// DCT-II of size 4n (n vectors each): X[2m] = E[m], X[2m + 1] = O[m] + O[m + 1].
inline void lee_combine(const __m128* E, const __m128* O, int n, __m128* X)
{
#pragma GCC unroll 8
    for (int j = 0; j < n; j++) {
        __m128 next = j + 1 < n ? O[j + 1] : _mm_setzero_ps();
        __m128 t = _mm_move_ss(O[j], next);  // O[4j+4], O[4j+1], O[4j+2], O[4j+3]
        __m128 odd = _mm_add_ps(O[j], _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1)));
        X[2 * j] = _mm_unpacklo_ps(E[j], odd);
        X[2 * j + 1] = _mm_unpackhi_ps(E[j], odd);
    }
}

// Four 4-point DCT-II side by side (one per lane), as a matrix product.
inline void lane_dct4(const __m128* x, __m128* X)
{
    const __m128(*c)[4] = dct_vectors.c4;
#pragma GCC unroll 8
    for (int n = 0; n < 4; n++)
        X[n] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x[0], c[n][0]), _mm_mul_ps(x[1], c[n][1])),
                          _mm_add_ps(_mm_mul_ps(x[2], c[n][2]), _mm_mul_ps(x[3], c[n][3])));
}

// Four 8-point DCT-II side by side (lane q of x[k] is input k of transform q):
// Lee's stage, then the two 4-point transforms as matrix products, whose
// rounding stays below that of the large factors of further Lee stages.
inline void lane_dct8(const __m128* x, __m128* X)
{
    __m128 a[4], b[4], A[4], B[4];
#pragma GCC unroll 8
    for (int k = 0; k < 4; k++) {
        a[k] = _mm_add_ps(x[k], x[7 - k]);
        b[k] = _mm_mul_ps(_mm_sub_ps(x[k], x[7 - k]), dct_vectors.f8[k]);
    }
    lane_dct4(a, A);
    lane_dct4(b, B);
#pragma GCC unroll 8
    for (int m = 0; m < 3; m++) {
        X[2 * m] = A[m];
        X[2 * m + 1] = _mm_add_ps(B[m], B[m + 1]);
    }
    X[6] = A[3];
    X[7] = B[3];
}

// The 32-point DCT-II by Lee's factorisation: the 32- and 16-point stages
// along the data, then the four 8-point transforms side by side in the lanes
// (the data transposed in and out).
inline void dct32_vectors(SynthFilter* f)
{
    const float* S = f->subbands;
    __m128 x[8], half[8], g[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; j++)
        x[j] = _mm_loadu_ps(S + 4 * j);
    lee_split<8>(x, dct_vectors.f32, half, half + 4);
    // g[2q], g[2q + 1]: the inputs 0..3 and 4..7 of 8-point transform q.
    lee_split<4>(half, dct_vectors.f16, g, g + 2);
    lee_split<4>(half + 4, dct_vectors.f16, g + 4, g + 6);
    // Lane q of t[k] is input k of transform q.
    __m128 t[8], T[8];
#pragma GCC unroll 8
    for (int h = 0; h < 2; h++) {
        t[4 * h] = g[h];
        t[4 * h + 1] = g[2 + h];
        t[4 * h + 2] = g[4 + h];
        t[4 * h + 3] = g[6 + h];
        _MM_TRANSPOSE4_PS(t[4 * h], t[4 * h + 1], t[4 * h + 2], t[4 * h + 3]);
    }
    lane_dct8(t, T);
#pragma GCC unroll 8
    for (int h = 0; h < 2; h++) {
        _MM_TRANSPOSE4_PS(T[4 * h], T[4 * h + 1], T[4 * h + 2], T[4 * h + 3]);
        g[h] = T[4 * h];
        g[2 + h] = T[4 * h + 1];
        g[4 + h] = T[4 * h + 2];
        g[6 + h] = T[4 * h + 3];
    }
    __m128 E[4], O[4], out[8];
    lee_combine(g, g + 2, 2, E);
    lee_combine(g + 4, g + 6, 2, O);
    lee_combine(E, O, 4, out);
    alignas(16) float X[32];
#pragma GCC unroll 8
    for (int j = 0; j < 8; j++)
        _mm_store_ps(X + 4 * j, out[j]);
    store_columns(f, X);
}

void dct32_sse2(SynthFilter* f)
{
    dct32_vectors(f);
}

// The same operations in AVX's three-operand encoding, which saves the
// register copies of the two-operand SSE2 one.
__attribute__((target("avx"), flatten)) void dct32_avx(SynthFilter* f)
{
    dct32_vectors(f);
}

}  // namespace

void synth_dct32(SynthFilter* f)
{
    if (cpu_use_avx)
        dct32_avx(f);
    else
        dct32_sse2(f);
}

#else

void synth_dct32(SynthFilter* f)
{
    float X[32];
    Dct<32>::run(f->subbands, X);
    store_columns(f, X);
}

#endif

#if OSTREL_SSE2

// Sums of four vectors, lane i = the sum of v_i's lanes.
static inline __m128 sum4(__m128 v0, __m128 v1, __m128 v2, __m128 v3)
{
    __m128 t0 = _mm_unpacklo_ps(v0, v1), t1 = _mm_unpackhi_ps(v0, v1);
    __m128 t2 = _mm_unpacklo_ps(v2, v3), t3 = _mm_unpackhi_ps(v2, v3);
    __m128 a = _mm_add_ps(t0, t1), b = _mm_add_ps(t2, t3);
    return _mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a));
}

// Rounds four sums to nearest (ties to even, the default rounding mode),
// clips them to 16 bits and stores them `stride` samples apart. The clip comes
// first: a sum beyond the 32-bit range would convert to INT_MIN whatever its sign.
static inline int16_t* store4(__m128 sums, int16_t* out, int stride)
{
    sums = _mm_max_ps(_mm_min_ps(sums, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
    __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(sums), _mm_setzero_si128());
    out[0] = (int16_t)_mm_extract_epi16(packed, 0);
    out[stride] = (int16_t)_mm_extract_epi16(packed, 1);
    out[2 * stride] = (int16_t)_mm_extract_epi16(packed, 2);
    out[3 * stride] = (int16_t)_mm_extract_epi16(packed, 3);
    return out + 4 * stride;
}

namespace {

// The window laid out per offset o (current buffer A for even o, B for odd) so
// that every output sample is one aligned dot product with a buffer row:
// sample n (0..16) is row n of table o times buffer row n, sample 16 + r
// (r = 1..15) is row 16 + r times buffer row 16 - r. For the latter the
// window slice is stored reversed with the signs (-1)^(k + 1) (A) or (-1)^k
// (B) applied, k counting along the buffer row.
struct WindowTable {
    alignas(32) float rows[16][32][16];
    WindowTable()
    {
        for (int o = 0; o < 16; o++) {
            for (int n = 0; n < 16; n++)
                for (int k = 0; k < 16; k++)
                    rows[o][n][k] = synthesis_window[32 * n + 16 - o + k];
            for (int k = 0; k < 16; k++)
                rows[o][16][k] = synthesis_window[528 - o + k];
            for (int m = 0; m < 15; m++) {
                const float* w = synthesis_window + 480 + o - 32 * m;
                for (int j = 0; j < 16; j++) {
                    int k = 15 - j;  // w[j] meets buffer column k
                    bool negative = (o % 2 == 0) == (j % 2 == 0);
                    rows[o][17 + m][k] = negative ? -w[j] : w[j];
                }
            }
        }
    }
};
const WindowTable window_table;

// Window row w (16 coefficients) times buffer row v, both aligned: the
// products of the four quarters summed as (q0 + q2) + (q1 + q3).
inline __m128 dot16(const float* w, const float* v)
{
    __m128 a = _mm_mul_ps(_mm_load_ps(w), _mm_load_ps(v));
    __m128 b = _mm_mul_ps(_mm_load_ps(w + 4), _mm_load_ps(v + 4));
    a = _mm_add_ps(a, _mm_mul_ps(_mm_load_ps(w + 8), _mm_load_ps(v + 8)));
    b = _mm_add_ps(b, _mm_mul_ps(_mm_load_ps(w + 12), _mm_load_ps(v + 12)));
    return _mm_add_ps(a, b);
}

// The 32 output samples: sample i is the dot product of row i of the offset's
// window table with buffer row i (i <= 16) or 32 - i (i > 16).
void window_sse2(SynthFilter* f)
{
    const float* c = f->current;
    const float(*w)[16] = window_table.rows[f->offset];
    const int stride = f->stride;
    int16_t* out = f->output;
#pragma GCC unroll 8
    for (int i = 0; i < 32; i += 4) {
        __m128 d[4];
#pragma GCC unroll 4
        for (int j = 0; j < 4; j++) {
            int r = i + j;
            d[j] = dot16(w[r], c + 16 * (r <= 16 ? r : 32 - r));
        }
        out = store4(sum4(d[0], d[1], d[2], d[3]), out, stride);
    }
    f->output = out;
}

// Rows r and r + 1 with 8-lane vectors: lanes 0..3 hold the dot product of
// row r as dot16 computes it, (q0 + q2) + (q1 + q3), lanes 4..7 that of r + 1.
__attribute__((target("avx"))) inline __m256 dot16_pair_avx(const float (*w)[16], const float* c, int r)
{
    const float* v0 = c + 16 * (r <= 16 ? r : 32 - r);
    const float* v1 = c + 16 * (r + 1 <= 16 ? r + 1 : 31 - r);
    __m256 h0 = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(w[r]), _mm256_loadu_ps(v0)),
                              _mm256_mul_ps(_mm256_load_ps(w[r] + 8), _mm256_loadu_ps(v0 + 8)));
    __m256 h1 = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(w[r + 1]), _mm256_loadu_ps(v1)),
                              _mm256_mul_ps(_mm256_load_ps(w[r + 1] + 8), _mm256_loadu_ps(v1 + 8)));
    return _mm256_add_ps(_mm256_permute2f128_ps(h0, h1, 0x20), _mm256_permute2f128_ps(h0, h1, 0x31));
}

// window_sse2 with AVX vectors, eight samples at a time: the same products
// and sums in the same order, so the samples are identical.
__attribute__((target("avx"))) void window_avx(SynthFilter* f)
{
    const float* c = f->current;
    const float(*w)[16] = window_table.rows[f->offset];
    const int stride = f->stride;
    int16_t* out = f->output;
#pragma GCC unroll 4
    for (int i = 0; i < 32; i += 8) {
        __m256 p01 = dot16_pair_avx(w, c, i), p23 = dot16_pair_avx(w, c, i + 2);
        __m256 p45 = dot16_pair_avx(w, c, i + 4), p67 = dot16_pair_avx(w, c, i + 6);
        // sum4 in each 128-bit half: samples i, i+2, i+4, i+6 | i+1, i+3, i+5, i+7.
        __m256 a = _mm256_add_ps(_mm256_unpacklo_ps(p01, p23), _mm256_unpackhi_ps(p01, p23));
        __m256 b = _mm256_add_ps(_mm256_unpacklo_ps(p45, p67), _mm256_unpackhi_ps(p45, p67));
        __m256 sums = _mm256_add_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)));
        sums = _mm256_max_ps(_mm256_min_ps(sums, _mm256_set1_ps(32767.0f)), _mm256_set1_ps(-32768.0f));
        __m256i n = _mm256_cvtps_epi32(sums);
        __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(n), _mm256_extractf128_si256(n, 1));
        out[0] = (int16_t)_mm_extract_epi16(packed, 0);
        out[stride] = (int16_t)_mm_extract_epi16(packed, 4);
        out[2 * stride] = (int16_t)_mm_extract_epi16(packed, 1);
        out[3 * stride] = (int16_t)_mm_extract_epi16(packed, 5);
        out[4 * stride] = (int16_t)_mm_extract_epi16(packed, 2);
        out[5 * stride] = (int16_t)_mm_extract_epi16(packed, 6);
        out[6 * stride] = (int16_t)_mm_extract_epi16(packed, 3);
        out[7 * stride] = (int16_t)_mm_extract_epi16(packed, 7);
        out += 8 * stride;
    }
    f->output = out;
}

}  // namespace


void synth_window(SynthFilter* f)
{
    if (cpu_use_avx)
        window_avx(f);
    else
        window_sse2(f);
}

#else

void synth_window(SynthFilter* f)
{
    const float* c = f->current;
    const float* T = synthesis_window;
    const int o = f->offset;
    const int stride = f->stride;
    int16_t* out = f->output;

    for (int n = 0; n < 16; n++) {
        const float* w = T + 32 * n + 16 - o;
        const float* v = c + 16 * n;
        float sum = 0.0f;
        for (int k = 0; k < 16; k++)
            sum += w[k] * v[k];
        *out = round_clip(sum);
        out += stride;
    }

    {
        const float* w = T + 528 - o;
        const float* v = c + 256;
        float sum = 0.0f;
        for (int k = (c == f->buffers[0]) ? 1 : 0; k < 16; k += 2)
            sum += w[k] * v[k];
        *out = round_clip(sum);
        out += stride;
    }

    // s_k = (-1)^(k + 1) in buffer A, (-1)^k in buffer B.
    const float sign = c == f->buffers[0] ? -1.0f : 1.0f;
    for (int m = 0; m < 15; m++) {
        const float* w = T + 480 + o - 32 * m;
        const float* v = c + 16 * (15 - m) + 15;
        float even = 0.0f, odd = 0.0f;
        for (int k = 0; k < 16; k += 2) {
            even += w[k] * v[-k];
            odd += w[k + 1] * v[-k - 1];
        }
        *out = round_clip(sign * (even - odd));
        out += stride;
    }
    f->output = out;
}

#endif

void synth_frame(SynthFilter* f)
{
    synth_dct32(f);
    synth_window(f);
    f->offset = (f->offset - 1) & 15;
    f->current = f->current == f->buffers[0] ? f->buffers[1] : f->buffers[0];
}

void synth_silence(SynthFilter* f)
{
    if (!f)
        return;
    for (int n = 0; n < 32; n++) {
        *f->output = 0;
        f->output += f->stride;
    }
}

void pcm_to_u8(int16_t* samples, int count, int stereo, int caps)
{
    (void)stereo;
    (void)caps;
    unsigned char* out = (unsigned char*)samples;
    for (int i = 0; i < count; i++)
        out[i] = (unsigned char)(samples[i] / 256 + 128);
}

void pcm_to_mulaw(int16_t* samples, int count, int stereo, int caps)
{
    (void)stereo;
    (void)caps;
    unsigned char* out = (unsigned char*)samples;
    for (int i = 0; i < count; i++)
        out[i] = mulaw_table[samples[i] / 32];
}
