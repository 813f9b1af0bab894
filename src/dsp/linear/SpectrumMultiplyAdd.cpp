/*
 * Computes the bin-by-bin sum of complex products in three interchangeable loops: a plain one, a
 * four-wide one on Quad, and, on x86-64, an AVX2 one with fused multiply-adds. run turns the
 * encoding into a template argument, so the mid/side branches inside the loops are fixed at
 * compile time, and dispatch then picks the loop by instruction set. The wider loops cover whole
 * vectors and hand the leftover bins to the plain loop, so any bin count works. best and
 * isSupported probe the processor once and keep the answer in statics.
 */
#include "SpectrumMultiplyAdd.h"

#include "dsp/Quad.h"

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>
 // Defined only on x86-64; elsewhere the AVX2 loop and the processor probe are compiled out, and
 // isSupported rejects avx2.
 #define QUAREL_MAC_X86 1
#endif

namespace quarel
{
namespace
{
    using Encode = SpectrumMultiplyAdd::Encode;
    using Terms = SpectrumMultiplyAdd::Terms;

    // Bins from..bins one at a time, in the order and rounding of the four-wide loop below.
    template <Encode encode>
    void scalarBins (float* sumRe, float* sumIm, bool add, int from, int bins, const Terms& t) noexcept
    {
        // from lets the vector loops hand over their tail: with bins 10, quadBins covers 0..7 and
        // this loop runs bins 8 and 9.
        for (int i = from; i < bins; ++i)
        {
            // With add false the accumulator starts at zero, so the sum's old contents are never
            // read and need no clearing.
            float re = add ? sumRe[i] : 0.0f;
            float im = add ? sumIm[i] : 0.0f;
            for (int p = 0; p < t.count; ++p)
            {
                float xr = t.aRe[p][i];
                float xi = t.aIm[p][i];
                if (encode == Encode::mid)
                {
                    xr = 0.5f * (xr + t.bRe[p][i]);
                    xi = 0.5f * (xi + t.bIm[p][i]);
                }
                else if (encode == Encode::side)
                {
                    xr = 0.5f * (xr - t.bRe[p][i]);
                    xi = 0.5f * (xi - t.bIm[p][i]);
                }
                const float hr = t.hRe[p][i];
                const float hi = t.hIm[p][i];
                // (xr + i xi)(hr + i hi) = (xr hr - xi hi) + i (xr hi + xi hr), added term by term
                // in p order.
                re = re + (xr * hr - xi * hi);
                im = im + (xr * hi + xi * hr);
            }
            sumRe[i] = re;
            sumIm[i] = im;
        }
    }

    template <Encode encode>
    void quadBins (float* sumRe, float* sumIm, bool add, int bins, const Terms& t) noexcept
    {
        const Quad half = Quad::all (0.5f);
        // Rounds bins down to a multiple of four: bins 13 gives whole 12, and bin 12 goes to
        // scalarBins.
        const int whole = bins & ~3;
        for (int i = 0; i < whole; i += 4)
        {
            Quad re = add ? Quad::load (sumRe + i) : Quad();
            Quad im = add ? Quad::load (sumIm + i) : Quad();
            for (int p = 0; p < t.count; ++p)
            {
                Quad xr = Quad::load (t.aRe[p] + i);
                Quad xi = Quad::load (t.aIm[p] + i);
                if (encode == Encode::mid)
                {
                    xr = half * (xr + Quad::load (t.bRe[p] + i));
                    xi = half * (xi + Quad::load (t.bIm[p] + i));
                }
                else if (encode == Encode::side)
                {
                    xr = half * (xr - Quad::load (t.bRe[p] + i));
                    xi = half * (xi - Quad::load (t.bIm[p] + i));
                }
                const Quad hr = Quad::load (t.hRe[p] + i);
                const Quad hi = Quad::load (t.hIm[p] + i);
                re = re + (xr * hr - xi * hi);
                im = im + (xr * hi + xi * hr);
            }
            re.store (sumRe + i);
            im.store (sumIm + i);
        }
        scalarBins<encode> (sumRe, sumIm, add, whole, bins, t);
    }

#if QUAREL_MAC_X86
    // Eight bins per vector and two vectors per turn. Each product term has an accumulator of its own,
    // so that the fused multiply-adds of one turn do not wait for each other.
    struct Lanes8
    {
        // reA gathers xr*hr, reB the negated xi*hi, imA xr*hi and imB xi*hr; store8 adds each
        // pair. Fused products and split accumulators can make results differ from the plain loop
        // in the last bits.
        __m256 reA, reB, imA, imB;
    };

    template <Encode encode>
    __attribute__ ((target ("avx2,fma"))) inline __m256 input8 (const float* a, const float* b, int i) noexcept
    {
        const __m256 x = _mm256_loadu_ps (a + i);
        if (encode == Encode::none)
            return x;
        const __m256 y = _mm256_loadu_ps (b + i);
        // mid is 0.5 (a + b) and side is 0.5 (a - b); b is loaded only when encoding, so bRe and
        // bIm go unread for Encode::none.
        return _mm256_mul_ps (_mm256_set1_ps (0.5f), encode == Encode::mid ? _mm256_add_ps (x, y) : _mm256_sub_ps (x, y));
    }

    template <Encode encode>
    __attribute__ ((target ("avx2,fma"))) inline void accumulate8 (Lanes8& s, const Terms& t, int p, int i) noexcept
    {
        const __m256 xr = input8<encode> (t.aRe[p], t.bRe[p], i);
        const __m256 xi = input8<encode> (t.aIm[p], t.bIm[p], i);
        const __m256 hr = _mm256_loadu_ps (t.hRe[p] + i);
        const __m256 hi = _mm256_loadu_ps (t.hIm[p] + i);
        s.reA = _mm256_fmadd_ps (xr, hr, s.reA);
        s.reB = _mm256_fnmadd_ps (xi, hi, s.reB);
        s.imA = _mm256_fmadd_ps (xr, hi, s.imA);
        s.imB = _mm256_fmadd_ps (xi, hr, s.imB);
    }

    __attribute__ ((target ("avx2,fma"))) inline Lanes8 start8 (const float* sumRe, const float* sumIm, bool add, int i) noexcept
    {
        const __m256 zero = _mm256_setzero_ps();
        // Only the A accumulators start from the sum's contents; the B ones start at zero, so
        // store8's pairwise add counts the old sum once.
        return { add ? _mm256_loadu_ps (sumRe + i) : zero, zero, add ? _mm256_loadu_ps (sumIm + i) : zero, zero };
    }

    __attribute__ ((target ("avx2,fma"))) inline void store8 (const Lanes8& s, float* sumRe, float* sumIm, int i) noexcept
    {
        _mm256_storeu_ps (sumRe + i, _mm256_add_ps (s.reA, s.reB));
        _mm256_storeu_ps (sumIm + i, _mm256_add_ps (s.imA, s.imB));
    }

    template <Encode encode>
    __attribute__ ((target ("avx2,fma"))) void avx2Bins (float* sumRe, float* sumIm, bool add, int bins, const Terms& t) noexcept
    {
        int i = 0;
        // Two vectors per turn while 16 bins remain, then one while 8 remain, then scalar: with
        // bins 40, bins 0..31 run in pairs, 32..39 singly, and none are scalar.
        for (; i + 16 <= bins; i += 16)
        {
            Lanes8 low = start8 (sumRe, sumIm, add, i);
            Lanes8 high = start8 (sumRe, sumIm, add, i + 8);
            for (int p = 0; p < t.count; ++p)
            {
                accumulate8<encode> (low, t, p, i);
                accumulate8<encode> (high, t, p, i + 8);
            }
            store8 (low, sumRe, sumIm, i);
            store8 (high, sumRe, sumIm, i + 8);
        }
        for (; i + 8 <= bins; i += 8)
        {
            Lanes8 s = start8 (sumRe, sumIm, add, i);
            for (int p = 0; p < t.count; ++p)
                accumulate8<encode> (s, t, p, i);
            store8 (s, sumRe, sumIm, i);
        }
        scalarBins<encode> (sumRe, sumIm, add, i, bins, t);
    }

    bool cpuHasAvx2() noexcept
    {
        // Initialises the processor-feature data, so the checks below also work when this runs
        // during static initialization.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }
#endif

    template <Encode encode>
    void dispatch (SpectrumMultiplyAdd::Isa isa, float* sumRe, float* sumIm, bool add, int bins, const Terms& t) noexcept
    {
#if QUAREL_MAC_X86
        // Without x86 an avx2 request is not matched here and falls through to the four-wide loop.
        if (isa == SpectrumMultiplyAdd::Isa::avx2)
            return avx2Bins<encode> (sumRe, sumIm, add, bins, t);
#endif
        if (isa == SpectrumMultiplyAdd::Isa::scalar)
            return scalarBins<encode> (sumRe, sumIm, add, 0, bins, t);
        quadBins<encode> (sumRe, sumIm, add, bins, t);
    }
}

SpectrumMultiplyAdd::Isa SpectrumMultiplyAdd::best() noexcept
{
    // Probed on the first call only; the static's initialization is thread-safe under C++11.
    static const Isa isa = isSupported (Isa::avx2) ? Isa::avx2 : Isa::quad;
    return isa;
}

bool SpectrumMultiplyAdd::isSupported (Isa isa) noexcept
{
#if QUAREL_MAC_X86
    static const bool avx2 = cpuHasAvx2();
    // Every set but avx2 is always accepted; avx2 needs both AVX2 and FMA.
    return isa != Isa::avx2 || avx2;
#else
    return isa != Isa::avx2;
#endif
}

void SpectrumMultiplyAdd::run (Isa isa, Encode encode, float* sumRe, float* sumIm, bool add, int bins, const Terms& terms) noexcept
{
    // The encoding becomes a template argument here, so the inner loops carry no run-time branch
    // on it.
    if (encode == Encode::mid)
        dispatch<Encode::mid> (isa, sumRe, sumIm, add, bins, terms);
    else if (encode == Encode::side)
        dispatch<Encode::side> (isa, sumRe, sumIm, add, bins, terms);
    else
        dispatch<Encode::none> (isa, sumRe, sumIm, add, bins, terms);
}
}
