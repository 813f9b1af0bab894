// A process of its own that changes one settings folder, as a second host would: started several times at
// once by the settings tests and the settings benchmark.
//   quarel_settings_client <folder> [--host-exit] <change>...
// Changes, run in order and back to back: fav+=KEY  fav-=KEY  hide=NAME  unhide=NAME  recent=NAME
// favs=PREFIX:COUNT (fav+ of PREFIX0 ... PREFIX<COUNT-1>). Exits 0 once every change is on disk.
// With --host-exit it exits as a host does once the last instance is gone: JUCE shuts down, the process
// ends, and nothing waits for the changes beyond that. It prints "exit from <steady clock ns>" first, so a
// caller can time the exit alone, without the start-up.
#include "presets/PresetLists.h"
#include "vesk/settings/Settings.h"

#include <chrono>
#include <cstdio>
#include <optional>

int main (int argc, char** argv)
{
    using namespace ostival::presets;

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: quarel_settings_client <folder> <change>...\n");
        return 2;
    }

    vesk::settings::setFolderOverride (juce::File (juce::String (argv[1])));

    const bool hostExit = argc > 2 && juce::String (argv[2]) == "--host-exit";
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    if (hostExit)
        juce.emplace();

    for (int i = hostExit ? 3 : 2; i < argc; ++i)
    {
        const juce::String change (juce::CharPointer_UTF8 (argv[i]));
        const auto op = change.upToFirstOccurrenceOf ("=", false, false);
        const auto arg = change.fromFirstOccurrenceOf ("=", false, false);

        if (op == "fav+")        setFavourite (arg, true);
        else if (op == "fav-")   setFavourite (arg, false);
        else if (op == "hide")   setHidden (arg, true);
        else if (op == "unhide") setHidden (arg, false);
        else if (op == "recent") addRecent (true, arg);
        else if (op == "favs")
        {
            const auto prefix = arg.upToLastOccurrenceOf (":", false, false);
            const auto count = arg.fromLastOccurrenceOf (":", false, false).getIntValue();
            for (int n = 0; n < count; ++n)
                setFavourite (prefix + juce::String (n), true);
        }
        else
        {
            std::fprintf (stderr, "unknown change: %s\n", argv[i]);
            return 2;
        }
    }

    if (hostExit)
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        std::printf ("exit from %lld\n", (long long) std::chrono::duration_cast<std::chrono::nanoseconds> (since).count());
        std::fflush (stdout);
        juce.reset();
        return 0;
    }

    return vesk::settings::flush (60000) ? 0 : 1;
}
