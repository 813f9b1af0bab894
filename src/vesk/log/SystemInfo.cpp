/*
 * Builds the plain-text lines of a support report. Six lines cover product, host, OS, CPU and
 * memory, audio set-up and bus layout, read from the processor and from JUCE's SystemStats and
 * PluginHostType. Two more lines give the log file and the settings folder in shortened form. Each
 * line comes from its own helper, and systemInfo() gathers them in a fixed order. Nothing is
 * cached: every call reads the current rate, block size, latency and buses.
 */
#include "SystemInfo.h"

#include "LogFile.h"
#include "PathDisplay.h"
#include "vesk/settings/Settings.h"

#include <cmath>

namespace vesk::log
{
namespace
{
    // "64-bit" is written as fixed text, not detected.
    juce::String productLine (const juce::AudioProcessor& processor, int buildNumber)
    {
        // The compiler's date text as it comes, the double space of a one-digit day included.
        return juce::String ("QUAREL ") + QUAREL_VERSION_STRING + " (build " + juce::String (buildNumber) + ", "
               + wrapperName (processor) + ", 64-bit, built " + __DATE__ + ")";
    }

    juce::String cpuLine()
    {
        using juce::SystemStats;
        // Memory is in megabytes divided by 1024.0, shown with one decimal, so 16384 MB reads
        // "16.0 GB". AVX2 is named only when the CPU reports it.
        return "CPU: " + SystemStats::getCpuModel().trim() + ", " + juce::String (SystemStats::getNumPhysicalCpus())
               + " cores / " + juce::String (SystemStats::getNumCpus()) + " threads"
               + (SystemStats::hasAVX2() ? ", AVX2" : "")
               + "; RAM " + juce::String (SystemStats::getMemorySizeInMegabytes() / 1024.0, 1) + " GB";
    }

    // 44100 reads "44100", a fractional rate keeps its decimals.
    juce::String rateText (double rate)
    {
        // A rate equal to its floor has no fraction, so it is printed through an integer to drop
        // the ".0".
        return rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate);
    }

    juce::String audioLine (const juce::AudioProcessor& processor)
    {
        const auto rate = processor.getSampleRate();
        const auto latency = processor.getLatencySamples();
        // A sample rate of 0 is taken as not playing, which also keeps the millisecond division
        // below from dividing by zero.
        const bool playing = rate > 0.0;

        // Latency in ms is samples * 1000 / rate, with two decimals: 512 samples at 48000 Hz gives
        // 10.67 ms.
        return "Audio: " + (playing ? rateText (rate) + " Hz" : juce::String ("not playing"))
               + ", buffer " + juce::String (processor.getBlockSize())
               + ", latency " + juce::String (latency) + " samples"
               + (playing ? " (" + juce::String (latency * 1000.0 / rate, 2) + " ms)" : juce::String())
               + (processor.isNonRealtime() ? ", offline render" : "");
    }

    int channelsOf (const juce::AudioProcessor::Bus* bus)
    {
        // A missing bus counts as zero channels, so the layout line still prints without it.
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    }

    juce::String layoutLine (const juce::AudioProcessor& processor)
    {
        // Input bus 1 is read as the sidechain; it shows "on" only when that bus exists and is
        // enabled.
        const auto* sidechain = processor.getBus (true, 1);
        return "Layout: " + juce::String (channelsOf (processor.getBus (true, 0))) + " in / "
               + juce::String (channelsOf (processor.getBus (false, 0))) + " out, sidechain "
               + (sidechain != nullptr && sidechain->isEnabled() ? "on" : "off");
    }
}

juce::String wrapperName (const juce::AudioProcessor& processor)
{
    const juce::String name (juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType));
    // JUCE names no format for this wrapper type and gives "Undefined", which is reported as CLAP.
    return name == "Undefined" ? juce::String ("CLAP") : name;
}

juce::StringArray systemInfo (const juce::AudioProcessor& processor, int buildNumber)
{
    return { productLine (processor, buildNumber),
             juce::String ("Host: ") + juce::PluginHostType().getHostDescription(),
             "OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit",
             cpuLine(),
             audioLine (processor),
             layoutLine (processor) };
}

juce::StringArray pathLines()
{
    // Both paths go through shortenPath, so anything under the user's home reads with "~".
    return { "Log: " + shortenPath (file().getFullPathName()),
             "Settings: " + shortenPath (settings::folder().getFullPathName()) };
}
}
