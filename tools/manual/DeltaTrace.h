#pragma once

#include "processor/QuarelProcessor.h"
#include "../../tests/unit/PinkNoise.h"

#include <cmath>
#include <memory>
#include <vector>

/** What DELTA plays, and what the output plays, when the EQ does nothing (every band at 0 dB, DRIVE 0, IRON CLEAN,
    AUTO off), through a real processor: quarel-manual-shots measures the figures the manual quotes with it, and the
    manual's figure checks play the same setting at the other rates and oversampling choices the manual names. */
namespace deltatrace
{
    inline void setPlain (QuarelProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** A processor prepared at rate in the phase and oversampling asked for (0 1x, 1 2x, 2 4x), DELTA on or off. */
    inline std::unique_ptr<QuarelProcessor> prepared (double rate, int os, bool linear, bool delta = true)
    {
        auto p = std::make_unique<QuarelProcessor>();
        for (const char* channel : { "a", "b" })
            for (int band = 1; band <= 4; ++band)
                setPlain (*p, channel + juce::String (band) + "Gain", 0.0f);
        for (const char* id : { "drive", "iron", "autoGain" })
            setPlain (*p, id, 0.0f);
        setPlain (*p, "os", (float) os);
        setPlain (*p, "phase", linear ? 1.0f : 0.0f);
        setPlain (*p, "delta", delta ? 1.0f : 0.0f);
        p->setRateAndBufferSizeDetails (rate, 512);
        p->prepareToPlay (rate, 512);   // starts on the kernel of these settings
        return p;
    }

    /** Plays the signal (the same in both channels) in blocks of 512; returns the left output. */
    template <typename Signal>
    std::vector<double> play (QuarelProcessor& p, int numSamples, Signal&& signal)
    {
        std::vector<double> out ((size_t) numSamples);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += 512)
        {
            const int length = juce::jmin (512, numSamples - start);
            block.setSize (2, length, false, false, true);
            for (int i = 0; i < length; ++i)
                block.setSample (0, i, (float) signal (start + i));
            block.copyFrom (1, 0, block, 0, 0, length);
            p.processBlock (block, midi);
            for (int i = 0; i < length; ++i)
                out[(size_t) (start + i)] = block.getSample (0, i);
        }
        return out;
    }

    /** DELTA's level (or with delta false the output's) at hz in dB relative to a sine there, once settled (a
        least-squares fit over the last 0.3 s). */
    inline double sineDb (double rate, int os, bool linear, double hz, bool delta = true)
    {
        auto p = prepared (rate, os, linear, delta);
        constexpr double amplitude = 0.1;
        const double w = juce::MathConstants<double>::twoPi * hz / rate;
        const int total = (int) rate, measured = (int) (0.3 * rate);
        const auto out = play (*p, total, [&] (int i) { return amplitude * std::sin (w * i); });

        double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
        for (int i = total - measured; i < total; ++i)
        {
            const double c = std::cos (w * i), s = std::sin (w * i), x = out[(size_t) i];
            cc += c * c, ss += s * s, cs += c * s, xc += x * c, xs += x * s;
        }
        const double det = cc * ss - cs * cs;
        const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
        return 20.0 * std::log10 (std::hypot (a, b) / amplitude + 1.0e-12);
    }

    /** DELTA's level in dBFS (RMS, after the first half second) from pink noise at -20 dBFS RMS. */
    inline double pinkNoiseDbfs (double rate, int os, bool linear)
    {
        const int total = (int) (1.5 * rate), settle = (int) (0.5 * rate);
        std::vector<double> pink ((size_t) total);
        PinkNoise noise (3);
        double energy = 0.0;
        for (auto& x : pink)
        {
            x = noise.next();
            energy += x * x;
        }
        const double gain = 0.1 / std::sqrt (energy / total);

        auto p = prepared (rate, os, linear);
        const auto out = play (*p, total, [&] (int i) { return gain * pink[(size_t) i]; });
        double sum = 0.0;
        for (int i = settle; i < total; ++i)
            sum += out[(size_t) i] * out[(size_t) i];
        return 10.0 * std::log10 (sum / (total - settle) + 1.0e-30);
    }
}
