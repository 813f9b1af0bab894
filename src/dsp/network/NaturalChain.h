#pragma once

#include "LaneCascade.h"
#include "NetworkBank.h"
#include "dsp/SubBlockRamp.h"

namespace quarel
{
/**
    The running filters of the natural-phase path on two lanes: high-pass cascade, serial corner
    high-pass and passive network of the playing bank (crossfaded into the other bank while one
    is faded in), then the low-pass cascade. Each filter cascade crossfades per lane from the
    cascade it replaced, which keeps running on its own states.

    Plain data: a copy is a complete, independent chain (the band network keeps one to fade
    across a change of channel routing).
*/
class NaturalChain
{
public:
    NaturalChain() noexcept { reset(); }

    /** Everything empty and unity, no crossfade, bank 0 playing. */
    void reset() noexcept;

    /** The bank that a rebuild writes into: the one being faded in, else the playing one. */
    int targetBank() const noexcept { return bankFading ? 1 - bankIndex : bankIndex; }
    /** Starts fading in the other bank, cleared: no sections, no serial section. A lane whose design the
        new bank keeps goes on from the playing bank's states instead, so that only what changed is faded. */
    void startBankCrossfade (bool keepLane0 = false, bool keepLane1 = false) noexcept;
    /** Starts fading in the other bank as a copy of the playing one, states included, for a
        redesign to be built into: the moved band's coefficients crossfade instead of jumping. */
    void startRedesignCrossfade() noexcept;
    /** Swaps banks once a finished crossfade has played its last sub-block. */
    void finishBankCrossfade() noexcept;
    /** Moves a running bank crossfade by one sub-block. */
    void advanceBankCrossfade (double step) noexcept;
    bool isBankFading() const noexcept { return bankFading; }

    void rebuildBank (int bank, const ChannelDesign& lane0, const ChannelDesign& lane1, double designRate) noexcept;
    NetworkBank& bank (int index) noexcept { return banks[index]; }

    /** Starts a filter crossfade on one lane from the cascades as they are now. */
    void keepOldFilters (int lane) noexcept;
    /** Whether the lane still fades from its old filters: a new filter change must wait. */
    bool isFilterFading (int lane) const noexcept { return filterFade[lane] < 1.0; }
    void loadHighPass (int lane, const BiquadCascade& cascade) noexcept;
    void loadLowPass (int lane, const BiquadCascade& cascade) noexcept;
    /** Moves the filter crossfades by one sub-block; within it they ramp per sample. */
    void advanceFilterFades (double step) noexcept;

    /** Carries every state into another lane routing, given the chain with the lanes' designs exchanged: the
        chain goes on in the new routing exactly as if it had always run there. */
    void rerouteStates (const NaturalChain& crossed, const LaneRouting& routing) noexcept;
    /** Takes one lane's filters and states from another chain: its cascades whole, with their fade, and its
        bank states by slot (the banks' coefficients are built from the designs, as ever). */
    void copyLane (const NaturalChain& source, int lane) noexcept;

    /** Whether running the chain changes anything. */
    bool hasWork() const noexcept;

    /** Runs a block through the chain; in and out may be the same. scratch holds numSamples. */
    void process (const Lanes* in, Lanes* out, int numSamples, const SubBlockRamp& ramp, Lanes* scratch) noexcept;

private:
    void beginBankFade() noexcept;
    void runBank (int index, Lanes* data, int numSamples) noexcept;
    void runFilter (LaneCascade& current, LaneCascade& old, const Lanes* in, Lanes* out, int numSamples,
                    const SubBlockRamp& ramp, Lanes* scratch) noexcept;
    void updateFilterFading() noexcept;

    NetworkBank banks[2];
    LaneCascade serial[2];
    double serialCorner[2][2] {};
    LaneCascade hpfCurrent, lpfCurrent, hpfOld, lpfOld;

    int bankIndex = 0;
    double bankPosition = 1.0;
    double bankPositionAtStart = 1.0;
    bool bankFading = false;

    double filterFade[2] { 1.0, 1.0 };
    double filterFadeAtStart[2] { 1.0, 1.0 };
    bool filterFading = false;
};
}
