/*
 * Tests for the equaliser design stage: the fixed high- and low-pass cascades against their corner
 * figures, the band fitter's numerator size, grid order and cache, group margin limits, the
 * least-squares solver, digital bands against the analogue model, random stability and the pole
 * check. Helpers build a one-section bell prototype. They also keep one lazily prepared EqDesign
 * for each of 48, 96 and 192 kHz, so later tests at the same rate reuse the grids already built.
 */
#include <gtest/gtest.h>

#include "dsp/design/BandFit.h"
#include "dsp/design/BandResponse.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/FilterDesigns.h"
#include "dsp/design/LeastSquares.h"

#include <cmath>
#include <random>

using namespace quarel;

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Magnitude in decibels of a complex response, so a gain of 0.5 reads about -6.02 dB.
double db (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

// The only section is a band-pass at hz, turned into radians per second through twoPi, with
// quality q, gain factor k and the boost flag. Callers that need two sections copy sections[0] and
// raise count.
AnalogPrototype bellPrototype (double hz, double q = 2.0, double k = 3.0, bool boost = true)
{
    AnalogPrototype p;
    p.k = k;
    p.sections[0] = { AnalogSection::bandPass, twoPi * hz, q };
    p.count = 1;
    p.boost = boost;
    return p;
}

// Static storage means each rate's grids are built once per run and shared by every test. A rate
// outside the table records a failure but still returns the first entry, so the caller keeps
// running.
const EqDesign& preparedAt (double rate)
{
    static EqDesign designs[3];
    static const double rates[3] = { 48000.0, 96000.0, 192000.0 };
    for (int i = 0; i < 3; ++i)
        if (rates[i] == rate)
        {
            // An empty first grid marks a design that has not yet been prepared.
            if (designs[i].grids[0].count == 0)
                designs[i].prepare (rate);
            return designs[i];
        }
    ADD_FAILURE() << "no context at " << rate;
    return designs[0];
}

TEST (FilterDesigns, FamiliesMeetTheirCornerFigures)
{
    enum Family { highPass, lowPass, cornerHighPass };
    struct Case { Family family; double corner, rate; int count; double hz, expectedDb, tolerance = 1e-6; };
    // Half-power level, about -3.01 dB, which the Butterworth cases expect at their corner.
    const double butterworth = -10.0 * std::log10 (2.0);
    // Frequency worked out from 11000 Hz, at which the 12 kHz third-order low-pass at 96 kHz is
    // expected to reach the half-power level.
    const double edge = 11000.0 / std::pow (std::pow (10.0, 0.05) - 1.0, 0.1);
    // Each case designs one filter and reads its response at hz. A count of zero means the corner
    // switched the filter off, so the response must stay at 0 dB. Tolerance is 1e-6 dB unless a
    // case widens it.
    const Case cases[] = {
        { highPass, 0.0, 96000.0, 0, 1000.0, 0.0 },
        { highPass, 120.0, 96000.0, 2, 120.0, butterworth },
        { highPass, 220.0, 48000.0, 2, 20000.0, 0.0 },
        { lowPass, 0.0, 96000.0, 0, 30000.0, 0.0 },
        { lowPass, 40000.0, 96000.0, 2, 40000.0, butterworth },
        { lowPass, 40000.0, 48000.0, 2, 0.4999 * 48000.0, butterworth },  // designed just below Nyquist
        { lowPass, 27000.0, 96000.0, 2, 27000.0, butterworth },
        { lowPass, 18000.0, 96000.0, 3, 16000.0, -0.5 },                  // Chebyshev passband edge
        { lowPass, 18000.0, 96000.0, 3, 0.0, 0.0 },
        { lowPass, 18000.5, 96000.0, 2, 18000.5, butterworth + 20.0 * std::log10 (1.0 / 0.687093488502577) },
        { lowPass, 12000.0, 384000.0, 3, 11000.0, -0.5, 0.01 },  // bilinear warping is small this far down
        { lowPass, 12000.0, 96000.0, 3, edge, butterworth },
        { lowPass, 12000.5, 96000.0, 2, 12000.5, butterworth + 20.0 * std::log10 (1.0 / 0.687093488502577) },
        { lowPass, 9000.0, 96000.0, 2, 9000.0, butterworth + 20.0 * std::log10 (1.0 / 0.687093488502577) },
        { lowPass, 6000.0, 192000.0, 2, 0.0, 0.0 },
        { cornerHighPass, 0.05, 96000.0, 0, 0.01, 0.0 },
        { cornerHighPass, 0.06, 96000.0, 1, 0.06, 2.0 * butterworth, 1e-3 },
        { cornerHighPass, 15.0, 96000.0, 1, 15.0, 2.0 * butterworth },
    };
    for (const auto& c : cases)
    {
        const auto cascade = c.family == highPass ? designHighPass (c.corner, c.rate)
                           : c.family == lowPass  ? designLowPass (c.corner, c.rate)
                                                  : designCornerHighPass (c.corner, c.rate);
        EXPECT_EQ (cascade.count, c.count) << c.family << " " << c.corner;
        EXPECT_NEAR (db (cascade.response (c.hz, c.rate)), c.expectedDb, c.tolerance) << c.family << " " << c.corner << " " << c.hz;
    }
}

TEST (BandFit, NumeratorSizeFollowsTheHighestCentre)
{
    // At 96 kHz the numerator steps from 3 to 4 coefficients between 1499 and 1501 Hz, and to 5
    // between 4999 and 5001 Hz. The 2 kHz case at 192 kHz still gives 3, so the step depends on
    // the rate.
    struct Case { double hz, rate; int nb; };
    const Case cases[] = {
        { 1000.0, 96000.0, 3 }, { 1499.0, 96000.0, 3 }, { 1501.0, 96000.0, 4 }, { 3000.0, 96000.0, 4 },
        { 4999.0, 96000.0, 4 }, { 5001.0, 96000.0, 5 }, { 8000.0, 96000.0, 5 }, { 2000.0, 192000.0, 3 },
    };
    for (const auto& c : cases)
    {
        const auto& design = preparedAt (c.rate);
        DigitalSection s;
        ASSERT_TRUE (fitDigitalBand (design, bellPrototype (c.hz), design.grids[0], s));
        EXPECT_EQ (s.na, 3);
        EXPECT_EQ (s.nb, c.nb) << c.hz;
    }

    // A low shelf's main section has only first-order low-pass sections.
    AnalogPrototype p[2];
    // Band 1 as a shelf at 3.9 kHz must yield two prototypes; only the first is fitted, without
    // using the cache.
    ASSERT_EQ (designPrototypes ({ 1, true, 3900.0, 12.0, 10.0, -1 }, p), 2);
    DigitalSection s;
    ASSERT_TRUE (fitBand (preparedAt (96000.0), p[0], s, false));
    EXPECT_EQ (s.nb, 2);
    EXPECT_EQ (s.na, 2);
}

TEST (BandFit, CandidateGridsAndCache)
{
    // The grids are listed in the order candidateGrids returns them. A lone 17 kHz bell puts grid
    // 3 second, while a 15 kHz bell or a two-section prototype repeats grid 1 there instead.
    struct Case { AnalogPrototype p; int grids[4]; };
    auto twoSections = bellPrototype (17000.0);
    twoSections.sections[1] = twoSections.sections[0];
    twoSections.count = 2;
    const Case cases[] = {
        { bellPrototype (17000.0), { 0, 3, 1, 2 } },
        { bellPrototype (15000.0), { 0, 1, 1, 2 } },
        { twoSections, { 0, 1, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        int grids[4];
        candidateGrids (c.p, grids);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (grids[i], c.grids[i]) << i;
    }

    // A cached grid that still passes is kept, even though the first candidate would pass too.
    const auto& design = preparedAt (96000.0);
    const auto p = bellPrototype (1000.0);
    DigitalSection s;
    // With no cache the first candidate, grid 0, is chosen.
    ASSERT_TRUE (fitBand (design, p, s, false));
    EXPECT_EQ (s.gridIndex, 0);
    // Grid 3 is planted as the cached choice before refitting with the cache enabled.
    s.gridIndex = 3;
    ASSERT_TRUE (fitBand (design, p, s, true));
    EXPECT_EQ (s.gridIndex, 3);
    s.boost = false;  // a cache from the other network group is ignored
    ASSERT_TRUE (fitBand (design, p, s, true));
    EXPECT_EQ (s.gridIndex, 0);
    // Any accepted fit reports a non-positive margin.
    EXPECT_LE (s.margin, 0.0);
}

TEST (BandFit, UnpreparedContextDesignsNothing)
{
    // A default EqDesign has empty grids, so both fitting entry points refuse and the section
    // stays invalid.
    const EqDesign fresh;
    DigitalSection s;
    EXPECT_FALSE (fitDigitalBand (fresh, bellPrototype (1000.0), fresh.grids[0], s));
    EXPECT_FALSE (fitBand (fresh, bellPrototype (1000.0), s, false));
    EXPECT_FALSE (s.valid);

    EqDesign broken;
    // A design prepared at 0 Hz is also unusable: every section of a full four-band channel must
    // stay invalid.
    broken.prepare (0.0);
    const BandSettings bands[4] = { { 0, false, 100.0, 6.0, 5.0, -1 }, { 1, false, 500.0, 6.0, 5.0, -1 },
                                    { 2, false, 2000.0, 6.0, 5.0, -1 }, { 3, true, 8000.0, 6.0, 5.0, -1 } };
    ChannelDesign channel;
    designChannel (broken, bands, channel, false);
    for (const auto& section : channel.sections)
        EXPECT_FALSE (section.valid);
}

TEST (BandFit, GroupLimitsDropTheWorstSectionUntilTheSumIsAboveTheLimit)
{
    struct Case { double margins[3]; bool boost; bool keep[3]; };
    // Two sections at this margin sum exactly to the boost group's limit.
    const double halfBoostLimit = -10.07140329435334 / 2.0;
    // Margins go into sections 0, 2 and 4, and keep says which survive. For cuts, -0.4 + -0.4 =
    // -0.8 drops the first worst section, while -0.79 keeps all three. With -0.9 and -0.85 the sum
    // stays at or below -0.8 after the first drop, so both go.
    const Case cases[] = {
        { { -0.4, -0.4, 0.0 }, false, { false, true, true } },   // exactly at the limit: first worst goes
        { { -0.4, -0.39, 0.0 }, false, { true, true, true } },
        { { -0.5, -0.3, -0.3 }, false, { false, true, true } },
        { { -0.9, -0.85, 0.0 }, false, { false, false, true } },
        { { halfBoostLimit, halfBoostLimit, 0.0 }, true, { false, true, true } },
        { { halfBoostLimit, -5.0, 0.0 }, true, { true, true, true } },
    };
    for (const auto& c : cases)
    {
        ChannelDesign channel;
        for (int i = 0; i < 3; ++i)
        {
            auto& s = channel.sections[2 * i];
            s.valid = true;
            s.boost = c.boost;
            s.margin = c.margins[i];
        }
        channel.sections[7] = { {}, { 1.0 }, 1, 1, ! c.boost, true, -0.1, 0 };  // the other group passes
        limitGroupMargins (channel);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (channel.sections[2 * i].valid, c.keep[i]) << c.margins[0] << " " << c.margins[1] << " " << i;
        // Limiting one group leaves the other group's passing section alone.
        EXPECT_TRUE (channel.sections[7].valid);
    }
}

TEST (BandFit, LeastSquaresSolvesAndRefusesDegenerateProblems)
{
    // The right-hand side is built from x = (3, -1.5), so the system is exactly consistent and the
    // solver must recover x to 1e-12.
    LeastSquaresProblem p;
    p.rows = 3;
    p.columns = 2;
    const double rows[3][2] = { { 1.0, 0.0 }, { 0.0, 2.0 }, { 1.0, 1.0 } };
    for (int r = 0; r < 3; ++r)
    {
        p.a[r][0] = rows[r][0];
        p.a[r][1] = rows[r][1];
        p.y[r] = 3.0 * rows[r][0] - 1.5 * rows[r][1];
    }
    double x[6];
    ASSERT_TRUE (solveLeastSquares (p, x));
    EXPECT_NEAR (x[0], 3.0, 1e-12);
    EXPECT_NEAR (x[1], -1.5, 1e-12);

    // The second column is all zeros, so no unique solution exists and the solver must refuse.
    LeastSquaresProblem zeroColumn;
    zeroColumn.rows = 4;
    zeroColumn.columns = 2;
    zeroColumn.a[0][0] = 1.0;
    EXPECT_FALSE (solveLeastSquares (zeroColumn, x));

    // One row for two unknowns is underdetermined and must be refused too.
    LeastSquaresProblem tooWide;
    tooWide.rows = 1;
    tooWide.columns = 2;
    tooWide.a[0][0] = tooWide.a[0][1] = 1.0;
    EXPECT_FALSE (solveLeastSquares (tooWide, x));
}

TEST (BandFit, DigitalBandsMatchTheAnalogueModel)
{
    struct Case { BandSettings s; double rate, tolerance; };
    // Each band is designed alone and compared with its analogue prototypes, including the
    // high-pass corner its settings imply. Tolerances widen for bands near Nyquist; the 10 kHz
    // band at 48 kHz allows 1.5 dB.
    const Case cases[] = {
        { { 2, false, 1000.0, 12.0, 5.0, -1 }, 96000.0, 0.05 },
        { { 0, true, 30.0, -15.0, 8.0, -1 }, 96000.0, 0.05 },
        { { 1, true, 82.0, 20.0, 10.0, -1 }, 96000.0, 0.05 },
        { { 3, true, 16000.0, 20.0, 10.0, -1 }, 96000.0, 0.25 },
        { { 3, false, 12000.0, -20.0, 10.0, -1 }, 96000.0, 0.25 },
        { { 3, false, 27000.0, -20.0, 10.0, -1 }, 192000.0, 0.15 },
        { { 2, true, 10000.0, 7.0, 3.0, -1 }, 48000.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        ChannelDesign channel;
        designBand (preparedAt (c.rate), c.s, channel, false);
        AnalogPrototype p[2];
        const int n = designPrototypes (c.s, p);
        for (int i = 0; i < 60; ++i)
        {
            // i runs from 0 to 59, so hz goes log-spaced from 20 Hz at i = 0 to 20 kHz at i = 59.
            const double hz = 20.0 * std::pow (1000.0, i / 59.0);
            ASSERT_NEAR (db (channel.response (hz, c.rate)), analogResponseDb (p, n, highPassCorner (c.s), hz), c.tolerance)
                << c.s.band << " " << c.s.shelf << " " << c.s.freqHz << " at " << hz;
        }
    }
}

TEST (BandFit, RandomChannelsAreStableAndFinite)
{
    // A fixed seed keeps the 1500 trials repeatable.
    std::mt19937 rng (20240611);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    EqDesign designs[7];
    for (int i = 0; i < 7; ++i)
        designs[i].prepare (rates[i]);

    for (int trial = 0; trial < 1500; ++trial)
    {
        // A uniform draw scaled to an index from 0 to 6; the modulo guards against the product
        // rounding up to 7.
        const int r = static_cast<int> (unit (rng) * 7.0) % 7;
        BandSettings bands[4];
        for (int b = 0; b < 4; ++b)
        {
            const double extreme = unit (rng);
            // Frequency is log-uniform from 10 Hz to 30 kHz. About 30% of bands get exactly -20 or
            // +20 dB, and the rest a uniform gain in [-20, 20). About 20% get their fifth field
            // rounded to 0 or 10.
            bands[b] = { b, unit (rng) < 0.5, 10.0 * std::pow (3000.0, unit (rng)),
                         extreme < 0.3 ? (extreme < 0.15 ? -20.0 : 20.0) : 40.0 * unit (rng) - 20.0,
                         extreme > 0.8 ? 10.0 * std::round (unit (rng)) : 10.0 * unit (rng), -1 };
        }
        ChannelDesign channel;
        designChannel (designs[r], bands, channel, false);
        // Every valid section needs poles inside the unit circle, a non-positive margin and finite
        // numerator coefficients.
        for (const auto& s : channel.sections)
        {
            if (! s.valid)
                continue;
            ASSERT_TRUE (s.hasStablePoles()) << "trial " << trial;
            ASSERT_LE (s.margin, 0.0);
            for (int n = 0; n < s.nb; ++n)
                ASSERT_TRUE (std::isfinite (s.b[n])) << "trial " << trial;
        }
        // The whole channel must give a finite response at 1 Hz, 1 kHz and just below Nyquist.
        for (const double hz : { 1.0, 1000.0, 0.4999 * rates[r] })
            ASSERT_TRUE (std::isfinite (std::abs (channel.response (hz, rates[r])))) << "trial " << trial;
    }

    // Nonsense settings design nothing rather than something broken.
    const double nan = std::nan ("");
    // These hold NaN frequency, NaN gain and NaN fifth field, plus a negative frequency with huge
    // values and a last field of 7 on band 3.
    const BandSettings nonsense[4] = { { 0, true, nan, 6.0, 5.0, -1 }, { 1, false, 1000.0, nan, 5.0, -1 },
                                       { 2, false, 1000.0, 6.0, nan, -1 }, { 3, true, -5.0, 1e9, 1e9, 7 } };
    ChannelDesign channel;
    designChannel (designs[3], nonsense, channel, false);
    for (const auto& s : channel.sections)
        EXPECT_TRUE (! s.valid || s.hasStablePoles());
    EXPECT_TRUE (std::isfinite (std::abs (channel.response (1000.0, rates[3]))));
}

TEST (BandFit, StabilityTestSeesPolesOnAndInsideTheCircle)
{
    DigitalSection s;
    s.na = 3;
    s.a[1] = -1.8, s.a[2] = 0.81;  // double pole at 0.9
    EXPECT_TRUE (s.hasStablePoles());
    s.a[1] = -2.0, s.a[2] = 1.0;   // double pole at 1
    EXPECT_FALSE (s.hasStablePoles());
    // With na = 2 the denominator is 1 + 1.01 z^-1, whose pole at -1.01 lies outside the circle.
    s.na = 2, s.a[1] = 1.01;
    EXPECT_FALSE (s.hasStablePoles());
}
}
