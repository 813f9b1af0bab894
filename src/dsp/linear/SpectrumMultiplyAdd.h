#pragma once

namespace quarel
{
/**
    The convolution's inner loop: a sum of complex products of spectra pairs, bin by bin, with the
    spectra kept as separate real and imaginary arrays.

    sum (+)= sum over p < count of x[p] * h[p], where x[p] is a[p], or a[p] encoded to mid
    (0.5 (a + b)) or to side (0.5 (a - b)). Runs with the widest instructions the processor has:
    AVX2 with fused multiply-adds where present, else four floats at a time (SSE, which every x86-64
    processor has, or NEON); the plain loop is the reference the others are held to.
*/
class SpectrumMultiplyAdd
{
public:
    enum class Encode { none, mid, side };
    enum class Isa { scalar, quad, avx2 };

    struct Terms
    {
        const float* const* aRe;
        const float* const* aIm;
        const float* const* bRe; // read only when encoding
        const float* const* bIm;
        const float* const* hRe;
        const float* const* hIm;
        int count;
    };

    /** The fastest instruction set this processor runs, found once. */
    static Isa best() noexcept;
    static bool isSupported (Isa isa) noexcept;

    /**
        sum over bins (any number) with the given instruction set, which must be supported; add false
        starts from zero instead of the sum's contents.
    */
    static void run (Isa isa, Encode encode, float* sumRe, float* sumIm, bool add, int bins, const Terms& terms) noexcept;
};
}
