#include "../HelperProcess.h"
#include "HostPlayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Leaving LINK, channel B becomes a copy of channel A, but what the host sends for channel B with the switch (in the
// same host block, before or after the channel mode's value) or after it stays: the copy fills only the rest. Each
// render runs in a fresh process of its own, so that the plug-in's message thread meets the host's blocks wherever it
// happens to, and every render of a case must be the same bit for bit, with channel B read back as sent and the
// right channel sounding as a plug-in set to those values from the start does.
namespace
{
using namespace hostplayers;
using Setting = std::pair<const char*, const char*>;

constexpr double rate = 48000.0;
constexpr int switchBlock = 24;
constexpr int renderBlocks = 188; // 1 s
constexpr int comparedBlocks = 47; // the last 0.25 s

const Setting channelA[] = { { "A Low Gain", "6" },       { "A Warmth Gain", "-4" }, { "A Presence Gain", "5" },
                             { "A Presence Freq", "1 kHz" }, { "A Air Gain", "-3" },    { "A HPF", "39 Hz" } };

// Every control of channel B, each unlike channel A's (but where both keep their shared default: In, a Bell).
const Setting channelB[] = {
    { "B Low In", "In" },         { "B Low Shelf", "Bell" },        { "B Low Gain", "-8" },       { "B Low Bandwidth", "2" },
    { "B Low Freq", "150 Hz" },   { "B Warmth In", "In" },          { "B Warmth Shelf", "Shelf" }, { "B Warmth Gain", "7" },
    { "B Warmth Bandwidth", "8" }, { "B Warmth Freq", "820 Hz" },   { "B Presence In", "In" },    { "B Presence Shelf", "Bell" },
    { "B Presence Gain", "-6" },  { "B Presence Bandwidth", "1" }, { "B Presence Freq", "4.7 kHz" }, { "B Air In", "Out" },
    { "B Air Shelf", "Bell" },    { "B Air Gain", "9" },            { "B Air Bandwidth", "3" },   { "B Air Freq", "12 kHz" },
    { "B HPF", "68 Hz" },         { "B LPF", "9 kHz" },
};

struct Case
{
    const char* name;
    int modeBlock; // the block whose values carry the switch to L/R; -1: set before playing
    int bBlock;    // the block whose values carry channel B's
    bool bFirst;   // within one block: channel B's values ahead of the mode's
    uint32_t modeTime = 0; // CLAP: the switch this many samples into its block (the wrapper splits the block there)
};

const Case cases[] = {
    { "set before playing, channel B first", -1, -1, true },
    { "set before playing, the mode first", -1, -1, false },
    { "in one block, channel B first", switchBlock, switchBlock, true },
    { "in one block, the mode first", switchBlock, switchBlock, false },
    { "in one block, the switch 128 samples in (CLAP)", switchBlock, switchBlock, true, 128 },
    { "channel B in the block after the switch", switchBlock, switchBlock + 1, false },
};
constexpr int numCases = (int) std::size (cases);

void setAll (Player& player, const Setting* settings, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        player.set (settings[i].first, settings[i].second);
}

void setMode (Player& player, uint32_t time)
{
    if (auto* clap = dynamic_cast<ClapPlayer*> (&player); clap != nullptr && clap->active && time > 0)
    {
        double value = 0.0;
        const auto id = clap->instance.idOf ("Channel Mode");
        clap->instance.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (clap->instance.plugin, id, "L/R", &value);
        clap->pending.param (id, value, time);
        return;
    }
    player.set ("Channel Mode", "L/R");
}

void applyDue (Player& player, const Case& c, int block)
{
    const bool mode = c.modeBlock == block, b = c.bBlock == block;
    if (b && c.bFirst)
        setAll (player, channelB, std::size (channelB));
    if (mode)
        setMode (player, c.modeTime);
    if (b && ! c.bFirst)
        setAll (player, channelB, std::size (channelB));
}

/** Channel B's controls as the plug-in holds them, against the values sent: the names that differ. */
juce::StringArray bNotAsSent (Player& player)
{
    juce::StringArray differing;
    for (const auto& [name, text] : channelB)
    {
        bool same = false;
        if (auto* vst3 = dynamic_cast<Vst3Player*> (&player))
        {
            auto* p = vst3->byName.at (name);
            same = std::abs (p->getValue() - p->getValueForText (text)) < 1.0e-6f;
        }
        else if (auto* clap = dynamic_cast<ClapPlayer*> (&player))
        {
            const auto id = clap->instance.idOf (name);
            double sent = 0.0;
            clap->instance.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->text_to_value (clap->instance.plugin, id, text, &sent);
            same = std::abs (clap->instance.value (id) - sent) < 1.0e-4 * std::max (1.0, std::abs (sent));
        }
        if (! same)
            differing.add (name);
    }
    return differing;
}

/**
    One render of a case, interleaved: channel A set in Link before playing, then the case's switch and channel B's
    values; the host's main loop turns every few blocks, as a DAW's does while it renders. c == nullptr: the
    reference, set to L/R and channel B's values (each set once the copy is made) before playing.
*/
std::vector<float> render (bool clap, bool offline, const Case* c, juce::StringArray& notAsSent)
{
    auto player = makePlayer (clap, offline);
    if (player == nullptr)
        return {};
    setAll (*player, channelA, std::size (channelA));
    if (c == nullptr)
    {
        player->set ("Channel Mode", "L/R");
        player->settle();
        setAll (*player, channelB, std::size (channelB));
        player->settle();
    }
    else
        applyDue (*player, *c, -1);
    player->start (rate);

    juce::Random random (71);
    std::vector<float> output;
    for (int b = 0; b < renderBlocks; ++b)
    {
        if (c != nullptr)
            applyDue (*player, *c, b);
        playNoiseBlock (*player, random, output);
        if (b % 8 == 7)
            player->idle (1);
    }
    player->settle();
    notAsSent = bNotAsSent (*player);
    return output;
}

juce::File renderFile (const juce::File& folder, int caseIndex)
{
    return folder.getChildFile ("case" + juce::String (caseIndex) + ".raw");
}

// quarel_host_tests --helper leave-link <clap|vst3> <offline|realtime> <folder>: every case rendered, a file each; prints
// the controls of channel B not read back as sent.
int leaveLinkRender (const juce::StringArray& arguments)
{
    if (arguments.size() != 3)
        return 2;
    const juce::File folder (arguments[2]);
    for (int k = 0; k < numCases; ++k)
    {
        juce::StringArray notAsSent;
        const auto output = render (arguments[0] == "clap", arguments[1] == "offline", &cases[k], notAsSent);
        if (output.empty() || ! renderFile (folder, k).replaceWithData (output.data(), output.size() * sizeof (float)))
            return 1;
        if (! notAsSent.isEmpty())
            std::printf ("%s: channel B not as sent: %s\n", cases[k].name, notAsSent.joinIntoString (", ").toRawUTF8());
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

// The largest difference of the right channel over the last comparedBlocks, in dBFS, and its RMS there.
std::pair<double, double> rightChannelAgainst (const std::vector<float>& output, const std::vector<float>& reference)
{
    double largest = 0.0, sum = 0.0;
    const size_t from = 2 * (size_t) (renderBlocks - comparedBlocks) * blockSize;
    for (size_t i = from + 1; i < output.size() && i < reference.size(); i += 2)
    {
        largest = std::max (largest, (double) std::abs (output[i] - reference[i]));
        sum += (double) output[i] * output[i];
    }
    const auto db = [] (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-12)); };
    return { db (largest), db (std::sqrt (sum / (double) (comparedBlocks * blockSize))) };
}
}

TEST (LeavingLink, WhatTheHostSendsForChannelBWithTheSwitchOrAfterItStaysInEveryRender)
{
    constexpr int processes = 3;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarel-leave-link", "");
    for (const bool clap : { true, false })
        for (const bool offline : { true, false })
        {
            const juce::String run = juce::String (clap ? "CLAP" : "VST3") + (offline ? ", offline" : ", real time");
            SCOPED_TRACE (run);
            juce::StringArray notAsSent;
            const auto reference = render (clap, offline, nullptr, notAsSent);
            ASSERT_FALSE (reference.empty());
            ASSERT_TRUE (notAsSent.isEmpty()) << notAsSent.joinIntoString (", ");

            std::vector<std::vector<std::vector<float>>> renders (numCases);
            for (int p = 0; p < processes; ++p)
            {
                const auto where = folder.getChildFile (run.removeCharacters (" ,") + juce::String (p));
                where.createDirectory();
                juce::ChildProcess process;
                ASSERT_TRUE (testsupport::startHelper (process, "leave-link", { clap ? "clap" : "vst3", offline ? "offline" : "realtime",
                                                                                 where.getFullPathName() }));
                const auto printed = process.readAllProcessOutput();
                EXPECT_EQ (process.getExitCode(), 0u) << printed;
                EXPECT_FALSE (printed.contains ("not as sent")) << "process " << p + 1 << ":\n" << printed;
                for (int k = 0; k < numCases; ++k)
                    renders[(size_t) k].push_back (loadRender (renderFile (where, k)));
            }

            for (int k = 0; k < numCases; ++k)
            {
                const auto& first = renders[(size_t) k].front();
                int differing = 0;
                for (const auto& other : renders[(size_t) k])
                    differing += other != first ? 1 : 0;
                const auto [largestDb, rmsDb] = rightChannelAgainst (first, reference);
                const auto [ignored, referenceRmsDb] = rightChannelAgainst (reference, reference);
                std::printf ("[ figures  ] %s, %s: %d of %d renders differ from the first; right channel %.2f dBFS RMS (as set from "
                             "the start %.2f), largest difference %.1f dBFS\n",
                             run.toRawUTF8(), cases[k].name, differing, processes, rmsDb, referenceRmsDb, largestDb);
                EXPECT_EQ (differing, 0) << cases[k].name;
                EXPECT_LT (largestDb, -80.0) << cases[k].name << ": the right channel plays channel B as sent";
            }
        }
    folder.deleteRecursively();
}
