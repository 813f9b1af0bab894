#include "ReferenceAudioReader.h"

#include "AudioSignature.h"
#include "FormatFirstWavStream.h"
#include "MatchReferenceFile.h"

#include <cmath>
#include <limits>

namespace quarel
{
namespace
{
    // Samples decoded per call into the reader, so a long file costs this much memory, not its length.
    constexpr int blockSize = 1 << 16;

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
}

ReferenceAudioReader::ReferenceAudioReader (const juce::File& file)
{
    const auto name = file.getFileName();
    if (! file.existsAsFile())
    {
        error = refusal::unreadable (name, file.isDirectory() ? "it is a folder" : "it does not exist");
        return;
    }
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
    {
        const auto why = stream->getStatus().getErrorMessage();
        error = refusal::unreadable (name, why.isEmpty() ? juce::String ("it cannot be opened") : why.substring (0, 1).toLowerCase() + why.substring (1));
        return;
    }
    open (std::move (stream), name);
}

ReferenceAudioReader::ReferenceAudioReader (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    if (stream == nullptr)
    {
        error = refusal::unreadable (name, "it cannot be opened");
        return;
    }
    open (std::move (stream), name);
}

void ReferenceAudioReader::open (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    // The bytes choose the reader, not the name: only that reader is asked, so a lenient decoder never
    // takes a file of another kind, and a file it refuses is damaged or encoded in a way it cannot decode.
    const auto kind = AudioSignature::of (*stream);
    if (kind == AudioSignature::Format::none)
    {
        error = refusal::notAudio (name);
        return;
    }
    const auto formatName = AudioSignature::nameOf (kind);
    if (AudioSignature::misstatesItsAudio (*stream, kind))
    {
        error = refusal::damaged (name, formatName);
        return;
    }
    stream = FormatFirstWavStream::inReadingOrder (std::move (stream), kind);
    std::unique_ptr<juce::AudioFormatReader> opened (AudioSignature::makeFormat (kind)->createReaderFor (stream.release(), true));
    if (opened == nullptr)
    {
        error = refusal::damaged (name, formatName);
        return;
    }

    const double rate = opened->sampleRate;
    if (! std::isfinite (rate) || rate < 1000.0 || rate > 1.0e6)
    {
        error = refusal::unreadable (name, "its " + formatName + " header gives an unusable sample rate");
        return;
    }

    if (opened->numChannels == 0)
    {
        error = refusal::unreadable (name, "its " + formatName + " header gives no channels");
        return;
    }

    const auto mostRead = (juce::int64) (maxReferenceSeconds * rate);
    onlyTheStart = opened->lengthInSamples > mostRead && mostSamplesIn (*opened) > mostRead;
    length = juce::jmin (opened->lengthInSamples, mostRead, mostSamplesIn (*opened));
    if (length <= 0)
    {
        length = 0;
        error = refusal::tooShort (name, rate);
        return;
    }

    sampleRate = rate;
    mixTwo = opened->numChannels >= 2;
    reader = std::move (opened);
    block.setSize (mixTwo ? 2 : 1, blockSize);
}

int ReferenceAudioReader::readNext (float* dest, int n)
{
    if (reader == nullptr)
        return 0;

    int done = 0;
    n = (int) juce::jmin ((juce::int64) n, length - position);
    while (done < n)
    {
        const int count = juce::jmin (blockSize, n - done);
        // A failed read may leave unconverted or stale samples; zeros stand in for the audio it lacked.
        if (! reader->read (&block, 0, count, position, true, mixTwo))
            block.clear();

        const auto* left = block.getReadPointer (0);
        auto* out = dest + done;
        if (mixTwo)
        {
            const auto* right = block.getReadPointer (1);
            for (int i = 0; i < count; ++i)
                out[i] = 0.5f * (left[i] + right[i]);
        }
        else
        {
            std::copy (left, left + count, out);
        }
        done += count;
        position += count;
    }
    return done;
}
}
