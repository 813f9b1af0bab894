#include "MatchReferenceFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace quarel
{
namespace
{
    ReferenceAudio failure (const juce::String& message)
    {
        ReferenceAudio result;
        result.error = message;
        return result;
    }

    void registerReferenceFormats (juce::AudioFormatManager& formats)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
        formats.registerFormat (new juce::MP3AudioFormat(), false);
    }

    // Mixing down while reading keeps a long stereo file at half the memory.
    void readMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& mono)
    {
        const int numSourceChannels = reader.numChannels >= 2 ? 2 : 1;
        constexpr int chunk = 1 << 16;
        juce::AudioBuffer<float> block (numSourceChannels, chunk);

        for (int start = 0; start < mono.getNumSamples(); start += chunk)
        {
            const int n = juce::jmin (chunk, mono.getNumSamples() - start);
            reader.read (&block, 0, n, start, true, numSourceChannels == 2);

            auto* out = mono.getWritePointer (0, start);
            const auto* left = block.getReadPointer (0);
            if (numSourceChannels == 2)
            {
                const auto* right = block.getReadPointer (1);
                for (int i = 0; i < n; ++i)
                    out[i] = 0.5f * (left[i] + right[i]);
            }
            else
            {
                std::copy (left, left + n, out);
            }
        }
    }

    ReferenceAudio readReference (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name)
    {
        if (reader == nullptr)
            return failure ("\"" + name + "\" is not an audio file that can be read.");

        const double rate = reader->sampleRate;
        if (! std::isfinite (rate) || rate < 1000.0 || rate > 1.0e6)
            return failure ("\"" + name + "\" has no valid sample rate.");

        const auto length = juce::jmin (reader->lengthInSamples, (juce::int64) (maxReferenceSeconds * rate));
        if (length <= 0 || reader->numChannels == 0)
            return failure ("\"" + name + "\" holds no audio.");

        ReferenceAudio result;
        result.sampleRate = rate;
        result.audio.setSize (1, (int) length);
        readMono (*reader, result.audio);
        return result;
    }
}

ReferenceAudio readReferenceAudio (const juce::File& file)
{
    if (! file.existsAsFile())
        return failure ("The file \"" + file.getFileName() + "\" does not exist.");

    juce::AudioFormatManager formats;
    registerReferenceFormats (formats);
    return readReference (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)), file.getFileName());
}

ReferenceAudio readReferenceAudio (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    if (stream == nullptr)
        return failure ("\"" + name + "\" cannot be read.");

    juce::AudioFormatManager formats;
    registerReferenceFormats (formats);
    return readReference (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream))), name);
}
}
