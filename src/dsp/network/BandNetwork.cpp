#include "BandNetwork.h"

#include "dsp/design/FilterDesigns.h"
#include "dsp/BandTables.h"
#include "dsp/stages/ListenStage.h"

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
    chains.reset();
    subBlockCounter = 0;
    mode = fadingFrom = Mode::link;
    modeFading = redesignFading = jumped = false;
    modePosition = modePositionAtStart = 1.0;
}

void BandNetwork::update (const EngineSettings& settings, int numChannels, bool first)
{
    ++subBlockCounter;
    chains.finishBankCrossfade();
    listen = settings.listen;
    updateMode (settings.mode == 0 ? Mode::link : (settings.mode == 2 && numChannels == 2 ? Mode::midSide : Mode::leftRight), first);

    for (int c = 0; c < 2; ++c)
        updateTargets (channels[c], settings.bands[c]);

    const bool refitNeeded = ! first && (needsRefit (0) || needsRefit (1));
    const bool startCrossfade = refitNeeded && ! chains.isBankFading();
    const bool duringCrossfade = refitNeeded && chains.isBankFading();
    jumped = false;

    // The designs the playing bank was built from, for a jump to keep the channels it leaves as they are.
    if (startCrossfade)
        for (int c = 0; c < 2; ++c)
            designsBefore[c] = channels[c].design;

    const auto resultA = refitBands (0, settings.hpf[0], settings.lpf[0], first, startCrossfade, duringCrossfade);
    const auto resultB = refitBands (1, settings.hpf[1], settings.lpf[1], first, startCrossfade, duringCrossfade);

    // A redesign never changes the coefficients of a bank that plays: it goes into a copy of the
    // playing bank, which fades in over the sub-block. Redesigns wait while a bank fades in.
    redesignFading = false;
    if (startCrossfade)
    {
        jumped = true;
        chains.startBankCrossfade (designsBefore[0].sameFilter (channels[0].design), designsBefore[1].sameFilter (channels[1].design));
    }
    else if (! first && (resultA.rebuild || resultB.rebuild) && ! chains.isBankFading())
    {
        chains.startRedesignCrossfade();
        redesignFading = true;
    }

    if (resultA.rebuild || resultB.rebuild || first || startCrossfade)
        chains.rebuildBank (chains.targetBank(), channels[0].design, channels[1].design, designRate);

    if (! startCrossfade)
    {
        clearSlots (resultA.clearMask, 0);
        clearSlots (resultB.clearMask, 1);
    }

    designFilters (0, resultA.hpfChanged, resultA.lpfChanged, first);
    designFilters (1, resultB.hpfChanged, resultB.lpfChanged, first);
    chains.advanceFilterFades (filterFadeStep);
}

void BandNetwork::updateMode (Mode wanted, bool first) noexcept
{
    if (first)
    {
        mode = wanted;
        chains.startAs (mode);
        return;
    }
    // A change while the mode fades waits for the fade to end, like a large band change.
    if (wanted != mode && ! modeFading)
    {
        fadingFrom = mode;
        mode = wanted;
        modeFading = true;
        modePosition = modePositionAtStart = 0.0;
    }
    // The lanes go over into the mode as soon as they can, unheard: the fade plays each mode's sound from
    // whichever the lanes are in, and plays the new one alone once it has ended, until they are there.
    const bool lanesThere = chains.moveInto (mode, channels[0].design, channels[1].design, designRate);
    if (modeFading && modePosition >= 1.0 && lanesThere)
        modeFading = false;
}

void BandNetwork::advanceCrossfades() noexcept
{
    chains.advanceBankCrossfade (redesignFading ? 1.0 : bankStep);
    modePositionAtStart = modePosition;
    if (modeFading)
        modePosition = std::min (modePosition + bankStep, 1.0);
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
    const bool waitForBank = ! snap && chains.isBankFading();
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

void BandNetwork::designFilters (int channel, bool hpfChanged, bool lpfChanged, bool snap)
{
    // A change that arrives while the channel still fades from its old filters waits for the fade to
    // end: restarting it from the half-faded filters as if they were the old ones would jump.
    auto& pending = pendingFilters[channel];
    hpfChanged = hpfChanged || (! snap && pending.hpf);
    lpfChanged = lpfChanged || (! snap && pending.lpf);
    pending = {};
    if (! hpfChanged && ! lpfChanged)
        return;
    if (! snap && chains.isFilterFading (channel))
    {
        pending = { hpfChanged, lpfChanged };
        return;
    }
    if (! snap)
        chains.keepOldFilters (channel);

    const auto& state = channels[channel];
    if (hpfChanged)
        chains.loadHighPass (channel, designHighPass ((double) kHpfCorners[state.hpfChoice], designRate));
    if (lpfChanged)
        chains.loadLowPass (channel, designLowPass ((double) kLpfCorners[state.lpfChoice], designRate));
}

void BandNetwork::clearSlots (std::uint8_t mask, int channel) noexcept
{
    for (int k = 0; k < 8; ++k)
        if ((static_cast<unsigned> (mask) >> k) & 1u)
            chains.clearSlot (chains.targetBank(), channel, k);
}

void BandNetwork::process (const float* in0, const float* in1, int numSamples, const SubBlockRamp& ramp,
                           Lanes* inputs, Lanes* outputs) noexcept
{
    jassert (numSamples <= maxBlock);
    auto leftRight = [&] (int i) { return Lanes ((double) in0[i], in1 != nullptr ? (double) in1[i] : 0.0); };

    // During a mode fade the lanes run as they were, and the output is encoded as the new mode plays.
    const bool lanesMidSide = chains.lanesMidSide();
    auto* laneInputs = modeFading ? scratch[1] : inputs;
    if (in1 != nullptr && ! lanesMidSide)
        loadLanes (in0, in1, laneInputs, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
            laneInputs[i] = encode (leftRight (i), lanesMidSide);
    chains.process (laneInputs, outputs, numSamples, ramp, scratch[0]);

    if (! modeFading)
        return;

    const bool midSide = isMidSide();
    const auto* twin = chains.twinOutput();
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes from = chains.soundOf (fadingFrom, outputs[i], twin[i]);
        const Lanes to = chains.soundOf (mode, outputs[i], twin[i]);
        const double q = ramp.at (modePositionAtStart, modePosition, i);
        outputs[i] = encode (ListenStage::crossfadeHeardAlike (listen, fadingFrom == Mode::midSide, midSide, from, to, q), midSide);
        inputs[i] = encode (leftRight (i), midSide);
    }
}
}
