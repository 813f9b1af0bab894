/*
 * Checks the equaliser's analog band model. It covers how a band's type follows its shelf switch,
 * band index and frequency, how band 1's lows are warped, and which prototype sections are
 * designed. It also checks the peaks, shelf levels, high-pass corners and curve markers derived
 * from those sections. Each test runs a case table through one design function and compares the
 * result with hand-worked values. The last test confirms the processor applies solveTrueGain when
 * trueGain is on.
 */
#include <gtest/gtest.h>

#include "dsp/design/BandResponse.h"
#include "processor/QuarelProcessor.h"

#include <cmath>

using namespace quarel;

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// A last field of -1 leaves the type to be chosen; a valid type there is used as given, as the
// final case shows.
BandSettings bell (int band, double hz, double gainDb, double bw) { return { band, false, hz, gainDb, bw, -1 }; }
BandSettings shelf (int band, double hz, double gainDb, double bw) { return { band, true, hz, gainDb, bw, -1 }; }

TEST (BandModel, TypeFollowsShelfBandAndStrictFrequencyLimits)
{
    struct Case { BandSettings s; int type; };
    // The limits are strict. A band 0 shelf turns from deep low to low shelf between 39.39 and
    // 39.4 Hz, and band 3 turns to air shelf just above 13856 Hz. Band 1 gives low shelf and band
    // 2 gives high shelf whatever the frequency.
    const Case cases[] = {
        { bell (0, 30.0, 6.0, 5.0), bellBand },
        { shelf (0, 30.0, 6.0, 5.0), deepLowShelfBand },
        { shelf (0, 39.39, 6.0, 5.0), deepLowShelfBand },
        { shelf (0, 39.4, 6.0, 5.0), lowShelfBand },
        { shelf (1, 30.0, 6.0, 5.0), lowShelfBand },
        { shelf (2, 20000.0, 6.0, 5.0), highShelfBand },
        { shelf (3, 13856.0, 6.0, 5.0), highShelfBand },
        { shelf (3, 13856.5, 6.0, 5.0), airShelfBand },
        { shelf (3, 13857.0, 6.0, 5.0), airShelfBand },
        { { 0, false, 1000.0, 6.0, 5.0, highShelfBand }, highShelfBand },  // a tracked type wins
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandType (c.s), c.type) << c.s.band << " " << c.s.shelf << " " << c.s.freqHz;
}

TEST (BandModel, SecondBandIsWarpedUpBelow120Hz)
{
    struct Case { int band; double hz, expected; };
    // Band 1 is scaled up by 9/41 at 82 Hz and below, fading linearly to nothing at 120 Hz. For
    // example, 100 Hz lies 20 Hz under 120 in a 38 Hz span, so it rises by 9/41 × 20/38 ≈ 11.6 %,
    // to about 111.55 Hz.
    const Case cases[] = {
        { 1, 100.0, 100.0 * (1.0 + 9.0 / 41.0 * 20.0 / 38.0) },
        { 1, 60.0, 60.0 * (1.0 + 9.0 / 41.0) },
        { 1, 82.0, 82.0 * (1.0 + 9.0 / 41.0) },
        { 1, 120.0, 120.0 },
        { 1, 1000.0, 1000.0 },
        { 0, 60.0, 60.0 },
        { 2, 60.0, 60.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (warpLowFrequency (c.band, c.hz), c.expected, 1e-9 * c.expected) << c.band << " " << c.hz;
}

TEST (BandModel, PrototypesFollowGainBandwidthAndType)
{
    AnalogPrototype p[2];
    // Gains below 1e-6 dB, and NaN, design no section at all.
    EXPECT_EQ (designPrototypes (bell (1, 1000.0, 0.99e-6, 5.0), p), 0);
    EXPECT_EQ (designPrototypes (bell (1, 1000.0, 1e-6, 5.0), p), 1);
    EXPECT_EQ (designPrototypes (bell (1, 1000.0, std::nan (""), 5.0), p), 0);

    // A cut bell is 1.3 times narrower than the boost of the same size.
    designPrototypes (bell (2, 1000.0, 9.0, 4.3), p);
    const double boostQ = p[0].sections[0].q;
    EXPECT_TRUE (p[0].boost);
    designPrototypes (bell (2, 1000.0, -9.0, 4.3), p);
    EXPECT_NEAR (p[0].sections[0].q, 1.3 * boostQ, 1e-12);
    EXPECT_FALSE (p[0].boost);

    const double k2 = (10.0 - 1.0) / (1.0 - 10.0 / kNetworkRange);  // knob gain 20 dB
    struct Case { BandSettings s; int count; double bumpK, bumpHz; int kind; };
    // At bw 0 a shelf has only its shelf section. With bw set, a second prototype adds a bump
    // working against it: at the warped frequency for band 1, at the shelf frequency for band 2,
    // and at half of it with 1.15 times the depth for band 3. Band 0's deep shelf gets no bump.
    const Case cases[] = {
        { shelf (1, 1000.0, 20.0, 0.0), 1, 0.0, 0.0, AnalogSection::lowPass1 },
        { shelf (1, 1000.0, 20.0, 10.0), 2, 0.05143770604268813 * k2, warpLowFrequency (1, 1000.0), AnalogSection::lowPass1 },
        { shelf (2, 3000.0, 20.0, 10.0), 2, 0.05143770604268813 * k2, 3000.0, AnalogSection::highPass1 },
        { shelf (3, 16000.0, 20.0, 10.0), 2, 1.15 * 0.05143770604268813 * k2, 8000.0, AnalogSection::highPass1 },
        { shelf (0, 30.0, 20.0, 10.0), 1, 0.0, 0.0, AnalogSection::lowPass1 },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ (designPrototypes (c.s, p), c.count) << c.s.band << " " << c.s.freqHz;
        EXPECT_EQ (p[0].sections[0].kind, c.kind);
        if (c.count < 2)
            continue;
        EXPECT_NEAR (p[1].k, c.bumpK, 1e-9 * c.bumpK);
        EXPECT_NEAR (p[1].sections[0].w, twoPi * c.bumpHz, 1e-9 * c.bumpHz);
        EXPECT_EQ (p[1].boost, ! p[0].boost);  // the bump works against the shelf
    }
}

TEST (BandModel, DeepLowShelfHasItsHighPassCorner)
{
    struct Case { BandSettings s; double corner; };
    // Only a band 0 deep low shelf has a high-pass corner: 15 Hz at +20 dB and bw 10, 7.5 Hz at
    // the other settings shown, and none at bw 0.
    const Case cases[] = {
        { shelf (0, 30.0, 20.0, 10.0), 15.0 },
        { shelf (0, 30.0, -1.0, 10.0), 7.5 },
        { shelf (0, 30.0, 4.0, 5.0), 7.5 },
        { shelf (0, 30.0, 4.0, 0.0), 0.0 },
        { shelf (0, 39.4, 20.0, 10.0), 0.0 },
        { bell (0, 30.0, 20.0, 10.0), 0.0 },
        { shelf (1, 30.0, 20.0, 10.0), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (highPassCorner (c.s), c.corner, 1e-12) << c.s.freqHz << " " << c.s.gainDb << " " << c.s.bw;
}

TEST (BandModel, PeaksFollowTheGainRanges)
{
    struct Case { BandSettings s; double peakDb; };
    // At bw 0 a bell peaks at a tenth of its knob in band 0 and three tenths in band 3. At bw 5 it
    // peaks at two fifths in band 2, and at bw 7.5 the expected fraction lies halfway between two
    // values.
    const Case cases[] = {
        { bell (0, 100.0, 20.0, 10.0), 20.0 },
        { bell (2, 1000.0, 20.0, 10.0), 20.0 },
        { bell (1, 100.0, 20.0, 10.0), 20.0 },  // peak at the warped centre
        { bell (2, 1000.0, -20.0, 10.0), -20.0 },
        { bell (0, 100.0, 20.0, 0.0), 2.0 },
        { bell (3, 5600.0, 20.0, 0.0), 6.0 },
        { bell (2, 1000.0, 20.0, 5.0), 8.0 },
        { bell (2, 1000.0, 10.0, 5.0), 4.0 },
        { bell (2, 1000.0, -10.0, 7.5), -10.0 * (11.143553434 + 0.5 * (13.4828533452 - 11.143553434)) / 20.0 },
        { bell (2, 1000.0, 0.0, 5.0), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (analogPeakDb (c.s), c.peakDb, 1e-9) << c.s.band << " " << c.s.gainDb << " " << c.s.bw;
}

TEST (BandModel, ShelvesSettleAtTheirRange)
{
    // Far from the corner a shelf reaches range x knob / 20 dB: 20 - 0.8 bw at full knob.
    struct Case { BandSettings s; double hz, db; };
    // By the rule above, bw 10 at +20 gives 20 − 8 = 12 dB and bw 2.5 at −20 gives −18. The test
    // frequencies of 1e-3 and 1e9 Hz lie far from every corner.
    const Case cases[] = {
        { shelf (1, 1000.0, 20.0, 10.0), 1e-3, 12.0 },
        { shelf (1, 1000.0, -20.0, 5.0), 1e-3, -16.0 },
        { shelf (2, 1000.0, 10.0, 0.0), 1e9, 10.0 },
        { shelf (3, 16000.0, -20.0, 2.5), 1e9, -18.0 },
    };
    for (const auto& c : cases)
    {
        AnalogPrototype p[2];
        const int n = designPrototypes (c.s, p);
        EXPECT_NEAR (analogResponseDb (p, n, highPassCorner (c.s), c.hz), c.db, 1e-3) << c.s.band << " " << c.s.bw;
    }
}

TEST (BandModel, TrueGainReachesTheTargetOrTheLimit)
{
    const double resolution = 20.0 / 32768.0;
    struct Case { BandSettings s; double target, knob, tolerance; };
    // A target beyond what the full knob reaches gives ±20, and a target under 1e-6 dB in size
    // gives 0. Others land within one 20/32768 dB step; at bw 5 the peak is 0.4 of the knob, so a
    // 5 dB peak needs 12.5.
    const Case cases[] = {
        { bell (2, 1000.0, 0.0, 5.0), 12.0, 20.0, 0.0 },   // peaks at 8 dB at full knob
        { bell (2, 1000.0, 0.0, 5.0), -0.5e-6, 0.0, 0.0 },
        { bell (2, 1000.0, 0.0, 5.0), 5.0, 12.5, resolution },
        { bell (2, 1000.0, 0.0, 5.0), -5.0, -12.5, resolution },
        { bell (2, 1000.0, 0.0, 5.0), -30.0, -20.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (solveTrueGain (c.s, c.target), c.knob, c.tolerance) << c.target;

    // Whatever the shape, the solved knob gain reproduces the target peak.
    for (const auto& s : { shelf (0, 30.0, 0.0, 7.0), shelf (3, 16000.0, 0.0, 3.0), bell (1, 82.0, 0.0, 9.0) })
        for (const double target : { -4.0, 3.0 })
        {
            auto solved = s;
            solved.gainDb = solveTrueGain (s, target);
            EXPECT_NEAR (analogPeakDb (solved), target, 0.01) << s.band << " " << target;
        }
}

TEST (BandModel, CurveMarkerFindsPeaksAndHalfLevelPoints)
{
    const auto none = bandCurvePoints (bell (2, 1000.0, 0.0, 5.0));
    EXPECT_EQ (none.levelDb, 0.0);
    EXPECT_EQ (none.peakHz, 0.0);
    EXPECT_EQ (none.shelfHz, 0.0);

    // The curve grid has 480 log-spaced points from 2 Hz to 60 kHz, so peaks are located only to
    // within one grid ratio.
    const double gridStep = std::pow (30000.0, 1.0 / 479.0);
    const auto b = bandCurvePoints (bell (2, 1000.0, -10.0, 5.0));
    EXPECT_DOUBLE_EQ (b.levelDb, analogPeakDb (bell (2, 1000.0, -10.0, 5.0)));
    EXPECT_NEAR (std::log (b.peakHz / 1000.0), 0.0, std::log (gridStep));
    EXPECT_EQ (b.shelfHz, b.peakHz);

    // A bell above the audible range: the audible peak stops at 20 kHz, the overall one does not.
    const auto air = bandCurvePoints (bell (3, 27000.0, 12.0, 6.0));
    EXPECT_LE (air.peakHz, 20000.0);
    EXPECT_GT (air.peakHz, 20000.0 / gridStep);
    EXPECT_NEAR (std::log (air.shelfHz / 27000.0), 0.0, std::log (gridStep));

    for (const auto& s : { shelf (1, 390.0, 12.0, 4.0), shelf (2, 3300.0, -8.0, 0.0), shelf (0, 30.0, 15.0, 10.0) })
    {
        const auto m = bandCurvePoints (s);
        AnalogPrototype p[2];
        const int n = designPrototypes (s, p);
        const double corner = highPassCorner (s);
        // Starting at 0 and keeping the max or min by the gain's sign finds the shelf's extreme
        // over the same grid. shelfHz must sit where the response is half that extreme in dB.
        double extreme = 0.0;
        for (int i = 0; i < 480; ++i)
        {
            const double db = analogResponseDb (p, n, corner, 2.0 * std::pow (30000.0, i / 479.0));
            extreme = s.gainDb > 0.0 ? std::max (extreme, db) : std::min (extreme, db);
        }
        EXPECT_NEAR (analogResponseDb (p, n, corner, m.shelfHz), extreme / 2.0, 0.05) << s.band << " " << s.freqHz;
    }
}

TEST (BandModel, ProcessorTurnsTheKnobIntoTheTruePeakWhenAsked)
{
    QuarelProcessor processor;
    auto set = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    // The a3 parameters are read back as bands[0][2]: a bell at bw 5 with a 4 dB knob.
    set ("a3Shelf", 0.0f);
    set ("a3Bw", 5.0f);
    set ("a3Gain", 4.0f);
    // With trueGain off, the knob gain passes through unchanged.
    EXPECT_NEAR (processor.snapshotSettings().bands[0][2].gainDb, 4.0f, 1e-6);

    // Band 3 at bw 5 peaks at 0.4 of its knob, so a 4 dB peak needs a 10 dB knob.
    set ("trueGain", 1.0f);
    EXPECT_NEAR (processor.snapshotSettings().bands[0][2].gainDb, 10.0f, 1e-3);
}
}
