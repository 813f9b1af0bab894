// A ten-minute 192 kHz stereo WAV (460 MB, written to a temporary folder) dropped on the real editor, as a
// host delivers a drop: the job's wall time until the reference is installed, the process's peak memory
// above what it held before, and the longest gap between ticks of a 1 ms timer on the message thread.
// Then the same drop followed half-way by a short one, which is read beside it and stops it once learnt
// (the longest message-thread gap meanwhile), and the editor closed half-way: the time the message thread
// waits. Last, the processor's whole-file read for comparison.
#include "DropBench.h"

#include "BenchSupport.h"

#include "dsp/match/MatchAnalyser.h"
#include "editor/QuarelEditor.h"
#include "processor/MatchReferenceFile.h"
#include "processor/QuarelProcessor.h"
#include "vesk/online/WebAddress.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsKeys.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
double wallMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** Starts a new peak: the kernel sets the high-water mark back to the resident size. */
long resetPeakKb()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
    return bench::statusKb ("VmRSS");
}

/** The longest gap between the ticks of a 1 ms timer on the message thread. */
struct StallMeter : private juce::Timer
{
    StallMeter() { startTimer (1); }
    ~StallMeter() override { stopTimer(); }
    double longestMs = 0.0;

private:
    void timerCallback() override
    {
        const double now = wallMs();
        if (last > 0.0)
            longestMs = std::max (longestMs, now - last);
        last = now;
    }
    double last = 0.0;
};

/** Runs the message loop until done(); returns the wall time it took. */
double runUntil (const std::function<bool()>& done)
{
    const double start = wallMs();
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return wallMs() - start;
}

/** Stereo 16-bit noise, one block written over and over. */
juce::File writeNoiseWav (const juce::File& folder, const juce::String& name, double seconds, double rate)
{
    const auto file = folder.getChildFile (name);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        file.createOutputStream().release(), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> block (2, 1 << 16);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    for (juce::int64 written = 0; written < (juce::int64) (seconds * rate); written += block.getNumSamples())
        writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    return file;
}

// Settings of the benchmark's own (no update check), removed at the end with the audio.
struct DropSandbox
{
    DropSandbox()
    {
        folder.createDirectory();
        vesk::settings::setFolderOverride (folder);
        vesk::settings::write (vesk::settings::keys::checkForUpdates, false);
    }
    ~DropSandbox()
    {
        vesk::settings::setFolderOverride ({});
        folder.deleteRecursively();
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quarel-bench-drop-", "", false);
};
}

void bench::referenceDropRows()
{
    vesk::online::restrictToLoopback();
    DropSandbox sandbox;
    constexpr double rate = 192000.0;
    const auto longFile = writeNoiseWav (sandbox.folder, "long.wav", quarel::maxReferenceSeconds, rate);
    const auto shortFile = writeNoiseWav (sandbox.folder, "short.wav", 1.0, rate);
    const auto longPath = longFile.getFullPathName();
    std::printf ("\nA 10-minute 192 kHz stereo WAV (%.0f MB) dropped on the editor (wall time, memory above the start;"
                 " load average %s):\n", (double) longFile.getSize() / 1.0e6,
                 juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());

    QuarelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<QuarelEditor> editor (dynamic_cast<QuarelEditor*> (processor.createEditorIfNeeded()));
    runUntil ([start = wallMs()] { return wallMs() - start > 300.0; });

    {
        StallMeter idle;
        runUntil ([start = wallMs()] { return wallMs() - start > 1000.0; });
        std::printf ("  message thread idle, longest timer gap       %7.1f ms\n", idle.longestMs);
    }

    double learnMs = 0.0;
    {
        const long before = resetPeakKb();
        StallMeter stalls;
        editor->filesDropped ({ longPath }, 0, 0);
        learnMs = runUntil ([&] { return processor.getMatchControl().getReferenceName() == "long"; });
        std::printf ("  learnt and installed                       %9.0f ms   (%.0f x real time)\n", learnMs,
                     quarel::maxReferenceSeconds * 1000.0 / learnMs);
        std::printf ("  peak memory above the start                %9.1f MB\n", (double) (bench::statusKb ("VmHWM") - before) / 1024.0);
        std::printf ("  longest message-thread gap while it ran    %9.1f ms   goal < 20\n", stalls.longestMs);
    }

    // Half-way through, a new drop (a short file): it is read beside the long one and, once learnt, stops it.
    auto& match = processor.getMatchControl();
    editor->filesDropped ({ longPath }, 0, 0);
    runUntil ([start = wallMs(), learnMs] { return wallMs() - start > learnMs / 2.0; });
    double start = wallMs();
    {
        StallMeter stalls;
        editor->filesDropped ({ shortFile.getFullPathName() }, 0, 0);
        const double takenMs = wallMs() - start;
        const double landedMs = runUntil ([&] { return ! match.isReadingReferenceFile(); });
        std::printf ("  a second drop is taken in                  %9.1f ms\n", takenMs);
        std::printf ("  it lands and stops the first               %9.0f ms later (%s)\n", landedMs,
                     match.getReferenceName() == "short" ? "learnt" : "LOST");
        std::printf ("  longest message-thread gap meanwhile       %9.1f ms   (it waits for the first to stop)\n", stalls.longestMs);
    }

    // The editor closes half-way: the reading goes on and the reference lands without a window.
    editor->filesDropped ({ longPath }, 0, 0);
    runUntil ([start = wallMs(), learnMs] { return wallMs() - start > learnMs / 2.0; });
    start = wallMs();
    editor.reset();
    std::printf ("  closing the editor while it reads takes    %9.1f ms\n", wallMs() - start);
    runUntil ([&] { return ! match.isReadingReferenceFile(); });
    std::printf ("  the reference then lands, window closed    %9.0f ms later (%s)\n", wallMs() - start,
                 match.getReferenceName() == "long" ? "learnt" : "LOST");

    match.learnReferenceFile (longFile);
    runUntil ([start = wallMs(), learnMs] { return wallMs() - start > learnMs / 2.0; });
    start = wallMs();
    match.shutdown();
    std::printf ("  the plug-in closing cancels it in          %9.1f ms\n", wallMs() - start);

    {
        const long before = resetPeakKb();
        start = wallMs();
        const auto result = processor.setReferenceFromFile (longFile);
        std::printf ("  read and learnt on the calling thread       %8.0f ms, %.1f MB above the start%s\n", wallMs() - start,
                     (double) (bench::statusKb ("VmHWM") - before) / 1024.0, result.wasOk() ? "" : " (failed)");
    }
}
