#include "HostPlayers.h"

#include <cmath>
#include <thread>

// A channel-mode change while the EQ runs in linear phase, through the built plug-ins as a host
// plays them: the new routing reaches the audio only through a new kernel, warmed up on history
// recorded in that routing and crossfaded in, so the switch is as free of clicks as in natural
// phase, and once it is done the output is the output of an instance started in the new mode.
namespace
{
using namespace hostplayers;

const char* const modeTexts[] = { "Link", "L/R", "M/S" };

// Linear phase, channel A +12 dB at 120 Hz, channel B -12 dB at 180 Hz (unheard in Link), in the given mode.
void setUp (Player& player, int mode)
{
    player.set ("Channel Mode", modeTexts[mode]);
    player.set ("Phase", "Linear");
    player.set ("A Warmth Gain", "12");
    player.set ("A Warmth Freq", "120 Hz");
    player.set ("B Warmth Gain", "-12");
    player.set ("B Warmth Freq", "180 Hz");
}

juce::AudioBuffer<float> sines (double rate, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, 0.4f * (float) std::sin (2.0 * M_PI * 90.0 * i / rate));
        b.setSample (1, i, 0.4f * (float) std::sin (2.0 * M_PI * 140.0 * i / rate + 1.0));
    }
    return b;
}

/**
    Plays both instances block by block on the same input; at switchAt the first one changes to
    newMode. From there each block waits a little, as at a host's real-time pace, since kernels are
    built and installed on threads of their own, and playing stops once the two outputs have agreed
    within -80 dB for two windows, or at the end of the buffers. Returns the samples played.
*/
int playUntilTheyAgree (Player& switched, Player& fresh, juce::AudioBuffer<float>& output, juce::AudioBuffer<float>& reference,
                        int switchAt, int newMode, int window)
{
    int agreeing = 0;
    int start = 0;
    for (; start < output.getNumSamples() && agreeing < 2 * window; start += blockSize)
    {
        if (start == switchAt)
            switched.set ("Channel Mode", modeTexts[newMode]);
        const int length = juce::jmin (blockSize, output.getNumSamples() - start);
        switched.play (output.getWritePointer (0, start), output.getWritePointer (1, start), length);
        fresh.play (reference.getWritePointer (0, start), reference.getWritePointer (1, start), length);
        if (start < switchAt)
            continue;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        for (int i = start; i < start + length; ++i)
        {
            const bool same = std::abs (output.getSample (0, i) - reference.getSample (0, i)) < 1.0e-4f
                              && std::abs (output.getSample (1, i) - reference.getSample (1, i)) < 1.0e-4f;
            agreeing = same ? agreeing + 1 : 0;
        }
    }
    return start;
}

// The largest change of slope (second difference) over [from, to).
float largestCurvature (const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from + 1; i < to - 1; ++i)
            worst = juce::jmax (worst, std::abs (b.getSample (c, i + 1) - 2.0f * b.getSample (c, i) + b.getSample (c, i - 1)));
    return worst;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

struct Format
{
    const char* name;
    bool clap;
    double rate;
};

std::string nameOf (const Format& format) { return std::string (format.name) + "_" + std::to_string ((int) format.rate); }

// gtest prints a parameter it cannot name as its raw bytes, which would put memory into the test's name.
void PrintTo (const Format& format, std::ostream* out) { *out << nameOf (format); }

class LinearRouting : public testing::TestWithParam<Format>
{
};
}

// The bound of the natural-phase click test: a switch may raise the settled change of slope by at most 0.0005 (-66 dBFS).
TEST_P (LinearRouting, ModeChangeCrossfadesToTheNewRoutingWithoutAClick)
{
    const auto format = GetParam();
    const double rate = format.rate;
    const int settle = blockSize * (int) (0.5 * rate / blockSize);
    const int switchAt = settle;
    const int after = blockSize * (int) (10.0 * rate / blockSize);
    const int total = switchAt + after;
    const int window = (int) (0.25 * rate);

    struct Case
    {
        int from, to;
    };
    for (const auto& c : { Case { 1, 2 }, Case { 2, 1 }, Case { 0, 2 }, Case { 2, 0 } })
    {
        const auto name = juce::String (format.name) + " " + juce::String (rate) + " Hz, " + modeTexts[c.from] + " to " + modeTexts[c.to];
        SCOPED_TRACE (name);
        auto switched = makePlayer (format.clap);
        auto fresh = makePlayer (format.clap);
        ASSERT_NE (switched, nullptr);
        ASSERT_NE (fresh, nullptr);
        setUp (*switched, c.from);
        setUp (*fresh, c.to);
        switched->start (rate);
        fresh->start (rate);

        auto output = sines (rate, total);
        auto reference = sines (rate, total);
        const int played = playUntilTheyAgree (*switched, *fresh, output, reference, switchAt, c.to, window);
        ASSERT_LT (played, total) << "never became the new routing's output";

        const float before = largestCurvature (output, switchAt - window, switchAt);
        const float settled = juce::jmax (before, largestCurvature (output, played - window, played));
        const float during = largestCurvature (output, switchAt, played - window);
        const float differenceDb = 20.0f * std::log10 (juce::jmax (1.0e-12f, largestDifference (output, reference, played - window, played)));
        std::printf ("[ figures  ] %s: change of slope settled %.6f, during the switch %.6f; against a fresh instance %.1f dB, from %.0f ms after the switch\n",
                     name.toRawUTF8(), settled, during, differenceDb, 1000.0 * (played - 2 * window - switchAt) / rate);
        EXPECT_LT (during, settled + 0.0005f) << "a click";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, LinearRouting,
                          testing::Values (Format { "VST3", false, 44100.0 }, Format { "VST3", false, 48000.0 }, Format { "VST3", false, 96000.0 },
                                           Format { "CLAP", true, 44100.0 }, Format { "CLAP", true, 48000.0 }, Format { "CLAP", true, 96000.0 }),
                          [] (const testing::TestParamInfo<Format>& info) { return nameOf (info.param); });
