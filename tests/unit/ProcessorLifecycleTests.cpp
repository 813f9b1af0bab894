/*
 * Checks that a QuarelProcessor that is not yet prepared, or has been released, leaves audio
 * untouched without allocating, freeing, locking or waiting on the audio thread, and that a later
 * prepareToPlay makes it process again. Two helpers build reproducible stereo noise and compare
 * buffers sample by sample. everyBlockPassesThrough runs both process paths on an rtcheck worker
 * thread inside an rtprobe scope. The test sets +6 dB of level first, so any processing would show
 * as a change in the samples.
 */
#include <gtest/gtest.h>

#include "RtReport.h"
#include "RtWorker.h"
#include "processor/QuarelProcessor.h"

// A host may play the processor before prepareToPlay or after releaseResources. Until it is
// prepared (again) both process paths hand the input back untouched, at once, allocating nothing.
namespace
{
juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    // The seeded generator makes the same seed give the same block, so an input can be rebuilt or
    // compared exactly.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Only channels 0 and 1 up to a's length are compared, so both buffers need two channels and at
// least a's number of samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

// Plays blocks of 1 and 512 samples through both paths on an audio thread; true when all came back unchanged.
bool everyBlockPassesThrough (QuarelProcessor& processor, rtcheck::Worker& audio, const char* stage)
{
    bool unchanged = true;
    juce::MidiBuffer midi;
    // The controller message is added once, before every block; the MIDI check after each block
    // expects the buffer to have been emptied.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    for (int blockSize : { 1, 512 })
    {
        for (bool bypassed : { false, true })
        {
            // The seed is the block size plus one when bypassed (1, 2, 512, 513), so each of the
            // four runs plays different noise.
            const auto input = noise (blockSize, blockSize + (bypassed ? 1 : 0));
            auto buffer = input;
            audio.perform ([&] {
                rtprobe::AudioScope scope;
                for (int round = 0; round < 3; ++round)
                {
                    // Each round starts again from the original input, so after three rounds the
                    // buffer holds one pass of processing, not three stacked passes.
                    buffer = input;
                    if (bypassed)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);
                }
            });
            const bool same = sameSamples (buffer, input);
            EXPECT_TRUE (same) << stage << ", block " << blockSize << (bypassed ? ", bypassed" : "");
            EXPECT_TRUE (midi.isEmpty()) << "the plug-in passes no MIDI on";
            unchanged = unchanged && same;
        }
    }
    return unchanged;
}
}

TEST (ProcessorLifecycle, UnpreparedProcessorPassesAudioThroughAtOnce)
{
    QuarelProcessor processor;
    auto* level = processor.parameters.getParameter ("level");
    // Level goes to +6 dB, converted from dB to the normalised value, so that a prepared processor
    // audibly changes the signal.
    level->setValueNotifyingHost (level->convertTo0to1 (6.0f));
    rtcheck::Worker audio;
    // rtprobe's watched ranges and records are cleared before any audio runs, so the verdict at
    // the end covers only this test's blocks.
    rtprobe::clearWatchedRanges();
    rtprobe::reset();

    everyBlockPassesThrough (processor, audio, "before prepare");

    processor.prepareToPlay (48000.0, 512);
    auto played = noise (512, 9);
    const auto input = played;
    juce::MidiBuffer midi;
    processor.processBlock (played, midi);
    EXPECT_FALSE (sameSamples (played, input)) << "prepared, +6 dB of level is heard";

    processor.releaseResources();
    everyBlockPassesThrough (processor, audio, "after release");

    // Prepared again, it processes again.
    processor.prepareToPlay (44100.0, 256);
    played = input;
    // head borrows the first 256 samples of played without copying, matching the new maximum block
    // of 256; processing writes into played itself.
    juce::AudioBuffer<float> head (played.getArrayOfWritePointers(), 2, 0, 256);
    processor.processBlock (head, midi);
    // +6 dB is a factor of 10^(6/20), about 2.0, so the peak should exceed 1.5 times the input's
    // peak; a pass-through would stay at 1.0 times.
    EXPECT_GT (head.getMagnitude (0, 0, 256), 1.5f * input.getMagnitude (0, 0, 256));

    // The allocation verdict is checked only when the probe is active in this build.
    if (rtprobe::isActive())
    {
        const auto bad = rtprobe::verdict ("unprepared processor");
        EXPECT_TRUE (bad.empty()) << "the audio thread allocated, freed, locked or waited:\n" << bad;
    }
}
