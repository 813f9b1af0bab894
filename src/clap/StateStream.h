#pragma once

#include "ClapAbi.h"
#include "ostival/platform/StateBlock.h"

#include <juce_core/juce_core.h>

namespace quarel::clap
{
/**
    The processor's state inside a small frame of our own: a tag, the payload's length and a
    checksum. Hosts may read and write streams in pieces; a frame that arrives short, too long to
    be ours or with a wrong checksum is refused before the processor sees a byte of it.
*/
class StateStream
{
public:
    static bool write (const clap_ostream_t* stream, const juce::MemoryBlock& payload);
    static bool read (const clap_istream_t* stream, juce::MemoryBlock& payload);

    static constexpr std::uint32_t tag = 0x4c455251; // the bytes "QREL"
    static constexpr std::uint32_t formatVersion = 1;
    static constexpr std::uint64_t maxPayload = ostival::maxStateBytes;
    static constexpr size_t headerSize = 20;

    static std::uint32_t checksum (const void* data, size_t size) noexcept;

private:
    static bool writeAll (const clap_ostream_t* stream, const void* data, std::uint64_t size);
    static bool readAll (const clap_istream_t* stream, void* data, std::uint64_t size);
};
}
