/*
 * Assembles one channel from four bands, each fitted into a pair of digital sections, then keeps
 * each network group's summed passivity margin above a limit by discarding sections. designChannel
 * resets the channel and calls designBand for each band in order. Each designBand call re-runs
 * limitGroupMargins over all sections, so a later band can invalidate earlier ones. response
 * evaluates the valid sections through passiveNetwork and the corner high-pass, as analogResponse
 * does for the prototypes.
 */
#include "ChannelDesign.h"

#include "BandFit.h"
#include "FilterDesigns.h"
#include "FitGrid.h"

namespace quarel
{
namespace
{
    constexpr double boostGroupLimit = -10.07140329435334;  // -0.8 D
    constexpr double cutGroupLimit = -0.8;

    // Invalidates the group's worst section; false when the group already passes its limit or is empty.
    bool dropWorst (ChannelDesign& c, bool boostGroup, double limit)
    {
        // Margins are 0 or below, so each valid section can only lower the sum. Margins -6 and -5
        // in the boost group sum to -11, at or below -10.07, so -6 is dropped and -5 then passes.
        // A sum exactly at the limit still drops.
        double sum = 0.0;
        int worst = -1;
        for (int k = 0; k < ChannelDesign::kSections; ++k)
        {
            const auto& s = c.sections[k];
            if (! s.valid || s.boost != boostGroup)
                continue;
            sum += s.margin;
            if (worst < 0 || s.margin < c.sections[worst].margin)
                worst = k;
        }
        if (worst < 0 || sum > limit)
            return false;
        c.sections[worst].valid = false;
        return true;
    }
}

void ChannelDesign::reset()
{
    for (auto& s : sections)
        s = DigitalSection();
    hpCorner = 0.0;
}

bool ChannelDesign::sameFilter (const ChannelDesign& other) const noexcept
{
    for (int k = 0; k < kSections; ++k)
        if (! sections[k].sameFilter (other.sections[k]))
            return false;
    return hpCorner == other.hpCorner;
}

std::complex<double> ChannelDesign::response (double hz, double rate) const
{
    // One set of powers serves every section; kMaxNumerator is large enough for the denominators
    // too.
    std::complex<double> powers[DigitalSection::kMaxNumerator];
    fillPowersOfZ (hz, rate, powers, DigitalSection::kMaxNumerator);

    std::complex<double> boostSum, cutSum;
    for (const auto& s : sections)
        if (s.valid)
            (s.boost ? boostSum : cutSum) += s.response (powers);

    return passiveNetwork (boostSum, cutSum) * designCornerHighPass (hpCorner, rate).response (hz, rate);
}

void limitGroupMargins (ChannelDesign& c)
{
    // Each call removes at most one section, so the loops end once the group passes or is empty.
    while (dropWorst (c, true, boostGroupLimit)) {}
    while (dropWorst (c, false, cutGroupLimit)) {}
}

void designBand (const EqDesign& design, const BandSettings& settings, ChannelDesign& c, bool useCache)
{
    const int b = settings.band;
    // Band indices outside 0..3 are ignored.
    if (b < 0 || b >= ChannelDesign::kSections / 2)
        return;

    AnalogPrototype prototypes[2];
    const int n = designPrototypes (settings, prototypes);
    auto& main = c.sections[2 * b];
    auto& bump = c.sections[2 * b + 1];

    // fitBand leaves a section that failed not valid; a band contributes both of its sections or none.
    const bool mainOk = n >= 1 && fitBand (design, prototypes[0], main, useCache);
    const bool bumpOk = n == 2 && fitBand (design, prototypes[1], bump, useCache);
    // With two prototypes, a failed bump invalidates the main section as well. With one prototype
    // bumpOk is false, so only the bump slot is cleared; with none, both are cleared.
    if (! mainOk || (n == 2 && ! bumpOk))
        main.valid = false;
    if (! mainOk || ! bumpOk)
        bump.valid = false;

    // Only band 0 sets the corner, and highPassCorner gives 0 unless it is a deep low shelf.
    if (b == 0)
        c.hpCorner = highPassCorner (settings);
    limitGroupMargins (c);
}

void designChannel (const EqDesign& design, const BandSettings (&bands)[4], ChannelDesign& c, bool useCache)
{
    // Clearing first keeps sections and the corner from an earlier design out of this one.
    c.reset();
    for (const auto& settings : bands)
        designBand (design, settings, c, useCache);
}
}
