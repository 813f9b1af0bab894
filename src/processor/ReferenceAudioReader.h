#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quarel
{
/**
    Opens a reference file (WAV, AIFF, FLAC, Ogg Vorbis or MP3, told by its content) and hands out its audio as one channel, the
    mean of the first two, a piece at a time: at most maxReferenceSeconds and never more samples than the
    file's bytes can carry. A long file is read in order without ever being held whole.
*/
class ReferenceAudioReader
{
public:
    explicit ReferenceAudioReader (const juce::File& file);
    /** Bytes from a stream (read from memory, say); name is the file name the messages show. */
    ReferenceAudioReader (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    /** Empty when the file opened and holds audio; else why not, naming the file. */
    const juce::String& getError() const noexcept { return error; }
    bool isOpen() const noexcept { return error.isEmpty(); }

    double getSampleRate() const noexcept { return sampleRate; }
    /** The samples that will be read in all. */
    juce::int64 getLength() const noexcept { return length; }
    /** The file holds more than maxReferenceSeconds: only its start is read. */
    bool readsOnlyTheStart() const noexcept { return onlyTheStart; }
    juce::int64 getPosition() const noexcept { return position; }

    /** Reads the next samples into dest, at most n; returns how many (0 once all are read). */
    int readNext (float* dest, int n);

private:
    void open (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> block;
    juce::String error;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::int64 position = 0;
    bool mixTwo = false;
    bool onlyTheStart = false;
};
}
