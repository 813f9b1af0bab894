#pragma once

#include "dsp/design/BandModel.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/EqDesign.h"
#include "NaturalChain.h"
#include "dsp/EngineSettings.h"

#include <cstdint>

namespace quarel
{
/**
    The natural-phase band network: turns both channels' band and filter settings into running
    filters once per sub-block and runs them on two lanes.

    Small changes glide: gain, bandwidth and log-frequency follow their targets with a 20 ms time
    constant and are redesigned on a cadence; each redesign fades in over one sub-block in a copy
    of the playing bank that goes on from its states. Large changes fade in a second bank over 20 ms,
    built fresh on the lanes whose design changes; a lane whose design stays goes on from its states.
    A change of band type fades the band out and back in. Filter changes crossfade per lane from the
    old cascade; a further change waits for the fade. A change of routing (L/R against M/S) carries
    the chain's states into the new routing where both lanes run the same filters, and otherwise
    fades from the chain as it ran to a cleared chain on the new routing.

    Lane 0 follows channel A; lane 1 follows channel B unless linked. Leaving Link, channel B takes
    over lane 1 as it plays and moves on from there as any change of its controls would, so that a
    channel B holding A's values changes nothing. Entering Link, lane 1 takes A's design at once
    where B's filters alike, else by a jump. With M/S on two channels the lanes carry mid and side.
*/
class BandNetwork
{
public:
    struct BandState
    {
        double gain = 0.0;     // smoothed gain in dB
        double bw = 5.0;       // smoothed bandwidth
        double logFreq = 0.0;  // smoothed ln (frequency)
        double typeFade = 1.0;
        int type = 0;
        BandSettings lastDesign;
        bool designed = false;
    };

    void prepare (double designRate, double hostRate);

    /** The per-sub-block update. Returns false when it stopped early because a change of Link
        has to wait for the running bank crossfade; nothing after the filter fades was updated. */
    bool update (const EngineSettings& settings, int numChannels, bool first);
    /** Advances the bank and routing crossfades by one sub-block (after the update). */
    void advanceCrossfades() noexcept;

    bool hasWork() const noexcept { return chain.hasWork() || routingFading; }
    bool isCrossfading() const noexcept { return chain.isBankFading() || routingFading; }
    bool isMidSide() const noexcept { return midSide; }
    /** Whether lane 1 runs channel A's design: Link, as the network last took it. */
    bool isLinked() const noexcept { return prevMode == 0; }
    const BandState& bandState (int channel, int band) const noexcept { return channels[channel].bands[band]; }
    /** Whether the last update made the bands jump to their targets: a change too large to glide,
        which the bank crossfade that started with it fades in. */
    bool bandsJumped() const noexcept { return jumped; }

    /** Runs the chain over one piece of a sub-block. in1 is null for a mono block. Fills the
        lanes the chain saw (mid/side encoded when in use) and the chain's output lanes. */
    void process (const float* in0, const float* in1, int numSamples, const SubBlockRamp& ramp,
                  Lanes* inputs, Lanes* outputs) noexcept;

    static Lanes encode (Lanes leftRight, bool toMidSide) noexcept { return toMidSide ? midSideOf (leftRight) : leftRight; }
    static Lanes decode (Lanes lanes, bool fromMidSide) noexcept { return fromMidSide ? leftRightOf (lanes) : lanes; }

private:
    /** A band's targets, derived from its settings; the logarithm and the type are worked out
        again only when the frequency or the shelf switch changes. */
    struct Target
    {
        double gain = 0.0, bw = 0.0, logFreq = 0.0, freqHz = 1.0;
        int type = 0;
        float knobFreq = -1.0f;
        bool shelf = false;
    };

    struct ChannelState
    {
        BandState bands[4];
        Target targets[4];
        ChannelDesign design;
        int hpfChoice = -1, lpfChoice = -1;
        bool initialised = false;
        std::uint8_t pendingClear = 0; // sections to clear with the next redesign
    };

    struct FilterChange
    {
        bool hpf = false, lpf = false;
    };

    struct RefitResult
    {
        bool rebuild = false;
        std::uint8_t clearMask = 0;
        bool hpfChanged = false, lpfChanged = false;
    };

    using Bands = EngineSettings::Band[4];

    void updateRouting (bool wantMidSide, bool first) noexcept;
    static bool playsAlike (const ChannelState& a, const ChannelState& b);
    static void updateTargets (ChannelState& channel, const Bands& bands);
    bool needsRefit (int channel) const;
    RefitResult refitBands (int channel, int hpf, int lpf, bool first, bool startCrossfade, bool duringCrossfade);
    static bool atRest (const BandState& s, const Target& target);
    void glideBand (BandState& s, int band, const Target& target, bool snap, RefitResult& result) const;
    bool mayWait (const BandState& s, const BandSettings& effective, int band, bool atTarget, bool snap) const;
    void redesignBand (ChannelState& channel, int band, const BandSettings& effective, bool useCache, RefitResult& result);
    void designFilters (int lane, int channel, bool hpfChanged, bool lpfChanged, bool snap);
    void clearSlots (std::uint8_t mask, int lane) noexcept;

    EqDesign eqDesign;
    double designRate = 96000.0;
    ChannelState channels[2];
    ChannelDesign designsBefore[2]; // per lane, as a jump starts
    NaturalChain chain;

    double bankStep = 0.0, filterFadeStep = 0.0, smoothCoef = 0.0, typeFadeStep = 0.0;
    int subBlockCounter = 0;
    int prevMode = 0;
    FilterChange pendingFilters[2]; // per lane, waiting for its filter fade to end
    bool jumped = false;
    bool redesignFading = false;    // the bank fading in is a redesign: it fades in over one sub-block

    // Routing: the chain as it ran before a change of routing, faded out over 20 ms.
    bool midSide = false;
    NaturalChain previousChain;
    bool previousMidSide = false;
    bool routingFading = false;
    double routingPosition = 1.0, routingPositionAtStart = 1.0;

    static constexpr int maxBlock = 128; // one sub-block at twice the host rate
    Lanes scratch[2][maxBlock];
};
}
