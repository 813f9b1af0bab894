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

    /** Where a WAV or AIFF stream's first format chunk ("fmt " or "COMM") and audio chunk ("data" or "SSND")
        lie: the start of each one's body and the size its header gives, as the chunk list finds them. */
    struct Chunks
    {
        juce::int64 formatAt = -1;      // -1: none found
        juce::int64 formatSize = 0;
        juce::int64 audioAt = -1;
        juce::int64 audioSize = 0;      // an RF64 file's from its "ds64" chunk
        bool bigEndian = false;         // AIFF, and WAV as RIFX
        bool emptyChunkFirst = false;   // a chunk of no bytes before the format or the audio chunk

        bool formatFollowsAudio() const noexcept { return audioAt >= 0 && formatAt > audioAt; }
    };

    /** Reads the first bytes of the stream (from its start) and sets it back where it was. */
    static Format of (juce::InputStream& stream);

    /** Walks the chunks of a WAV or AIFF stream from its start, trusting no size beyond the stream's end, and
        sets it back; nothing found for another format or a stream of unknown length. */
    static Chunks chunksOf (juce::InputStream& stream, Format format);

    /** True for a WAV or AIFF stream whose header does not say where its audio is or how to read it: it ends
        before its audio chunk begins or before its format chunk ends (the header was cut short, which the
        readers may take for a few garbled samples), or it gives no audio (its audio chunk's size, or an AIFF's
        frame count) while bytes that start no chunk follow the audio chunk's header (the readers take it as
        empty). Reads from the start and sets it back. */
    static bool misstatesItsAudio (juce::InputStream& stream, Format format);

    /** "WAV", "AIFF", "FLAC", "Ogg" or "MP3"; empty for none. */
    static juce::String nameOf (Format format);

    /** A reader-making format for it; nullptr for none. */
    static std::unique_ptr<juce::AudioFormat> makeFormat (Format format);
};
}
