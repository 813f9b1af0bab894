// Reference audio: any bytes dropped on the editor as a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file give audio
// or a message, and never more than the longest stretch that is read.
#include "FuzzSupport.h"

#include "processor/MatchReferenceFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    const auto reference = quarel::readReferenceAudio (std::move (stream), "dropped.wav");

    if (! reference.wasRead())
    {
        QUAREL_FUZZ_CHECK (reference.error.isNotEmpty());
        return 0;
    }

    const auto& audio = reference.audio;
    QUAREL_FUZZ_CHECK (audio.getNumChannels() == 1 && audio.getNumSamples() > 0);
    QUAREL_FUZZ_CHECK (audio.getNumSamples() <= (int) std::ceil (quarel::maxReferenceSeconds * reference.sampleRate));
    QUAREL_FUZZ_CHECK (std::isfinite (reference.sampleRate) && reference.sampleRate > 0.0);
    return 0;
}
