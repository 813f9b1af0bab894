/*
 * Presents a reordered WAV as a new RF64 stream. inReadingOrder uses AudioSignature's chunk walk
 * to decide whether a view is needed. The constructor then builds an in-memory header of ds64, the
 * kept format bytes and a data chunk header. read serves positions inside that header from memory
 * and positions past it from the source's audio chunk, offset by audioAt. The view keeps its own
 * position and seeks the source on every audio read.
 */
#include "FormatFirstWavStream.h"

#include <cstring>

namespace quarel
{
namespace
{
    // The WAV reader looks at no more of a format chunk than its first 40 bytes (an extensible format's).
    constexpr juce::int64 formatBytesKept = 64;
}

std::unique_ptr<juce::InputStream> FormatFirstWavStream::inReadingOrder (std::unique_ptr<juce::InputStream> stream,
                                                                         AudioSignature::Format format)
{
    if (format != AudioSignature::Format::wav)
        return stream;
    // The WAV reader takes no big-endian (RIFX) file, in any order.
    const auto chunks = AudioSignature::chunksOf (*stream, format);
    // Streams that are already in reading order, or that lack either chunk, are returned
    // unchanged.
    if (chunks.bigEndian || chunks.audioAt < 0 || chunks.formatAt < 0
        || ! (chunks.formatFollowsAudio() || chunks.emptyChunkFirst))
        return stream;
    return std::unique_ptr<juce::InputStream> (new FormatFirstWavStream (std::move (stream), chunks));
}

FormatFirstWavStream::FormatFirstWavStream (std::unique_ptr<juce::InputStream> sourceStream, const AudioSignature::Chunks& chunks)
    : source (std::move (sourceStream)), audioAt (chunks.audioAt)
{
    // The audio size is clamped to the bytes the source holds after audioAt. For example, a data
    // size of 1000 at audioAt 100 in a 600-byte file gives 500.
    audioBytes = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, source->getTotalLength() - audioAt), chunks.audioSize);
    juce::MemoryBlock format;
    if (source->setPosition (chunks.formatAt))
        source->readIntoMemoryBlock (format, (ssize_t) juce::jlimit ((juce::int64) 0, formatBytesKept, chunks.formatSize));
    // This is the format chunk's 8-byte header plus its body padded to an even length, so 16 kept
    // bytes give 24 and 17 give 26.
    const auto formatChunkBytes = 8 + (juce::int64) ((format.getSize() + 1) & ~(size_t) 1);
    // The header is the RIFF header (12), the ds64 header and body (8 + 28), the format chunk, and
    // the data header (8). A 16-byte format gives 12 + 8 + 28 + 24 + 8 = 80.
    const auto headerBytes = 12 + 8 + 28 + formatChunkBytes + 8;

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    // This is the RF64 placeholder for the RIFF size; the real size is written in ds64.
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    out.writeInt64 (headerBytes + audioBytes - 8);   // the file's size after its first 8 bytes
    out.writeInt64 (audioBytes);
    out.writeInt64 (0);                              // sample count, for compressed audio only
    out.writeInt (0);                                // no table of other chunks' sizes
    out.write ("fmt ", 4);
    out.writeInt ((int) format.getSize());
    out << format;
    if ((format.getSize() & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt (-1);                               // RF64's placeholder: the size is in "ds64"
    header = out.getMemoryBlock();
    jassert ((juce::int64) header.getSize() == headerBytes);
}

juce::int64 FormatFirstWavStream::getTotalLength()
{
    return (juce::int64) header.getSize() + audioBytes;
}

bool FormatFirstWavStream::isExhausted()
{
    return position >= getTotalLength();
}

int FormatFirstWavStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* out = static_cast<char*> (destBuffer);
    const auto headerBytes = (juce::int64) header.getSize();
    int done = 0;
    if (position < headerBytes && maxBytesToRead > 0)
    {
        done = (int) juce::jmin ((juce::int64) maxBytesToRead, headerBytes - position);
        std::memcpy (out, static_cast<const char*> (header.getData()) + position, (size_t) done);
        position += done;
    }
    // Beyond the header, view position headerBytes maps to source byte audioAt. With an 80-byte
    // header, view byte 90 reads source byte audioAt + 10.
    const auto wanted = (int) juce::jmin ((juce::int64) (maxBytesToRead - done), getTotalLength() - position);
    if (wanted > 0 && source->setPosition (audioAt + position - headerBytes))
    {
        // A failed source read counts as zero bytes, so the call returns only what was actually
        // copied.
        const auto got = juce::jmax (0, source->read (out + done, wanted));
        position += got;
        done += got;
    }
    return done;
}

juce::int64 FormatFirstWavStream::getPosition()
{
    return position;
}

bool FormatFirstWavStream::setPosition (juce::int64 newPosition)
{
    // Seeks are clamped into the view's length and return true; the source is positioned only when
    // audio is read.
    position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
    return true;
}
}
