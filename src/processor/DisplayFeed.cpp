/*
 * Carries a mono mix of the output from the audio thread to the message thread through a fixed
 * ring buffer. juce::AbstractFifo hands each side up to two contiguous index ranges, and each
 * scope publishes its samples when it is destroyed at the end of the call.
 */
#include "DisplayFeed.h"

void DisplayFeed::push (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    if (numChannels <= 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels >= 2 ? buffer.getReadPointer (1) : left;
    // The fifo grants at most the free space, so the first samples of the block that fit are kept
    // and the rest are dropped.
    const auto scope = fifo.write (buffer.getNumSamples());

    int source = 0;
    auto copy = [&] (int start, int count)
    {
        for (int i = 0; i < count; ++i, ++source)
            samples[(size_t) (start + i)] = (left[source] + right[source]) * 0.5f;
    };
    copy (scope.startIndex1, scope.blockSize1);
    copy (scope.startIndex2, scope.blockSize2);
}

int DisplayFeed::read (float* destination, int maximum) noexcept
{
    // A negative maximum is read as zero samples.
    const auto scope = fifo.read (juce::jmax (0, maximum));
    int written = 0;
    auto copy = [&] (int start, int count)
    {
        for (int i = 0; i < count; ++i)
            destination[written++] = samples[(size_t) (start + i)];
    };
    copy (scope.startIndex1, scope.blockSize1);
    copy (scope.startIndex2, scope.blockSize2);
    return written;
}
