#include "MatchReferenceFile.h"

#include "ReferenceAudioReader.h"

namespace quarel
{
namespace
{
    ReferenceAudio readWhole (ReferenceAudioReader reader)
    {
        ReferenceAudio result;
        if (! reader.isOpen())
        {
            result.error = reader.getError();
            return result;
        }
        result.sampleRate = reader.getSampleRate();
        result.audio.setSize (1, (int) reader.getLength());
        reader.readNext (result.audio.getWritePointer (0), result.audio.getNumSamples());
        return result;
    }
}

ReferenceAudio readReferenceAudio (const juce::File& file)
{
    return readWhole (ReferenceAudioReader (file));
}

ReferenceAudio readReferenceAudio (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    return readWhole (ReferenceAudioReader (std::move (stream), name));
}
}
