/*
 * Reads a reference file into a one-channel buffer through ReferenceAudioReader, and builds the
 * one-sentence refusals that name the file. Both readReferenceAudio overloads open a reader and
 * hand it to readWhole, which either copies the reader's error or reads every sample it reports.
 */
#include "MatchReferenceFile.h"

#include "ReferenceAudioReader.h"
#include "dsp/match/MatchAnalyser.h"

namespace quarel
{
namespace
{
    ReferenceAudio readWhole (ReferenceAudioReader reader)
    {
        ReferenceAudio result;
        if (! reader.isOpen())
        {
            // The buffer stays empty and the sample rate 0 whenever error is set.
            result.error = reader.getError();
            return result;
        }
        result.sampleRate = reader.getSampleRate();
        // The buffer is sized to the length the reader reports, cast to int.
        result.audio.setSize (1, (int) reader.getLength());
        reader.readNext (result.audio.getWritePointer (0), result.audio.getNumSamples());
        return result;
    }
}

namespace refusal
{
    namespace
    {
        // Wraps the name in double quotes so it stands out within the sentence.
        juce::String quoted (const juce::String& fileName) { return "\"" + fileName + "\""; }
    }

    juce::String notAudio (const juce::String& fileName)
    {
        return quoted (fileName) + " is not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file that can be read.";
    }

    juce::String unreadable (const juce::String& fileName, const juce::String& why)
    {
        return quoted (fileName) + " could not be read: " + why + ".";
    }

    juce::String damaged (const juce::String& fileName, const juce::String& formatName)
    {
        // The readers do not say why: a header cut short or out of range, or an encoding they do not decode.
        return unreadable (fileName, "its " + formatName + " header is damaged or its encoding is not supported");
    }

    juce::String tooShort (const juce::String& fileName, double sampleRate)
    {
        // The time is frameSize divided by the rate, to two decimals; a rate at or below 1,
        // including 0, is read as 1 so the division always has a positive divisor.
        return quoted (fileName) + " is too short for a reference: it needs at least "
               + juce::String (MatchAnalyser::frameSize / juce::jmax (sampleRate, 1.0), 2) + " s of audio.";
    }

    juce::String silent (const juce::String& fileName)
    {
        return quoted (fileName) + " holds only silence.";
    }

    juce::String silentAtItsStart (const juce::String& fileName)
    {
        // 600 seconds over 60 gives "10 minutes", cut to a whole number.
        return quoted (fileName) + " holds only silence in its first " + juce::String ((int) (maxReferenceSeconds / 60.0))
               + " minutes, all that is read of a longer file.";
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
