/*
 * Exposes the library's CLAP entry point. The exported clap_entry table gives the host one
 * factory; the factory reports a single descriptor and builds instances through createPlugin.
 * createPlugin refuses a missing host, an incompatible CLAP version or a different plugin id,
 * printing a warning line for each. Otherwise it builds a QuarelProcessor, hands it to a new
 * QuarelClapPlugin and returns that wrapper's C table.
 */
#include "ClapEntry.h"

#include "ClapGuard.h"
#include "QuarelClapPlugin.h"
#include "processor/QuarelProcessor.h"

#include <cstdio>
#include <cstring>

namespace quarel::clap
{
namespace
{
    // The list ends with nullptr because CLAP reads the features until a null entry.
    const char* const features[] = { "audio-effect", "equalizer", "stereo", nullptr };

    const clap_plugin_descriptor_t quarelDescriptor {
        kClapVersion,
        "example.veskdsp.quarel",
        "QUAREL EQ",
        "Vesk DSP",
        "",
        "",
        "",
        QUAREL_VERSION_STRING,
        "4-Band Parallel Passive EQ",
        features,
    };

    bool entryInit (const char*) { return true; }
    void entryDeinit() {}

    // Only index 0 is valid, and pluginDescriptor ignores the index and returns the one descriptor
    // for any value.
    uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }

    const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t)
    {
        return &quarelDescriptor;
    }

    const clap_plugin_t* createFromFactory (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
    {
        // guarded turns any exception thrown while building the plug-in into a null result, so it
        // never crosses into the host's C code.
        return guarded<const clap_plugin_t*> (nullptr, [&] { return createPlugin (host, pluginId); });
    }

    const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createFromFactory };

    const void* entryFactory (const char* factoryId)
    {
        // A null id is checked before strcmp, which must not get a null pointer; every other
        // factory id gets null.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
}

const clap_plugin_descriptor_t& descriptor()
{
    return quarelDescriptor;
}

const clap_plugin_t* createPlugin (const clap_host_t* host, const char* pluginId)
{
    // Refused without a word, a host's log would not say why the plug-in failed to load.
    if (host == nullptr)
    {
        std::printf ("Warning: CLAP asked for plugin_id '%s' without a host; JuceCLAPWrapper ID is '%s'\n",
                     pluginId != nullptr ? pluginId : "", quarelDescriptor.id);
        std::fflush (stdout);
        return nullptr;
    }
    if (! clapVersionIsCompatible (host->clap_version))
    {
        std::printf ("Warning: CLAP asked for plugin_id '%s' by a host of CLAP %u.%u.%u; JuceCLAPWrapper ID is '%s' (CLAP %u.%u.%u)\n",
                     pluginId != nullptr ? pluginId : "", host->clap_version.major, host->clap_version.minor,
                     host->clap_version.revision, quarelDescriptor.id, kClapVersion.major, kClapVersion.minor,
                     kClapVersion.revision);
        std::fflush (stdout);
        return nullptr;
    }

    // A null id is refused here before strcmp, which must not get a null pointer.
    if (pluginId == nullptr || std::strcmp (pluginId, quarelDescriptor.id) != 0)
    {
        std::printf ("Warning: CLAP asked for plugin_id '%s' and JuceCLAPWrapper ID is '%s'\n",
                     pluginId != nullptr ? pluginId : "", quarelDescriptor.id);
        std::fflush (stdout);
        return nullptr;
    }

    // Held while the processor is built; the wrapper then keeps JUCE up with its own.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The processor's ownership moves into the wrapper. The wrapper, made with new, outlives this
    // call, and the returned table is the host's handle on it.
    auto processor = std::make_unique<QuarelProcessor>();
    auto* wrapper = new QuarelClapPlugin (host, std::move (processor));
    return wrapper->clapPlugin();
}
}

// Default visibility keeps the symbol exported even when the library hides others by default, so
// the host can find clap_entry by name.
extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry {
    kClapVersion,
    quarel::clap::entryInit,
    quarel::clap::entryDeinit,
    quarel::clap::entryFactory,
};
