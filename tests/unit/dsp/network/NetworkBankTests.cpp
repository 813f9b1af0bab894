/*
 * Checks a two-lane network bank against a plain per-sample model of the same network. designOf
 * turns four band settings into a channel design at a fixed rate, and ReferenceLane runs one lane
 * of that design section by section in double precision. The first test rebuilds a bank that has
 * already run a larger design, then feeds both the bank and the model random blocks of varying
 * length and bounds the difference. The second test runs two identical banks, one on the
 * wide-register path and one on the two-lane path, and requires equal samples; it is skipped where
 * the processor lacks wide registers.
 */
#include <gtest/gtest.h>

#include "dsp/design/ChannelDesign.h"
#include "dsp/design/EqDesign.h"
#include "dsp/network/NetworkBank.h"
#include "dsp/network/WideGroups.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
// Every design in this file is made at this rate, through the one context that designOf prepares.
constexpr double designRate = 96000.0;

struct BandCase
{
    bool shelf;
    double freqHz, gainDb, bw;
};

// Each band gets its index as the first field of BandSettings and -1 as the last, and
// designChannel is called with false as its last argument.
quarel::ChannelDesign designOf (const BandCase (&bands)[4])
{
    // Prepared on the first call and shared by every later one.
    static const quarel::EqDesign context = [] {
        quarel::EqDesign d;
        d.prepare (designRate);
        return d;
    }();
    quarel::BandSettings settings[4];
    for (int b = 0; b < 4; ++b)
        settings[b] = { b, bands[b].shelf, bands[b].freqHz, bands[b].gainDb, bands[b].bw, -1 };
    quarel::ChannelDesign design;
    designChannel (context, settings, design, false);
    return design;
}

// One lane of the network as written down, section by section in slot order: per group
// u = k (x - gamma sum s1), each section y = b0 u + s1 in transposed direct form, then x +- c sum y.
struct ReferenceLane
{
    const quarel::ChannelDesign& design;
    // Transposed direct form states per group and section; zero-initialised, which matches a bank
    // that has just been cleared.
    double states[2][quarel::ChannelDesign::kSections][6] {};

    // Runs the boost group (g 0) and then the cut group (g 1). The cut group takes the boost
    // group's output as its input; each group adds (boost) or subtracts (cut) c times the sum of
    // its sections' outputs.
    double process (double x)
    {
        for (int g = 0; g < 2; ++g)
        {
            // Only the boost group's feedback is scaled by a0; the cut group's is 1.
            const double gamma = g == 0 ? quarel::NetworkBank::a0 : 1.0;
            double sumB0 = 0.0, sumS1 = 0.0;
            for (int k = 0; k < quarel::ChannelDesign::kSections; ++k)
                if (inGroup (k, g))
                {
                    sumB0 += design.sections[k].b[0];
                    sumS1 += states[g][k][0];
                }
            // Solves the delay-free loop u = x - gamma sum y, with y = b0 u + s1, for u. For
            // example, gamma 1, sum b0 0.5, sum s1 0.2 and x 1 give u = 0.8 / 1.5 = 0.5333; then
            // sum y = 0.2667 + 0.2 = 0.4667, and x - sum y gives 0.5333 back.
            const double u = (x - gamma * sumS1) / (1.0 + gamma * sumB0);
            double sum = 0.0;
            for (int k = 0; k < quarel::ChannelDesign::kSections; ++k)
            {
                if (! inGroup (k, g))
                    continue;
                const auto& section = design.sections[k];
                auto* s = states[g][k];
                // The number of states this section uses. A biquad (nb = na = 3) has 2, a
                // first-order section (2, 2) has 1, and the count is at least 1; coefficients past
                // nb or na count as zero.
                const int order = std::max (1, std::max (section.nb, section.na) - 1);
                const double y = section.b[0] * u + s[0];
                for (int m = 1; m <= order; ++m)
                {
                    const double b = m < section.nb ? section.b[m] : 0.0;
                    const double a = m < section.na ? section.a[m] : 0.0;
                    // Ascending m reads s[m] before the next step overwrites it, as the transposed
                    // form needs; the last state has nothing after it to add.
                    s[m - 1] = b * u - a * y + (m < order ? s[m] : 0.0);
                }
                sum += y;
            }
            x += (g == 0 ? quarel::NetworkBank::c : -quarel::NetworkBank::c) * sum;
        }
        return x;
    }

    // Invalid sections are in neither group; a valid section is in group 0 when it boosts and in
    // group 1 when it cuts.
    bool inGroup (int k, int g) const { return design.sections[k].valid && design.sections[k].boost == (g == 0); }
};

// Counts the valid sections of one kind. With none in either group, x passes through the reference
// unchanged.
int sectionsIn (const quarel::ChannelDesign& design, bool boost)
{
    int count = 0;
    for (const auto& s : design.sections)
        count += s.valid && s.boost == boost;
    return count;
}
}

// Whichever way a reused bank runs its groups (one pass for both, padded to one shape, or one after the other,
// each at its own orders), every sample follows the network as written down, on each lane with its own design.
TEST (NetworkBank, EveryShapeOfGroupsFollowsTheNetworkAsWrittenDown)
{
    const BandCase fourBells[4] = { { false, 100.0, 4.0, 5.0 }, { false, 500.0, -3.0, 5.0 }, { false, 2000.0, 3.0, 5.0 }, { false, 8000.0, -4.0, 5.0 } };
    const BandCase boostsOnly[4] = { { false, 80.0, 6.0, 3.0 }, { false, 700.0, 2.0, 8.0 }, { false, 3000.0, 5.0, 2.0 }, { false, 12000.0, 1.0, 5.0 } };
    const BandCase oneSmallBoost[4] = { { true, 30.0, -12.0, 2.0 }, { false, 400.0, -9.0, 1.0 }, { false, 2500.0, 0.5, 9.0 }, { true, 15000.0, -10.0, 4.0 } };
    const BandCase shelves[4] = { { true, 60.0, 8.0, 5.0 }, { false, 300.0, -14.0, 0.0 }, { false, 5000.0, 10.0, 10.0 }, { true, 10000.0, -6.0, 5.0 } };
    const BandCase flat[4] = { { false, 100.0, 0.0, 5.0 }, { false, 500.0, 0.0, 5.0 }, { false, 2000.0, 0.0, 5.0 }, { false, 8000.0, 0.0, 5.0 } };

    const struct
    {
        const char* name;
        const BandCase (&lane0)[4];
        const BandCase (&lane1)[4];
    } cases[] = {
        { "four bells on both lanes", fourBells, fourBells },
        { "boosts only", boostsOnly, boostsOnly },
        { "deep cuts beside one small boost", oneSmallBoost, oneSmallBoost },
        { "shelves and extremes", shelves, shelves },
        { "a different design per lane", fourBells, shelves },
        { "one lane flat", boostsOnly, flat },
    };

    // Strong settings on every band, for the first build that the rebuilt bank must not carry
    // anything over from.
    const BandCase many[4] = { { true, 40.0, 9.0, 1.0 }, { false, 250.0, -12.0, 0.0 }, { false, 1200.0, 7.0, 10.0 }, { true, 14000.0, -9.0, 1.0 } };
    const auto larger = designOf (many);
    for (const auto& c : cases)
    {
        const auto design0 = designOf (c.lane0);
        const auto design1 = designOf (c.lane1);
        // Lane 0 must have at least one valid section; with none, the bank and the reference would
        // only pass the input through.
        ASSERT_GT (sectionsIn (design0, true) + sectionsIn (design0, false), 0) << c.name;

        // Built before from larger groups, as a bank is reused: nothing of those may remain.
        quarel::NetworkBank bank;
        bank.build (larger, larger);
        std::vector<quarel::Lanes> warmUp (64, quarel::Lanes (0.3, -0.2));
        // 64 samples of a steady input leave non-zero states from the first build, which the
        // rebuild and clearStates must wipe.
        bank.process (warmUp.data(), (int) warmUp.size());
        bank.build (design0, design1);
        // The bank starts from zero states, as the reference lanes do.
        bank.clearStates();
        ReferenceLane reference[2] = { { design0 }, { design1 } };

        juce::Random random (9);
        std::vector<quarel::Lanes> data (128);
        double worst = 0.0, peak = 0.0;
        // Block lengths cycle through these values, none above the 128 samples of data, so single
        // samples and odd lengths fall between whole blocks.
        const int sizes[] = { 128, 1, 37, 64, 5 };
        for (int round = 0; round < 60; ++round)
        {
            const int n = sizes[round % 5];
            std::vector<double> expected[2];
            for (int i = 0; i < n; ++i)
            {
                const double x0 = random.nextDouble() - 0.5;
                // Lane 1 gets silence in rounds 10 to 19, 30 to 39 and 50 to 59, so it is also
                // checked while decaying beside a busy lane 0.
                const double x1 = round % 20 < 10 ? random.nextDouble() - 0.5 : 0.0;
                data[(size_t) i] = quarel::Lanes (x0, x1);
                expected[0].push_back (reference[0].process (x0));
                expected[1].push_back (reference[1].process (x1));
            }
            bank.process (data.data(), n);
            for (int i = 0; i < n; ++i)
                for (int lane = 0; lane < 2; ++lane)
                {
                    worst = std::max (worst, std::abs (data[(size_t) i].get (lane) - expected[lane][(size_t) i]));
                    peak = std::max (peak, std::abs (expected[lane][(size_t) i]));
                }
        }
        // A relative bound: the largest error on either lane must be under 1e-12 of the largest
        // reference sample on either lane.
        EXPECT_LT (worst, 1.0e-12 * peak) << c.name;
    }
}

// Where the processor has the wide registers, the groups run side by side in them: the same samples as the
// two-lane path, bit for bit, for every shape (and the two-lane path is what other processors run).
TEST (NetworkBank, WideRegistersGiveTheSameSamplesAsTheTwoLanePath)
{
    if (! quarel::wide::available())
        GTEST_SKIP() << "no wide registers on this processor";

    const BandCase fourBells[4] = { { false, 100.0, 4.0, 5.0 }, { false, 500.0, -3.0, 5.0 }, { false, 2000.0, 3.0, 5.0 }, { false, 8000.0, -4.0, 5.0 } };
    const BandCase mixed[4] = { { true, 60.0, 8.0, 5.0 }, { false, 300.0, -14.0, 0.0 }, { false, 5000.0, 10.0, 10.0 }, { true, 10000.0, -6.0, 5.0 } };
    const BandCase narrow[4] = { { false, 50.0, -2.0, 0.0 }, { false, 800.0, 2.0, 10.0 }, { false, 3000.0, -1.0, 3.0 }, { false, 16000.0, 12.0, 7.0 } };
    // Pairs of band sets, lane 0 then lane 1, held as pointers to the arrays.
    const BandCase (*designs[][2])[4] = { { &fourBells, &fourBells }, { &mixed, &mixed }, { &fourBells, &mixed }, { &narrow, &fourBells }, { &narrow, &narrow } };

    for (const auto& lanes : designs)
    {
        const auto design0 = designOf (*lanes[0]);
        const auto design1 = designOf (*lanes[1]);
        // Both banks are built from the same designs, so they differ only in the path each process
        // call takes.
        quarel::NetworkBank wideBank, narrowBank;
        wideBank.build (design0, design1);
        narrowBank.build (design0, design1);

        juce::Random random (3);
        std::vector<quarel::Lanes> a (128), b (128);
        int mismatches = 0;
        const int sizes[] = { 128, 1, 2, 37, 64 };
        for (int round = 0; round < 50; ++round)
        {
            const int n = sizes[round % 5];
            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = quarel::Lanes (random.nextDouble() - 0.5, random.nextDouble() - 0.5);
            wideBank.process (a.data(), n);
            // The two-lane path for this one call only; allowing wide registers again right after
            // lets wideBank take the wide path in the next round.
            quarel::wide::allow (false);
            narrowBank.process (b.data(), n);
            quarel::wide::allow (true);
            for (int i = 0; i < n; ++i)
                mismatches += a[(size_t) i].get (0) != b[(size_t) i].get (0) || a[(size_t) i].get (1) != b[(size_t) i].get (1);
        }
        // An exact comparison: a sample counts as a mismatch if either lane differs in any bit.
        EXPECT_EQ (mismatches, 0);
    }
}
