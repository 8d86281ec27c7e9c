#include "synth.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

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

// Rounds to the nearest integer, ties to even, and clips to 16 bits.
inline int16_t round_clip(float v)
{
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    // Adding 1.5 x 2^23 leaves the rounded integer in the low mantissa bits.
    union {
        float f;
        int32_t i;
    } u;
    u.f = v + 12582912.0f;
    return (int16_t)(u.i - 0x4B400000);
}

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
    f->buffers[0] = (float*)calloc(SYNTH_BUFFER_FLOATS, sizeof(float));
    f->buffers[1] = (float*)calloc(SYNTH_BUFFER_FLOATS, sizeof(float));
    if (!f->buffers[0] || !f->buffers[1]) {
        synth_free(f);
        return NULL;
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

void synth_dct32(SynthFilter* f)
{
    float X[32];
    Dct<32>::run(f->subbands, X);
    float* cur = f->current;
    float* other = f->current == f->buffers[0] ? f->buffers[1] : f->buffers[0];
    int o = f->offset;
    // V[k] = X[16 + k] and V[32 + k] = -X[16 - k] for k = 0..16 (V[16] = 0).
    for (int k = 0; k < 16; k++) {
        cur[16 * k + o] = X[16 + k];
        other[16 * k + o] = -X[16 - k];
    }
    cur[256 + o] = 0.0f;
    other[256 + o] = -X[0];
}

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
