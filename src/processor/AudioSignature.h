#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quarel
{
/**
    The audio format a stream holds, told by its first bytes rather than by a file name, so that a file named
    for one format and holding another is read by the reader that fits it. MP3 has no file header; it is
    recognised by an ID3 tag or by two MPEG audio frame headers in a row, because the MP3 decoder takes a few
    frames out of almost any bytes.
*/
class AudioSignature
{
public:
    enum class Format { none, wav, aiff, flac, ogg, mp3 };

    /** Reads the first bytes of the stream (from its start) and sets it back where it was. */
    static Format of (juce::InputStream& stream);

    /** True for a WAV or AIFF stream whose header does not say where its audio is: it ends before its audio
        chunk begins (the header was cut short, which the readers may take for a few garbled samples), or its
        audio chunk gives no audio while bytes that start no chunk follow it (the readers take it as empty).
        Reads from the start and sets it back. */
    static bool misstatesItsAudio (juce::InputStream& stream, Format format);

    /** "WAV", "AIFF", "FLAC", "Ogg" or "MP3"; empty for none. */
    static juce::String nameOf (Format format);

    /** A reader-making format for it; nullptr for none. */
    static std::unique_ptr<juce::AudioFormat> makeFormat (Format format);
};
}
