#pragma once

#include "dsp/Lanes.h"

namespace quarel
{
/**
    Puts one side of the channel pair on both outputs: channel A (left, or mid in M/S) or
    channel B (right, or side), with a 10 ms crossfade between views. A change of channel mode
    while listening changes what a side is (left or mid): it crossfades as a new choice does,
    within the EQ's own crossfade of the modes, whose output both sides then hear alike (see
    crossfadeHeardAlike). A new choice made during a crossfade waits for it to finish.
*/
class ListenStage
{
public:
    enum Choice { both = 0, channelA = 1, channelB = 2 };
    // A choice and the channel mode together: what the outputs carry.
    enum View { wholePair = 0, leftView, rightView, midView, sideView };

    struct Settings
    {
        int listen = both;     // Choice, clamped
        bool midSide = false;  // channel mode M/S
    };

    void prepare (double hostRate) noexcept;
    void reset() noexcept;
    /** Takes the settings' view at once, with no crossfade (the first block after prepare). */
    void jumpTo (const Settings& settings) noexcept;

    /** Processes a stereo output pair in place. */
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    bool isAtRest() const noexcept { return listenTo == wholePair && listenPosition >= 1.0; }

    /**
        The EQ's crossfade from one channel mode's output to another's (left and right), position 0..1 of the
        way. While a side is listened to, the pair is made so that the side as the old mode names it and as the
        new one names it both hear the old mode's side fading into the new mode's: the listening may then
        crossfade from one to the other at any moment of it, and hears neither mode's other side. Else the plain
        crossfade.
    */
    static Lanes crossfadeHeardAlike (int listen, bool fromMidSide, bool toMidSide, Lanes from, Lanes to, double position) noexcept;

private:
    static View viewOf (const Settings& settings) noexcept;

    double listenStep = 1.0 / 480.0;
    View listenFrom = wholePair;
    View listenTo = wholePair;
    double listenPosition = 1.0;
};
}
