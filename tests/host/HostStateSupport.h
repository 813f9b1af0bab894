#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// What the host tests build saved states with and read the plug-ins' answers from.

/** The CLAP frame around a state block, as the plug-in writes it: tag, version, length, FNV-1a checksum. */
inline std::vector<uint8_t> clapFrame (const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x4c455251);
    out.writeInt (1);
    out.writeInt64 ((juce::int64) payload.getSize());
    std::uint32_t h = 2166136261u;
    for (size_t i = 0; i < payload.getSize(); ++i)
        h = (h ^ static_cast<const std::uint8_t*> (payload.getData())[i]) * 16777619u;
    out.writeInt ((int) h);
    out.write (payload.getData(), payload.getSize());
    const auto* data = static_cast<const uint8_t*> (out.getData());
    return { data, data + out.getDataSize() };
}

/** JUCE's state block (as copyXmlToBinary writes it) around the text. */
inline juce::MemoryBlock xmlBlock (const std::string& text)
{
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);   // "VC2!"
    block.writeInt ((int) text.size());
    block.write (text.data(), text.size());
    block.writeByte (0);
    return block.getMemoryBlock();
}

/** The state block inside a CLAP frame. */
inline juce::MemoryBlock payloadOf (const std::vector<uint8_t>& frame)
{
    return frame.size() > 20 ? juce::MemoryBlock (frame.data() + 20, frame.size() - 20) : juce::MemoryBlock();
}

/** A home folder of the test's own while it lives: the plug-ins' log lines go there, and no line of another
    test process comes between a load and the look at the log. */
class OwnHome
{
public:
    OwnHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~OwnHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** The plug-ins' log file in this home. */
    juce::File logFile() const { return folder.getChildFile (".config/Vesk DSP/QUAREL EQ/logs/quarel.log"); }

private:
    const juce::String previous;
    const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-home-" + juce::Uuid().toString()) };
};
