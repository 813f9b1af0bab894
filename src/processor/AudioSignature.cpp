#include "AudioSignature.h"

#include <algorithm>
#include <cstring>

namespace quarel
{
namespace
{
    // The MP3 decoder looks this far past a tag for its first frame; the longest frame is MPEG 2.5 layer II at
    // 160 kbit/s and 8 kHz, padded.
    constexpr int mpegSearchBytes = 32768;
    constexpr int longestMpegFrame = 2881;

    bool hasAt (const juce::MemoryBlock& bytes, size_t offset, const char* tag)
    {
        const auto n = std::strlen (tag);
        return bytes.getSize() >= offset + n && std::memcmp (static_cast<const char*> (bytes.getData()) + offset, tag, n) == 0;
    }

    juce::MemoryBlock readAt (juce::InputStream& stream, juce::int64 start, int size)
    {
        juce::MemoryBlock bytes;
        if (stream.setPosition (start))
        {
            bytes.setSize ((size_t) size);
            bytes.setSize ((size_t) juce::jmax (0, stream.read (bytes.getData(), size)));
        }
        return bytes;
    }

    // An ID3v2 tag: "ID3", two version bytes, flags, then its size in four bytes of seven bits each, not
    // counting these ten. Returns where the audio after it starts; 0 without a tag the MP3 decoder would skip.
    juce::int64 id3TagEnd (const juce::MemoryBlock& head)
    {
        if (! hasAt (head, 0, "ID3") || head.getSize() < 10)
            return 0;
        const auto* b = static_cast<const juce::uint8*> (head.getData());
        if (b[3] == 0xff || b[4] == 0xff || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
            return 0;
        return 10 + (((juce::int64) b[6] << 21) | ((juce::int64) b[7] << 14) | ((juce::int64) b[8] << 7) | (juce::int64) b[9]);
    }

    // The length in bytes of the MPEG audio frame that header starts; 0 when it is no header of one
    // (reserved version, layer, sample rate or emphasis, or a free-format bit rate, whose length is unknown).
    int mpegFrameLength (juce::uint32 header)
    {
        const int version = (int) (header >> 19) & 3;   // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
        const int layer = 4 - ((int) (header >> 17) & 3);
        const int bitRateIndex = (int) (header >> 12) & 15;
        const int rateIndex = (int) (header >> 10) & 3;
        if ((header & 0xffe00000) != 0xffe00000 || version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15
            || rateIndex == 3 || (header & 3) == 2)
            return 0;

        static constexpr int kbits[2][3][15] = {
            { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
              { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
            { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } },
        };
        static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };
        const bool mpeg1 = version == 3;
        const int rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int bitRate = 1000 * kbits[mpeg1 ? 0 : 1][layer - 1][bitRateIndex];
        const int padding = (int) (header >> 9) & 1;
        if (layer == 1)
            return (12 * bitRate / rate + padding) * 4;
        return (layer == 3 && ! mpeg1 ? 72 : 144) * bitRate / rate + padding;
    }

    // Two frame headers in a row, of the same version, layer and sample rate, within the decoder's reach.
    bool holdsMpegFrames (const juce::MemoryBlock& bytes)
    {
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        const auto size = (int) bytes.getSize();
        constexpr juce::uint32 sameStream = 0xfffe0c00;
        for (int p = 0; p + 4 <= size && p < mpegSearchBytes; ++p)
        {
            const auto header = juce::ByteOrder::bigEndianInt (b + p);
            const int next = p + mpegFrameLength (header);
            if (next > p && next + 4 <= size)
            {
                const auto following = juce::ByteOrder::bigEndianInt (b + next);
                if ((following & sameStream) == (header & sameStream) && mpegFrameLength (following) > 0)
                    return true;
            }
        }
        return false;
    }

    // A chunk's header: four characters naming it, then the size of its body.
    using ChunkHeader = juce::uint8[8];

    juce::uint32 sizeIn (const ChunkHeader& header, bool bigEndian)
    {
        return bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
    }

    bool namesAChunk (const ChunkHeader& header)
    {
        return std::all_of (header, header + 4, [] (juce::uint8 c) { return c >= 0x20 && c < 0x7f; });
    }

    bool readHeader (juce::InputStream& stream, juce::int64 at, ChunkHeader& header)
    {
        return stream.setPosition (at) && stream.read (header, 8) == 8;
    }

    // Four printable characters and a size that fits the stream: the bytes at `at` start a chunk, not audio.
    bool startsAChunk (juce::InputStream& stream, juce::int64 at, bool bigEndian)
    {
        ChunkHeader header;
        return readHeader (stream, at, header) && namesAChunk (header)
               && at + 8 + (juce::int64) sizeIn (header, bigEndian) <= stream.getTotalLength();
    }

    // An RF64 file gives its audio's size in the "ds64" chunk that comes first, 8 bytes into it; the audio
    // chunk's own size field is a placeholder. -1 without that chunk; a size past the end counts as the end.
    juce::int64 rf64AudioSize (juce::InputStream& stream, juce::int64 total)
    {
        const auto ds64 = readAt (stream, 12, 24);
        if (ds64.getSize() < 24 || ! hasAt (ds64, 0, "ds64"))
            return -1;
        const auto size = juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (ds64.getData()) + 16);
        return (juce::int64) juce::jmin (size, (juce::uint64) total);
    }

    // An AIFF's frame count, 2 bytes into its "COMM" chunk; -1 when there is none to read.
    juce::int64 aiffFrameCount (juce::InputStream& stream, juce::int64 formatAt)
    {
        const auto count = formatAt >= 0 ? readAt (stream, formatAt + 2, 4) : juce::MemoryBlock();
        return count.getSize() == 4 ? (juce::int64) juce::ByteOrder::bigEndianInt (count.getData()) : -1;
    }

    AudioSignature::Format formatAtStart (juce::InputStream& stream)
    {
        using Format = AudioSignature::Format;
        const auto head = readAt (stream, 0, 12);
        if ((hasAt (head, 0, "RIFF") || hasAt (head, 0, "RIFX") || hasAt (head, 0, "RF64")) && hasAt (head, 8, "WAVE"))
            return Format::wav;
        if (hasAt (head, 0, "FORM") && (hasAt (head, 8, "AIFF") || hasAt (head, 8, "AIFC")))
            return Format::aiff;

        // FLAC, Ogg and MP3 may follow an ID3 tag, which their readers skip; a tag alone says MP3.
        const auto audioStart = id3TagEnd (head);
        const auto audio = readAt (stream, audioStart, mpegSearchBytes + longestMpegFrame + 4);
        if (hasAt (audio, 0, "fLaC"))
            return Format::flac;
        if (hasAt (audio, 0, "OggS"))
            return Format::ogg;
        if (audioStart > 0 || holdsMpegFrames (audio))
            return Format::mp3;
        return Format::none;
    }
}

AudioSignature::Format AudioSignature::of (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto format = formatAtStart (stream);
    stream.setPosition (start);
    return format;
}

AudioSignature::Chunks AudioSignature::chunksOf (juce::InputStream& stream, Format format)
{
    Chunks chunks;
    const auto total = stream.getTotalLength();
    if ((format != Format::wav && format != Format::aiff) || total < 0)
        return chunks;

    // After the 12-byte file header come chunks: a name, a size, a body padded to an even length.
    const auto start = stream.getPosition();
    const bool aiff = format == Format::aiff;
    const auto head = readAt (stream, 0, 4);
    chunks.bigEndian = aiff || hasAt (head, 0, "RIFX");
    const auto rf64Size = hasAt (head, 0, "RF64") ? rf64AudioSize (stream, total) : -1;
    const auto* formatChunk = aiff ? "COMM" : "fmt ";
    const auto* audioChunk = aiff ? "SSND" : "data";
    // A walk over many small chunks reads 8 bytes at a time: from a buffer, not a call into the file each.
    juce::BufferedInputStream chunkList (&stream, 1 << 14, false);
    ChunkHeader header;
    for (juce::int64 at = 12; at + 8 <= total && (chunks.formatAt < 0 || chunks.audioAt < 0);)
    {
        // Past the audio chunk, bytes that name no chunk are audio its size left out: there is no more to find.
        if (! readHeader (chunkList, at, header) || (chunks.audioAt >= 0 && ! namesAChunk (header)))
            break;
        juce::int64 size = sizeIn (header, chunks.bigEndian);
        if (chunks.audioAt < 0 && std::memcmp (header, audioChunk, 4) == 0)
        {
            size = rf64Size >= 0 ? rf64Size : size;
            chunks.audioAt = at + 8;
            chunks.audioSize = size;
        }
        else if (chunks.formatAt < 0 && std::memcmp (header, formatChunk, 4) == 0)
        {
            chunks.formatAt = at + 8;
            chunks.formatSize = size;
        }
        else if (size == 0)
        {
            chunks.emptyChunkFirst = true;
        }
        at += 8 + size + (size & 1);
    }
    stream.setPosition (start);
    return chunks;
}

bool AudioSignature::misstatesItsAudio (juce::InputStream& stream, Format format)
{
    const auto total = stream.getTotalLength();
    if ((format != Format::wav && format != Format::aiff) || total < 0)
        return false;

    const auto start = stream.getPosition();
    const auto chunks = chunksOf (stream, format);
    const bool aiff = format == Format::aiff;
    // The samples follow the audio chunk's header, and "SSND"'s 8 bytes of its own.
    const auto audioStart = chunks.audioAt + (aiff ? 8 : 0);
    bool misstated = chunks.audioAt < 0 || audioStart > total
                     || (chunks.formatAt >= 0 && chunks.formatAt + chunks.formatSize > total);
    if (! misstated)
    {
        // A header giving no audio with more bytes behind it is a header never finished, as a recorder that
        // stopped before it wrote the sizes leaves it, which the readers take for an empty file. An AIFF says
        // it twice, in its audio chunk's size and in the frame count 2 bytes into its "COMM" chunk.
        const bool givesNone = chunks.audioSize <= audioStart - chunks.audioAt || (aiff && aiffFrameCount (stream, chunks.formatAt) == 0);
        misstated = givesNone && audioStart < total && ! startsAChunk (stream, audioStart, chunks.bigEndian);
    }
    stream.setPosition (start);
    return misstated;
}

juce::String AudioSignature::nameOf (Format format)
{
    switch (format)
    {
        case Format::wav: return "WAV";
        case Format::aiff: return "AIFF";
        case Format::flac: return "FLAC";
        case Format::ogg: return "Ogg";
        case Format::mp3: return "MP3";
        case Format::none: break;
    }
    return {};
}

std::unique_ptr<juce::AudioFormat> AudioSignature::makeFormat (Format format)
{
    switch (format)
    {
        case Format::wav: return std::make_unique<juce::WavAudioFormat>();
        case Format::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case Format::flac: return std::make_unique<juce::FlacAudioFormat>();
        case Format::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
        case Format::mp3: return std::make_unique<juce::MP3AudioFormat>();
        case Format::none: break;
    }
    return nullptr;
}
}
