#pragma once

#include "dsp/design/BandModel.h"
#include "dsp/design/ChannelDesign.h"
#include "dsp/design/EqDesign.h"
#include "CrossedChains.h"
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
    old cascade; a further change waits for the fade.

    Lane 0 follows channel A; lane 1 follows channel B unless linked. With M/S on two channels the
    lanes carry mid and side. Both channels' designs run on both lanes all along, in the chain and its
    crossed twin (see CrossedChains), so the sound of every channel mode is known at every moment: a
    change of mode crossfades the output over 20 ms from the old mode's sound to the new one's, both
    playing on and following every change meanwhile, and the lanes go over into the new mode with
    every state carried exactly. The output goes from one mode's sound to the other's and no further,
    the lows included; where channel B plays as A does, nothing changes.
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

    /** The per-sub-block update. */
    void update (const EngineSettings& settings, int numChannels, bool first);
    /** Advances the bank and routing crossfades by one sub-block (after the update). */
    void advanceCrossfades() noexcept;

    bool hasWork() const noexcept { return chains.hasWork() || modeFading; }
    bool isCrossfading() const noexcept { return chains.isBankFading() || modeFading; }
    /** Whether the output lanes carry mid and side: M/S on two channels, as the network last took it. */
    bool isMidSide() const noexcept { return mode == Mode::midSide; }
    /** Whether lane 1 plays channel A's band: Link, as the network last took it. */
    bool isLinked() const noexcept { return mode == Mode::link; }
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

    using Mode = CrossedChains::Mode;

    void updateMode (Mode wanted, bool first) noexcept;
    static void updateTargets (ChannelState& channel, const Bands& bands);
    bool needsRefit (int channel) const;
    RefitResult refitBands (int channel, int hpf, int lpf, bool first, bool startCrossfade, bool duringCrossfade);
    static bool atRest (const BandState& s, const Target& target);
    void glideBand (BandState& s, int band, const Target& target, bool snap, RefitResult& result) const;
    bool mayWait (const BandState& s, const BandSettings& effective, int band, bool atTarget, bool snap) const;
    void redesignBand (ChannelState& channel, int band, const BandSettings& effective, bool useCache, RefitResult& result);
    void designFilters (int channel, bool hpfChanged, bool lpfChanged, bool snap);
    void clearSlots (std::uint8_t mask, int channel) noexcept;

    EqDesign eqDesign;
    double designRate = 96000.0;
    ChannelState channels[2];
    ChannelDesign designsBefore[2]; // per channel, as a jump starts
    CrossedChains chains;

    double bankStep = 0.0, filterFadeStep = 0.0, smoothCoef = 0.0, typeFadeStep = 0.0;
    int subBlockCounter = 0;
    FilterChange pendingFilters[2]; // per channel, waiting for its filter fade to end
    bool jumped = false;
    bool redesignFading = false;    // the bank fading in is a redesign: it fades in over one sub-block

    // The channel mode: the one the output plays, or fades to over 20 ms from another.
    Mode mode = Mode::link, fadingFrom = Mode::link;
    bool modeFading = false;
    double modePosition = 1.0, modePositionAtStart = 1.0;
    int listen = 0; // the side LISTEN plays, which the crossfade of the modes is made for

    static constexpr int maxBlock = 128; // one sub-block at twice the host rate
    Lanes scratch[2][maxBlock];
};
}
