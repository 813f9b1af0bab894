#include "MatchReferenceFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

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

    bool isFormat (const juce::AudioFormatReader& reader, const juce::AudioFormat& format)
    {
        return reader.getFormatName() == format.getFormatName();
    }

    // A header may claim far more audio than the file holds, and the readers hand back silence (or decode
    // nothing for minutes) up to the claimed length. No file holds more samples than its bytes can carry:
    // PCM exactly; an MP3 frame at most 1152 samples in no fewer than 72 bytes; FLAC and Vorbis code silence
    // in a few bytes per channel and block of thousands of samples.
    juce::int64 mostSamplesIn (const juce::AudioFormatReader& reader)
    {
        const auto bytes = reader.input != nullptr ? reader.input->getTotalLength() : -1;
        if (bytes < 0)
            return std::numeric_limits<juce::int64>::max();

        if (isFormat (reader, juce::WavAudioFormat()) || isFormat (reader, juce::AiffAudioFormat()))
        {
            const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
            return frameBytes > 0 ? bytes / frameBytes : 0;
        }

        if (isFormat (reader, juce::MP3AudioFormat()))
            return bytes * 16;

        return bytes * 8192 / juce::jmax (1, (int) reader.numChannels);
    }

    ReferenceAudio readReference (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name)
    {
        if (reader == nullptr)
            return failure ("\"" + name + "\" is not an audio file that can be read.");

        const double rate = reader->sampleRate;
        if (! std::isfinite (rate) || rate < 1000.0 || rate > 1.0e6)
            return failure ("\"" + name + "\" has no valid sample rate.");

        const auto length = juce::jmin (reader->lengthInSamples, (juce::int64) (maxReferenceSeconds * rate),
                                        mostSamplesIn (*reader));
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
