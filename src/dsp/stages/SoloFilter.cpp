/*
 * Plays a solo band filter as two voices, one playing and one leaving, and crossfades between them
 * through each voice's mix, which advance moves towards its target. select decides whether the
 * playing voice keeps playing, is rebuilt while silent, or hands over to the spare voice; a
 * handover waits while the spare is still audible. tune and tuneTwin redesign a lane only when its
 * tuning differs from the cached one. holdOnJump freezes a voice whose filter a jump would change.
 * When the same band changes routing, takeStatesOf carries the integrator states across, remapping
 * them between channel modes and between linked and unlinked lanes.
 */
#include "SoloFilter.h"

#include "dsp/design/BandModel.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
void SoloFilter::prepare (double rate) noexcept
{
    designRate = rate;
    reset();
}

void SoloFilter::reset() noexcept
{
    // Band 0 marks a voice as idle: tune, tuneTwin and holdOnJump all return at once for it.
    for (auto& v : voices)
        v.restart (0, {});
    playingIndex = 0;
    lanes = {};
}

void SoloFilter::clearStates() noexcept
{
    for (auto& v : voices)
        v.clearStates();
}

void SoloFilter::State::restart (int newBand, Routing newRouting) noexcept
{
    band = newBand;
    routing = newRouting;
    target = mix = mixBefore = 0.0;
    running = held = false;
    for (int lane = 0; lane < 2; ++lane)
    {
        load (lane, Coefs {});
        cache[lane] = twinCache[lane] = Tuning {};
        shapes[lane] = noShape;
    }
    twinA1 = twinA2 = twinA3 = Lanes();
    clearStates();
}

void SoloFilter::State::takeStatesOf (const State& other) noexcept
{
    // own holds this voice's integrator states and crossed holds its twin's, one Lanes value per
    // integrator.
    Lanes own[2] = { other.ic1, other.ic2 }, crossed[2] = { other.twinIc1, other.twinIc2 };
    const bool linked = other.routing.linked;
    if (routing.midSide != other.routing.midSide)
    {
        // Each lane's filter on the other lane's signal: linked, the voice's own other lane; else the twin's.
        const auto carry = routing.midSide ? LaneRouting::toMidSide() : LaneRouting::toLeftRight();
        for (int k = 0; k < 2; ++k)
        {
            const Lanes o = own[k], c = crossed[k];
            own[k] = carry.carry (o, exchanged (linked ? o : c));
            crossed[k] = carry.carry (c, exchanged (linked ? c : o));
        }
    }
    // Entering or leaving Link, lane 1 changes channel: the voice's and its twin's lane 1 change places.
    if (routing.linked != linked)
        for (int k = 0; k < 2; ++k)
        {
            const Lanes o = own[k];
            own[k].set (1, crossed[k].get (1));
            crossed[k].set (1, o.get (1));
        }
    // The states are committed only after both remappings, so the Link swap works on values
    // already converted to the new channel mode.
    ic1 = own[0];
    ic2 = own[1];
    twinIc1 = crossed[0];
    twinIc2 = crossed[1];
}

void SoloFilter::State::load (int lane, const Coefs& c) noexcept
{
    a1.set (lane, c.a1);
    a2.set (lane, c.a2);
    a3.set (lane, c.a3);
    m0.set (lane, c.m0);
    m1.set (lane, c.m1);
    m2.set (lane, c.m2);
}

SoloFilter::Coefs SoloFilter::State::getCoefs (int lane) const noexcept
{
    return { a1.get (lane), a2.get (lane), a3.get (lane), m0.get (lane), m1.get (lane), m2.get (lane) };
}

bool SoloFilter::State::plays (int newBand, Routing newRouting, const Tuning (&tunings)[2]) const noexcept
{
    // A held voice never counts as playing. A lane still at noShape accepts any type.
    if (newBand != band || newRouting != routing || held)
        return false;
    for (int lane = 0; lane < 2; ++lane)
        if (shapes[lane] != noShape && shapes[lane] != shapeOf (tunings[lane].type))
            return false;
    return true;
}

SoloFilter::Shape SoloFilter::shapeOf (int type) noexcept
{
    // A bell plays as a band-pass. A shelf plays as a low-pass or a high-pass, depending on
    // isLowShelf.
    if (type == bellBand)
        return bandPass;
    return isLowShelf (type) ? lowPass : highPass;
}

bool SoloFilter::wouldReshape (int band, Routing routing, const Tuning (&tunings)[2]) const noexcept
{
    const auto& current = voiceAt (playing);
    // True only when the same band is audible but its shape or routing no longer matches.
    return band >= 1 && std::min (band, 4) == current.band && current.mix > 0.0 && ! current.plays (current.band, routing, tunings);
}

void SoloFilter::select (int band, Routing routing, const Tuning (&tunings)[2], bool mayReshape) noexcept
{
    // The routing is stored even when the playing voice stays as it is.
    lanes = routing;
    auto& current = voiceAt (playing);
    if (band < 1)
    {
        // A band below 1 fades the playing voice out.
        current.target = 0.0;
        return;
    }
    band = std::min (band, 4);
    // With reshaping not allowed, the current filter stays on even though it no longer matches.
    if (current.plays (band, routing, tunings) || (! mayReshape && wouldReshape (band, routing, tunings)))
    {
        current.target = 1.0;
        return;
    }
    // Silent, the filter may become the new one at once; its states start from rest.
    if (current.mix <= 0.0)
    {
        current.restart (band, routing);
        current.target = 1.0;
        return;
    }
    auto& spare = voiceAt (leaving);
    // The spare voice is still fading out, so the change is retried on a later call.
    if (spare.mix > 0.0)
        return; // a crossfade runs: the change follows once it has ended

    current.target = 0.0;
    // The roles swap: the former playing voice becomes the leaving one and fades towards 0.
    playingIndex = 1 - playingIndex;
    spare.restart (band, routing);
    spare.target = 1.0;
    // The same band in another shape or routing goes on from where the band's filters stand.
    if (band == current.band)
        spare.takeStatesOf (current);
}

void SoloFilter::holdOnJump (int voice, const Tuning (&tunings)[2]) noexcept
{
    auto& v = voiceAt (voice);
    if (v.band == 0)
        return;
    // Only a jump that changes the filter counts: a shelf's bandwidth, say, leaves it as it is.
    for (int lane = 0; lane < 2; ++lane)
        if (v.shapes[lane] != noShape && design (v.band, tunings[lane], designRate) != v.getCoefs (lane))
            v.held = true;
}

void SoloFilter::tuneTwin (int voice, int lane, const Tuning& tuning) noexcept
{
    auto& v = voiceAt (voice);
    auto& last = v.twinCache[lane];
    // An unchanged tuning skips the redesign.
    if (v.band == 0 || (tuning.freqHz == last.freqHz && tuning.bw == last.bw && tuning.type == last.type))
        return;
    last = tuning;
    const auto c = design (v.band, tuning, designRate);
    v.twinA1.set (lane, c.a1);
    v.twinA2.set (lane, c.a2);
    v.twinA3.set (lane, c.a3);
}

void SoloFilter::tune (int voice, int lane, const Tuning& tuning) noexcept
{
    auto& v = voiceAt (voice);
    if (v.band == 0 || v.held)
        return;
    const Shape shape = shapeOf (tuning.type);
    if (v.shapes[lane] != noShape && v.shapes[lane] != shape)
        return; // another shape is another filter, crossfaded to by select
    v.shapes[lane] = shape;
    auto& last = v.cache[lane];
    if (tuning.freqHz == last.freqHz && tuning.bw == last.bw && tuning.type == last.type)
        return;
    last = tuning;
    v.load (lane, design (v.band, tuning, designRate));
}

// g = tan(pi * f / fs) and the damping k give the three integrator coefficients. m0, m1 and m2 mix
// the input and the two integrator outputs into the chosen response.
SoloFilter::Coefs SoloFilter::design (int band, const Tuning& tuning, double rate) noexcept
{
    // Tuned where the analogue model puts the band, not where its knob points.
    double f = warpLowFrequency (band - 1, tuning.freqHz);

    Coefs c;
    double g = 0.0, k = 0.0;
    if (tuning.type == bellBand)
    {
        // The bandwidth sets the damping: bw 1 gives k ≈ 1.053 and bw 4 gives k ≈ 0.588, a wider
        // band.
        k = 1.0 / (0.25 * tuning.bw + 0.7);
        g = std::tan (kPi * std::min (0.49, f / rate));
        c.m0 = 0.0;
        c.m1 = k;
        c.m2 = 0.0;
    }
    else
    {
        const bool lowShelf = isLowShelf (tuning.type);
        // A low shelf is heard through a low-pass placed 1.4 times above it, so 100 Hz becomes 140
        // Hz. A high shelf uses a high-pass 1.4 times below it. Both are capped at 0.4 of the
        // rate.
        f = lowShelf ? std::min (0.4 * rate, 1.4 * f) : std::min (0.4 * rate, f / 1.4);
        g = std::tan (kPi * std::min (0.49, f / rate));
        k = 1.4142;
        c.m0 = lowShelf ? 0.0 : 1.0;
        c.m1 = lowShelf ? 0.0 : -1.4142;
        c.m2 = lowShelf ? 1.0 : -1.0;
    }
    // For example, g = 0.01 with k = 1.4142 gives a1 ≈ 0.986, a2 ≈ 0.00986 and a3 ≈ 0.0000986.
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

void SoloFilter::State::advance (double mixStep) noexcept
{
    mixBefore = mix;
    // The mix moves by at most mixStep towards its target and never overshoots it.
    mix = target > mix ? std::min (target, mix + mixStep) : std::max (target, mix - mixStep);
    // The sub-block in which the mix reaches 0 still runs, since mixBefore is still above 0. The
    // states are cleared only once the voice is silent at both ends.
    running = mixBefore > 0.0 || mix > 0.0;
    if (! running)
        clearStates();
}

bool SoloFilter::advance (double mixStep) noexcept
{
    for (auto& v : voices)
        v.advance (mixStep);
    // Returns true while either voice still needs processing.
    return voices[0].running || voices[1].running;
}

void SoloFilter::jumpToTarget() noexcept
{
    auto& v = voiceAt (playing);
    // Only the playing voice jumps to its target; the leaving voice keeps its own fade.
    v.mix = v.mixBefore = v.target;
}
}
