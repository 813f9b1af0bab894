/*
 * Checks how a reference spectrum is made from audio files and from raw buffers. It covers which
 * formats and chunk layouts are read, which files are refused and with what message, how a file at
 * another rate maps onto the capture's bins, and how audio played through the processor is
 * averaged over frames. Helpers write test audio with JUCE's format writers, and can rebuild a
 * WAV's RIFF chunks in another order or as RF64 to exercise the reader. Each test gets a fresh
 * processor prepared at 48 kHz with 512-sample blocks, and a scratch folder removed afterwards.
 */
#include <gtest/gtest.h>

#include "processor/MatchReferenceFile.h"
#include "processor/QuarelProcessor.h"
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using quarel::MatchAnalyser;

namespace
{
juce::AudioBuffer<float> stereoTone (int numSamples, float leftGain, float rightGain)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // At 0.05 rad a sample and 48 kHz this is 0.05 / 2π × 48000 ≈ 382 Hz, which in an
        // 8192-point frame lands near bin 65.2.
        const float x = 0.5f * std::sin (0.05f * (float) i);
        buffer.setSample (0, i, leftGain * x);
        buffer.setSample (1, i, rightGain * x);
    }
    return buffer;
}

// The body of a chunk of a RIFF file, found by walking its chunks; empty when it has none of that name.
juce::MemoryBlock chunkOf (const juce::MemoryBlock& riff, const char* name)
{
    const auto* b = static_cast<const char*> (riff.getData());
    // Walking starts at offset 12, past "RIFF", its size and "WAVE". It stops when fewer than 8
    // bytes remain for a chunk header.
    for (size_t at = 12; at + 8 <= riff.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (b + at + 4);
        if (std::memcmp (b + at, name, 4) == 0)
            return juce::MemoryBlock (b + at + 8, juce::jmin ((size_t) size, riff.getSize() - at - 8));
        // Odd sizes carry one pad byte. A 16-byte "fmt " chunk at 12 puts the next chunk at 36,
        // and a 5-byte body would move on by 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// The WAV file's format and audio chunks in another layout that RIFF allows and some programs write, its other
// chunks left out: the audio before the format, or an empty chunk of a name no reader knows before the format or
// before the audio. As RF64, the audio's size is in a "ds64" chunk first and the "data" chunk's own size is the
// placeholder.
enum class Order { asWritten, audioFirst, emptyChunkBeforeFormat, emptyChunkBeforeAudio };
struct Layout { Order order = Order::asWritten; bool rf64 = false; };

juce::MemoryBlock laidOut (const juce::MemoryBlock& wav, Layout layout)
{
    const bool rf64 = layout.rf64;
    // Only these two bodies are carried into the new file.
    const auto audio = chunkOf (wav, "data"), format = chunkOf (wav, "fmt ");
    juce::MemoryOutputStream list;
    // Writes a chunk id, a little-endian 32-bit size, the body, and a pad byte when the body is
    // odd.
    const auto chunk = [&list] (const char* name, int size, const juce::MemoryBlock& body) {
        list.write (name, 4);
        list.writeInt (size);
        list << body;
        if ((body.getSize() & 1) != 0)
            list.writeByte (0);
    };
    const auto formatChunk = [&] { chunk ("fmt ", (int) format.getSize(), format); };
    // In RF64 the size -1 is stored as 0xFFFFFFFF, and the real size goes in ds64.
    const auto audioChunk = [&] { chunk ("data", rf64 ? -1 : (int) audio.getSize(), audio); };
    // The unknown id has zero size and no body, so a reader has to skip it.
    const auto emptyChunk = [&] { chunk ("qzxy", 0, {}); };
    if (layout.order == Order::audioFirst)
    {
        audioChunk();
        formatChunk();
    }
    else
    {
        if (layout.order == Order::emptyChunkBeforeFormat)
            emptyChunk();
        formatChunk();
        if (layout.order == Order::emptyChunkBeforeAudio)
            emptyChunk();
        audioChunk();
    }

    juce::MemoryOutputStream file;
    // Counts the bytes after the RIFF size field: "WAVE", the 36-byte ds64 chunk (an 8-byte header
    // plus 28), and the chunks. A plain file with a 16-byte format and N audio bytes gives 4 + 24
    // + 8 + N = 36 + N.
    const auto riffSize = 4 + (rf64 ? 36 : 0) + (juce::int64) list.getDataSize();
    file.write (rf64 ? "RF64" : "RIFF", 4);
    file.writeInt (rf64 ? -1 : (int) riffSize);
    file.write ("WAVE", 4);
    if (rf64)
    {
        file.write ("ds64", 4);
        // The 28 bytes are three 64-bit values and one 32-bit count.
        file.writeInt (28);
        file.writeInt64 (riffSize);
        file.writeInt64 ((juce::int64) audio.getSize());
        file.writeInt64 (0);   // sample count, for compressed audio only
        file.writeInt (0);     // no table of other chunks' sizes
    }
    file << list.getMemoryBlock();
    return file.getMemoryBlock();
}

class MatchReferenceTest : public ::testing::Test
{
protected:
    QuarelProcessor processor;
    // folderName must be declared before folder, because members are built in declaration order
    // and folder is made from it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override
    {
        folder.createDirectory();
        processor.prepareToPlay (48000.0, 512);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeAudio (const juce::String& name, juce::AudioFormat&& format, const juce::AudioBuffer<float>& audio,
                           double rate, int bits)
    {
        const auto file = folder.getChildFile (name);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        // EXPECT rather than ASSERT, so a failed writer is reported and the unwritten file is
        // still returned.
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // Only whole 512-sample blocks are played, and any remainder is dropped.
    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, audio, c, start, 512);
            processor.processBlock (block, midi);
        }
    }

    std::vector<double> reference()
    {
        std::vector<double> out;
        // When no reference is loaded, the spectrum comes back as all zeros, as a later test
        // checks.
        processor.getMatchControl().referenceSpectrum (out);
        return out;
    }
};
}

TEST_F (MatchReferenceTest, AudioFilesBecomeTheReference)
{
    // Each format is built by a factory because a writer needs a fresh AudioFormat object. The
    // tolerance bounds the spectrum ratio checked below.
    struct Case { const char* name; std::function<juce::AudioFormat*()> format; int bits; double tolerance; Layout layout {}; };
    const auto wav = [] { return new juce::WavAudioFormat(); };
    const Case cases[] = {
        { "ref.wav", wav, 32, 1e-3 },
        { "ref.flac", [] { return new juce::FlacAudioFormat(); }, 24, 1e-3 },
        { "ref.aiff", [] { return new juce::AiffAudioFormat(); }, 24, 1e-3 },
        { "ref.ogg", [] { return new juce::OggVorbisAudioFormat(); }, 16, 0.1 },   // lossy
        { "data before fmt.wav", wav, 16, 1e-3, { Order::audioFirst } },
        { "data before fmt, RF64.wav", wav, 16, 1e-3, { Order::audioFirst, true } },
        { "empty chunk before fmt.wav", wav, 16, 1e-3, { Order::emptyChunkBeforeFormat } },
        { "empty chunk before data.wav", wav, 16, 1e-3, { Order::emptyChunkBeforeAudio } },
        { "empty chunk before fmt, RF64.wav", wav, 16, 1e-3, { Order::emptyChunkBeforeFormat, true } },
        { "empty chunk before data, RF64.wav", wav, 16, 1e-3, { Order::emptyChunkBeforeAudio, true } },
    };

    for (const auto& c : cases)
    {
        // The unique_ptr keeps ownership. std::move only lets the object bind to writeAudio's
        // rvalue parameter.
        std::unique_ptr<juce::AudioFormat> format (c.format());
        const auto file = writeAudio (c.name, std::move (*format), stereoTone (48000, 1.0f, 0.5f), 48000.0, c.bits);
        if (c.layout.order != Order::asWritten)
        {
            // Every sample as the file in its usual order gives it, none more.
            const auto asWritten = quarel::readReferenceAudio (file);
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            // The file is rewritten with only its format and audio chunks, in the case's layout.
            const auto reshaped = laidOut (bytes, c.layout);
            ASSERT_TRUE (file.replaceWithData (reshaped.getData(), reshaped.getSize()));
            const auto laidOutRead = quarel::readReferenceAudio (file);
            ASSERT_TRUE (asWritten.wasRead() && laidOutRead.wasRead()) << c.name << ": " << laidOutRead.error;
            ASSERT_EQ (laidOutRead.audio.getNumSamples(), asWritten.audio.getNumSamples()) << c.name;
            // Channel 0 must match exactly, sample for sample.
            EXPECT_TRUE (std::equal (asWritten.audio.getReadPointer (0), asWritten.audio.getReadPointer (0) + asWritten.audio.getNumSamples(),
                                     laidOutRead.audio.getReadPointer (0))) << c.name;
        }
        const auto result = processor.setReferenceFromFile (file);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (processor.getMatchControl().hasLoadedReference());

        const auto spectrum = reference();
        ASSERT_EQ (spectrum.size(), (size_t) MatchAnalyser::numBins);
        // Bin 65 is the nearest whole bin to the tone's 65.2.
        EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 65) << c.name;

        // The file's channels are analysed as their mean, like a captured stereo signal.
        std::vector<double> expected;
        // The gains of 1 and 0.5 average to 0.75, so a tone at 0.75 on both channels gives the
        // expected spectrum. Ogg's loose tolerance allows for its lossy coding.
        MatchAnalyser::learnBuffer (stereoTone (48000, 0.75f, 0.75f), expected);
        EXPECT_NEAR (spectrum[65] / expected[65], 1.0, c.tolerance) << c.name;

        // A reference alone is not enough to match.
        EXPECT_FALSE (processor.canMatch());
    }
}

TEST_F (MatchReferenceTest, BadFilesFailClearlyAndKeepTheReference)
{
    // A good reference is loaded first, so each failure can be shown to leave it in place.
    ASSERT_TRUE (processor.setReferenceFromFile (writeAudio ("good.wav", juce::WavAudioFormat(), stereoTone (20000, 1.0f, 1.0f), 48000.0, 24)));
    const auto before = reference();

    const auto empty = folder.getChildFile ("empty.wav");
    // A file of zero bytes.
    empty.create();
    juce::AudioBuffer<float> silence (2, 20000);
    silence.clear();
    const auto garbage = folder.getChildFile ("garbage.flac");
    garbage.replaceWithText ("this is no audio at all, only text that looks nothing like a stream");

    const juce::File files[] = {
        folder.getChildFile ("missing.wav"),
        empty,
        garbage,
        writeAudio ("short.wav", juce::WavAudioFormat(), stereoTone (8000, 1.0f, 1.0f), 48000.0, 16),
        writeAudio ("silent.wav", juce::WavAudioFormat(), silence, 48000.0, 16),
    };

    for (const auto& file : files)
    {
        const auto result = processor.setReferenceFromFile (file);
        EXPECT_TRUE (result.failed()) << file.getFileName();
        // Every failure message names its file.
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFileName())) << result.getErrorMessage();
        // The spectrum must be unchanged, compared exactly.
        EXPECT_EQ (reference(), before) << file.getFileName();
    }
}

TEST_F (MatchReferenceTest, AFileIsReadByWhatItHoldsWhateverItsName)
{
    // Each format under another format's extension, one under none, and FLAC and Ogg after an ID3 tag (as some
    // taggers write them) under the MP3 extension, whose lenient decoder would make noise of them. The tone
    // (0.05 rad a sample at 48 kHz) peaks near bin 65.2 of the capture; the MP3 fixture's 1 kHz near
    // 1000 / 48000 x 8192 = 170.7.
    const auto wav = [] { return new juce::WavAudioFormat(); };
    const auto flac = [] { return new juce::FlacAudioFormat(); };
    const auto ogg = [] { return new juce::OggVorbisAudioFormat(); };
    // peakBin is the expected peak, checked to within one bin.
    struct Case { const char* name; std::function<juce::AudioFormat*()> format; int bits; bool tagged; double peakBin; };
    const Case cases[] = {
        { "a wav.mp3", wav, 24, false, 65.2 },
        { "an aiff.wav", [] { return new juce::AiffAudioFormat(); }, 24, false, 65.2 },
        { "a flac.ogg", flac, 24, false, 65.2 },
        { "an ogg.aif", ogg, 16, false, 65.2 },
        { "no extension", wav, 16, false, 65.2 },
        { "tagged flac.mp3", flac, 16, true, 65.2 },
        { "tagged ogg.mp3", ogg, 16, true, 65.2 },
        { "really an mp3.wav", nullptr, 0, false, 170.7 },
    };
    for (const auto& c : cases)
    {
        auto file = folder.getChildFile (c.name);
        // A case without a format copies the MP3 test file instead of writing one.
        if (c.format != nullptr)
        {
            std::unique_ptr<juce::AudioFormat> format (c.format());
            file = writeAudio (c.name, std::move (*format), stereoTone (48000, 1.0f, 0.5f), 48000.0, c.bits);
        }
        else
        {
            ASSERT_TRUE (juce::File (testpaths::dataDir()).getChildFile ("audio/tone.mp3").copyFileTo (file));
        }
        if (c.tagged)
        {
            // A tag of 16 bytes after its 10-byte header.
            juce::MemoryBlock audio, tagged ("ID3\x04\0\0\0\0\0\x10" "title: a tone   ", 26);
            ASSERT_TRUE (file.loadFileAsData (audio));
            // The file's own bytes follow the tag unchanged.
            tagged.append (audio.getData(), audio.getSize());
            ASSERT_TRUE (file.replaceWithData (tagged.getData(), tagged.getSize()));
        }

        const auto result = processor.setReferenceFromFile (file);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        // For the file with no extension, the reference name is its whole name.
        EXPECT_EQ (processor.getMatchControl().getReferenceName(), file.getFileNameWithoutExtension());
        const auto spectrum = reference();
        const auto peak = std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin();
        EXPECT_NEAR ((double) peak, c.peakBin, 1.0) << c.name;
    }
}

TEST_F (MatchReferenceTest, AFileThatStartsAsAFormatItCannotBeReadAsIsCalledDamagedNamingTheFormat)
{
    // Writes a 20000-frame tone under the scratch name "source", returns its bytes and deletes the
    // file.
    const auto bytesOf = [this] (juce::AudioFormat&& format, int bits)
    {
        const auto file = writeAudio ("source", std::move (format), stereoTone (20000, 1.0f, 1.0f), 48000.0, bits);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();
        return bytes;
    };
    // Truncates a copy, leaving the original untouched.
    const auto cut = [] (juce::MemoryBlock bytes, size_t size)
    {
        bytes.setSize (size);
        return bytes;
    };
    const auto wav = bytesOf (juce::WavAudioFormat(), 16);
    // The sample rate sits 12 bytes into the format chunk.
    auto zeroHz = wav;
    const auto* header = static_cast<const char*> (zeroHz.getData());
    // Searches the first 200 bytes. If "fmt " is not found, the result is 200 and the ASSERT stops
    // the test.
    const auto fmt = std::search (header, header + 200, "fmt ", "fmt " + 4) - header;
    ASSERT_LT (fmt, 200);
    std::memset (static_cast<char*> (zeroHz.getData()) + fmt + 12, 0, 4);
    // An audio chunk whose size reads as no audio, with the audio behind it (a recording never finished);
    // with a chunk behind it instead, the file really holds no audio.
    const auto sizeAt = [] (const juce::MemoryBlock& bytes, const char* chunk)
    {
        const auto* b = static_cast<const char*> (bytes.getData());
        // Returns the offset of the chunk's size field, which comes right after its four-letter
        // id.
        return (size_t) (std::search (b, b + 200, chunk, chunk + 4) - b + 4);
    };
    const auto withValue = [] (juce::MemoryBlock bytes, size_t at, juce::uint32 value, bool bigEndian)
    {
        // The value is stored in the requested byte order on any host.
        const auto stored = bigEndian ? juce::ByteOrder::swapIfLittleEndian (value) : juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (static_cast<char*> (bytes.getData()) + at, &stored, 4);
        return bytes;
    };
    const auto withAudioSize = [&] (const juce::MemoryBlock& bytes, const char* chunk, juce::uint32 size, bool bigEndian)
    {
        return withValue (bytes, sizeAt (bytes, chunk), size, bigEndian);
    };
    const auto aiff = bytesOf (juce::AiffAudioFormat(), 16);
    // An AIFF's frame count, 2 bytes into its "COMM" chunk, reading as none while its "SSND" chunk holds them all.
    const auto noFrames = withValue (aiff, sizeAt (aiff, "COMM") + 6, 0, true);
    // Audio before its format chunk, which is cut short by the end of the file.
    const auto dataFirst = laidOut (wav, { Order::audioFirst });
    // The file is cut right after the audio chunk's size, which is set to 0, and a 4-byte LIST
    // chunk follows. No audio bytes exist, so the file is called too short rather than damaged.
    auto emptyThenList = withAudioSize (cut (wav, sizeAt (wav, "data") + 4), "data", 0, false);
    emptyThenList.append ("LIST\4\0\0\0INFO", 12);
    // The tag claims 16 bytes, and only 30 bytes of text follow, with no audio frames.
    juce::MemoryBlock tagOnly ("ID3\x04\0\0\0\0\0\x10", 10);
    tagOnly.append ("a tag and then text, no frames", 30);
    juce::MemoryBlock randomBytes (4096);
    // The fixed seed gives the same bytes on every run.
    juce::Random (3).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    const juce::String damaged = " header is damaged or its encoding is not supported.";
    const juce::String notAudio = " is not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file that can be read.";
    // In "no size.aiff" an SSND size of 8 covers only its offset and block-size fields, so it
    // reads as no audio while the samples still follow.
    const struct { const char* name; juce::MemoryBlock bytes; juce::String says; } table[] = {
        { "cut header.wav", cut (wav, 30), " could not be read: its WAV" + damaged },
        { "0 Hz.wav", zeroHz, " could not be read: its WAV" + damaged },
        { "no size.wav", withAudioSize (wav, "data", 0, false), " could not be read: its WAV" + damaged },
        { "cut header.aiff", cut (aiff, 30), " could not be read: its AIFF" + damaged },
        { "no size.aiff", withAudioSize (aiff, "SSND", 8, true), " could not be read: its AIFF" + damaged },
        { "no frames.aiff", noFrames, " could not be read: its AIFF" + damaged },
        { "data before a cut fmt.wav", cut (dataFirst, dataFirst.getSize() - 2), " could not be read: its WAV" + damaged },
        { "empty then a chunk.wav", emptyThenList, " is too short for a reference: it needs at least 0.17 s of audio." },
        { "cut flac.wav", cut (bytesOf (juce::FlacAudioFormat(), 16), 20), " could not be read: its FLAC" + damaged },
        { "cut header.ogg", cut (bytesOf (juce::OggVorbisAudioFormat(), 16), 40), " could not be read: its Ogg" + damaged },
        { "tag only.mp3", tagOnly, " could not be read: its MP3" + damaged },
        // Bytes that hold none of the formats, even where a lenient decoder would find a few frames in them.
        { "random.mp3", randomBytes, notAudio },
        { "text.aiff", juce::MemoryBlock ("plain text, no audio", 20), notAudio },
    };
    for (const auto& row : table)
    {
        const auto file = folder.getChildFile (row.name);
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        const auto result = processor.setReferenceFromFile (file);
        EXPECT_EQ (result.getErrorMessage(), "\"" + juce::String (row.name) + "\"" + row.says);
        // This processor never loaded a reference, and a failed file must not leave one behind.
        EXPECT_FALSE (processor.getMatchControl().hasLoadedReference()) << row.name;
    }
}

TEST_F (MatchReferenceTest, AudioShorterThanAFrameIsNoReference)
{
    // One sample short of an 8192-sample frame.
    juce::AudioBuffer<float> shortAudio = stereoTone (8191, 1.0f, 1.0f);
    // A return of 0 means no frame was learnt.
    EXPECT_EQ (processor.setReferenceFromAudio (shortAudio, 48000.0), 0);
    EXPECT_FALSE (processor.getMatchControl().hasLoadedReference());
    EXPECT_EQ (reference(), std::vector<double> ((size_t) MatchAnalyser::numBins, 0.0));
}

TEST_F (MatchReferenceTest, AReferenceAtAnotherRateIsReadAtTheNearestBin)
{
    // Capture at 48 kHz. A 96 kHz file's bin j sits at the capture's bin 2j; a 24 kHz file ends at bin 2048.
    juce::AudioBuffer<float> audio = stereoTone (40000, 1.0f, 1.0f);
    std::vector<double> learnt;
    // The learnt spectrum uses the buffer's own bin spacing, with no rate involved.
    MatchAnalyser::learnBuffer (audio, learnt);

    struct Case { double rate; };
    for (const auto c : { Case { 96000.0 }, Case { 24000.0 } })
    {
        ASSERT_GT (processor.setReferenceFromAudio (audio, c.rate), 0);
        const auto spectrum = reference();
        // Capture bin i reads file bin i × 48000 / rate: i / 2 at 96 kHz, and 2i at 24 kHz.
        const double ratio = 48000.0 / c.rate;
        for (int i = 0; i < MatchAnalyser::numBins; ++i)
        {
            // The index is rounded to the nearest bin and clamped to the last. At 96 kHz, bin 131
            // gives 65.5, which nearbyint rounds to the even 66. At 24 kHz, high bins all take the
            // file's last bin.
            const int n = juce::jlimit (0, MatchAnalyser::numBins - 1, (int) std::nearbyint (i * ratio));
            // Exact equality shows the value is picked, not interpolated.
            ASSERT_EQ (spectrum[(size_t) i], learnt[(size_t) n]) << "rate " << c.rate << " bin " << i;
        }
    }
}

TEST_F (MatchReferenceTest, CaptureThroughTheProcessorTakesTheMeanOfBothChannels)
{
    processor.startLearning (MatchAnalyser::source);
    play (stereoTone (48000, 1.0f, -1.0f));     // left and right cancel
    processor.startLearning (MatchAnalyser::source);

    auto& analyser = processor.getMatchAnalyser();
    // The second startLearning turned learning off.
    EXPECT_EQ (analyser.getMode(), MatchAnalyser::none);

    std::vector<double> source;
    // 48000 samples play as 93 blocks, or 47616 samples. Frames of 8192 at a hop of 4096 give
    // (47616 - 8192) / 4096 = 9, plus 1, for 10 frames.
    ASSERT_EQ (analyser.averagedSpectrum (MatchAnalyser::source, source), (47616 - 8192) / 4096 + 1);
    EXPECT_LT (*std::max_element (source.begin(), source.end()), 1e-12);
    // No reference has been learnt yet.
    EXPECT_FALSE (processor.canMatch());

    processor.startLearning (MatchAnalyser::reference);
    // 20480 samples is exactly 40 blocks, and (20480 - 8192) / 4096 + 1 = 4 frames.
    play (stereoTone (20480, 1.0f, 1.0f));
    processor.startLearning (MatchAnalyser::reference);
    EXPECT_EQ (analyser.displaySpectrum (MatchAnalyser::reference), 4);
    EXPECT_TRUE (processor.canMatch());
}

TEST_F (MatchReferenceTest, AHeaderThatClaimsMoreThanTheFileHoldsReadsOnlyWhatIsThere)
{
    // A 16-bit stereo WAV of 1000 frames whose data chunk claims 2 GB: the reader would hand back silence
    // up to the 600 s cap; from memory and from a file, only the frames the bytes can carry are read.
    const auto file = writeAudio ("claims.wav", juce::WavAudioFormat(), stereoTone (1000, 1.0f, 1.0f), 48000.0, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    const char tag[] = "data";
    // The search runs over the whole file for the audio chunk's id.
    const auto dataChunk = std::search (data, data + bytes.getSize(), tag, tag + 4) - data;
    ASSERT_LT (dataChunk + 8, (long) bytes.getSize());
    const juce::uint32 claimed = 0x7ffffff0;   // little-endian on this machine, as WAV wants
    std::memcpy (data + dataChunk + 4, &claimed, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto fromFile = quarel::readReferenceAudio (file);
    // The stream reads the block in place, without a copy. The name is passed for use in messages.
    const auto fromMemory = quarel::readReferenceAudio (std::make_unique<juce::MemoryInputStream> (bytes, false), "claims.wav");
    for (const auto* read : { &fromFile, &fromMemory })
    {
        ASSERT_TRUE (read->wasRead()) << read->error;
        EXPECT_GE (read->audio.getNumSamples(), 1000);
        // At 16-bit stereo a frame takes 4 bytes, so the file's size / 4 bounds the frames it can
        // hold. 1000 frames is 4000 audio bytes plus a header.
        EXPECT_LE (read->audio.getNumSamples(), (int) bytes.getSize() / 4);
    }
}
