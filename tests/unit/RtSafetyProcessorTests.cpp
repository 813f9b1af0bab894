#include <gtest/gtest.h>

#include "RtReport.h"
#include "RtWorker.h"
#include "ostival/platform/Platform.h"
#include "processor/QuarelProcessor.h"

#include <chrono>
#include <cmath>

// The paths only the editor reaches (EQ MATCH capture and match, the live display feed) and a host's own
// bypass, which the wrappers never call, checked on the processor itself with the audio on a thread of its
// own: no allocation, free, lock or wait there either.
namespace rtcheck
{
class RtProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! rtprobe::isActive())
            GTEST_SKIP() << "the real-time probe is not linked in this build";
        rtprobe::clearWatchedRanges();
        processor.prepareToPlay (48000.0, 512);
        processor.displayEnabled = true;
        rtprobe::reset();
    }

    // Sets a parameter on the audio thread just before the next block, as plug-in wrappers deliver automation.
    void setOnAudioThread (const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        audio.perform ([&] {
            rtprobe::AudioScope scope;
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        });
    }

    // Plays while the message thread drains the display feed and reads the match spectra, as the editor does:
    // for the duration, and at least the duration's worth of audio however slowly a loaded machine runs it.
    void play (std::chrono::milliseconds duration, bool bypassed = false)
    {
        std::vector<double> spectrum;
        float display[4096];
        const auto minBlocks = (long) std::ceil ((double) duration.count() * 48.0 / buffer.getNumSamples());
        const auto start = std::chrono::steady_clock::now();
        for (long block = 0; block < minBlocks || std::chrono::steady_clock::now() - start < duration; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++sampleIndex)
            {
                const float x = 0.3f * std::sin (0.031f * (float) sampleIndex) + 0.05f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.6f * x);
            }
            audio.perform ([&] {
                rtprobe::AudioScope scope;
                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);   // a host's own bypass
                else
                    processor.processBlock (buffer, midi);
            });
            processor.readDisplay (display, 4096);
            processor.getMatchAnalyser().averagedSpectrum (quarel::MatchAnalyser::reference, spectrum);
            processor.getMatchAnalyser().averagedSpectrum (quarel::MatchAnalyser::source, spectrum);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    // Plays past a state switch: until the message thread has applied it, then through the hold and fade-in.
    void playUntilApplied()
    {
        play (std::chrono::milliseconds (80));
        for (int i = 0; i < 1000 && processor.getPlatform().isFadePending(); ++i)
            play (std::chrono::milliseconds (10));
        play (std::chrono::milliseconds (60));
    }

    QuarelProcessor processor;
    Worker audio;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Random random { 3 };
    long sampleIndex = 0;
};

TEST_F (RtProcessor, EqMatchAndDisplayFeedAreAllocationAndLockFree)
{
    for (float phase : { 0.0f, 1.0f })
    {
        setOnAudioThread ("phase", phase);
        for (int kind : { quarel::MatchAnalyser::reference, quarel::MatchAnalyser::source })
        {
            processor.startLearning (kind);
            play (std::chrono::milliseconds (150));
            processor.startLearning (kind);   // stops it
        }
    }
    // A match, and a new amount from the host while playing, which runs the match again.
    ASSERT_TRUE (processor.canMatch());
    processor.matchAsync (0);
    for (int i = 0; i < 500 && processor.getMatchControl().isPending(); ++i)
        play (std::chrono::milliseconds (10));
    setOnAudioThread ("mode", 2.0f);
    setOnAudioThread ("matchAmt", 40.0f);
    for (int i = 0; i < 500 && processor.getMatchControl().isPending(); ++i)
        play (std::chrono::milliseconds (10));
    EXPECT_GE (processor.getMatchControl().getLastMatchedChannel(), 0);
    play (std::chrono::milliseconds (30), true);

    const auto bad = rtprobe::verdict ("processor: match capture and match, display feed");
    EXPECT_TRUE (bad.empty()) << "the audio thread allocated, freed, locked or waited:\n" << bad;
}

// State switches while playing: fade-outs, silent waits, holds and fade-ins, a gate that gives up, and a
// bypassed block with a switch outstanding.
TEST_F (RtProcessor, StateSwitchFadesAreAllocationAndLockFree)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    auto& platform = processor.getPlatform();
    play (std::chrono::milliseconds (30));

    for (int i = 0; i < 4; ++i)
    {
        ostival::Platform::Target target;
        target.name = "Switch " + juce::String (i);
        target.values.set ("a1Gain", i % 2 == 0 ? 6.0 : -6.0);
        target.values.set ("drive", (double) i);
        // Audio counts as running for 100 ms after a block; a loaded machine may stall this thread longer.
        const bool running = platform.audioRunning();
        platform.load (target);
        EXPECT_EQ (platform.isFadePending(), running);
        playUntilApplied();
        platform.selectSlot (1 - platform.currentSlot());
        playUntilApplied();
        platform.undo();
        playUntilApplied();
    }
    EXPECT_FALSE (platform.isFadePending());

    // A request nobody answers: silence, give-up, hold and fade-in on the audio thread alone.
    ++platform.getFadeGate().request;
    play (std::chrono::milliseconds (350));
    ++platform.getFadeGate().request;
    play (std::chrono::milliseconds (5));
    play (std::chrono::milliseconds (20), true);
    ++platform.getFadeGate().request;
    play (std::chrono::milliseconds (20), true);
    play (std::chrono::milliseconds (60));

    const auto bad = rtprobe::verdict ("processor: state-change fades");
    EXPECT_TRUE (bad.empty()) << "the audio thread allocated, freed, locked or waited:\n" << bad;
}
}
