/*
 * Keeps a chain and its crossed twin running on the same block and makes every design change on
 * whichever lanes run that channel, as channelOf picks them. Mode changes go through moveInto: a
 * change of routing carries the states over at once through reroute, while entering or leaving
 * Link waits for the chain's bank crossfade to end and then swaps lane 1 between the chain and its
 * twin. soundOf reads any mode's output from one sample of each output, which process fills.
 */
#include "CrossedChains.h"

#include <juce_core/juce_core.h>

namespace quarel
{
void CrossedChains::reset() noexcept
{
    chain.reset();
    twin.reset();
    // These flags match Mode::link; startAs later sets the wanted mode without touching any state.
    linked = true;
    midSide = false;
}

void CrossedChains::startAs (Mode mode) noexcept
{
    linked = mode == Mode::link;
    midSide = mode == Mode::midSide;
}

bool CrossedChains::moveInto (Mode mode, const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept
{
    const bool toMidSide = mode == Mode::midSide, toLinked = mode == Mode::link;
    // The routing goes over even when the Link change below must wait, so a later call has only
    // the exchange left to do.
    if (midSide != toMidSide)
        reroute (toMidSide);
    if (linked == toLinked)
        return true;
    if (chain.isBankFading())
        return false;
    exchangeLaneOne (channelA, channelB, designRate);
    return true;
}

void CrossedChains::reroute (bool toMidSide) noexcept
{
    // Each lane's design on the other lane's signal: unlinked, the twin's other lane; linked, the same chain's.
    const auto routing = toMidSide ? LaneRouting::toMidSide() : LaneRouting::toLeftRight();
    // The chain is changed first, so the twin reads the chain's old states from this copy rather
    // than from the chain itself.
    before = chain;
    chain.rerouteStates (linked ? before : twin, routing);
    twin.rerouteStates (linked ? twin : before, routing);
    midSide = toMidSide;
}

void CrossedChains::exchangeLaneOne (const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept
{
    jassert (! chain.isBankFading());
    // Entering Link, the twin's lane 1 ran channel A, which the chain's lane 1 now runs; leaving
    // it, the twin's lane 1 ran B. So each takes the other's old lane 1, the twin from the copy
    // taken before the chain changed.
    linked = ! linked;
    const int bank = chain.targetBank();
    before = chain;
    // Only the target bank gets new coefficients; the lane states copied next carry on from where
    // the other chain's lane was.
    chain.rebuildBank (bank, channelA, linked ? channelA : channelB, designRate);
    chain.copyLane (twin, 1);
    twin.rebuildBank (bank, channelB, linked ? channelB : channelA, designRate);
    twin.copyLane (before, 1);
}

Lanes CrossedChains::soundOf (Mode mode, Lanes chainOutput, Lanes twinOutput) const noexcept
{
    // Each channel's output on both lanes' signals, as left and right.
    const Lanes a = linked ? chainOutput : Lanes (chainOutput.get (0), twinOutput.get (1));
    const Lanes b = linked ? twinOutput : Lanes (twinOutput.get (0), chainOutput.get (1));
    const Lanes aLeftRight = midSide ? leftRightOf (a) : a;
    const Lanes bLeftRight = midSide ? leftRightOf (b) : b;
    // Example: in leftRight mode the left comes from A's output and the right from B's. In M/S
    // mode the mid comes from A's output and the side from B's, then both are decoded back to left
    // and right.
    switch (mode)
    {
        case Mode::link: return aLeftRight;
        case Mode::leftRight: return { aLeftRight.get (0), bLeftRight.get (1) };
        case Mode::midSide: break;
    }
    return leftRightOf ({ midSideOf (aLeftRight).get (0), midSideOf (bLeftRight).get (1) });
}

template <typename Change>
void CrossedChains::forEachLaneOf (int channel, Change&& change) noexcept
{
    // On each lane the chain and the twin run different channels, so the change is made exactly
    // twice: linked, channel A is the chain's lanes 0 and 1; unlinked, the chain's lane 0 and the
    // twin's lane 1.
    for (int lane = 0; lane < 2; ++lane)
    {
        if (channelOf (false, lane) == channel)
            change (chain, lane);
        if (channelOf (true, lane) == channel)
            change (twin, lane);
    }
}

bool CrossedChains::isFilterFading (int channel) const noexcept
{
    // Lane 0 of the chain runs channel A, of the twin channel B, in every mode.
    return (channel == 0 ? chain : twin).isFilterFading (0);
}

void CrossedChains::keepOldFilters (int channel) noexcept
{
    forEachLaneOf (channel, [] (NaturalChain& c, int lane) { c.keepOldFilters (lane); });
}

void CrossedChains::loadHighPass (int channel, const BiquadCascade& cascade) noexcept
{
    forEachLaneOf (channel, [&] (NaturalChain& c, int lane) { c.loadHighPass (lane, cascade); });
}

void CrossedChains::loadLowPass (int channel, const BiquadCascade& cascade) noexcept
{
    forEachLaneOf (channel, [&] (NaturalChain& c, int lane) { c.loadLowPass (lane, cascade); });
}

void CrossedChains::clearSlot (int bank, int channel, int slot) noexcept
{
    forEachLaneOf (channel, [=] (NaturalChain& c, int lane) { c.bank (bank).clearSlot (lane, slot); });
}

void CrossedChains::startBankCrossfade (bool keepChannelA, bool keepChannelB) noexcept
{
    const bool keep[2] = { keepChannelA, keepChannelB };
    // The keep flags are given per channel and mapped to the lanes that run each channel.
    chain.startBankCrossfade (keep[channelOf (false, 0)], keep[channelOf (false, 1)]);
    twin.startBankCrossfade (keep[channelOf (true, 0)], keep[channelOf (true, 1)]);
}

void CrossedChains::startRedesignCrossfade() noexcept
{
    chain.startRedesignCrossfade();
    twin.startRedesignCrossfade();
}

void CrossedChains::finishBankCrossfade() noexcept
{
    chain.finishBankCrossfade();
    twin.finishBankCrossfade();
}

void CrossedChains::advanceBankCrossfade (double step) noexcept
{
    chain.advanceBankCrossfade (step);
    twin.advanceBankCrossfade (step);
}

void CrossedChains::rebuildBank (int bank, const ChannelDesign& channelA, const ChannelDesign& channelB, double designRate) noexcept
{
    const ChannelDesign* designs[2] = { &channelA, &channelB };
    chain.rebuildBank (bank, *designs[channelOf (false, 0)], *designs[channelOf (false, 1)], designRate);
    twin.rebuildBank (bank, *designs[channelOf (true, 0)], *designs[channelOf (true, 1)], designRate);
}

void CrossedChains::advanceFilterFades (double step) noexcept
{
    chain.advanceFilterFades (step);
    twin.advanceFilterFades (step);
}

void CrossedChains::process (const Lanes* in, Lanes* out, int numSamples, const SubBlockRamp& ramp, Lanes* scratch) noexcept
{
    jassert (numSamples <= maxBlock && in != out);
    chain.process (in, out, numSamples, ramp, scratch);
    // A twin with no filters has no states to keep (a channel B left flat): its output is its input.
    twinPlayed = in;
    if (twin.hasWork())
    {
        twin.process (in, twinOut, numSamples, ramp, scratch);
        twinPlayed = twinOut;
    }
}
}
