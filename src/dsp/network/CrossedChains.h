#pragma once

#include "NaturalChain.h"

namespace quarel
{
/**
    The natural-phase chain as it plays, and beside it its crossed twin: the same chain with the other channel's
    design on each lane. The chain runs channel A's design on lane 0 and, unless linked, channel B's on lane 1; the
    twin runs B's on lane 0 and, unless linked, A's on lane 1 (linked, the chain runs A on both lanes and the twin
    B on both). Every change of a channel's design is made to every lane that runs it, and both run on the same
    signal, so that between them each channel's output and filter states on each lane are known at every moment.

    So is the sound of every channel mode, whatever the two channels do, and the lanes go over into another mode
    exactly: another routing carries every state as the routing maps the signals, and entering or leaving Link
    exchanges lane 1 between the chain and its twin.
*/
class CrossedChains
{
public:
    /** What the lanes play: channel A on both sides, A on the left and B on the right, or A on the mid and B on the side. */
    enum class Mode { link, leftRight, midSide };

    void reset() noexcept;
    /** Sets which designs the lanes run and how they are routed, at once: for the first sub-block after reset. */
    void startAs (Mode mode) noexcept;
    /** Moves the lanes towards a mode as far as they can now, exactly; true once they are there. Entering or
        leaving Link builds the playing banks anew, so it waits for no bank crossfade to run. */
    bool moveInto (Mode mode, const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept;

    /** A mode's sound as left and right, from one sample of the chain's and the twin's outputs. */
    Lanes soundOf (Mode mode, Lanes chainOutput, Lanes twinOutput) const noexcept;

    bool lanesMidSide() const noexcept { return midSide; }
    int targetBank() const noexcept { return chain.targetBank(); }
    bool isBankFading() const noexcept { return chain.isBankFading(); }
    bool hasWork() const noexcept { return chain.hasWork() || twin.hasWork(); }

    // Changes of one channel's design (0 for A, 1 for B), made on every lane that runs it.
    bool isFilterFading (int channel) const noexcept;
    void keepOldFilters (int channel) noexcept;
    void loadHighPass (int channel, const BiquadCascade& cascade) noexcept;
    void loadLowPass (int channel, const BiquadCascade& cascade) noexcept;
    void clearSlot (int bank, int channel, int slot) noexcept;

    // Changes of both.
    void startBankCrossfade (bool keepChannelA, bool keepChannelB) noexcept;
    void startRedesignCrossfade() noexcept;
    void finishBankCrossfade() noexcept;
    void advanceBankCrossfade (double step) noexcept;
    void rebuildBank (int bank, const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept;
    void advanceFilterFades (double step) noexcept;

    /** Runs a block through the chain (into out) and through the twin; in is not out. */
    void process (const Lanes* in, Lanes* out, int numSamples, const SubBlockRamp& ramp, Lanes* scratch) noexcept;
    /** The twin's output of the last block, while its input is still there. */
    const Lanes* twinOutput() const noexcept { return twinPlayed; }

private:
    /** Which channel's design a lane of the chain (or of the twin) runs. */
    int channelOf (bool ofTwin, int lane) const noexcept { return (lane == 1 && ! linked) != ofTwin ? 1 : 0; }
    template <typename Change> void forEachLaneOf (int channel, Change&& change) noexcept;

    void reroute (bool toMidSide) noexcept;
    void exchangeLaneOne (const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept;

    NaturalChain chain, twin;
    NaturalChain before; // the chain as it was, while both are carried into another routing or exchanged
    bool linked = true, midSide = false;

    static constexpr int maxBlock = 128; // one sub-block at twice the host rate
    Lanes twinOut[maxBlock];
    const Lanes* twinPlayed = twinOut;
};
}
