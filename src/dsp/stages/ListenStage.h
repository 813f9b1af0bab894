#pragma once

namespace quarel
{
/**
    Puts one side of the channel pair on both outputs: channel A (left, or mid in M/S) or
    channel B (right, or side), with a 10 ms crossfade between views. A new choice made during a
    crossfade waits for it to finish.
*/
class ListenStage
{
public:
    enum View { both = 0, channelA = 1, channelB = 2 };

    struct Settings
    {
        int listen = both;     // View, clamped
        bool midSide = false;  // channel mode M/S
    };

    void prepare (double hostRate) noexcept;
    void reset() noexcept;

    /** Processes a stereo output pair in place. */
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    bool isAtRest() const noexcept { return listenTo == both && listenPosition >= 1.0; }

private:
    double listenStep = 1.0 / 480.0;
    int listenFrom = both;
    int listenTo = both;
    double listenPosition = 1.0;
};
}
