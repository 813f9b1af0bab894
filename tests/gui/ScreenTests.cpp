/*
 * Checks the editor's screen panel against audio fed straight into the processor: the tick
 * interval, the power-level fade on bypass, the level meters, the spectrum, the match status line,
 * the band readouts and the colours of the response curves. The Screen fixture opens an editor
 * whose processor passes signal unchanged. It plays host blocks of a generated signal on the
 * calling thread and then advances the panel with explicit tick calls, so every animation moves by
 * a known time. Results are read from the panel's accessors, from ScreenPainter's texts, or from
 * pixels of a panel snapshot, and some cases repeat at several UI scales and save screenshots.
 */
#include "GuiRig.h"
#include "RtReport.h"
#include "ostival/ui/PanelControl.h"
#include "ostival/ui/PanelDrawing.h"
#include "ostival/ui/ScreenPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using ostival::ui::QuarelPanel;
using ostival::ui::ScreenPainter;
using ostival::ui::SpectrumAnalyser;

namespace
{
using Signal = std::function<float (juce::int64 sampleIndex)>;

// Returns sample n of a sine at hz, computed as amplitude x sin(2 pi hz n / sampleRate). Because
// it works from the absolute sample index, the signal stays continuous across blocks and calls.
Signal sineAt (double hz, float amplitude)
{
    return [=] (juce::int64 n) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) n / GuiRig::sampleRate); };
}

Signal noise()
{
    // The generator is shared, so copies of the returned function draw from one sequence, and the
    // fixed seed makes every run identical. Values lie in [-0.5, 0.5).
    return [random = std::make_shared<juce::Random> (23)] (juce::int64) { return 0.5f * (random->nextFloat() * 2.0f - 1.0f); };
}

const Signal silence = [] (juce::int64) { return 0.0f; };

const juce::String middleDot = juce::CharPointer_UTF8 ("\xc2\xb7");
const juce::String arrow = juce::CharPointer_UTF8 ("\xe2\x80\xba");

/** The screen of an open editor on a processor set to pass a signal unchanged (drive 0, iron Clean). */
class Screen : public ::testing::Test
{
protected:
    // rig is declared before editor and panel, so it is built first and openEditor can be called
    // in the initialiser list; reordering these members would break that.
    Screen() : editor (rig.openEditor()), panel (editor.getPanel())
    {
        rig.set ("drive", 0.0f);
        rig.set ("iron", 0.0f);
    }

    /** Host blocks on this thread, as many as given. */
    void play (int blocks, const Signal& signal)
    {
        // Both channels get the same sample. The buffer is refilled in full every block, so
        // whatever processBlock writes back never reaches the next block.
        juce::AudioBuffer<float> buffer (2, GuiRig::blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < GuiRig::blockSize; ++i)
            {
                const auto x = signal (sample + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            // The running sample count keeps the signal's phase continuous across play calls
            // within one case.
            sample += GuiRig::blockSize;
            rig.processor.processBlock (buffer, midi);
        }
    }

    /** Two blocks (1024 samples) before each tick of 1/30 s. */
    void playTicks (int ticks, const Signal& signal)
    {
        for (int t = 0; t < ticks; ++t)
        {
            play (2, signal);
            panel.tick (1.0 / 30.0);
        }
    }

    /** Plays until the capture of that kind holds frames frames. */
    void learn (int kind, int frames, const Signal& signal)
    {
        // Plays one block at a time so the capture count is checked after each, stopping after at
        // most 2000 blocks. The assertion then requires the exact frame count, so overshooting
        // also fails.
        auto& analyser = rig.processor.getMatchAnalyser();
        for (int guard = 0; analyser.displaySpectrum (kind) < frames && guard < 2000; ++guard)
            play (1, signal);
        ASSERT_EQ (analyser.displaySpectrum (kind), frames);
    }

    ScreenPainter painter() { return ScreenPainter (panel); }
    // Each call builds a fresh ScreenPainter, so the texts reflect the panel's current state.
    juce::String status() { return painter().matchStatusText(); }
    // Renders at scale 1, so pixel positions match the panel's coordinates and ScreenPainter's
    // geometry.
    juce::Image paintPanel() { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); }

    GuiRig rig;
    QuarelEditor& editor;
    QuarelPanel& panel;
    // Index of the next sample to play, advanced by play.
    juce::int64 sample = 0;
};

/** How far red leads blue in a small area: the most orange pixel (max) and the most cyan one (min). */
juce::Range<int> redLeads (const juce::Image& image, juce::Rectangle<int> area)
{
    // Leads range from -255 to 255, so starting each bound at the opposite extreme lets any pixel
    // narrow it.
    int lo = 255, hi = -255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Positive for orange-leaning pixels and negative for cyan-leaning ones; for example,
            // red 200 with blue 60 gives 140.
            const auto lead = (int) c.getRed() - (int) c.getBlue();
            lo = std::min (lo, lead);
            hi = std::max (hi, lead);
        }
    return { lo, hi };
}

int maxBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Keeps the brightest channel of the brightest pixel; an empty area gives 0.
            best = std::max ({ best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
        }
    return best;
}
}

TEST (PanelTick, IntervalIsAThirtiethFirstThenTheTimeSinceTheLastTickWithinZeroAndATenth)
{
    // With last at 0 the first-tick interval of 1/30 is used. Otherwise the interval is now -
    // last, clamped to at most 0.1 (a 0.5 s stall gives 0.1) and at least 0 (-1 s gives 0).
    const struct { double now, last, dt; } table[] = {
        { 1234.5, 0.0, 1.0 / 30.0 },     // the first tick
        { 100.02, 100.0, 0.02 },
        { 100.5, 100.0, 0.1 },           // a 0.5 s stall
        { 99.0, 100.0, 0.0 },            // a clock running backwards
    };
    for (const auto& row : table)
        EXPECT_NEAR (QuarelPanel::tickInterval (row.now, row.last), row.dt, 1.0e-9) << row.now << " after " << row.last;
}

TEST_F (Screen, PowerLevelFadesTowardBypassAndAStalledTickMovesEightyOnePercent)
{
    rig.set ("bypass", 1.0f);
    for (int t = 0; t < 5; ++t)
        panel.tick (0.05);
    // Each tick of 0.05 s advances the fade by that much time, and five of them make the quarter
    // second.
    EXPECT_NEAR (panel.getPowerLevel(), 0.16f, 0.005f) << "a quarter of a second after bypassing";

    for (int t = 0; t < 20; ++t)
        panel.tick (0.05);
    // After 1.25 s of bypass the brightness has settled at 0.3625, the same factor the bypass case
    // below applies to lit meter segments.
    EXPECT_NEAR (painter().brightness(), 0.3625f, 0.001f);

    rig.set ("bypass", 0.0f);
    const auto before = panel.getPowerLevel();
    // The 0.5 s stall is clamped to 0.1 s, so the level covers 1 - e^(-0.1/0.06), about 81 %, of
    // its remaining distance back to 1.
    panel.tick (QuarelPanel::tickInterval (20.5, 20.0));
    EXPECT_NEAR ((panel.getPowerLevel() - before) / (1.0f - before), 1.0f - std::exp (-0.1f / 0.06f), 1.0e-4f);

    const auto frames = panel.getFrameCount();
    const auto after = panel.getPowerLevel();
    // A backward clock gives an interval of 0, which still counts a frame but does not move the
    // level.
    panel.tick (QuarelPanel::tickInterval (19.0, 20.5));
    EXPECT_EQ (panel.getPowerLevel(), after) << "a tick of no time moves nothing";
    EXPECT_EQ (panel.getFrameCount(), frames + 1);
}

TEST_F (Screen, MetersReadThePeaksOfTheAudioAndFall)
{
    // The rows fit a 60 dB meter scale: 0.5 is -6.02 dB and 1 - 6.02/60 = 0.8997, while 0.001 is
    // -60 dB and reads 0.
    const struct { float amplitude, level; } table[] = { { 0.001f, 0.0f }, { 0.5f, 0.89966f }, { 1.0f, 1.0f } };
    const auto& meters = panel.getMeters();
    for (const auto& row : table)
    {
        play (8, sineAt (1000.0, row.amplitude));
        panel.tick (1.0 / 30.0);
        // Meters 0 and 1 read the input and meters 2 and 3 the output; with the fixture's
        // pass-through settings both pairs are expected near the same level.
        for (int m = 0; m < 2; ++m)
            EXPECT_NEAR (meters.level (m), row.level, 1.0e-4f) << "input " << m << " at " << row.amplitude;
        for (int m = 2; m < 4; ++m)
            EXPECT_NEAR (meters.level (m), row.level, 0.01f) << "output " << m << " at " << row.amplitude;
    }

    // At full scale every segment of the input meters is lit, the top one included.
    const auto geo = ScreenPainter::readGeometry();
    const auto image = paintPanel();
    // The meter is 40 segments tall. Segment k's centre lies (k - 0.5) steps above meterBottom and
    // is sampled 2 pixels inside the meter's left edge.
    const auto step = (geo.meterBottom - geo.meterTop) / 40.0f;
    for (int k = 1; k <= 40; ++k)
        EXPECT_EQ (image.getPixelAt ((int) geo.meterX + 2, (int) (geo.meterBottom - (k - 0.5f) * step)), juce::Colour (0xfff6d08e)) << k;

    // The level falls 0.06 for each 0.1 s tick (1.0, then 0.94, then 0.88), a fall that is linear
    // in time rather than a fraction of the level.
    panel.tick (0.1);
    EXPECT_NEAR (meters.level (0), 0.94f, 1.0e-5f);
    panel.tick (0.1);
    EXPECT_NEAR (meters.level (0), 0.88f, 1.0e-5f);
}

TEST_F (Screen, BypassDimsLitMeterSegmentsAndLeavesUnlitOnes)
{
    const auto geo = ScreenPainter::readGeometry();
    const auto step = (geo.meterBottom - geo.meterTop) / 40.0f;
    // Centre pixel of segment k, found the same way as in the meters case.
    const auto segment = [&] (int k) { return juce::Point<int> ((int) geo.meterX + 2, (int) (geo.meterBottom - (k - 0.5f) * step)); };
    const auto pixel = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };

    playTicks (4, sineAt (1000.0, 0.5)); // 0.8997: segments 1 to 35 lit
    const auto running = paintPanel();
    EXPECT_EQ (pixel (running, segment (10)), juce::Colour (0xfff6d08e));
    EXPECT_EQ (pixel (running, segment (35)), juce::Colour (0xfff6d08e));
    // 0.8997 of 40 segments is 35.99, so segment 36 keeps the unlit colour.
    EXPECT_EQ (pixel (running, segment (36)), juce::Colour (0xff1b2228));

    rig.set ("bypass", 1.0f);
    // Thirty ticks make one second, enough for the power level to settle at its bypass brightness
    // while the meters keep reading the sine.
    playTicks (30, sineAt (1000.0, 0.5));
    const auto bypassed = paintPanel();
    const auto dimmed = pixel (bypassed, segment (10));
    // A lit segment is scaled by the 0.3625 brightness, within 14 levels per channel.
    EXPECT_NEAR (dimmed.getRed(), 0xf6 * 0.3625f, 14.0f);
    EXPECT_NEAR (dimmed.getGreen(), 0xd0 * 0.3625f, 14.0f);
    EXPECT_EQ (pixel (bypassed, segment (36)), juce::Colour (0xff1b2228)) << "unlit segments never dim";
    // The top segment is unlit in both images and must match exactly.
    EXPECT_EQ (pixel (bypassed, segment (40)), pixel (running, segment (40)));
}

TEST_F (Screen, AFullScaleSineAtABinCentreReadsZeroDecibelsAndSilenceDecaysAQuarterPerFrame)
{
    const auto& spectrum = panel.getSpectrum();
    const auto centre = 85; // 996.09375 Hz at 48 kHz
    // The frequency is bin 85's centre, 85 x sampleRate / size, so its energy falls in that bin
    // and reads 0 dB at full scale.
    playTicks (30, sineAt (centre * GuiRig::sampleRate / SpectrumAnalyser::size, 1.0f));
    EXPECT_NEAR (spectrum.binDb (centre), 0.0f, 0.5f);
    // Bin 0 is skipped, and every bin at least 10 away from the centre must be below -60 dB.
    for (int i = 1; i < SpectrumAnalyser::numBins; ++i)
    {
        if (std::abs (i - centre) >= 10)
        {
            ASSERT_LT (spectrum.binDb (i), -60.0f) << "bin " << i;
        }
    }

    playTicks (6, silence); // the whole ring is silent from here on
    const auto before = spectrum.binDb (centre);
    playTicks (1, silence);
    // Each frame of silence moves a reading a quarter of the way toward -120 dB; for example, -20
    // dB becomes 100 x 0.75 - 120 = -45 dB.
    EXPECT_NEAR (spectrum.binDb (centre) + 120.0f, 0.75f * (before + 120.0f), 0.01f);

    // Sixty more frames bring every bin down far enough that the path lies flat on the plot's
    // bottom, 4 units above its lower edge.
    playTicks (60, silence);
    const auto geo = painter().geometry();
    const auto bottom = geo.rect.getBottom() - 4.0f;
    // The path spans p0 to p1 across and, vertically, from 26 units below the plot's top down to
    // that bottom, covering f0 to f1.
    const auto path = spectrum.path (geo.p0, geo.p1, geo.rect.getY() + 26.0f, bottom, geo.f0, geo.f1, GuiRig::sampleRate);
    ASSERT_FALSE (path.isEmpty());
    int points = 0;
    for (juce::Path::Iterator it (path); it.next(); ++points)
        EXPECT_FLOAT_EQ (it.y1, bottom) << "point " << points;
    // Every one of the path's pathPoints points was checked against the bottom.
    EXPECT_EQ (points, SpectrumAnalyser::pathPoints);
}

TEST_F (Screen, TheTickAllocatesNothing)
{
    // Without the probe there is nothing to measure, so the case is skipped rather than passed.
    if (! rtprobe::isActive())
        GTEST_SKIP() << "the real-time probe is not linked in this build";

    // Turns on the display feed so the ticks below have analysis data to read.
    rig.processor.displayEnabled = true;
    playTicks (2, noise());
    play (40, noise()); // more than the feed holds
    // A loaded machine paints late: the whole editor still waits to be painted. JUCE's list of regions to
    // paint then grows inside repaint(); that list is the framework's, not the tick's work.
    editor.repaint();
    // Clears findings from the setup so that only the two ticks inside the scope are analysed.
    rtprobe::reset();
    {
        rtprobe::AudioScope scope;
        panel.tick (1.0 / 30.0);
        // The first tick takes a normal interval and the second the 0.1 s ceiling.
        panel.tick (0.1);
    }
    auto calls = rtprobe::analyse();
    calls.erase (std::remove_if (calls.begin(), calls.end(), [] (const rtprobe::Finding& f)
                                 { return f.stack.find ("juce::Component::internalRepaintUnchecked") != std::string::npos; }),
                 calls.end());
    EXPECT_TRUE (calls.empty()) << rtprobe::describe (calls);
    EXPECT_EQ (rtprobe::lostCount(), 0);
}

TEST (ScreenTexts, LatencyHasOneDecimalBelowTenMillisecondsAndNoneFromTen)
{
    // The choice of one decimal is made on the unrounded value. 479 samples is 9.979 ms, below
    // ten, so it rounds to "10.0", while 480 samples is exactly 10 and shows "10". 128 samples
    // gives 2.667, shown as "2.7", and 1024 gives 21.33, shown as "21"; a rate of zero or below
    // gives "0.0 ms".
    const struct { int samples; double rate; const char* text; } table[] = {
        { 1024, 48000.0, "21 ms" }, { 128, 48000.0, "2.7 ms" }, { 479, 48000.0, "10.0 ms" },
        { 0, 48000.0, "0.0 ms" },   { 480, 48000.0, "10 ms" },  { 1024, 0.0, "0.0 ms" }, { 1024, -44100.0, "0.0 ms" },
    };
    for (const auto& row : table)
        EXPECT_EQ (ScreenPainter::latencyText (row.samples, row.rate), row.text) << row.samples << " at " << row.rate;
}

TEST_F (Screen, MatchStatusFollowsLearningAndMatching)
{
    // With nothing learned and nothing running, the status is empty.
    EXPECT_EQ (status(), "");

    panel.startLearning (1);
    learn (1, 24, noise());
    // While learning, the status gives the captured length in seconds after a middle dot.
    EXPECT_EQ (status(), "LEARNING REFERENCE  " + middleDot + "  2.0 s");
    // A second startLearning with the same kind ends learning and leaves the learned state in the
    // status.
    panel.startLearning (1);
    EXPECT_EQ (status(), "REF LEARNED");

    panel.startLearning (2);
    learn (2, 3, noise());
    EXPECT_EQ (status(), "LEARNING SOURCE  " + middleDot + "  0.3 s");
    panel.startLearning (2);
    // With both captures learned, the line joins them and ends with READY.
    EXPECT_EQ (status(), "REF LEARNED  " + middleDot + "  SRC LEARNED  " + middleDot + "  READY");

    // While the background match runs the status reads MATCHING. The loop pumps for up to 200 x 50
    // ms, after which the status returns to READY.
    rig.processor.matchAsync (0);
    EXPECT_EQ (status(), "MATCHING");
    for (int guard = 0; rig.processor.isMatchBusy() && guard < 200; ++guard)
        GuiRig::pump (50);
    EXPECT_EQ (status(), "REF LEARNED  " + middleDot + "  SRC LEARNED  " + middleDot + "  READY");
}

TEST_F (Screen, AReferenceFromAudioShowsItsNameInCapitalsOnOneLine)
{
    // Two seconds of stereo noise are learned once, and the same spectrum is then installed under
    // different file names.
    juce::AudioBuffer<float> reference (2, 96000);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            reference.setSample (ch, i, random.nextFloat() - 0.5f);
    std::vector<double> spectrum;
    const int frames = quarel::MatchAnalyser::learnBuffer (reference, spectrum);
    const auto learnFrom = [&] (const juce::String& fileName)
    {
        ASSERT_TRUE (rig.processor.installReferenceSpectrum (spectrum, frames, GuiRig::sampleRate, fileName).wasOk());
    };

    // The name appears upper-case after REF with its extension dropped and line breaks and tabs
    // turned into spaces. An empty name shows FILE, and letters outside ASCII are upper-cased too.
    const struct { const char* file; const char* text; } table[] = {
        { "kick loop.wav", "REF KICK LOOP" }, { "", "REF FILE" }, { "kick\nloop\t2.flac", "REF KICK LOOP 2" },
        { "mix 서울 москва αθήνα v2.wav", "REF MIX 서울 МОСКВА ΑΘΉΝΑ V2" },
    };
    for (const auto& row : table)
    {
        learnFrom (juce::String::fromUTF8 (row.file));
        EXPECT_EQ (status(), juce::String::fromUTF8 (row.text));
    }
    ASSERT_GT (rig.processor.setReferenceFromAudio (reference, GuiRig::sampleRate), 0);
    EXPECT_EQ (status(), "REF FILE") << "audio given directly has no name";

    // A long name is cut off on its 400-unit line: nothing of it lands beside or below that line.
    learnFrom ("kick loop.wav");
    const auto shortName = paintPanel();
    // Forty repeats of a name with line breaks, far wider than the line.
    learnFrom (juce::String::repeatedString ("VERY LONG NAME\n", 40) + ".wav");
    const auto longName = paintPanel();
    const auto geo = ScreenPainter::readGeometry();
    const auto centre = (int) ((geo.p0 + geo.p1) / 2.0f);
    // The 400-unit line is centred between p0 and p1 and runs 20 units tall from just inside the
    // plot's top.
    const auto line = juce::Rectangle<int> (centre - 200, (int) geo.rect.getY() + 1, 400, 20);
    bool changedOnLine = false;
    // Every pixel of the plot is compared: outside the line nothing may differ, and inside it at
    // least one pixel must.
    for (int y = (int) geo.rect.getY() + 1; y < (int) geo.rect.getBottom() - 1; ++y)
        for (int x = (int) geo.p0; x < (int) geo.p1; ++x)
        {
            const auto differs = shortName.getPixelAt (x, y) != longName.getPixelAt (x, y);
            if (line.contains (x, y))
                changedOnLine = changedOnLine || differs;
            else
                ASSERT_FALSE (differs) << x << ", " << y;
        }
    EXPECT_TRUE (changedOnLine);
}

/** Where the status line's yellow ink (ffc758 on the dark glass) lies across area: the first and last column. */
juce::Range<int> yellowInkColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    // Scans column by column and stops at the first yellow pixel in each, so only whether a column
    // has ink matters. Returns a half-open range from the first inked column to one past the last;
    // with no ink it returns {-1, 0}.
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > 70 && c.getRed() > c.getBlue() + 40 && c.getGreen() > c.getBlue() + 20)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    return { first, last + 1 };
}

TEST_F (Screen, ALongReferenceNameIsShortenedInItsMiddleAndTheStatusShowsWholeAtEverySize)
{
    juce::AudioBuffer<float> reference (1, 48000);
    juce::Random random (7);
    for (int i = 0; i < reference.getNumSamples(); ++i)
        reference.setSample (0, i, random.nextFloat() - 0.5f);
    std::vector<double> spectrum;
    const int frames = quarel::MatchAnalyser::learnBuffer (reference, spectrum);
    // The source is learned first, so after the name the status ends with SRC LEARNED and READY.
    panel.startLearning (2);
    learn (2, 3, noise());
    panel.startLearning (2);

    // Three names of growing length; the longer ones are expected to be shortened at some scales.
    const juce::String names[] = {
        "Kick Loop 120 BPM - Dry Room Take 3 (Edit)",
        "Artist Name - Album Name - 03 A Fairly Long Song Title (Remaster)",
        "Artist Name feat. Another Artist - Album Name (Deluxe Edition) - 03 A Fairly Long Song Title (Remaster)",
    };
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto words = "  " + middleDot + "  SRC LEARNED  " + middleDot + "  READY";
    // The same font the status line is drawn with, so the width checks below use the painter's own
    // measure.
    const auto font = ostival::ui::panelFont (ScreenPainter::statusSize, ScreenPainter::statusTracking, 2);
    const auto geo = ScreenPainter::readGeometry();
    const auto centre = (geo.p0 + geo.p1) / 2.0f;
    // The line area is 440 units wide, centred on the plot and starting 2 units below its top; the
    // strip is the full-width top 22 units saved in the screenshot.
    const auto lineArea = juce::Rectangle<float> (centre - 220.0f, geo.rect.getY() + 2.0f, 440.0f, 18.0f);
    const auto stripArea = juce::Rectangle<float> (geo.rect.getX(), geo.rect.getY(), geo.rect.getWidth(), 22.0f);

    for (const auto scale : { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
    {
        // Changing the editor's scale means each strip and mapped area below is recomputed in
        // editor pixels.
        editor.setUiScale (scale, false);
        const auto strip = editor.getLocalArea (&panel, stripArea).getSmallestIntegerContainer();
        // One image per scale, with a strip for each name stacked below the previous one.
        juce::Image strips (juce::Image::RGB, strip.getWidth(), strip.getHeight() * (int) std::size (names), true);
        juce::Graphics stacked (strips);
        for (size_t row = 0; row < std::size (names); ++row)
        {
            const auto& name = names[row];
            const auto what = juce::String (name.length()) + " letters at " + juce::String (scale);
            ASSERT_TRUE (rig.processor.installReferenceSpectrum (spectrum, frames, GuiRig::sampleRate, name + ".wav").wasOk());
            // The status text always carries the whole upper-case name; only the drawn line may
            // shorten it.
            ASSERT_EQ (status(), "REF " + name.toUpperCase() + words);

            // The status words stay whole; the name keeps its start and its end around an ellipsis.
            const auto line = painter().matchStatusLine();
            EXPECT_TRUE (line.startsWith ("MATCH  REF ") && line.endsWith (words)) << what << ": " << line;
            const auto whole = "MATCH  " + status();
            // When the whole line fits within anchoredTextWidth it is drawn unchanged. Otherwise
            // the middle of the name is replaced by an ellipsis, keeping at least 10 characters at
            // each end.
            if (font.getStringWidthFloat (whole) <= ostival::ui::anchoredTextWidth)
                EXPECT_EQ (line, whole) << what;
            else
            {
                const auto shown = line.fromFirstOccurrenceOf ("MATCH  REF ", false, false).upToLastOccurrenceOf (words, false, false);
                const auto head = shown.upToFirstOccurrenceOf (ellipsis, false, false);
                const auto tail = shown.fromFirstOccurrenceOf (ellipsis, false, false);
                ASSERT_TRUE (shown.contains (ellipsis)) << what << ": " << line;
                EXPECT_TRUE (name.toUpperCase().startsWith (head) && name.toUpperCase().endsWith (tail)) << what << ": " << line;
                EXPECT_GE (head.length(), 10) << what;
                EXPECT_GE (tail.length(), 10) << what;
            }

            // Every letter is drawn: the yellow ink spans the whole line, laid out as the screen centres it.
            juce::GlyphArrangement glyphs;
            // Lays out the drawn line at the origin to find its advance width and ink bounds;
            // centring by the advance puts the ink where the screen draws it.
            glyphs.addLineOfText (font, line, 0.0f, 0.0f);
            juce::Path outlines;
            glyphs.createPath (outlines);
            const auto advance = glyphs.getBoundingBox (0, -1, true).getWidth();
            const auto ink = outlines.getBounds().withY (lineArea.getY()).translated (centre - advance / 2.0f, 0.0f);
            // Maps the expected ink from panel units into editor pixels at the current scale.
            const auto expected = editor.getLocalArea (&panel, ink);
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            const auto drawn = yellowInkColumns (image, editor.getLocalArea (&panel, lineArea).getSmallestIntegerContainer());
            // The allowed error grows with the scale: 1.75 pixels at 0.75 and 3 pixels at 2.
            const auto slack = 1.0f + scale;
            EXPECT_NEAR ((float) drawn.getStart(), expected.getX(), slack) << what;
            EXPECT_NEAR ((float) drawn.getEnd(), expected.getRight(), slack) << what;

            stacked.drawImageAt (image.getClippedImage (strip), 0, (int) row * strip.getHeight());
        }
        GuiRig::saveScreenshot (strips, "screen-status-long-names-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST_F (Screen, BandReadoutAndMarkerLabels)
{
    // With band a1 on as a bell at 0 dB, the readout says FLAT and the marker has no label.
    rig.set ("a1On", 1.0f);
    rig.set ("a1Shelf", 0.0f);
    rig.set ("a1Gain", 0.0f);
    panel.setSelectedBand (0);
    EXPECT_EQ (painter().bandReadoutText (0), "LOW   BELL   FLAT");
    EXPECT_EQ (painter().bandMarkerLabel (0), "");

    rig.set ("a1Gain", 6.0f);
    rig.set ("a1Freq", 1000.0f);
    // At +6 dB the readout gives the dial gain, then, after the arrow, the true gain and the real
    // frequency in Hz or kHz.
    const auto dial = painter().bandReadoutText (0);
    EXPECT_TRUE (dial.startsWith ("LOW   BELL   DIAL +6.0  " + arrow + "  TRUE +")) << dial;
    EXPECT_TRUE (dial.contains (" dB   REAL ")) << dial;
    EXPECT_TRUE (dial.endsWith (" Hz") || dial.endsWith (" kHz")) << dial;
    const auto label = painter().bandMarkerLabel (0);
    // The marker label is rebuilt from pieces of the readout: the text between TRUE and dB, then
    // dB, a middle dot, and everything after REAL.
    EXPECT_EQ (label, dial.fromFirstOccurrenceOf ("TRUE ", false, false).upToFirstOccurrenceOf (" dB", false, false) + " dB "
                          + middleDot + " " + dial.fromFirstOccurrenceOf ("REAL ", false, false))
        << "the marker shows the readout's true gain and real frequency";

    // Switching the band off shows OUT and moves its marker to the 0 dB line at geo.mid.
    rig.set ("a1On", 0.0f);
    EXPECT_EQ (painter().bandReadoutText (0), "LOW   BELL   OUT");
    EXPECT_EQ (painter().bandMarkerLabel (0), "");
    const auto geo = painter().geometry();
    EXPECT_EQ (painter().markerPosition (0).y, geo.mid) << "an inactive band's marker sits on 0 dB";

    // The B view of L/R reads channel B's parameters, a shelf here.
    rig.set ("mode", 1.0f);
    // View 2 shows channel B, where band index 3 reads the b4 parameters.
    panel.selectChannelView (2);
    rig.set ("b4On", 1.0f);
    rig.set ("b4Shelf", 1.0f);
    rig.set ("b4Gain", -4.0f);
    // Sets the frequency to the top of the parameter's range, which the message below treats as at
    // or above 20 kHz.
    rig.set ("b4Freq", rig.parameter ("b4Freq").getNormalisableRange().end);
    EXPECT_TRUE (painter().bandReadoutText (3).startsWith ("AIR   SHELF   DIAL -4.0  " + arrow + "  TRUE -")) << painter().bandReadoutText (3);
    const auto marker = painter().markerPosition (3);
    EXPECT_GE (marker.x, geo.p0);
    EXPECT_LE (marker.x, geo.p1) << "a marker at or above 20 kHz stays at the plot's right end";
}

TEST_F (Screen, PhaseAndReadouts)
{
    // Phase 0 is shown as NATURAL and 1 as LINEAR, each followed by a middle dot and the latency.
    EXPECT_TRUE (painter().phaseAndLatencyText().startsWith ("NATURAL  " + middleDot + "  "));
    rig.set ("phase", 1.0f);
    EXPECT_TRUE (painter().phaseAndLatencyText().startsWith ("LINEAR  " + middleDot + "  "));

    rig.set ("mix", 100.0f);
    rig.set ("matchAmt", 75.0f);
    rig.set ("gainStep", 1.0f);
    std::map<juce::String, juce::String> texts;
    // Collects each control's readout under its part name so the expected texts can be looked up
    // by name.
    for (const auto& control : panel.getControls())
        texts[control->partName] = ScreenPainter::readoutText (*control);
    EXPECT_EQ (texts["truegain"], "TRUE GAIN");
    EXPECT_EQ (texts["mix"], "MIX 100 %");
    EXPECT_EQ (texts["matchamt"], "AMOUNT 75 %");
    // A gainStep of 1 reads as a 0.5 dB step, and 0 reads as FREE.
    EXPECT_EQ (texts["gainstep"], "GAIN STEP 0.5 DB");
    rig.set ("gainStep", 0.0f);
    EXPECT_EQ (ScreenPainter::readoutText (*panel.findControl ("gainStep")), "GAIN STEP FREE");
}

TEST_F (Screen, TheCurveTakesTheColourOfTheChannelInView)
{
    // Channel A lifts 1 kHz; channel B stays flat.
    rig.set ("mode", 1.0f);
    rig.set ("a2On", 1.0f);
    rig.set ("a2Gain", 12.0f);
    rig.set ("a2Freq", 1000.0f);
    const auto geo = ScreenPainter::readGeometry();
    // flatX, at 60 Hz, is away from the lifted band, while liftX and liftY lie on channel A's
    // curve at 1 kHz.
    const auto flatX = (int) ostival::ui::frequencyX (60.0);
    const auto liftX = (int) ostival::ui::frequencyX (1000.0);
    const auto liftY = (int) painter().responseY (1000.0, 0);
    // A 3 by 5 pixel area around a point, taller than it is wide to allow for the curve's
    // thickness.
    const auto around = [] (int x, int y) { return juce::Rectangle<int> (x - 1, y - 2, 3, 5); };
    // The lift must put the curve at least 20 pixels above 0 dB, so the sampled areas cannot
    // overlap the flat line.
    ASSERT_LT (liftY, (int) geo.mid - 20);

    panel.selectChannelView (1);
    auto image = paintPanel();
    EXPECT_GT (redLeads (image, around (liftX, liftY)).getEnd(), 120) << "A in view: a bright orange curve";
    // Brightness of the two label areas at the plot's top left, kept for comparison after
    // switching the view.
    const auto leftLabelA = maxBrightness (image, { (int) geo.p0 + 4, (int) geo.rect.getY() + 6, 30, 10 });
    const auto rightLabelA = maxBrightness (image, { (int) geo.p0 + 44, (int) geo.rect.getY() + 6, 30, 10 });

    panel.selectChannelView (2);
    image = paintPanel();
    // B is flat: its curve lies on 0 dB, seen where no marker covers it.
    auto clearX = (int) geo.p0 + 10;
    const auto nearMarker = [&] (int x)
    {
        for (int band = 0; band < 4; ++band)
            if (std::abs ((float) x - painter().markerPosition (band).x) < 12.0f)
                return true;
        return false;
    };
    while (nearMarker (clearX))
        clearX += 5;
    EXPECT_LT (redLeads (image, around (clearX, (int) geo.mid)).getStart(), -60) << "B in view: a cyan curve";
    const auto faintA = redLeads (image, around (liftX, liftY)).getEnd();
    // Channel A stays visible while out of view, but fainter, with its lead between 20 and 120.
    EXPECT_GT (faintA, 20) << "channel A shows as a thin orange line";
    EXPECT_LT (faintA, 120);
    EXPECT_LT (maxBrightness (image, { (int) geo.p0 + 4, (int) geo.rect.getY() + 6, 30, 10 }), leftLabelA) << "LEFT dims";
    EXPECT_GT (maxBrightness (image, { (int) geo.p0 + 44, (int) geo.rect.getY() + 6, 30, 10 }), rightLabelA) << "RIGHT lights";

    // Back in mode 0, one tick runs before painting, after which the curve is orange both at 60 Hz
    // and at the lift: one curve for both channels.
    rig.set ("mode", 0.0f);
    panel.tick (1.0 / 30.0);
    image = paintPanel();
    EXPECT_GT (redLeads (image, around (flatX, (int) geo.mid)).getEnd(), 120) << "Link: one orange curve";
    EXPECT_GT (redLeads (image, around (liftX, liftY)).getEnd(), 120);
}

TEST (ScreenShots, LeftRightWithBandsASinePlayingMetersAndMatchStatus)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        // Each scale gets its own rig, and the pump lets the editor lay out before any parameter
        // is set.
        GuiRig rig (scale);
        auto& panel = rig.openEditor().getPanel();
        GuiRig::pump (150);
        rig.set ("drive", 0.0f);
        rig.set ("iron", 0.0f);
        rig.set ("mode", 1.0f);
        // Six bands across both channels, with shelves at a1 and b4, so the B view shows its own
        // curve with A's behind it.
        const struct { const char* prefix; float gain, hz; bool shelf; } bands[] = {
            { "a1", 4.0f, 100.0f, true }, { "a2", -3.0f, 700.0f, false }, { "a3", 5.0f, 4700.0f, false },
            { "b1", -2.0f, 60.0f, false }, { "b3", 3.0f, 2200.0f, false }, { "b4", 4.0f, 12000.0f, true },
        };
        for (const auto& b : bands)
        {
            const juce::String p (b.prefix);
            rig.set (p + "On", 1.0f);
            rig.set (p + "Shelf", b.shelf ? 1.0f : 0.0f);
            rig.set (p + "Gain", b.gain);
            rig.set (p + "Freq", b.hz);
        }
        panel.selectChannelView (2);
        panel.setSelectedBand (2);

        juce::AudioBuffer<float> buffer (2, GuiRig::blockSize);
        juce::MidiBuffer midi;
        juce::int64 n = 0;
        // Plays two blocks of a quarter-scale 1 kHz sine on both channels, then one 1/30 s tick; n
        // carries the phase across calls.
        const auto playTick = [&]
        {
            for (int block = 0; block < 2; ++block, n += GuiRig::blockSize)
            {
                for (int i = 0; i < GuiRig::blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (n + i) / GuiRig::sampleRate));
                rig.processor.processBlock (buffer, midi);
            }
            panel.tick (1.0 / 30.0);
        };
        // Reference learning runs over 60 ticks, and the second call then ends it, leaving REF
        // LEARNED in the status.
        panel.startLearning (1);
        for (int t = 0; t < 60; ++t)
            playTick();
        panel.startLearning (1);

        const auto file = rig.snapshot ("screen-" + juce::String (juce::roundToInt (scale * 100)));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        // The saved image is 1100 pixels wide times the scale.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1100 * scale));
        EXPECT_EQ (ScreenPainter (panel).matchStatusText(), "REF LEARNED");
    }
}
