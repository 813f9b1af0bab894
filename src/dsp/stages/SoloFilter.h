#pragma once

#include "dsp/Lanes.h"

#include <array>

namespace quarel
{
/**
    Band solo: a state-variable filter per lane tuned to the soloed band (a unity-gain band-pass
    on a bell, a low-pass below a low shelf, a high-pass above a high shelf), faded in and out
    once per sub-block with a per-sample ramp.

    A filter that plays is retuned only while its band glides. Anything that would change what it
    is at once crossfades to a new filter instead, over the same 20 ms: the solo moved to another
    band, a band's shelf key (a band-pass becomes a low- or high-pass), the channel mode (the lanes
    become mid and side, or lane 1 follows another channel), or a jump of the band's frequency or
    bandwidth too large to glide. Retuned at once, the filter's states would belong to another filter
    and the output would jump. The filter leaving runs on in its own routing and tuning; a further
    change waits for the crossfade to end.

    Each filter runs beside it a crossed twin: the same band of the other channel on each lane, unheard. The
    filter that takes over after a change of channel mode starts from the states its band's filters have on
    its lanes' signals, carried exactly from the filter it follows and its twin, so that it fades in as if
    it had played all along.
*/
class SoloFilter
{
public:
    /** The smoothed state of the soloed band on one lane. */
    struct Tuning
    {
        double freqHz = 1000.0;
        double gainDb = 0.0;
        double bw = 5.0;
        int type = -1; // 0 bell, 1 and 3 low shelf, 2 and 4 high shelf
    };

    struct Coefs
    {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;

        bool operator== (const Coefs& o) const noexcept { return a1 == o.a1 && a2 == o.a2 && a3 == o.a3 && m0 == o.m0 && m1 == o.m1 && m2 == o.m2; }
        bool operator!= (const Coefs& o) const noexcept { return ! (*this == o); }
    };

    /** What the lanes carry, and whose band lane 1 follows. */
    struct Routing
    {
        bool midSide = false; // the lanes are mid and side halves, else left and right
        bool linked = true;   // lane 1 follows channel A's band, else channel B's

        bool operator== (const Routing& other) const noexcept { return midSide == other.midSide && linked == other.linked; }
        bool operator!= (const Routing& other) const noexcept { return ! (*this == other); }
    };

    /** The filter playing and the one fading out after a change. */
    enum Voice { playing = 0, leaving = 1 };
    static constexpr int numVoices = 2;

    void prepare (double designRate) noexcept;
    void reset() noexcept;

    /**
        Band 1..4 solos it; 0 fades it out while the filter keeps following the last band. routing is
        what the lanes carry from now on; tunings are the band's state on each lane in that routing.
        Unless mayReshape, a filter playing the band keeps its shape and routing for now.
    */
    void select (int band, Routing routing, const Tuning (&tunings)[2], bool mayReshape = true) noexcept;
    /** Whether select would crossfade the filter playing the band to another shape or routing. */
    bool wouldReshape (int band, Routing routing, const Tuning (&tunings)[2]) const noexcept;
    /** The band a voice follows, 1..4, or 0 when it has none. */
    int getBand (int voice = playing) const noexcept { return voiceAt (voice).band; }
    Routing getRouting (int voice = playing) const noexcept { return voiceAt (voice).routing; }
    /**
        The band's state jumped (a change too large to glide, which the EQ crossfades to): a voice whose
        tuning it changes keeps the tuning it has, and select crossfades to a new one on the new tuning.
        tunings are the band's state on each lane in the voice's routing.
    */
    void holdOnJump (int voice, const Tuning (&tunings)[2]) noexcept;
    /** Retunes a voice's lane (0 or 1) when the band's frequency or bandwidth moved; a new shape or a jump waits for select. */
    void tune (int voice, int lane, const Tuning& tuning) noexcept;
    void tune (int lane, const Tuning& tuning) noexcept { tune (playing, lane, tuning); }
    /** Tunes a voice's twin on a lane to the other channel's band: channel B's on lane 0, and on lane 1 channel
        B's when linked, else A's. */
    void tuneTwin (int voice, int lane, const Tuning& tuning) noexcept;

    /** Moves the mixes one sub-block step; returns whether the filter runs in this sub-block. */
    bool advance (double mixStep) noexcept;
    /** The first sub-block after prepare plays the solo as it is set, with no fade. */
    void jumpToTarget() noexcept;
    /** The playing filter's mix at a fraction (0..1] of the sub-block. */
    double rampAt (double fraction) const noexcept { return voiceAt (playing).rampAt (fraction); }
    bool isIdle() const noexcept { return voices[0].isIdle() && voices[1].isIdle(); }
    double getMix() const noexcept { return voiceAt (playing).mix; }
    Coefs getCoefs (int lane) const noexcept { return voiceAt (playing).getCoefs (lane); }

    /** Clears the integrators (a phase-mode switch invalidates them). */
    void clearStates() noexcept;

    /** One design-rate sample of both lanes at a fraction (0..1] of the sub-block. */
    Lanes process (Lanes x, double fraction) noexcept
    {
        Lanes out = x;
        for (auto& v : voices)
        {
            if (! v.running)
                continue;
            // A filter leaving in the other routing hears and answers in its own.
            const bool convert = v.routing.midSide != lanes.midSide;
            const Lanes in = convert ? reroute (x, lanes.midSide) : x;
            const Lanes change = (v.filter (in) - in) * Lanes::both (v.rampAt (fraction));
            out += convert ? reroute (change, v.routing.midSide) : change;
        }
        return out;
    }

    /** The audition filter of a band's tuning at a design rate. */
    static Coefs design (int band, const Tuning& tuning, double designRate) noexcept;

private:
    // What a tuning makes of the filter: a band-pass, a low-pass or a high-pass.
    enum Shape { noShape = -1, bandPass, lowPass, highPass };
    static Shape shapeOf (int type) noexcept;

    struct State
    {
        int band = 0;
        Routing routing;
        Shape shapes[2] = { noShape, noShape };
        double target = 0.0;
        double mix = 0.0;
        double mixBefore = 0.0;
        bool running = false;
        bool held = false; // its band jumped: it keeps its tuning until it leaves
        Lanes a1, a2, a3, m0, m1, m2;
        Lanes ic1, ic2;
        Tuning cache[2];
        Lanes twinA1, twinA2, twinA3, twinIc1, twinIc2; // the twin's filter, whose output is not needed
        Tuning twinCache[2];

        void restart (int newBand, Routing newRouting) noexcept;
        void clearStates() noexcept { ic1 = ic2 = twinIc1 = twinIc2 = Lanes(); }
        /** The states of the same band's filters on the lanes of this voice's routing, from another voice and its twin. */
        void takeStatesOf (const State& other) noexcept;
        void load (int lane, const Coefs& c) noexcept;
        Coefs getCoefs (int lane) const noexcept;
        void advance (double mixStep) noexcept;
        bool isIdle() const noexcept { return mix <= 0.0 && target <= 0.0; }
        double rampAt (double fraction) const noexcept { return mixBefore + (mix - mixBefore) * fraction; }
        bool plays (int newBand, Routing newRouting, const Tuning (&tunings)[2]) const noexcept;

        Lanes filter (Lanes x) noexcept
        {
            Lanes p, q;
            step (x, a1, a2, a3, ic1, ic2, p, q);
            Lanes twinP, twinQ;
            step (x, twinA1, twinA2, twinA3, twinIc1, twinIc2, twinP, twinQ);
            return m0 * x + m1 * p + m2 * q;
        }

        static void step (Lanes x, Lanes c1, Lanes c2, Lanes c3, Lanes& s1, Lanes& s2, Lanes& p, Lanes& q) noexcept
        {
            const Lanes r = x - s2;
            p = c1 * s1 + c2 * r;
            q = s2 + c2 * s1 + c3 * r;
            s1 = p + p - s1;
            s2 = q + q - s2;
        }
    };

    /** Lanes in one routing as the other: left and right as mid and side halves, or back. */
    static Lanes reroute (Lanes x, bool fromMidSide) noexcept { return fromMidSide ? leftRightOf (x) : midSideOf (x); }

    const State& voiceAt (int voice) const noexcept { return voices[(size_t) (voice == playing ? playingIndex : 1 - playingIndex)]; }
    State& voiceAt (int voice) noexcept { return voices[(size_t) (voice == playing ? playingIndex : 1 - playingIndex)]; }

    double designRate = 96000.0;
    std::array<State, numVoices> voices;
    int playingIndex = 0;
    Routing lanes; // what the lanes carry now
};
}
