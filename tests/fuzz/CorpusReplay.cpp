// Replays a fuzz target's corpus once: every file in the folders (or the files) named on the command line.
// The test builds link this instead of libFuzzer, so that inputs that once broke a reader keep being read.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, false, "*"));
        else
            inputs.add (path);
    }

    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "No corpus to replay\n");
        return 1;
    }

    inputs.sort();
    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "Cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        // A copy of its own, so that a read past the end of the input is past the end of an allocation.
        std::vector<std::uint8_t> input (static_cast<const std::uint8_t*> (bytes.getData()),
                                         static_cast<const std::uint8_t*> (bytes.getData()) + bytes.getSize());
        LLVMFuzzerTestOneInput (input.data(), input.size());
    }

    std::printf ("Replayed %d inputs\n", inputs.size());
    return 0;
}
