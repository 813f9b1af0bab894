/*
 * Checks the plain-text diagnostics report built for a processor. The report has nine
 * newline-separated lines: version and build, host, OS, CPU and memory, audio state, bus layout,
 * parameter setup, log path and settings folder. Tests build a QuarelProcessor or a parameterless
 * BareProcessor, optionally set parameters and prepare it as a host would, then split the text
 * with linesOf. Individual lines are compared exactly or by regex. SettingsSandbox or a temporary
 * home folder keeps the path lines predictable.
 */
#include "SettingsSandbox.h"
#include "StubProcessor.h"
#include "ostival/Diagnostics.h"
#include "processor/QuarelProcessor.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/SystemInfo.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    // The report must have no trailing newline and no carriage returns; otherwise the split would
    // add a line or leave stray characters, and the line indices would shift.
    juce::StringArray linesOf (juce::AudioProcessor& processor)
    {
        const auto text = ostival::diagnosticsText (processor);
        EXPECT_FALSE (text.endsWithChar ('\n'));
        EXPECT_FALSE (text.containsChar ('\r'));
        return juce::StringArray::fromTokens (text, "\n", "");
    }

    // regex_match must match the whole string, so the patterns need no anchors.
    bool matches (const juce::String& text, const char* pattern)
    {
        return std::regex_match (text.toStdString(), std::regex (pattern));
    }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
    // setValueNotifyingHost expects.
    void set (QuarelProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // As a host does: rate and block size first, then prepare.
    void prepare (juce::AudioProcessor& p, double rate, int block)
    {
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    // A processor with none of our parameters, and buses as the test asks.
    class BareProcessor : public StubProcessor
    {
    public:
        enum class Buses { none, sidechained };
        explicit BareProcessor (Buses buses) : StubProcessor (propertiesFor (buses)) {}

        // With none, the processor has no buses at all. With sidechained, it gets a mono main
        // input, a stereo second input and a stereo output.
        static BusesProperties propertiesFor (Buses buses)
        {
            if (buses == Buses::none)
                return {};
            return BusesProperties()
                .withInput ("Input", juce::AudioChannelSet::mono())
                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                .withOutput ("Output", juce::AudioChannelSet::stereo());
        }
    };
}

TEST (Diagnostics, UnpreparedProcessorGivesNineLines)
{
    // A fresh, uniquely named home folder, so the ~ paths below resolve against a directory known
    // to be empty.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-home-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory());
    const HomeAt homeAt (home.getFullPathName());
    // Clearing the folder override makes the report use the default location under home.
    vesk::settings::setFolderOverride ({});

    QuarelProcessor processor;
    const auto lines = linesOf (processor);
    ASSERT_EQ (lines.size(), 9) << lines.joinIntoString ("|");

    // The build date is checked as a three-letter month, a space-padded day and a four-digit year.
    EXPECT_TRUE (matches (lines[0], R"(QUAREL 1\.0\.1 \(build 37, CLAP, 64-bit, built [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}\))")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("Host: ") && lines[1].length() > 6) << lines[1];
    // The expected OS line ties this test to a 64-bit Linux machine.
    EXPECT_EQ (lines[2], "OS: Linux 64-bit");
    EXPECT_TRUE (matches (lines[3], R"(CPU: .*, [0-9]+ cores / [0-9]+ threads(, AVX2)?; RAM [0-9]+\.[0-9] GB)")) << lines[3];
    EXPECT_EQ (lines[4], "Audio: not playing, buffer 0, latency 0 samples");
    EXPECT_EQ (lines[5], "Layout: 2 in / 2 out, sidechain off");
    EXPECT_EQ (lines[6], "Setup: iron Iron, EQ On, channel Link, phase Natural, OS 1x, drive 3.0, latency 0 samples");
    EXPECT_EQ (lines[7], "Log: ~/.config/Vesk DSP/QUAREL EQ/logs/quarel.log");
    EXPECT_EQ (lines[8], "Settings: ~/.config/Vesk DSP/QUAREL EQ");

    // Memory in GB with one decimal, from the total JUCE reports without any rounding up.
    const double gb = lines[3].fromLastOccurrenceOf ("RAM ", false, false).getDoubleValue();
    // Rounding to one decimal is off by at most 0.05 GB, hence the 0.051 tolerance.
    EXPECT_NEAR (gb, juce::SystemStats::getMemorySizeInMegabytes() / 1024.0, 0.051);

    EXPECT_FALSE (home.getChildFile (".config").exists()) << "describing the paths creates nothing";
    home.deleteRecursively();
}

TEST (Diagnostics, AudioLineFollowsRateBufferLatencyAndRenderMode)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    set (processor, "phase", 1.0f);
    prepare (processor, 48000.0, 512);

    const int latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0) << "linear phase reports its delay";
    // At 48 kHz there are 48 samples per millisecond, so latency / 48 gives milliseconds, printed
    // with two decimals.
    const auto ms = juce::String (latency / 48.0, 2);
    EXPECT_EQ (linesOf (processor)[4], "Audio: 48000 Hz, buffer 512, latency " + juce::String (latency) + " samples (" + ms + " ms)");
    EXPECT_TRUE (matches (ms, R"([0-9]+\.[0-9]{2})")) << ms;

    // A non-realtime processor gets an offline render note after the millisecond figure.
    processor.setNonRealtime (true);
    EXPECT_TRUE (linesOf (processor)[4].endsWith (" ms), offline render")) << linesOf (processor)[4];

    set (processor, "phase", 0.0f);
    processor.setNonRealtime (false);
    prepare (processor, 44100.0, 64);
    const int natural = processor.getLatencySamples();
    // Natural phase at 44.1 kHz divides by 44.1 for milliseconds.
    EXPECT_EQ (linesOf (processor)[4], "Audio: 44100 Hz, buffer 64, latency " + juce::String (natural) + " samples ("
                                           + juce::String (natural / 44.1, 2) + " ms)");

    prepare (processor, 88200.5, 128);
    // A fractional rate is printed as it is, not rounded to whole hertz.
    EXPECT_TRUE (linesOf (processor)[4].startsWith ("Audio: 88200.5 Hz, buffer 128")) << linesOf (processor)[4];
}

TEST (Diagnostics, SetupLineShowsTheChosenValues)
{
    SettingsSandbox sandbox;
    QuarelProcessor processor;
    // These plain values are indexes into each parameter's choices: iron 2 reads Hot, mode 2 reads
    // M/S and os 2 reads 4x, as the expected line shows.
    set (processor, "iron", 2.0f);
    set (processor, "eqIn", 0.0f);
    set (processor, "mode", 2.0f);
    set (processor, "phase", 1.0f);
    set (processor, "os", 2.0f);
    set (processor, "drive", 7.5f);
    prepare (processor, 48000.0, 256);

    EXPECT_EQ (linesOf (processor)[6], "Setup: iron Hot, EQ Off, channel M/S, phase Linear, OS 4x, drive 7.5, latency "
                                          + juce::String (processor.getLatencySamples()) + " samples");
}

TEST (Diagnostics, FormatNameFollowsTheWrapper)
{
    QuarelProcessor clap;
    EXPECT_EQ (vesk::log::wrapperName (clap), "CLAP");

    // The wrapper type is set just before construction and reset right after, so only vst3 reports
    // VST3 and processors built later are unaffected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    QuarelProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ (vesk::log::wrapperName (vst3), "VST3");
    EXPECT_TRUE (vesk::log::systemInfo (vst3, 37)[0].contains ("(build 37, VST3, 64-bit, built ")) << vesk::log::systemInfo (vst3, 37)[0];
}

TEST (Diagnostics, MissingPartsGiveQuestionMarksAndZeros)
{
    SettingsSandbox sandbox;

    BareProcessor none { BareProcessor::Buses::none };
    auto lines = linesOf (none);
    ASSERT_EQ (lines.size(), 9);
    EXPECT_EQ (lines[5], "Layout: 0 in / 0 out, sidechain off");
    // Without these parameters, each setup field shows ? and the latency stays 0.
    EXPECT_EQ (lines[6], "Setup: iron ?, EQ ?, channel ?, phase ?, OS ?, drive ?, latency 0 samples");
    // In the sandbox, the path lines show only the folder's name and the log file's name.
    EXPECT_EQ (lines[8], "Settings: " + sandbox.folder.getFileName());
    EXPECT_EQ (lines[7], "Log: quarel.log");

    BareProcessor sidechained { BareProcessor::Buses::sidechained };
    // Only the main input counts towards in; the stereo second bus just switches the sidechain
    // flag on.
    EXPECT_EQ (linesOf (sidechained)[5], "Layout: 1 in / 2 out, sidechain on");
}
