#pragma once

#include "processor/QuarelProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// A host's audio thread in real time: blocks of 512 samples at 48 kHz, paced by the clock, recording the
// left output so that tests can look at what was heard around a state switch.
class PacedAudio
{
public:
    enum class Path { processed, bypassed, noChannels };

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit PacedAudio (QuarelProcessor& p, double seconds = 4.0) : recorded ((size_t) (seconds * rate), 0.0f), processor (p)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    ~PacedAudio() { stop(); }

    void start (Path p = Path::processed)
    {
        path = p;
        running = true;
        thread = std::thread ([this] { run(); });
        while (samplesDone.load() < 4 * blockSize)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    /** Whether the left output is exactly 0 over [from, to). */
    bool silentBetween (long from, long to) const
    {
        for (long i = juce::jmax (0L, from); i < juce::jmin (to, (long) recorded.size()); ++i)
            if (recorded[(size_t) i] != 0.0f)
                return false;
        return true;
    }

    /** Index of the first exactly silent sample at or after from, or -1. */
    long firstSilentFrom (long from) const
    {
        for (long i = from; i < juce::jmin (samplesDone.load(), (long) recorded.size()); ++i)
            if (recorded[(size_t) i] == 0.0f)
                return i;
        return -1;
    }

    std::atomic<long> samplesDone { 0 };
    std::atomic<double> lastBlockStartMs { 0.0 };   // ostival::nowMs() just before the last block
    std::vector<float> recorded;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::AudioBuffer<float> empty (0, blockSize);
        juce::MidiBuffer midi;
        const auto start = std::chrono::steady_clock::now();
        for (long block = 0; running.load(); ++block)
        {
            const long first = samplesDone.load();
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = 0.5f * (float) std::sin (0.05 * (double) (first + i));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            lastBlockStartMs = ostival::nowMs();
            if (path == Path::bypassed)
                processor.processBlockBypassed (buffer, midi);
            else if (path == Path::noChannels)
                processor.processBlock (empty, midi);
            else
                processor.processBlock (buffer, midi);

            for (int i = 0; i < blockSize && first + i < (long) recorded.size(); ++i)
                recorded[(size_t) (first + i)] = path == Path::noChannels ? 1.0f : buffer.getSample (0, i);
            samplesDone = first + blockSize;
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) ((block + 1) * blockSize * 1.0e6 / rate)));
        }
    }

    QuarelProcessor& processor;
    Path path = Path::processed;
    std::atomic<bool> running { false };
    std::thread thread;
};

inline void setPlain (QuarelProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

inline float plainOf (QuarelProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Runs the message loop until done returns true or the time is up; returns done's last answer. */
inline bool dispatchUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return done();
}
