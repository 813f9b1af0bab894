/*
 * Runs two lanes through a high-pass, a band bank and a low-pass, each of which can crossfade. The
 * bank stage holds two banks, each led by its own serial corner high-pass. bankIndex plays while
 * the other fades in, from a start call to finishBankCrossfade, its position moved once per
 * sub-block by advanceBankCrossfade. The filter stages fade per lane from an old cascade to the
 * current one: keepOldFilters starts the fade and advanceFilterFades moves it.
 */
#include "NaturalChain.h"

#include "dsp/design/FilterDesigns.h"

#include <algorithm>

namespace quarel
{
void NaturalChain::reset() noexcept
{
    for (int b = 0; b < 2; ++b)
    {
        banks[b].clear();
        serial[b].reset();
        serialCorner[b][0] = serialCorner[b][1] = 0.0;
    }
    for (auto* cascade : { &hpfCurrent, &lpfCurrent, &hpfOld, &lpfOld })
        cascade->reset();

    // Positions and fades at 1 mean nothing is fading.
    bankIndex = 0;
    bankPosition = bankPositionAtStart = 1.0;
    bankFading = false;
    filterFade[0] = filterFade[1] = 1.0;
    filterFadeAtStart[0] = filterFadeAtStart[1] = 1.0;
    updateFilterFading();
}

void NaturalChain::startBankCrossfade (bool keepLane0, bool keepLane1) noexcept
{
    const int incoming = 1 - bankIndex;
    // Every lane that is not kept starts the incoming bank from rest.
    banks[incoming].clearStates();
    // The serial section goes back to unity with its corner record, so that a bank built
    // without a deep low shelf does not keep the high-pass of the last bank built with one.
    serial[incoming].reset();
    serialCorner[incoming][0] = serialCorner[incoming][1] = 0.0;
    // A lane that keeps its design would restart its filters from rest for nothing: its lows would ring on
    // long after the fade.
    const bool keep[2] = { keepLane0, keepLane1 };
    for (int lane = 0; lane < 2; ++lane)
    {
        if (! keep[lane])
            continue;
        banks[incoming].copyLaneStates (banks[bankIndex], lane);
        serial[incoming].copyLane (serial[bankIndex], lane);
        serialCorner[incoming][lane] = serialCorner[bankIndex][lane];
    }
    beginBankFade();
}

void NaturalChain::startRedesignCrossfade() noexcept
{
    // Sections keep their states by slot, so the copy goes on from where the playing bank is and
    // only the change of coefficients is faded in.
    const int incoming = 1 - bankIndex;
    // The whole bank is copied, coefficients and states alike, so the incoming bank starts out
    // identical to the playing one.
    banks[incoming] = banks[bankIndex];
    serial[incoming] = serial[bankIndex];
    serialCorner[incoming][0] = serialCorner[bankIndex][0];
    serialCorner[incoming][1] = serialCorner[bankIndex][1];
    beginBankFade();
}

void NaturalChain::beginBankFade() noexcept
{
    bankPosition = bankPositionAtStart = 0.0;
    bankFading = true;
}

void NaturalChain::finishBankCrossfade() noexcept
{
    // The banks swap only once the position has reached 1, so a call made mid-fade leaves the
    // playing bank as it is.
    if (bankFading && bankPosition >= 1.0)
    {
        bankFading = false;
        bankIndex = 1 - bankIndex;
    }
}

void NaturalChain::advanceBankCrossfade (double step) noexcept
{
    // The old position is kept so that process ramps the sub-block from it to the new one; the
    // position never goes past 1.
    bankPositionAtStart = bankPosition;
    if (bankFading)
        bankPosition = std::min (bankPosition + step, 1.0);
}

void NaturalChain::rebuildBank (int index, const ChannelDesign& lane0, const ChannelDesign& lane1, double designRate) noexcept
{
    banks[index].build (lane0, lane1);

    const ChannelDesign* designs[2] = { &lane0, &lane1 };
    for (int lane = 0; lane < 2; ++lane)
    {
        const double corner = designs[lane]->hpCorner;
        auto& recorded = serialCorner[index][lane];
        // The serial high-pass is loaded only when the corner changes. A lane whose recorded
        // corner is at or below 0.05, as after reset or a bank start, is cleared so it starts from
        // rest; a lane moving between corners keeps its states.
        if (corner == recorded)
            continue;
        if (recorded <= 0.05)
            serial[index].clearLane (lane);
        serial[index].load (lane, designCornerHighPass (corner, designRate));
        recorded = corner;
    }
}

void NaturalChain::keepOldFilters (int lane) noexcept
{
    hpfOld.copyLane (hpfCurrent, lane);
    lpfOld.copyLane (lpfCurrent, lane);
    // On this lane the old cascades go on from their states, while the design loaded after this
    // starts from rest and fades in from 0.
    filterFade[lane] = filterFadeAtStart[lane] = 0.0;
    updateFilterFading();
}

void NaturalChain::loadHighPass (int lane, const BiquadCascade& cascade) noexcept
{
    hpfCurrent.load (lane, cascade);
    // load keeps the old states, so clearing afterwards restarts the lane's new filter from rest.
    hpfCurrent.clearLane (lane);
}

void NaturalChain::loadLowPass (int lane, const BiquadCascade& cascade) noexcept
{
    lpfCurrent.load (lane, cascade);
    lpfCurrent.clearLane (lane);
}

void NaturalChain::advanceFilterFades (double step) noexcept
{
    for (int lane = 0; lane < 2; ++lane)
    {
        filterFadeAtStart[lane] = filterFade[lane];
        filterFade[lane] = std::min (filterFade[lane] + step, 1.0);
    }
    updateFilterFading();
}

void NaturalChain::updateFilterFading() noexcept
{
    // The sub-block in which a fade reaches 1 still ramps up to it.
    filterFading = filterFadeAtStart[0] < 1.0 || filterFadeAtStart[1] < 1.0 || filterFade[0] < 1.0 || filterFade[1] < 1.0;
}

void NaturalChain::process (const Lanes* in, Lanes* out, int numSamples, const SubBlockRamp& ramp, Lanes* scratch) noexcept
{
    runFilter (hpfCurrent, hpfOld, in, out, numSamples, ramp, scratch);

    if (bankFading)
    {
        // The incoming bank runs on a copy of the high-passed signal in scratch and the playing
        // bank runs in place; q is the incoming bank's weight.
        std::copy (out, out + numSamples, scratch);
        runBank (1 - bankIndex, scratch, numSamples);
    }
    runBank (bankIndex, out, numSamples);
    if (bankFading)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const Lanes q = Lanes::both (ramp.at (bankPositionAtStart, bankPosition, i));
            out[i] = (Lanes::both (1.0) - q) * out[i] + q * scratch[i];
        }
    }

    // scratch is free again here, so the low-pass fade can use it.
    runFilter (lpfCurrent, lpfOld, out, out, numSamples, ramp, scratch);
}

void NaturalChain::runBank (int index, Lanes* data, int numSamples) noexcept
{
    if (serial[index].sectionCount() > 0)
        serial[index].process (data, data, numSamples);
    banks[index].process (data, numSamples);
}

void NaturalChain::runFilter (LaneCascade& current, LaneCascade& old, const Lanes* in, Lanes* out, int numSamples,
                              const SubBlockRamp& ramp, Lanes* scratch) noexcept
{
    if (! filterFading)
    {
        current.process (in, out, numSamples);
        return;
    }
    // old runs first because in may be out, as it is for the low-pass, and current.process
    // overwrites it.
    old.process (in, scratch, numSamples);
    current.process (in, out, numSamples);

    // Ramped per sample: a step per sub-block would be heard as a zipper.
    const Lanes from (filterFadeAtStart[0], filterFadeAtStart[1]);
    const Lanes to (filterFade[0], filterFade[1]);
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes p = from + (to - from) * Lanes::both (ramp.fraction (i));
        out[i] = (Lanes::both (1.0) - p) * scratch[i] + p * out[i];
    }
}

void NaturalChain::rerouteStates (const NaturalChain& crossed, const LaneRouting& routing) noexcept
{
    for (int b = 0; b < 2; ++b)
    {
        banks[b].rerouteStates (crossed.banks[b], routing);
        // Both banks and all four filter cascades are carried, idle and old ones included, so any
        // of them can play on in the new routing.
        serial[b].rerouteStates (crossed.serial[b], routing);
    }
    hpfCurrent.rerouteStates (crossed.hpfCurrent, routing);
    lpfCurrent.rerouteStates (crossed.lpfCurrent, routing);
    hpfOld.rerouteStates (crossed.hpfOld, routing);
    lpfOld.rerouteStates (crossed.lpfOld, routing);
}

void NaturalChain::copyLane (const NaturalChain& source, int lane) noexcept
{
    for (int b = 0; b < 2; ++b)
    {
        banks[b].copyLaneStates (source.banks[b], lane);
        serial[b].copyLane (source.serial[b], lane);
        serialCorner[b][lane] = source.serialCorner[b][lane];
    }
    hpfCurrent.copyLane (source.hpfCurrent, lane);
    lpfCurrent.copyLane (source.lpfCurrent, lane);
    hpfOld.copyLane (source.hpfOld, lane);
    lpfOld.copyLane (source.lpfOld, lane);
    // The lane's fade goes with it, so a filter fade under way continues on this lane.
    filterFade[lane] = source.filterFade[lane];
    filterFadeAtStart[lane] = source.filterFadeAtStart[lane];
    updateFilterFading();
}

bool NaturalChain::hasWork() const noexcept
{
    // Only the playing bank's sections count here; a fading bank is covered by bankFading.
    return banks[bankIndex].hasSections() || serial[bankIndex].sectionCount() > 0
           || hpfCurrent.sectionCount() > 0 || lpfCurrent.sectionCount() > 0
           || filterFading || bankFading;
}
}
