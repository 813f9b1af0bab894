/*
 * Frames the processor state for CLAP streams: a 20-byte little-endian header of tag, format
 * version, 64-bit payload length and FNV-1a checksum, followed by the payload. write refuses
 * oversized payloads and builds the header. read checks tag and version, then the length against
 * maxPayload, then the checksum, and only then hands the bytes to the caller. writeAll and readAll
 * loop because a stream may move fewer bytes than asked.
 */
#include "StateStream.h"

namespace quarel::clap
{
namespace
{
    void put32 (std::uint8_t* at, std::uint32_t v)
    {
        // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            at[i] = (std::uint8_t) (v >> (8 * i));
    }

    void put64 (std::uint8_t* at, std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            at[i] = (std::uint8_t) (v >> (8 * i));
    }

    std::uint32_t get32 (const std::uint8_t* at)
    {
        std::uint32_t v = 0;
        // Reads from the highest byte down, undoing put32.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | at[i];
        return v;
    }

    std::uint64_t get64 (const std::uint8_t* at)
    {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | at[i];
        return v;
    }
}

// FNV-1a: enough to tell a damaged stream from ours, cheap for a few kilobytes.
std::uint32_t StateStream::checksum (const void* data, size_t size) noexcept
{
    std::uint32_t h = 2166136261u;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

bool StateStream::writeAll (const clap_ostream_t* stream, const void* data, std::uint64_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    while (size > 0)
    {
        const auto written = stream->write (stream, bytes, size);
        // Zero or negative means the stream failed or made no progress; a count above what was
        // asked also fails, so size never wraps below zero.
        if (written <= 0 || (std::uint64_t) written > size)
            return false;
        bytes += written;
        size -= (std::uint64_t) written;
    }
    return true;
}

bool StateStream::readAll (const clap_istream_t* stream, void* data, std::uint64_t size)
{
    auto* bytes = static_cast<std::uint8_t*> (data);
    while (size > 0)
    {
        const auto got = stream->read (stream, bytes, size);
        // Same rules as writeAll: a short, failed or overlong read ends the frame as refused.
        if (got <= 0 || (std::uint64_t) got > size)
            return false;
        bytes += got;
        size -= (std::uint64_t) got;
    }
    return true;
}

bool StateStream::write (const clap_ostream_t* stream, const juce::MemoryBlock& payload)
{
    if (stream == nullptr || stream->write == nullptr || payload.getSize() > maxPayload)
        return false;

    std::uint8_t header[headerSize];
    // Header layout: tag at 0, version at 4, length at 8 over 8 bytes, checksum at 16, 20 bytes in
    // all.
    put32 (header, tag);
    put32 (header + 4, formatVersion);
    put64 (header + 8, payload.getSize());
    put32 (header + 16, checksum (payload.getData(), payload.getSize()));
    return writeAll (stream, header, headerSize) && writeAll (stream, payload.getData(), payload.getSize());
}

bool StateStream::read (const clap_istream_t* stream, juce::MemoryBlock& payload)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;

    std::uint8_t header[headerSize];
    if (! readAll (stream, header, headerSize) || get32 (header) != tag || get32 (header + 4) != formatVersion)
        return false;

    const auto size = get64 (header + 8);
    // The length is checked before allocating, so a damaged header cannot ask for a huge block; a
    // zero length is refused too.
    if (size == 0 || size > maxPayload)
        return false;

    juce::MemoryBlock data ((size_t) size, false);
    if (! readAll (stream, data.getData(), size) || checksum (data.getData(), data.getSize()) != get32 (header + 16))
        return false;

    // payload changes only on full success; each failed read leaves it as it was.
    payload.swapWith (data);
    return true;
}
}
