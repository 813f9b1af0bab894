/*
 * Checks once whether the processor has AVX, lets callers switch the wide path off, and runs a
 * bank's boost and cut groups together in 256-bit registers. Each register holds the boost group's
 * two lanes in its low half and the cut group's two lanes in its high half. runGroups picks a
 * Pair<N, Q> shape from a table. runPair offsets the groups by one sample, so each step moves
 * boost on sample i and cut on sample i - 1. Outside GCC on x86, available() reports false and
 * runGroups does nothing.
 */
#include "WideGroups.h"

#include <atomic>
#include <cstddef>
#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && ! defined(__clang__)
 #define QUAREL_WIDE_GROUPS 1
 #include <immintrin.h>
#endif

namespace quarel::wide
{
namespace
{
    // allow can switch the wide path off at run time; relaxed order suffices because only the flag
    // itself is read.
    std::atomic<bool> allowed { true };

    bool processorHasWideRegisters() noexcept
    {
#if QUAREL_WIDE_GROUPS
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx");
#else
        return false;
#endif
    }

    // Asked once when the library loads, so the audio thread's first block never runs a guarded static's first use.
    const bool processorHasThem = processorHasWideRegisters();
}

bool available() noexcept
{
    return processorHasThem && allowed.load (std::memory_order_relaxed);
}

void allow (bool value) noexcept { allowed.store (value, std::memory_order_relaxed); }
}

#if QUAREL_WIDE_GROUPS
// Everything from here on is built for the wide registers and called only after the check above. It uses
// nothing inline from outside this file, so no shared inline function is ever built for them.
#pragma GCC push_options
#pragma GCC target("avx")

namespace quarel::wide
{
namespace
{
    struct W
    {
        __m256d v;
    };

    inline W operator+ (W a, W b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    inline W operator- (W a, W b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    inline W operator* (W a, W b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
    inline W zero() noexcept { return { _mm256_setzero_pd() }; }

    // Boost lanes low, cut lanes high.
    inline W join (const double* boost, const double* cut) noexcept
    {
        // Reads two doubles from each pointer: one Lanes value per group.
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (boost)), _mm_loadu_pd (cut), 1) };
    }

    inline W joinOrZero (const double* boost, bool boostReal, const double* cut, bool cutReal) noexcept
    {
        // An absent entry loads zeros, so the group with fewer sections runs padded, as GroupRun
        // does.
        const __m128d b = boostReal ? _mm_loadu_pd (boost) : _mm_setzero_pd();
        const __m128d c = cutReal ? _mm_loadu_pd (cut) : _mm_setzero_pd();
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (b), c, 1) };
    }

    template <int N, int Q>
    struct Pair
    {
        // The spare state column past Q is zeroed and never read by step.
        static constexpr std::size_t sections = (std::size_t) N, states = (std::size_t) Q + 1, orders = (std::size_t) Q;
        W s[sections][states];
        W beta[sections][orders], alpha[sections][orders];
        W k, kGamma, sumB0, feedback, carry, uPrevious, gain;

        Pair (const Group& boost, const Group& cut) noexcept
        {
            for (int j = 0; j < N; ++j)
            {
                const bool b = j < boost.count, c = j < cut.count;
                for (int m = 0; m < Q; ++m)
                {
                    // Coefficients are indexed by entry j and states by the entry's slot, with two
                    // doubles per Lanes and slotStride doubles per row.
                    const int at = j * slotStride + m * 2;
                    s[j][m] = joinOrZero (boost.states + (b ? boost.slot[j] * slotStride + m * 2 : 0), b,
                                          cut.states + (c ? cut.slot[j] * slotStride + m * 2 : 0), c);
                    beta[j][m] = joinOrZero (boost.beta + at, b, cut.beta + at, c);
                    alpha[j][m] = joinOrZero (boost.alpha + at, b, cut.alpha + at, c);
                }
                s[j][Q] = zero();
            }
            k = join (boost.k, cut.k);
            kGamma = join (boost.kGamma, cut.kGamma);
            sumB0 = join (boost.sumB0, cut.sumB0);
            // The boost half takes +c and the cut half -c, as wideView passes them from groupGain.
            gain = { _mm256_setr_pd (boost.gain, boost.gain, cut.gain, cut.gain) };

            W beta1 = zero();
            for (int j = 0; j < N; ++j)
                beta1 = beta1 + beta[j][0];
            feedback = kGamma * beta1;

            W sumS1 = s[0][0];
            for (int j = 1; j < N; ++j)
                sumS1 = sumS1 + s[j][0];
            carry = zero() - kGamma * sumS1;
            uPrevious = zero();
        }

        void store (const Group& boost, const Group& cut) const noexcept
        {
            for (int j = 0; j < N; ++j)
                for (int m = 0; m < Q; ++m)
                {
                    if (j < boost.count)
                        _mm_storeu_pd (boost.states + boost.slot[j] * slotStride + m * 2, _mm256_castpd256_pd128 (s[j][m].v));
                    if (j < cut.count)
                        _mm_storeu_pd (cut.states + cut.slot[j] * slotStride + m * 2, _mm256_extractf128_pd (s[j][m].v, 1));
                }
        }

        // Runs the same recursion as GroupRun::step on four doubles at once, so both groups' u
        // come from the same instructions.
        W step (W x) noexcept
        {
            const W u = (k * x + carry) - feedback * uPrevious;

            W s1 = s[0][0];
            for (int j = 1; j < N; ++j)
                s1 = s1 + s[j][0];
            const W sum = sumB0 * u + s1;

            W partial = zero();
            for (int j = 0; j < N; ++j)
            {
                const W first = s[j][0];
                const W p = Q > 1 ? s[j][1] - alpha[j][0] * first : zero() - alpha[j][0] * first;
                partial = partial + p;
                s[j][0] = beta[j][0] * u + p;
                for (int m = 1; m < Q - 1; ++m)
                    s[j][m] = beta[j][m] * u + (s[j][m + 1] - alpha[j][m] * first);
                if (Q > 1)
                    s[j][Q - 1] = beta[j][Q - 1] * u - alpha[j][Q - 1] * first;
            }
            carry = zero() - kGamma * partial;
            uPrevious = u;
            return x + gain * sum;
        }

        // A step that only one group takes: the other half of every running value is put back.
        template <int KeepMask>
        W stepOneGroup (W x) noexcept
        {
            // The half not taking this step gets its states, carry and uPrevious back; each set
            // mask bit selects the saved double.
            W savedS[sections][states];
            for (int j = 0; j < N; ++j)
                for (int m = 0; m <= Q; ++m)
                    savedS[j][m] = s[j][m];
            const W savedCarry = carry, savedU = uPrevious;

            const W out = step (x);

            for (int j = 0; j < N; ++j)
                for (int m = 0; m <= Q; ++m)
                    s[j][m].v = _mm256_blend_pd (s[j][m].v, savedS[j][m].v, KeepMask);
            carry.v = _mm256_blend_pd (carry.v, savedCarry.v, KeepMask);
            uPrevious.v = _mm256_blend_pd (uPrevious.v, savedU.v, KeepMask);
            return out;
        }
    };

    // keepCut restores the high two doubles, which hold the cut group; keepBoost restores the low
    // two, which hold the boost group.
    constexpr int keepCut = 0b1100;
    constexpr int keepBoost = 0b0011;

    template <int N, int Q>
    void runPair (const Group& boost, const Group& cut, double* data, int numSamples) noexcept
    {
        Pair<N, Q> pair (boost, cut);

        // The boost group's first sample alone; then each step takes the boost group's next sample and
        // the cut group's previous one; last, the cut group's last sample alone.
        W out = pair.template stepOneGroup<keepCut> ({ _mm256_castpd128_pd256 (_mm_loadu_pd (data)) });
        out.v = _mm256_insertf128_pd (out.v, _mm_setzero_pd(), 1);
        for (int i = 1; i < numSamples; ++i)
        {
            const __m128d boosted = _mm256_castpd256_pd128 (out.v);
            out = pair.step ({ _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (data + 2 * i)), boosted, 1) });
            // Writes the cut output of the previous sample; that input was already read, so the
            // block can run in place.
            _mm_storeu_pd (data + 2 * (i - 1), _mm256_extractf128_pd (out.v, 1));
        }
        const __m128d lastBoosted = _mm256_castpd256_pd128 (out.v);
        out = pair.template stepOneGroup<keepBoost> ({ _mm256_insertf128_pd (_mm256_setzero_pd(), lastBoosted, 1) });
        _mm_storeu_pd (data + 2 * (numSamples - 1), _mm256_extractf128_pd (out.v, 1));

        // Only real entries are written back, each under its own group's slot.
        pair.store (boost, cut);
    }

    using Run = void (*) (const Group&, const Group&, double*, int) noexcept;

    template <std::size_t... I>
    constexpr Run runs[] = { &runPair<(int) (I / maxOrder) + 1, (int) (I % maxOrder) + 1>... };

    template <std::size_t... I>
    constexpr const Run* runTable (std::index_sequence<I...>) noexcept
    {
        return runs<I...>;
    }
}

void runGroups (const Group& boost, const Group& cut, double* data, int numSamples, int sections, int order) noexcept
{
    // runPair's opening and closing steps always read the first sample and write the last, so an
    // empty block must not reach it.
    if (numSamples <= 0)
        return;
    static constexpr const Run* table = runTable (std::make_index_sequence<(std::size_t) (maxSections * maxOrder)>());
    // Example: 3 sections at order 2 give index 11 and select runPair<3, 2>; sections must lie in
    // 1..maxSections and order in 1..maxOrder.
    table[(sections - 1) * maxOrder + (order - 1)] (boost, cut, data, numSamples);
}
}

#pragma GCC pop_options
#else
namespace quarel::wide
{
// Reached only when available() is true, which this build never reports.
void runGroups (const Group&, const Group&, double*, int, int, int) noexcept {}
}
#endif
