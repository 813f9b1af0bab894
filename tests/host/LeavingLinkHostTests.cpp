#include "../HelperProcess.h"
#include "HostPlayers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

// A switch of CHANNEL MODE that the host makes never writes channel B: whatever the host sends, whenever it sends it,
// channel B plays and keeps exactly what the host set for it (its default where it sent nothing). Each render runs in
// a fresh process of its own, so that the plug-in's message thread meets the host's blocks wherever it happens to;
// every render of a sequence must be the same bit for bit, channel B must read back as sent, and the output must sound
// as an instance set to the sequence's last values from the start.
namespace
{
using namespace hostplayers;
using Setting = std::pair<const char*, const char*>;
using Settings = std::vector<Setting>;

constexpr double rate = 48000.0;
constexpr int switchBlock = 24;
constexpr int renderBlocks = 188;  // 1 s
constexpr int comparedBlocks = 47; // the last 0.25 s
constexpr int beforePlaying = -1;
constexpr int blocksIn10ms = 2;
constexpr int blocksIn100ms = 19;

const Settings channelA { { "A Low Gain", "6" },          { "A Warmth Gain", "-4" }, { "A Presence Gain", "5" },
                          { "A Presence Freq", "1 kHz" }, { "A Air Gain", "-3" },    { "A HPF", "39 Hz" } };

// Every control of channel B, each unlike channel A's (but where both keep their shared default: In, a Bell).
const Settings channelB {
    { "B Low In", "In" },          { "B Low Shelf", "Bell" },       { "B Low Gain", "-8" },          { "B Low Bandwidth", "2" },
    { "B Low Freq", "150 Hz" },    { "B Warmth In", "In" },         { "B Warmth Shelf", "Shelf" },   { "B Warmth Gain", "7" },
    { "B Warmth Bandwidth", "8" }, { "B Warmth Freq", "820 Hz" },   { "B Presence In", "In" },       { "B Presence Shelf", "Bell" },
    { "B Presence Gain", "-6" },   { "B Presence Bandwidth", "1" }, { "B Presence Freq", "4.7 kHz" }, { "B Air In", "Out" },
    { "B Air Shelf", "Bell" },     { "B Air Gain", "9" },           { "B Air Bandwidth", "3" },      { "B Air Freq", "12 kHz" },
    { "B HPF", "68 Hz" },          { "B LPF", "9 kHz" },
};

// A few of channel B's controls again, otherwise.
const Settings channelBAgain { { "B Low Gain", "3" }, { "B Warmth Freq", "270 Hz" }, { "B HPF", "Off" }, { "B Air In", "In" } };

Settings operator+ (Settings a, const Settings& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Settings modeTo (const char* mode) { return { { "Channel Mode", mode } }; }

/** What the host sends at one point: the block whose values carry it (beforePlaying: set before the host starts). */
struct Step
{
    int block;
    Settings settings;
    uint32_t clapTime = 0; // CLAP: this many samples into its block (the wrapper splits the block there)
};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Sequence>& sequences()
{
    static const std::vector<Sequence> all {
        { "before playing, channel B first", { { beforePlaying, channelB + modeTo ("L/R") } } },
        { "before playing, the mode first", { { beforePlaying, modeTo ("L/R") + channelB } } },
        { "in one block, channel B first", { { switchBlock, channelB + modeTo ("L/R") } } },
        { "in one block, the mode first", { { switchBlock, modeTo ("M/S") + channelB } } },
        { "the switch 128 samples into its block", { { switchBlock, channelB }, { switchBlock, modeTo ("L/R"), 128 } } },
        { "channel B one block after the switch", { { switchBlock, modeTo ("L/R") }, { switchBlock + 1, channelB } } },
        { "channel B 10 ms after the switch", { { switchBlock, modeTo ("M/S") }, { switchBlock + blocksIn10ms, channelB } } },
        { "channel B 100 ms after the switch", { { switchBlock, modeTo ("L/R") }, { switchBlock + blocksIn100ms, channelB } } },
        { "nothing for channel B, channel A after the switch",
          { { switchBlock, modeTo ("L/R") }, { switchBlock + 1, { { "A Low Gain", "-9" }, { "A Warmth Freq", "3.9 kHz" } } } } },
        { "Link, L/R, Link, L/R within 200 ms",
          { { switchBlock, modeTo ("L/R") },
            { switchBlock + 1, channelB },
            { switchBlock + 12, modeTo ("Link") },
            { switchBlock + 13, channelBAgain },
            { switchBlock + 30, modeTo ("L/R") } } },
        { "a value equal to channel B's own with the switch", { { switchBlock, modeTo ("L/R") + Settings { { "B Low Gain", "0" } } } } },
        { "M/S and the steps as the first values",
          { { beforePlaying, Settings { { "Freq Step", "Free" }, { "Gain Step", "2 dB" } } + modeTo ("M/S") + channelB } } },
        { "L/R and the steps as the first values, channel B first",
          { { beforePlaying, channelB + Settings { { "Freq Step", "Half" }, { "Gain Step", "0.5 dB" } } + modeTo ("L/R") } } },
    };
    return all;
}

void setAll (Player& player, const Settings& settings)
{
    for (const auto& [name, text] : settings)
        player.set (name, text);
}

void sendStep (Player& player, const Step& step)
{
    auto* clap = dynamic_cast<ClapPlayer*> (&player);
    if (clap == nullptr || ! clap->active || step.clapTime == 0)
        return setAll (player, step.settings);
    for (const auto& [name, text] : step.settings)
    {
        const auto id = clap->instance.idOf (name);
        double value = 0.0;
        clap->instance.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (clap->instance.plugin, id, text, &value);
        clap->pending.param (id, value, step.clapTime);
    }
}

/** Every control the sequence sets, with the text it set last; channel B's controls it never set, at their defaults. */
std::map<juce::String, juce::String> lastValues (const Sequence& sequence)
{
    std::map<juce::String, juce::String> last;
    for (const auto& [name, text] : channelA)
        last[name] = text;
    for (const auto& step : sequence.steps)
        for (const auto& [name, text] : step.settings)
            last[name] = text;
    return last;
}

double sentValue (Player& player, const juce::String& name, const juce::String& text)
{
    if (auto* vst3 = dynamic_cast<Vst3Player*> (&player))
        return vst3->byName.at (name)->getValueForText (text);
    auto& clap = dynamic_cast<ClapPlayer&> (player);
    double value = 0.0;
    clap.instance.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (clap.instance.plugin, clap.instance.idOf (name.toRawUTF8()),
                                                                             text.toRawUTF8(), &value);
    return value;
}

double defaultValue (Player& player, const juce::String& name)
{
    if (auto* vst3 = dynamic_cast<Vst3Player*> (&player))
        return vst3->byName.at (name)->getDefaultValue();
    auto& clap = dynamic_cast<ClapPlayer&> (player);
    for (uint32_t i = 0; i < clap.instance.paramCount(); ++i)
        if (name == clap.instance.info (i).name)
            return clap.instance.info (i).default_value;
    return -1.0;
}

double heldValue (Player& player, const juce::String& name)
{
    if (auto* vst3 = dynamic_cast<Vst3Player*> (&player))
        return vst3->byName.at (name)->getValue();
    auto& clap = dynamic_cast<ClapPlayer&> (player);
    return clap.instance.value (clap.instance.idOf (name.toRawUTF8()));
}

/** The controls the plug-in holds otherwise than the sequence left them: channel B's, A's and the mode. */
juce::StringArray notAsSent (Player& player, const Sequence& sequence)
{
    juce::StringArray differing;
    auto last = lastValues (sequence);
    for (const auto& [name, text] : channelB)
        if (last.count (name) == 0)
            last[name] = {}; // never sent: its default
    for (const auto& [name, text] : last)
    {
        const double expected = text.isEmpty() ? defaultValue (player, name) : sentValue (player, name, text);
        const double held = heldValue (player, name);
        if (std::abs (held - expected) > 1.0e-4 * std::max (1.0, std::abs (expected)))
            differing.add (name + " " + juce::String (held) + " (sent " + juce::String (expected) + ")");
    }
    return differing;
}

/**
    One render of a sequence, interleaved: channel A set in Link before playing, then the sequence's steps; the host's
    main loop turns every few blocks, as a DAW's does while it renders. In real time the blocks come at the audio's
    pace. reference: the sequence's last values all set before playing (played as fast as it goes: nothing changes
    while it plays).
*/
std::vector<float> render (bool clap, bool offline, const Sequence& sequence, bool reference, juce::StringArray& wrong)
{
    auto player = makePlayer (clap, offline);
    if (player == nullptr)
        return {};
    setAll (*player, channelA);
    if (reference)
    {
        for (const auto& [name, text] : lastValues (sequence))
            player->set (name.toRawUTF8(), text.toRawUTF8());
        player->settle();
    }
    for (const auto& step : sequence.steps)
        if (! reference && step.block == beforePlaying)
            sendStep (*player, step);
    player->start (rate);

    juce::Random random (71);
    std::vector<float> output;
    const auto started = std::chrono::steady_clock::now();
    for (int b = 0; b < renderBlocks; ++b)
    {
        for (const auto& step : sequence.steps)
            if (! reference && step.block == b)
                sendStep (*player, step);
        playNoiseBlock (*player, random, output);
        if (b % 8 == 7)
            player->idle (1);
        if (! offline && ! reference)
            std::this_thread::sleep_until (started + std::chrono::microseconds ((long long) ((b + 1) * blockSize * 1.0e6 / rate)));
    }
    player->settle();
    wrong = notAsSent (*player, sequence);
    return output;
}

juce::File renderFile (const juce::File& folder, size_t sequence)
{
    return folder.getChildFile ("sequence" + juce::String ((int) sequence) + ".raw");
}

// quarel_host_tests --helper leave-link <clap|vst3> <offline|realtime> <folder>: every sequence rendered, a file each;
// prints the controls not read back as the sequence left them.
int leaveLinkRender (const juce::StringArray& arguments)
{
    if (arguments.size() != 3)
        return 2;
    const juce::File folder (arguments[2]);
    for (size_t k = 0; k < sequences().size(); ++k)
    {
        juce::StringArray wrong;
        const auto output = render (arguments[0] == "clap", arguments[1] == "offline", sequences()[k], false, wrong);
        if (output.empty() || ! renderFile (folder, k).replaceWithData (output.data(), output.size() * sizeof (float)))
            return 1;
        if (! wrong.isEmpty())
            std::printf ("%s: not as sent: %s\n", sequences()[k].name, wrong.joinIntoString (", ").toRawUTF8());
    }
    return testing::UnitTest::GetInstance()->Failed() ? 1 : 0;
}

const testsupport::HelperRegistration leaveLinkHelper ("leave-link", leaveLinkRender);

std::vector<float> loadRender (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    std::vector<float> samples (bytes.getSize() / sizeof (float));
    std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
    return samples;
}

double dbOf (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-12)); }

// The largest difference of either channel over the last comparedBlocks, in dBFS.
double largestDifferenceAtTheEnd (const std::vector<float>& output, const std::vector<float>& reference)
{
    double largest = output.size() == reference.size() ? 0.0 : 1.0;
    for (size_t i = 2 * (size_t) (renderBlocks - comparedBlocks) * blockSize; i < output.size() && i < reference.size(); ++i)
        largest = std::max (largest, (double) std::abs (output[i] - reference[i]));
    return dbOf (largest);
}

/** Runs the helper in processes fresh processes, several at once; the renders, by sequence then process. */
std::vector<std::vector<std::vector<float>>> renderInProcesses (bool clap, bool offline, int processes, const juce::File& folder)
{
    std::vector<std::vector<std::vector<float>>> renders (sequences().size());
    // A render spends most of its time waiting for the host's main loop or, in real time, for the audio's pace.
    const int atOnce = offline ? 8 : processes;
    for (int first = 0; first < processes; first += atOnce)
    {
        std::vector<std::unique_ptr<juce::ChildProcess>> running;
        std::vector<juce::File> places;
        for (int p = first; p < std::min (processes, first + atOnce); ++p)
        {
            places.push_back (folder.getChildFile (juce::String (clap ? "clap" : "vst3") + (offline ? "-offline-" : "-realtime-") + juce::String (p)));
            places.back().createDirectory();
            running.push_back (std::make_unique<juce::ChildProcess>());
            EXPECT_TRUE (testsupport::startHelper (*running.back(), "leave-link",
                                                   { clap ? "clap" : "vst3", offline ? "offline" : "realtime", places.back().getFullPathName() }));
        }
        for (size_t i = 0; i < running.size(); ++i)
        {
            const auto printed = running[i]->readAllProcessOutput();
            EXPECT_EQ (running[i]->getExitCode(), 0u) << printed;
            EXPECT_FALSE (printed.contains ("not as sent")) << "process " << first + (int) i + 1 << ":\n" << printed;
            for (size_t k = 0; k < sequences().size(); ++k)
                renders[k].push_back (loadRender (renderFile (places[i], k)));
        }
    }
    return renders;
}
}

class LeavingLink : public testing::TestWithParam<bool>
{
};

TEST_P (LeavingLink, TheHostsSwitchLeavesChannelBAsTheHostSetItInEveryRender)
{
    const bool clap = GetParam();
    // A folder of its own: the other format's test may run beside this one.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-leave-link-" + juce::Uuid().toString());
    for (const bool offline : { true, false })
    {
        const juce::String run = juce::String (clap ? "CLAP" : "VST3") + (offline ? ", offline" : ", real time");
        SCOPED_TRACE (run);
        const int processes = offline ? 20 : 3;
        const auto renders = renderInProcesses (clap, offline, processes, folder);

        for (size_t k = 0; k < sequences().size(); ++k)
        {
            const auto& sequence = sequences()[k];
            juce::StringArray wrong;
            const auto reference = render (clap, offline, sequence, true, wrong);
            ASSERT_TRUE (wrong.isEmpty()) << sequence.name << ": " << wrong.joinIntoString (", ");

            const auto& first = renders[k].front();
            int differing = 0;
            for (const auto& other : renders[k])
                differing += other != first ? 1 : 0;
            const double largestDb = largestDifferenceAtTheEnd (first, reference);
            std::printf ("[ figures  ] %s, %s: %d of %d renders differ from the first; at the end %.1f dBFS from the "
                         "last values set from the start\n",
                         run.toRawUTF8(), sequence.name, differing, processes, largestDb);
            EXPECT_EQ (differing, 0) << sequence.name;
            EXPECT_LT (largestDb, -80.0) << sequence.name << ": the output plays the values as sent";
        }
    }
    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, LeavingLink, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return std::string (info.param ? "CLAP" : "VST3"); });
