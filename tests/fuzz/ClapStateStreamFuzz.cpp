// CLAP state: the frame reader, fed through a host stream that hands the bytes over in pieces of a size the
// input chooses, and the processor behind it. A frame that loads saves again as a frame that loads the same.
#include "FuzzSupport.h"

#include "QuarelClapPlugin.h"
#include "StateStream.h"
#include "processor/QuarelProcessor.h"

#include <cstring>

namespace
{
struct Source
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t piece;   // 0: as much as asked for
};

std::int64_t readPiece (const clap_istream_t* stream, void* buffer, std::uint64_t size)
{
    auto& source = *static_cast<Source*> (stream->ctx);
    auto n = (std::size_t) juce::jmin ((std::uint64_t) source.size, size);
    if (source.piece > 0)
        n = juce::jmin (n, source.piece);
    if (n > 0)
        std::memcpy (buffer, source.data, n);
    source.data += n;
    source.size -= n;
    return (std::int64_t) n;
}

std::int64_t appendTo (const clap_ostream_t* stream, const void* buffer, std::uint64_t size)
{
    static_cast<juce::MemoryOutputStream*> (stream->ctx)->write (buffer, (size_t) size);
    return (std::int64_t) size;
}

bool load (quarel::clap::QuarelClapPlugin& plugin, const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    Source source { data, size, piece };
    const clap_istream_t stream { &source, readPiece };
    return plugin.loadState (&stream);
}

juce::MemoryBlock save (quarel::clap::QuarelClapPlugin& plugin)
{
    juce::MemoryOutputStream out;
    const clap_ostream_t stream { &out, appendTo };
    QUAREL_FUZZ_CHECK (plugin.saveState (&stream));
    return out.getMemoryBlock();
}

const void* noExtension (const clap_host_t*, const char*) { return nullptr; }
void ignoreRequest (const clap_host_t*) {}

struct ClapRig
{
    ClapRig() : plugin (&host, std::make_unique<QuarelProcessor>())
    {
        plugin.init();
        defaultFrame = save (plugin);
    }

    clap_host_t host { kClapVersion, nullptr, "fuzz", "Vesk DSP", "", "1", noExtension, ignoreRequest, ignoreRequest, ignoreRequest };
    quarel::clap::QuarelClapPlugin plugin;
    juce::MemoryBlock defaultFrame;
};
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    quarel::fuzz::keepJuceUp();
    static auto& rig = *new ClapRig();
    auto& plugin = rig.plugin;

    QUAREL_FUZZ_CHECK (load (plugin, static_cast<const std::uint8_t*> (rig.defaultFrame.getData()), rig.defaultFrame.getSize(), 0));

    // The first byte is the host's piece size, the rest is the stream.
    if (load (plugin, data + 1, size - 1, data[0]))
    {
        const auto frame = save (plugin);
        QUAREL_FUZZ_CHECK (load (plugin, static_cast<const std::uint8_t*> (frame.getData()), frame.getSize(), 7));
        QUAREL_FUZZ_CHECK (save (plugin) == frame);
    }

    quarel::fuzz::drainMessagesNowAndThen();
    return 0;
}
