// The interface's costs on the message thread: the drawn faceplate's render (once per display scale), one
// panel tick (display feed, spectrum frame, meters) and a whole panel paint with the screen at 100 % and 200 %. The panel ticks every 33 ms; the goal is a tick plus
// a 200 % paint within a quarter of that.
#include "BenchSupport.h"
#include "editor/ControlHelp.h"
#include "ostival/ui/Faceplate.h"
#include "ostival/ui/QuarelPanel.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A processor with active bands in L/R, playing a 1 kHz sine, and a panel on it. */
struct Scene
{
    Scene()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        bench::set (processor, "mode", 1.0f);
        const struct { const char* prefix; float gain, hz; } bands[] = {
            { "a1", 4.0f, 100.0f }, { "a2", -3.0f, 700.0f }, { "a3", 5.0f, 4700.0f }, { "b3", 3.0f, 2200.0f }, { "b4", 4.0f, 12000.0f },
        };
        for (const auto& b : bands)
        {
            const juce::String p (b.prefix);
            bench::set (processor, p + "Gain", b.gain);
            bench::set (processor, p + "Freq", b.hz);
        }
        panel.setBounds (0, 0, 1100, 630);
        panel.selectChannelView (2);
        panel.setSelectedBand (2);
    }

    /** 1024 samples, so that every tick makes a spectrum frame. */
    void playTwoBlocks()
    {
        for (int block = 0; block < 2; ++block, n += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (n + i) / rate));
            processor.processBlock (buffer, midi);
        }
    }

    QuarelProcessor processor;
    ostival::ui::QuarelPanel panel { processor, [] (const juce::String& key) { return controlHelp (key); } };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::int64 n = 0;
};

double tickMs (Scene& scene, int ticks)
{
    double total = 0.0;
    for (int t = 0; t < ticks; ++t)
    {
        scene.playTwoBlocks();
        const auto start = bench::threadCpuMs();
        scene.panel.tick (1.0 / 30.0);
        total += bench::threadCpuMs() - start;
    }
    return total / ticks;
}

/** The whole panel, or only the screen and its readouts. */
double paintMs (Scene& scene, float scale, int paints, bool screenOnly = false)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (1100 * scale), juce::roundToInt (630 * scale), true);
    double total = 0.0;
    for (int p = 0; p < paints; ++p)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto start = bench::threadCpuMs();
        if (screenOnly)
        {
            scene.panel.drawScreen (g);
            scene.panel.drawScreenReadouts (g);
        }
        else
            scene.panel.paintEntireComponent (g, false);
        total += bench::threadCpuMs() - start;
    }
    return total / paints;
}
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("QUAREL EQ %s interface benchmark (CPU ms of the message thread)\n", QUAREL_VERSION_STRING);

    for (const auto scale : { 1.0f, 2.0f })
    {
        auto best = 1.0e9;
        for (int run = 0; run < 3; ++run)
        {
            const auto start = bench::threadCpuMs();
            ostival::ui::renderFaceplate (scale);
            best = std::min (best, bench::threadCpuMs() - start);
        }
        std::printf ("  drawn faceplate render at %.0fx          %7.3f ms   (once per display scale, then cached)\n", scale, best);
    }

    Scene scene;
    tickMs (scene, 30); // the spectrum and meters settle
    const auto tick = tickMs (scene, 300);
    std::printf ("  panel tick (feed, FFT frame, meters)   %7.3f ms\n", tick);

    for (const auto scale : { 1.0f, 2.0f })
    {
        paintMs (scene, scale, 3);
        const auto paint = paintMs (scene, scale, 60);
        std::printf ("  panel paint with the screen at %3d %%   %7.3f ms   tick + paint %7.3f ms of 8.25 (a quarter of the tick)\n",
                     juce::roundToInt (scale * 100), paint, tick + paint);
        std::printf ("    of which the screen and readouts       %7.3f ms\n", paintMs (scene, scale, 60, true));
    }
    return 0;
}
