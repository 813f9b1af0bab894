#include "BandNetwork.h"

#include "dsp/design/FilterDesigns.h"
#include "dsp/BandTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    constexpr double subBlockSeconds (double hostRate) { return 64.0 / hostRate; }

    int typeOf (int band, bool shelf, double freqHz)
    {
        BandSettings settings;
        settings.band = band;
        settings.shelf = shelf;
        settings.freqHz = freqHz;
        settings.type = -1;
        return bandType (settings);
    }

    double glide (double current, double target, double coefficient, double snapDistance)
    {
        current += (target - current) * coefficient;
        return std::abs (target - current) < snapDistance ? target : current;
    }
}

void BandNetwork::prepare (double rate, double hostRate)
{
    designRate = rate;
    eqDesign.prepare (rate);

    const double t = subBlockSeconds (hostRate);
    bankStep = t / 0.02;
    filterFadeStep = t / 0.015;
    smoothCoef = 1.0 - std::exp (-t / 0.02);
    typeFadeStep = t / 0.012;

    for (auto& channel : channels)
    {
        channel = ChannelState {};
        channel.design.reset();
    }
    pendingFilters[0] = pendingFilters[1] = {};
    chain.reset();
    previousChain.reset();
    subBlockCounter = 0;
    prevMode = 0;
    midSide = previousMidSide = routingFading = redesignFading = jumped = false;
    routingPosition = routingPositionAtStart = 1.0;
}

bool BandNetwork::update (const EngineSettings& settings, int numChannels, bool first)
{
    ++subBlockCounter;
    chain.finishBankCrossfade();

    const bool linked = settings.mode == 0;
    const bool wasLinked = prevMode == 0;
    // Leaving Link, channel B takes over lane 1 as it plays: A's band states, design and filter choices.
    // Its own targets then move it on as any change of its controls would; where they are A's, nothing changes.
    if (! first && wasLinked && ! linked)
        channels[1] = channels[0];
    updateRouting (settings.mode == 2 && numChannels == 2, first);

    updateTargets (channels[0], settings.bands[0]);
    if (! linked)
        updateTargets (channels[1], settings.bands[1]);

    // Entering Link, lane 1 takes channel A's design: at once where channel B's filters as A's do, else by a jump.
    const bool enteringLink = ! first && linked && ! wasLinked;
    const bool laneOneJumps = enteringLink && ! playsAlike (channels[1], channels[0]);
    const bool refitNeeded = laneOneJumps || (! first && (needsRefit (0) || (! linked && needsRefit (1))));

    const bool startCrossfade = refitNeeded && ! chain.isBankFading();
    const bool duringCrossfade = refitNeeded && chain.isBankFading();
    jumped = false;
    if (duringCrossfade && laneOneJumps)
    {
        chain.advanceFilterFades (filterFadeStep);
        return false;
    }

    // The designs the playing bank was built from, for a jump to keep the lanes it leaves as they are.
    const int laneOneBefore = wasLinked ? 0 : 1;
    if (startCrossfade)
        for (int lane = 0; lane < 2; ++lane)
            designsBefore[lane] = channels[lane == 0 ? 0 : laneOneBefore].design;

    const auto resultA = refitBands (0, settings.hpf[0], settings.lpf[0], first, startCrossfade, duringCrossfade);
    const auto resultB = linked ? RefitResult {}
                                : refitBands (1, settings.hpf[1], settings.lpf[1], first, startCrossfade, duringCrossfade);

    // A redesign never changes the coefficients of a bank that plays: it goes into a copy of the
    // playing bank, which fades in over the sub-block. Redesigns wait while a bank fades in.
    const int laneOneChannel = linked ? 0 : 1;
    redesignFading = false;
    if (startCrossfade)
    {
        jumped = true;
        chain.startBankCrossfade (designsBefore[0].sameFilter (channels[0].design),
                                  designsBefore[1].sameFilter (channels[laneOneChannel].design));
    }
    else if (! first && (resultA.rebuild || resultB.rebuild) && ! chain.isBankFading())
    {
        chain.startRedesignCrossfade();
        redesignFading = true;
    }

    if (resultA.rebuild || resultB.rebuild || first || startCrossfade)
        chain.rebuildBank (chain.targetBank(), channels[0].design, channels[laneOneChannel].design, designRate);

    if (! startCrossfade)
    {
        clearSlots (resultA.clearMask, 0);
        if (linked)
            clearSlots (resultA.clearMask, 1);
        clearSlots (resultB.clearMask, 1);
    }

    designFilters (0, 0, resultA.hpfChanged, resultA.lpfChanged, first);
    if (first)
    {
        designFilters (1, laneOneChannel, true, true, true);
    }
    else if (enteringLink)
    {
        // Lane 1 still runs channel B's filter choices.
        const auto& b = channels[1];
        const auto& a = channels[0];
        designFilters (1, 0, resultA.hpfChanged || b.hpfChoice != a.hpfChoice, resultA.lpfChanged || b.lpfChoice != a.lpfChoice, false);
    }
    else
    {
        const auto& laneOne = linked ? resultA : resultB;
        designFilters (1, laneOneChannel, laneOne.hpfChanged, laneOne.lpfChanged, false);
    }
    chain.advanceFilterFades (filterFadeStep);

    prevMode = settings.mode;
    return true;
}

bool BandNetwork::playsAlike (const ChannelState& a, const ChannelState& b)
{
    return a.design.sameFilter (b.design) && a.hpfChoice == b.hpfChoice && a.lpfChoice == b.lpfChoice;
}

void BandNetwork::updateRouting (bool wantMidSide, bool first) noexcept
{
    if (routingFading && routingPosition >= 1.0)
        routingFading = false;

    if (first)
    {
        midSide = wantMidSide;
        return;
    }
    // A change while the routing fades waits for the fade to end, like a large band change.
    if (wantMidSide == midSide || routingFading)
        return;

    if (chain.lanesAlike())
    {
        // Both lanes run the same filters (Link, or channel B alike): the chain goes on in the new routing.
        chain.rerouteStates (wantMidSide);
        midSide = wantMidSide;
        return;
    }

    // The lanes' filter states belong to the old routing: keep that chain playing while a
    // cleared chain on the new routing fades in.
    previousChain = chain;
    previousChain.advanceBankCrossfade (0.0);
    previousMidSide = midSide;
    midSide = wantMidSide;
    chain.clearStates();
    routingFading = true;
    routingPosition = routingPositionAtStart = 0.0;
}

void BandNetwork::advanceCrossfades() noexcept
{
    chain.advanceBankCrossfade (redesignFading ? 1.0 : bankStep);
    routingPositionAtStart = routingPosition;
    if (routingFading)
        routingPosition = std::min (routingPosition + bankStep, 1.0);
}

void BandNetwork::updateTargets (ChannelState& channel, const Bands& bands)
{
    for (int i = 0; i < 4; ++i)
    {
        auto& t = channel.targets[i];
        const auto& band = bands[i];
        t.gain = band.on ? (double) band.gainDb : 0.0;
        t.bw = (double) band.bw;
        if (band.freqHz == t.knobFreq && band.shelf == t.shelf)
            continue;
        t.knobFreq = band.freqHz;
        t.shelf = band.shelf;
        t.logFreq = std::log (std::max ((double) band.freqHz, 1.0));
        t.freqHz = std::exp (t.logFreq);
        t.type = typeOf (i, band.shelf, (double) band.freqHz);
    }
}

bool BandNetwork::needsRefit (int channel) const
{
    const auto& state = channels[channel];
    if (! state.initialised)
        return true;

    for (int i = 0; i < 4; ++i)
    {
        const auto& s = state.bands[i];
        const auto& t = state.targets[i];
        if (std::abs (t.gain - s.gain) > 6.0 || std::abs (t.logFreq - s.logFreq) > 0.405 || std::abs (t.bw - s.bw) > 3.0
            || (std::abs (t.gain) > 0.000001 && t.type != s.type))
            return true;
    }
    return false;
}

BandNetwork::RefitResult BandNetwork::refitBands (int channelIndex, int hpf, int lpf, bool first, bool startCrossfade, bool duringCrossfade)
{
    RefitResult result;
    auto& channel = channels[channelIndex];
    const bool full = first || ! channel.initialised;
    const bool snap = full || startCrossfade;

    // While a bank crossfade runs, a change too large to glide waits for it to end, and a gliding
    // band waits with its redesign.
    const bool waitForBank = ! snap && chain.isBankFading();
    if (! duringCrossfade || full)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& s = channel.bands[i];
            const auto& target = channel.targets[i];
            if (! snap && atRest (s, target))
                continue;

            glideBand (s, i, target, snap, result);

            BandSettings effective;
            effective.band = i;
            effective.shelf = s.type != 0;
            effective.freqHz = s.logFreq == target.logFreq ? target.freqHz : std::exp (s.logFreq);
            effective.gainDb = s.gain * s.typeFade;
            effective.bw = s.bw;
            effective.type = s.type;

            const bool atTarget = s.gain == target.gain && s.bw == target.bw && s.logFreq == target.logFreq && s.typeFade == 1.0;
            if (waitForBank || mayWait (s, effective, i, atTarget, snap))
                continue;

            const bool useCache = ! snap && ! atTarget && s.typeFade == 1.0 && (subBlockCounter + i) % 8 != 0;
            redesignBand (channel, i, effective, useCache, result);
        }
    }

    // A band whose type changed while redesigns waited clears its sections with its next redesign,
    // in the bank that then fades in.
    if (waitForBank)
    {
        channel.pendingClear |= result.clearMask;
        result.clearMask = 0;
    }
    else
    {
        result.clearMask |= channel.pendingClear;
        channel.pendingClear = 0;
    }

    hpf = juce::jlimit (0, 7, hpf);
    lpf = juce::jlimit (0, 7, lpf);
    result.hpfChanged = full || hpf != channel.hpfChoice;
    result.lpfChanged = full || lpf != channel.lpfChoice;
    channel.hpfChoice = hpf;
    channel.lpfChoice = lpf;
    channel.initialised = true;
    return result;
}

// A band that sits at its targets with its last design made from them has nothing to do.
bool BandNetwork::atRest (const BandState& s, const Target& target)
{
    const auto& last = s.lastDesign;
    return s.designed && s.typeFade == 1.0 && s.type == target.type
           && s.gain == target.gain && s.bw == target.bw && s.logFreq == target.logFreq
           && last.type == s.type && last.gainDb == s.gain && last.bw == s.bw && last.freqHz == target.freqHz;
}

void BandNetwork::glideBand (BandState& s, int band, const Target& target, bool snap, RefitResult& result) const
{
    if (snap)
    {
        s.gain = target.gain;
        s.bw = target.bw;
        s.logFreq = target.logFreq;
        s.type = target.type;
        s.typeFade = 1.0;
        return;
    }

    s.gain = glide (s.gain, target.gain, smoothCoef, 0.0001);
    s.bw = glide (s.bw, target.bw, smoothCoef, 0.0001);
    s.logFreq = glide (s.logFreq, target.logFreq, smoothCoef, 0.00001);

    // A change of type fades the band out, switches with cleared sections, and fades it back in.
    // At its target frequency a band takes the target's type, so that the two never disagree.
    const int t = s.logFreq == target.logFreq ? target.type : typeOf (band, target.shelf, std::exp (s.logFreq));
    if (t != s.type)
    {
        s.typeFade -= typeFadeStep;
        if (s.typeFade <= 0.0)
        {
            s.typeFade = 0.0;
            s.type = t;
            result.clearMask |= (std::uint8_t) (3u << (2 * band));
        }
    }
    else if (s.typeFade < 1.0)
    {
        s.typeFade = std::min (s.typeFade + typeFadeStep, 1.0);
    }
}

bool BandNetwork::mayWait (const BandState& s, const BandSettings& effective, int band, bool atTarget, bool snap) const
{
    if (snap || ! s.designed || effective.type != s.lastDesign.type)
        return false;

    const auto& last = s.lastDesign;
    const bool sameAsLast = effective.freqHz == last.freqHz && effective.gainDb == last.gainDb && effective.bw == last.bw;
    if (sameAsLast)
        return true;

    if (atTarget)
        return false; // one last redesign lands the exact target

    // While a band moves it is redesigned on every fourth sub-block, the bands in turn, and on
    // every sub-block while its type fades; changes below these thresholds wait.
    const bool small = std::abs (effective.gainDb - last.gainDb) < 0.02 && std::abs (effective.bw - last.bw) < 0.005
                       && std::abs (std::log (effective.freqHz / last.freqHz)) < 0.001;
    const bool turn = (subBlockCounter + band) % 4 == 0;
    return small || (! turn && s.typeFade == 1.0);
}

void BandNetwork::redesignBand (ChannelState& channel, int band, const BandSettings& effective, bool useCache, RefitResult& result)
{
    auto& design = channel.design;
    bool validBefore[ChannelDesign::kSections];
    for (int k = 0; k < ChannelDesign::kSections; ++k)
        validBefore[k] = design.sections[k].valid;

    designBand (eqDesign, effective, design, useCache);

    // A section that dropped out (its band, or another band's through the group limits) starts
    // from rest when it returns.
    for (int k = 0; k < ChannelDesign::kSections; ++k)
        if (validBefore[k] && ! design.sections[k].valid)
            result.clearMask |= (std::uint8_t) (1u << k);

    channel.bands[band].lastDesign = effective;
    channel.bands[band].designed = true;
    result.rebuild = true;
}

void BandNetwork::designFilters (int lane, int channel, bool hpfChanged, bool lpfChanged, bool snap)
{
    // A change that arrives while the lane still fades from its old filters waits for the fade to
    // end: restarting it from the half-faded filters as if they were the old ones would jump.
    auto& pending = pendingFilters[lane];
    hpfChanged = hpfChanged || (! snap && pending.hpf);
    lpfChanged = lpfChanged || (! snap && pending.lpf);
    pending = {};
    if (! hpfChanged && ! lpfChanged)
        return;
    if (! snap && chain.isFilterFading (lane))
    {
        pending = { hpfChanged, lpfChanged };
        return;
    }
    if (! snap)
        chain.keepOldFilters (lane);

    const auto& state = channels[channel];
    if (hpfChanged)
        chain.loadHighPass (lane, designHighPass ((double) kHpfCorners[state.hpfChoice], designRate));
    if (lpfChanged)
        chain.loadLowPass (lane, designLowPass ((double) kLpfCorners[state.lpfChoice], designRate));
}

void BandNetwork::clearSlots (std::uint8_t mask, int lane) noexcept
{
    auto& bank = chain.bank (chain.targetBank());
    for (int k = 0; k < 8; ++k)
        if ((static_cast<unsigned> (mask) >> k) & 1u)
            bank.clearSlot (lane, k);
}

void BandNetwork::process (const float* in0, const float* in1, int numSamples, const SubBlockRamp& ramp,
                           Lanes* inputs, Lanes* outputs) noexcept
{
    jassert (numSamples <= maxBlock);
    auto leftRight = [&] (int i) { return Lanes ((double) in0[i], in1 != nullptr ? (double) in1[i] : 0.0); };

    if (in1 != nullptr && ! midSide)
        loadLanes (in0, in1, inputs, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
            inputs[i] = encode (leftRight (i), midSide);
    chain.process (inputs, outputs, numSamples, ramp, scratch[0]);

    if (! routingFading)
        return;

    auto* before = scratch[1];
    for (int i = 0; i < numSamples; ++i)
        before[i] = encode (leftRight (i), previousMidSide);
    previousChain.process (before, before, numSamples, ramp, scratch[0]);
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes q = Lanes::both (ramp.at (routingPositionAtStart, routingPosition, i));
        const Lanes old = encode (decode (before[i], previousMidSide), midSide);
        outputs[i] = (Lanes::both (1.0) - q) * old + q * outputs[i];
    }
}
}
