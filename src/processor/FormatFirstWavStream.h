#pragma once

#include "AudioSignature.h"

#include <memory>

namespace quarel
{
/**
    A WAV stream whose audio comes before its format chunk, or with an empty chunk before either, as RIFF
    allows, seen with the format first. JUCE's WAV reader counts the samples when it meets the "data" chunk,
    before it knows their size, and so finds none; and it stops at an empty chunk whose name it does not know,
    short of the chunks after it. The view is a header made here (RF64, so that any length fits, every size counted from the bytes
    there are), the first bytes of the format chunk, then the audio, read from the source as it is asked
    for; the file's other chunks are left out.
*/
class FormatFirstWavStream : public juce::InputStream
{
public:
    /** The stream itself, or this view of it when it is a RIFF or RF64 WAV whose audio comes first or which
        has an empty chunk before its format or its audio. */
    static std::unique_ptr<juce::InputStream> inReadingOrder (std::unique_ptr<juce::InputStream> stream,
                                                              AudioSignature::Format format);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    FormatFirstWavStream (std::unique_ptr<juce::InputStream> source, const AudioSignature::Chunks& chunks);

    std::unique_ptr<juce::InputStream> source;
    juce::MemoryBlock header;
    juce::int64 audioAt = 0;
    juce::int64 audioBytes = 0;
    juce::int64 position = 0;
};
}
