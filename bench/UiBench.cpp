// The interface's costs on the message thread: the drawn faceplate's render (once per display scale), one
// panel tick (display feed, spectrum frame, meters) and a whole panel paint with the screen at 100 % and 200 %. The panel ticks every 33 ms; the goal is a tick plus
// a 200 % paint within a quarter of that. Then the screen again with a reference named in Japanese on its status line
// (letters the faceplate's faces lack, drawn from an installed font).
// Then the real editor in a window on the X display (run under xvfb-run without one): the message thread's CPU over
// some seconds, idle (no audio, no input) and with audio playing (spectrum and meters moving), at 100 % and 200 %.
#include "BenchSupport.h"
#include "editor/ControlHelp.h"
#include "editor/QuarelEditor.h"
#include "ostival/ui/Faceplate.h"
#include "ostival/ui/QuarelPanel.h"
#include "dsp/match/MatchAnalyser.h"
#include "vesk/online/WebAddress.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsKeys.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// JUCE's own step of its message loop (runDispatchLoop): blocks until a message, a timer's call or an X event
// arrives, then handles what came.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Active bands in L/R on a prepared processor. */
void setUpBands (QuarelProcessor& processor)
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
}

/** Channel B in view and the third band's readout on the screen. */
void showChannelB (ostival::ui::QuarelPanel& panel)
{
    panel.selectChannelView (2);
    panel.setSelectedBand (2);
}

/** A processor with active bands in L/R, playing a 1 kHz sine, and a panel on it. */
struct Scene
{
    Scene()
    {
        setUpBands (processor);
        panel.setBounds (0, 0, 1100, 630);
        showChannelB (panel);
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

/** Plays a 1 kHz sine under noise through the processor at the pace of real time, as a host's audio thread. */
class Player : private juce::Thread
{
public:
    explicit Player (QuarelProcessor& p) : juce::Thread ("bench audio"), processor (p) { startThread(); }
    ~Player() override { stopThread (2000); }

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random noise (1);
        const auto blockMs = 1000.0 * blockSize / rate;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (juce::int64 block = 0; ! threadShouldExit(); ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (block * blockSize + i) / rate;
                const auto x = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t) + 0.1f * (noise.nextFloat() - 0.5f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
            midi.clear();
            if (const auto ahead = start + blockMs * (double) (block + 1) - juce::Time::getMillisecondCounterHiRes(); ahead > 0)
                wait (juce::jmax (1, (int) ahead));
        }
    }

    QuarelProcessor& processor;
};

/** A host's window holding the editor. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (editor.getLocalBounds().withPosition (20, 20));
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// A host owns the X error handler: without a window manager (Xvfb) some window-manager atoms do not exist,
// and Xlib's default handler would end the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** Runs the message loop as a host's runs: asleep until something comes (runDispatchLoopUntil instead polls
    every millisecond, which alone costs a few percent of a core). */
void runMessageLoop (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Percent of one core that the message thread spent over seconds of the message loop. */
double messageThreadLoad (double seconds)
{
    const auto start = bench::threadCpuMs();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    runMessageLoop (seconds);
    return (bench::threadCpuMs() - start) / (juce::Time::getMillisecondCounterHiRes() - started) * 100.0;
}

/** The real editor in a window at a scale: idle, then with audio playing. */
void editorInAWindow (float scale, double seconds)
{
    QuarelProcessor processor;
    setUpBands (processor);
    processor.getPlatform().setUiSize (scale);
    std::unique_ptr<QuarelEditor> editor (dynamic_cast<QuarelEditor*> (processor.createEditorIfNeeded()));
    showChannelB (editor->getPanel());
    HostWindow window (*editor);
    runMessageLoop (1.5); // first paints, fonts and images

    const auto percent = juce::roundToInt (scale * 100);
    const auto idle = messageThreadLoad (seconds);
    std::printf ("  editor in a window at %3d %%, idle             %6.2f %% of a core   (goal 1 %%)\n", percent, idle);

    Player player (processor);
    runMessageLoop (0.5);
    const auto playing = messageThreadLoad (seconds);
    std::printf ("  editor in a window at %3d %%, audio playing    %6.2f %% of a core   (goal %d %%)\n", percent, playing,
                 scale > 1.5f ? 10 : 5);
    std::fflush (stdout);
}

void editorInAWindow()
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("  editor in a window: skipped, no X display (run under xvfb-run -a -s \"-screen 0 2560x1600x24\")\n");
        return;
    }
    XSetErrorHandler (ignoreXError);
    // Settings of a folder of its own: the editor opens without the update check or the quick start, and nothing
    // of the user's is read or written.
    vesk::online::restrictToLoopback();
    const auto folder = juce::File::createTempFile ("quarel-ui-bench");
    folder.createDirectory();
    vesk::settings::setFolderOverride (folder);
    vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
    vesk::settings::write (vesk::settings::keys::quickStartSeen, true);

    const auto seconds = std::getenv ("QUAREL_UI_BENCH_SECONDS") != nullptr ? std::atof (std::getenv ("QUAREL_UI_BENCH_SECONDS")) : 5.0;
    for (const auto scale : { 1.0f, 2.0f })
        editorInAWindow (scale, seconds);

    vesk::settings::setFolderOverride ({});
    folder.deleteRecursively();
}

/** A reference learnt from noise, named "参考トラック_マスター最終版_二〇二六.wav". */
void nameTheReferenceInJapanese (QuarelProcessor& processor)
{
    juce::AudioBuffer<float> noise (2, 48000);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    std::vector<double> spectrum;
    const auto frames = quarel::MatchAnalyser::learnBuffer (noise, spectrum);
    const juce::String name (juce::CharPointer_UTF8 ("\xe5\x8f\x82\xe8\x80\x83\xe3\x83\x88\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xaf_"
                                                     "\xe3\x83\x9e\xe3\x82\xb9\xe3\x82\xbf\xe3\x83\xbc\xe6\x9c\x80\xe7\xb5\x82\xe7\x89\x88_"
                                                     "\xe4\xba\x8c\xe3\x80\x87\xe4\xba\x8c\xe5\x85\xad.wav"));
    processor.installReferenceSpectrum (spectrum, frames, rate, name);
}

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

    {
        Scene scene; // gone before the editor opens: its panel's timer would tick on the message thread too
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

        nameTheReferenceInJapanese (scene.processor);
        for (const auto scale : { 1.0f, 2.0f })
        {
            paintMs (scene, scale, 3, true);
            std::printf ("  screen and readouts at %3d %%, a reference named in Japanese   %7.3f ms\n", juce::roundToInt (scale * 100),
                         paintMs (scene, scale, 60, true));
        }
    }
    std::fflush (stdout);

    editorInAWindow();
    return 0;
}
