#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace quarel
{
/** Audio read from a reference file for EQ MATCH: one channel, or the mean of the first two. */
struct ReferenceAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    juce::String error;     // empty when the file was read

    bool wasRead() const noexcept { return error.isEmpty(); }
};

/** The file extensions a reference can be dropped from. */
inline constexpr const char* referenceFileExtensions = "wav;aif;aiff;flac;ogg;mp3";

/** The longest stretch of a file that is read, in seconds. */
inline constexpr double maxReferenceSeconds = 600.0;

/** Why a file is no reference: one sentence per cause, naming the file. */
namespace refusal
{
    /** It starts as none of the formats. */
    juce::String notAudio (const juce::String& fileName);
    /** It could not be opened or its header is unusable; why is a clause ("it no longer exists"). */
    juce::String unreadable (const juce::String& fileName, const juce::String& why);
    /** It starts as formatName ("WAV") but that format's reader refuses it. */
    juce::String damaged (const juce::String& fileName, const juce::String& formatName);
    /** It holds less than one analysis frame at its sample rate. */
    juce::String tooShort (const juce::String& fileName, double sampleRate);
    juce::String silent (const juce::String& fileName);
    /** A file longer than what is read of it, silent in that part. */
    juce::String silentAtItsStart (const juce::String& fileName);
}

/** Reads at most maxReferenceSeconds of a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file. */
ReferenceAudio readReferenceAudio (const juce::File& file);

/** The same for bytes from a stream (read from memory, say); name is the file name the messages show. */
ReferenceAudio readReferenceAudio (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
}
