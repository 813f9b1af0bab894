#pragma once

#include "dsp/Lanes.h"

#include <array>

namespace quarel
{
/**
    Band solo: a state-variable filter per lane tuned to the soloed band (a unity-gain band-pass
    on a bell, a low-pass below a low shelf, a high-pass above a high shelf), faded in and out
    once per sub-block with a per-sample ramp.

    Moving the solo from one band to another while it plays crossfades from the old band's filter
    to a new one instead of retuning the filter that plays: retuned at once, the filter's states
    belong to another band and the output jumps. A further move waits for that crossfade to end.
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
    };

    /** The filter playing and the one fading out after a move to another band. */
    enum Voice { playing = 0, leaving = 1 };
    static constexpr int numVoices = 2;

    void prepare (double designRate) noexcept;
    void reset() noexcept;

    /** Band 1..4 solos it; 0 fades out while the filter keeps following the last band. */
    void select (int band) noexcept;
    /** The band a voice follows, 1..4, or 0 when it has none. */
    int getBand (int voice = playing) const noexcept { return voiceAt (voice).band; }
    /** Retunes a voice's lane (0 or 1) when the band's frequency, bandwidth or type moved. */
    void tune (int voice, int lane, const Tuning& tuning) noexcept;
    void tune (int lane, const Tuning& tuning) noexcept { tune (playing, lane, tuning); }

    /** Moves the mixes one sub-block step; returns whether the filter runs in this sub-block. */
    bool advance (double mixStep) noexcept;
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
            if (v.running)
                out += (v.filter (x) - x) * Lanes::both (v.rampAt (fraction));
        return out;
    }

    /** The audition filter of a band's tuning at a design rate. */
    static Coefs design (int band, const Tuning& tuning, double designRate) noexcept;

private:
    struct State
    {
        int band = 0;
        double target = 0.0;
        double mix = 0.0;
        double mixBefore = 0.0;
        bool running = false;
        Lanes a1, a2, a3, m0, m1, m2;
        Lanes ic1, ic2;
        Tuning cache[2];

        void restart (int newBand) noexcept;
        void load (int lane, const Coefs& c) noexcept;
        Coefs getCoefs (int lane) const noexcept;
        void advance (double mixStep) noexcept;
        bool isIdle() const noexcept { return mix <= 0.0 && target <= 0.0; }
        double rampAt (double fraction) const noexcept { return mixBefore + (mix - mixBefore) * fraction; }

        Lanes filter (Lanes x) noexcept
        {
            const Lanes r = x - ic2;
            const Lanes p = a1 * ic1 + a2 * r;
            const Lanes q = ic2 + a2 * ic1 + a3 * r;
            ic1 = p + p - ic1;
            ic2 = q + q - ic2;
            return m0 * x + m1 * p + m2 * q;
        }
    };

    const State& voiceAt (int voice) const noexcept { return voices[(size_t) (voice == playing ? playingIndex : 1 - playingIndex)]; }
    State& voiceAt (int voice) noexcept { return voices[(size_t) (voice == playing ? playingIndex : 1 - playingIndex)]; }

    double designRate = 96000.0;
    std::array<State, numVoices> voices;
    int playingIndex = 0;
};
}
