/*
 * Times how long the plug-in takes to take or refuse large XML documents arriving from outside, by
 * four routes: host state through the processor's restore, the same state framed for CLAP and
 * loaded through a stream, a preset file and a settings file. For each route, prepare builds what
 * the host or disk would hold before timing starts, and bestMs then times only the taking.
 * Documents come from largeXmlDocuments for the route's root name. The disk routes rewrite a
 * single file in a fresh temporary folder, which is deleted at the end.
 */
#include "DocumentsBench.h"

#include "BenchSupport.h"
#include "HostStateSupport.h"
#include "HostileXml.h"

#include "QuarelClapPlugin.h"
#include "presets/PresetFile.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace bench
{
namespace
{
    // The best of a few runs: other load on the machine only ever adds.
    double bestMs (const std::function<void()>& work)
    {
        // Starts far above any real time, so the first run always replaces it.
        double best = 1.0e30;
        for (int run = 0; run < 3; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            work();
            best = std::min (best, juce::Time::getMillisecondCounterHiRes() - start);
        }
        return best;
    }

    // Read cursor for a CLAP input stream: the stream's ctx points at one, and position advances
    // with every read.
    struct Bytes
    {
        const juce::MemoryBlock* data;
        size_t position = 0;
    };

    std::int64_t readBytes (const clap_istream_t* stream, void* buffer, std::uint64_t size)
    {
        auto& bytes = *static_cast<Bytes*> (stream->ctx);
        // Reads at most what is left, so a read at the end returns 0, which CLAP readers take as
        // the end of the stream.
        const auto n = (size_t) std::min<std::uint64_t> (size, bytes.data->getSize() - bytes.position);
        std::memcpy (buffer, static_cast<const char*> (bytes.data->getData()) + bytes.position, n);
        bytes.position += n;
        return (std::int64_t) n;
    }

    // Callbacks for the minimal host: it offers no extensions and ignores restart, process and
    // callback requests.
    const void* noExtension (const clap_host_t*, const char*) { return nullptr; }
    void ignoreRequest (const clap_host_t*) {}

    // What the host or the disk holds is made first; only the plug-in's taking or refusing it is timed.
    struct Route
    {
        const char* name;
        const char* root;
        // Makes the block that takes receives; the disk routes write the file instead and return
        // an empty block.
        std::function<juce::MemoryBlock (const std::string& text)> prepare;
        std::function<bool (const juce::MemoryBlock& prepared)> takes;
    };
}

void outsideDocumentRows()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-bench-documents-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile ("document.xml");
    const auto toDisk = [&] (const std::string& text) { file.replaceWithData (text.data(), text.size()); return juce::MemoryBlock(); };

    QuarelProcessor processor;
    const clap_host_t host { kClapVersion, nullptr, "bench", "Vesk DSP", "", "1", noExtension, ignoreRequest, ignoreRequest, ignoreRequest };
    quarel::clap::QuarelClapPlugin clap (&host, std::make_unique<QuarelProcessor>());
    // init runs before any loadState, so the CLAP route restores into an initialised plug-in.
    clap.init();

    const Route routes[] = {
        { "host state, processor restore (as the VST3 wrapper calls it)", "QUAREL", xmlBlock, [&] (const juce::MemoryBlock& block) {
              return processor.getPlatform().restoreState (block.getData(), (int) block.getSize());
          } },
        { "host state, CLAP state.load (frame and restore)", "QUAREL", [] (const std::string& text) {
              const auto frame = clapFrame (xmlBlock (text));
              return juce::MemoryBlock (frame.data(), frame.size());
          },
          [&] (const juce::MemoryBlock& frame) {
              Bytes bytes { &frame };
              const clap_istream_t stream { &bytes, readBytes };
              return clap.loadState (&stream);
          } },
        { "preset file, read", "QUARELPRESET", toDisk, [&] (const juce::MemoryBlock&) {
              return ostival::presets::readPresetFile (file).has_value();
          } },
        { "settings file, read", "PROPERTIES", toDisk, [&] (const juce::MemoryBlock&) {
              return vesk::settings::readSettingsFile (file).state == vesk::settings::DiskSettings::State::read;
          } },
    };

    std::printf ("\nDocuments from outside, each taken or refused; wall ms, best of 3 (the goal: every one within 1000 ms):\n");
    for (const auto& route : routes)
    {
        std::printf ("  %s\n", route.name);
        double longest = 0.0;
        for (const auto& document : largeXmlDocuments (route.root))
        {
            const auto prepared = route.prepare (document.text);
            bool taken = false;
            // taken keeps the result of the last of the three runs.
            const auto ms = bestMs ([&] { taken = route.takes (prepared); });
            longest = std::max (longest, ms);
            std::printf ("    %-46s %9.2f  %s\n", document.name, ms, taken ? "taken" : "refused");
        }
        std::printf ("    %-46s %9.2f\n", "longest", longest);
    }
    folder.deleteRecursively();
}
}
