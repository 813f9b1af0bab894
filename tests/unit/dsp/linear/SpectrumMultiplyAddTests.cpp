/*
 * Checks the spectrum multiply-add. For each supported instruction set, Mac::run over random
 * spectra is compared with the scalar path and with a sum in double, for each encoding (none, mid,
 * side), starting either from zero or from the given values. Fixture builds count term arrays of
 * bins random values each, plus start arrays with one guard value past the last bin to catch
 * writes beyond it. A second test requires the four-wide path to match the scalar one bit for bit.
 */
#include <gtest/gtest.h>

#include "dsp/linear/SpectrumMultiplyAdd.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Mac = quarel::SpectrumMultiplyAdd;

// Lies outside the [-2, 2) range of the start values, so the value past the last bin stays
// recognisable.
constexpr float guard = 12345.0f;

// count spectra pairs of the given number of bins, random, with a guard value past the last bin.
struct Fixture
{
    std::vector<std::vector<float>> aRe, aIm, bRe, bIm, hRe, hIm;
    // Each pointer points into the matching vector above. fill assigns the arrays before taking
    // pointers, and nothing resizes them afterwards.
    std::vector<const float*> paRe, paIm, pbRe, pbIm, phRe, phIm;
    std::vector<float> startRe, startIm;

    Fixture (int bins, int count, juce::int64 seed)
    {
        juce::Random random (seed);
        const auto fill = [&] (std::vector<std::vector<float>>& arrays, std::vector<const float*>& pointers) {
            arrays.assign ((size_t) count, std::vector<float> ((size_t) bins));
            for (auto& a : arrays)
            {
                for (auto& v : a)
                    v = 2.0f * random.nextFloat() - 1.0f;
                pointers.push_back (a.data());
            }
        };
        fill (aRe, paRe);
        fill (aIm, paIm);
        fill (bRe, pbRe);
        fill (bIm, pbIm);
        fill (hRe, phRe);
        fill (hIm, phIm);
        for (int i = 0; i < bins; ++i)
        {
            startRe.push_back (4.0f * random.nextFloat() - 2.0f);
            startIm.push_back (4.0f * random.nextFloat() - 2.0f);
        }
        // One element past bins, which run must leave alone.
        startRe.push_back (guard);
        startIm.push_back (guard);
    }

    // The six pointer arrays, then the number of terms as the last member.
    Mac::Terms terms() const { return { paRe.data(), paIm.data(), pbRe.data(), pbIm.data(), phRe.data(), phIm.data(), (int) aRe.size() }; }

    // The sum in double: what every path approximates.
    std::pair<double, double> exact (Mac::Encode encode, bool add, int i) const
    {
        // Adding starts from the start value; otherwise it starts from zero.
        double re = add ? startRe[(size_t) i] : 0.0, im = add ? startIm[(size_t) i] : 0.0;
        for (size_t p = 0; p < aRe.size(); ++p)
        {
            double xr = aRe[p][(size_t) i], xi = aIm[p][(size_t) i];
            const double sign = encode == Mac::Encode::mid ? 1.0 : -1.0;
            if (encode != Mac::Encode::none)
            {
                // mid takes (a + b) / 2 and side (a - b) / 2, while none uses a alone. For
                // example, a = 0.4 and b = 0.2 give 0.3 for mid and 0.1 for side.
                xr = 0.5 * (xr + sign * bRe[p][(size_t) i]);
                xi = 0.5 * (xi + sign * bIm[p][(size_t) i]);
            }
            // A complex product of the encoded term with h, added to the running sum.
            re += xr * hRe[p][(size_t) i] - xi * hIm[p][(size_t) i];
            im += xr * hIm[p][(size_t) i] + xi * hRe[p][(size_t) i];
        }
        return { re, im };
    }
};

const char* name (Mac::Isa isa)
{
    return isa == Mac::Isa::avx2 ? "AVX2" : (isa == Mac::Isa::quad ? "four-wide" : "scalar");
}
}

// Odd and even bin counts around every vector width, so that each path's tail and whole vectors both run;
// every instruction set against the plain loop and against the sum in double.
TEST (SpectrumMultiplyAdd, EveryInstructionSetEqualsThePlainLoopForEveryLengthEncodingAndStart)
{
    const Mac::Encode encodes[] = { Mac::Encode::none, Mac::Encode::mid, Mac::Encode::side };
    int checked = 0;
    // The scalar path is the baseline. Unsupported sets are skipped, and the check after the loops
    // makes sure at least one set ran.
    for (const Mac::Isa isa : { Mac::Isa::quad, Mac::Isa::avx2 })
    {
        if (! Mac::isSupported (isa))
            continue;
        for (const int bins : { 1, 3, 7, 8, 13, 16, 23, 33, 129, 257 })
            for (const int count : { 1, 2, 6, 31 })
                for (const auto encode : encodes)
                    for (const bool add : { false, true })
                    {
                        // Every encoding and add choice at one size sees the same random data.
                        const Fixture f (bins, count, bins * 1000 + count);
                        auto plainRe = f.startRe, plainIm = f.startIm;
                        auto fastRe = f.startRe, fastIm = f.startIm;
                        Mac::run (Mac::Isa::scalar, encode, plainRe.data(), plainIm.data(), add, bins, f.terms());
                        Mac::run (isa, encode, fastRe.data(), fastIm.data(), add, bins, f.terms());

                        const std::string what = std::string (name (isa)) + ", " + std::to_string (bins) + " bins, " + std::to_string (count)
                                                 + " terms, encoding " + std::to_string ((int) encode) + (add ? ", adding" : ", from zero");
                        // Rounding of a sum of count products of values below 1: a few ulps of the terms' size.
                        const double tolerance = 1.0e-6 * (count + 2);
                        double worstPlain = 0.0, worstFast = 0.0;
                        for (int i = 0; i < bins; ++i)
                        {
                            const auto [re, im] = f.exact (encode, add, i);
                            worstPlain = std::max ({ worstPlain, std::abs (plainRe[(size_t) i] - re), std::abs (plainIm[(size_t) i] - im) });
                            worstFast = std::max ({ worstFast, (double) std::abs (fastRe[(size_t) i] - plainRe[(size_t) i]),
                                                    (double) std::abs (fastIm[(size_t) i] - plainIm[(size_t) i]) });
                        }
                        EXPECT_LT (worstPlain, tolerance) << what;
                        EXPECT_LT (worstFast, tolerance) << what;
                        // The guard must be bit-exact: any write past the last bin fails here.
                        EXPECT_EQ (fastRe[(size_t) bins], guard) << what << ": wrote past the last bin";
                        EXPECT_EQ (fastIm[(size_t) bins], guard) << what << ": wrote past the last bin";
                        ++checked;
                    }
    }
    EXPECT_GT (checked, 0);
}

// The four-wide path rounds each bin exactly as the plain loop does, so switching to it changes nothing.
TEST (SpectrumMultiplyAdd, FourWidePathIsBitIdenticalToThePlainLoop)
{
    // 5 bins is one group of four plus a tail of one; 129 is 32 groups plus one.
    for (const int bins : { 5, 129 })
    {
        const Fixture f (bins, 6, bins);
        auto plainRe = f.startRe, plainIm = f.startIm;
        auto quadRe = f.startRe, quadIm = f.startIm;
        Mac::run (Mac::Isa::scalar, Mac::Encode::side, plainRe.data(), plainIm.data(), true, bins, f.terms());
        Mac::run (Mac::Isa::quad, Mac::Encode::side, quadRe.data(), quadIm.data(), true, bins, f.terms());
        // Exact vector equality, the guard included.
        EXPECT_EQ (plainRe, quadRe) << bins;
        EXPECT_EQ (plainIm, quadIm) << bins;
    }
}
