/*
 * Wraps four floats for one instruction stream. It uses SSE where available, NEON on 64-bit ARM,
 * and otherwise a plain array with per-lane loops that give the same results. transpose turns four
 * rows of four consecutive samples, one row per channel, into four quads that each hold one sample
 * time across all four channels.
 */
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
 #include <xmmintrin.h>
 /* x64 always provides SSE, so its compiler macro alone selects this path. */
 #define QUAREL_QUAD_SSE 1
#elif defined(__aarch64__) || defined(_M_ARM64)
 #include <arm_neon.h>
 #define QUAREL_QUAD_NEON 1
#endif

namespace quarel
{
/** Four floats processed together, one per channel; each lane rounds exactly as a lone float would. */
struct Quad
{
#if QUAREL_QUAD_SSE
    /* The native register holding the four lanes; every operator is one intrinsic on it. */
    __m128 v;

    Quad() noexcept : v (_mm_setzero_ps()) {}
    explicit Quad (__m128 value) noexcept : v (value) {}
    static Quad all (float x) noexcept { return Quad (_mm_set1_ps (x)); }
    /* Unaligned load, so p only needs to point at four consecutive floats. */
    static Quad load (const float* p) noexcept { return Quad (_mm_loadu_ps (p)); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return Quad (_mm_add_ps (a.v, b.v)); }
    friend Quad operator- (Quad a, Quad b) noexcept { return Quad (_mm_sub_ps (a.v, b.v)); }
    friend Quad operator* (Quad a, Quad b) noexcept { return Quad (_mm_mul_ps (a.v, b.v)); }
#elif QUAREL_QUAD_NEON
    float32x4_t v;

    Quad() noexcept : v (vdupq_n_f32 (0.0f)) {}
    explicit Quad (float32x4_t value) noexcept : v (value) {}
    static Quad all (float x) noexcept { return Quad (vdupq_n_f32 (x)); }
    static Quad load (const float* p) noexcept { return Quad (vld1q_f32 (p)); }
    void store (float* p) const noexcept { vst1q_f32 (p, v); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return Quad (vaddq_f32 (a.v, b.v)); }
    friend Quad operator- (Quad a, Quad b) noexcept { return Quad (vsubq_f32 (a.v, b.v)); }
    friend Quad operator* (Quad a, Quad b) noexcept { return Quad (vmulq_f32 (a.v, b.v)); }
#else
    float v[4];

    Quad() noexcept : v { 0.0f, 0.0f, 0.0f, 0.0f } {}
    static Quad all (float x) noexcept { Quad q; for (auto& e : q.v) e = x; return q; }
    static Quad load (const float* p) noexcept { Quad q; for (int i = 0; i < 4; ++i) q.v[i] = p[i]; return q; }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }

    friend Quad operator+ (Quad a, Quad b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] += b.v[i]; return a; }
    friend Quad operator- (Quad a, Quad b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] -= b.v[i]; return a; }
    friend Quad operator* (Quad a, Quad b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] *= b.v[i]; return a; }
#endif
};

/** Four quads of four channels' samples from four rows of four consecutive samples each, and back. */
inline void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
#if QUAREL_QUAD_SSE
    /* The SSE macro transposes the four registers in place. */
    _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
#else
    /* The fallback goes through memory: it stores the rows, swaps indices, and reloads. */
    alignas (16) float m[4][4];
    a.store (m[0]);
    b.store (m[1]);
    c.store (m[2]);
    d.store (m[3]);
    float t[4][4];
    /* Row r of t gathers element r of every input, so a ends as {a0, b0, c0, d0} and d ends as
       {a3, b3, c3, d3}. */
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            t[r][k] = m[k][r];
    a = Quad::load (t[0]);
    b = Quad::load (t[1]);
    c = Quad::load (t[2]);
    d = Quad::load (t[3]);
#endif
}
}
