#include "../HelperProcess.h"
#include "BusyCores.h"
#include "HostPlayers.h"
#include "SideBySide.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

// An export is the same every time: offline renders of the built CLAP and VST3 in LINEAR (96 and 192 kHz at OS 2x
// and 4x, 48 kHz beside them), each in a fresh process of its own, are the same bit for bit. One of those processes
// plans and renders while every core is busy, and in one another plug-in of the host has first planned FFTs of
// every length by measurement: what a process makes once for itself, such as the convolution's FFT plans, must
// depend neither on how busy the computer is nor on what else the host has loaded.
namespace
{
struct ExportCase
{
    double rate;
    const char* oversampling;
};

// 96 and 192 kHz, where the convolution runs its shortest transforms, and 48 kHz beside them.
const std::vector<ExportCase>& exportCases()
{
    static const std::vector<ExportCase> cases { { 96000.0, "2x" }, { 96000.0, "4x" }, { 192000.0, "2x" }, { 192000.0, "4x" }, { 48000.0, "2x" } };
    return cases;
}

constexpr double exportSeconds = 0.5;

juce::String describe (const ExportCase& c)
{
    return juce::String (c.rate / 1000.0, 1) + " kHz, LINEAR, OS " + c.oversampling;
}

/** One export: noise through a low boost and an air cut in LINEAR, rendered offline in host blocks, interleaved. */
std::vector<float> renderExport (bool clap, const ExportCase& c)
{
    using hostplayers::blockSize;
    auto player = hostplayers::makePlayer (clap, true);
    if (player == nullptr)
        return {};
    const std::pair<const char*, const char*> settings[] = { { "Phase", "Linear" }, { "Oversampling", c.oversampling }, { "A Low Gain", "4" },
                                                             { "A Air Gain", "-3" } };
    for (const auto& [name, text] : settings)
        player->set (name, text);
    player->start (c.rate);

    juce::Random random (68);
    std::vector<float> output;
    for (int b = 0; b < (int) (exportSeconds * c.rate) / blockSize; ++b)
        hostplayers::playNoiseBlock (*player, random, output);
    return output;
}

// As another plug-in in the host does that plans its transforms by measurement: FFTW, which the process
// shares, then holds measured plans of every length the convolution uses before ours plans.
void measureFftPlansAsAnotherPlugInWould()
{
    for (int size = 128; size <= 4096; size *= 2)
    {
        auto* a = fftwf_alloc_complex ((size_t) size);
        auto* b = fftwf_alloc_complex ((size_t) size);
        fftwf_destroy_plan (fftwf_plan_dft_1d (size, a, b, FFTW_FORWARD, FFTW_MEASURE));
        fftwf_destroy_plan (fftwf_plan_dft_1d (size, b, a, FFTW_BACKWARD, FFTW_MEASURE));
        fftwf_free (a);
        fftwf_free (b);
    }
}

juce::File exportFile (const juce::File& folder, size_t caseIndex)
{
    return folder.getChildFile ("case" + juce::String ((int) caseIndex) + ".raw");
}

// quarel_host_tests --helper export-render <clap|vst3> <idle|busy|measured> <folder>: every case exported, a file each.
int exportRender (const juce::StringArray& arguments)
{
    if (arguments.size() != 3)
        return 2;
    const bool clap = arguments[0] == "clap";
    if (arguments[1] == "measured")
        measureFftPlansAsAnotherPlugInWould();
    const BusyCores load (arguments[1] == "busy");
    const juce::File folder (arguments[2]);
    for (size_t k = 0; k < exportCases().size(); ++k)
    {
        const auto output = renderExport (clap, exportCases()[k]);
        if (output.empty() || ! exportFile (folder, k).replaceWithData (output.data(), output.size() * sizeof (float)))
            return 1;
    }
    return testing::UnitTest::GetInstance()->Failed() ? 1 : 0;
}

const testsupport::HelperRegistration exportRenderHelper ("export-render", exportRender);

// The export of a VST3 host whose message thread restarts the plug-in (as Steinberg's sequence has it) while its
// render thread waits, and hands automation over to the plug-in's controller on its own timer: a setting made in
// the block of the restart reaches the plug-in before its prepare or with the block after it, as the threads
// happen to run. PHASE to LINEAR at 0.3 s, A PRESENCE IN out in the block of the restart for LINEAR's latency.
std::vector<float> renderRestartingVst3Export()
{
    using hostplayers::blockSize;
    constexpr double rate = 44100.0;
    hostplayers::Vst3Player player (true);
    if (player.plugin == nullptr)
        return {};
    const auto set = [&] (const char* name, const char* text) {
        auto* p = player.byName.at (name);
        p->setValue (p->getValueForText (text));
    };
    set ("A Presence Gain", "-6");
    player.start (rate);

    std::vector<float> output;
    std::atomic<bool> done { false };
    std::thread render ([&] {
        juce::Random random (68);
        int restartBlock = -1;
        for (int b = 0; b < (int) (1.6 * rate) / blockSize; ++b)
        {
            if (b == (int) (0.3 * rate) / blockSize)
                set ("Phase", "Linear");
            if (b == restartBlock)
            {
                set ("A Presence In", "Out");
                juce::WaitableEvent restarted;
                juce::MessageManager::callAsync ([&] {
                    player.restart ({});
                    restarted.signal();
                });
                restarted.wait();
            }
            hostplayers::playNoiseBlock (player, random, output);
            if (restartBlock < 0 && player.asksForRestart())
                restartBlock = b + 1 + (int) (0.1 * rate) / blockSize;
        }
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    render.join();
    return output;
}

// quarel_host_tests --helper restart-export-render <idle|busy> <file>
int restartExportRender (const juce::StringArray& arguments)
{
    if (arguments.size() != 2)
        return 2;
    const BusyCores load (arguments[0] == "busy");
    const auto output = renderRestartingVst3Export();
    return ! output.empty() && juce::File (arguments[1]).replaceWithData (output.data(), output.size() * sizeof (float)) ? 0 : 1;
}

const testsupport::HelperRegistration restartExportRenderHelper ("restart-export-render", restartExportRender);

struct ExportRun
{
    const char* condition;
    std::vector<std::vector<float>> exports; // per case
};

ExportRun exportInFreshProcess (bool clap, const char* condition, const juce::File& folder)
{
    ExportRun run { condition, {} };
    folder.createDirectory();
    juce::ChildProcess process;
    if (! testsupport::startHelper (process, "export-render", { clap ? "clap" : "vst3", condition, folder.getFullPathName() }))
    {
        ADD_FAILURE() << "the helper process did not start";
        return run;
    }
    const auto printed = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << printed;
    for (size_t k = 0; k < exportCases().size(); ++k)
    {
        juce::MemoryBlock bytes;
        exportFile (folder, k).loadFileAsData (bytes);
        std::vector<float> samples (bytes.getSize() / sizeof (float));
        std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
        run.exports.push_back (std::move (samples));
    }
    return run;
}

// Where two exports of one case part: the first sample that differs and the largest difference.
juce::String whereTheyDiffer (const std::vector<float>& a, const std::vector<float>& b, double rate)
{
    if (a.size() != b.size())
        return "lengths " + juce::String ((int) a.size()) + " and " + juce::String ((int) b.size());
    size_t first = a.size();
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            first = std::min (first, i);
            largest = std::max (largest, std::abs (a[i] - b[i]));
        }
    return "from " + juce::String (1000.0 * (double) (first / 2) / rate, 3) + " ms on, largest difference "
           + juce::String (20.0 * std::log10 (largest), 1) + " dBFS";
}
}

TEST (RepeatableExports, EveryOfflineExportIsTheSameBitForBitInFreshProcesses)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarel-exports", "");
    const char* const conditions[] = { "idle", "busy", "measured" };
    for (const bool clap : { true, false })
    {
        const juce::String format (clap ? "CLAP" : "VST3");
        std::vector<ExportRun> runs;
        for (const auto* condition : conditions)
            runs.push_back (exportInFreshProcess (clap, condition, folder.getChildFile (format + juce::String ((int) runs.size()))));

        for (size_t k = 0; k < exportCases().size(); ++k)
        {
            const auto& c = exportCases()[k];
            const auto& reference = runs.front().exports[k];
            ASSERT_FALSE (reference.empty()) << format << ", " << describe (c);
            int differing = 0;
            for (size_t r = 1; r < runs.size(); ++r)
                if (runs[r].exports[k] != reference)
                {
                    ++differing;
                    ADD_FAILURE() << format << ", " << describe (c) << ": the export of process " << r + 1 << " (" << runs[r].condition
                                  << ") differs from the first's (idle) " << whereTheyDiffer (reference, runs[r].exports[k], c.rate);
                }
            std::printf ("[ figures  ] %s, %s: %d of %zu exports in fresh processes differ from the first\n", format.toRawUTF8(),
                         describe (c).toRawUTF8(), differing, runs.size() - 1);
        }
    }
    folder.deleteRecursively();
}

// A setting that goes with the host's restart reaches the plug-in before it prepares again or with the first block
// after it, as the host's threads happen to run (JUCE's VST3 wrapper takes a value at once while stopped; a CLAP host
// may flush it while the plug-in is inactive). The export is the same either way: PHASE to LINEAR, then a band
// switched out (and a gain moved) as the host restarts for LINEAR's latency.
TEST (RepeatableExports, AnExportIsTheSameWhetherASettingReachesTheRestartBeforeOrAfterItsPrepare)
{
    using sidebyside::Timing;
    for (const bool clap : { false, true })
        for (const double rate : { 44100.0, 96000.0 })
        {
            std::vector<sidebyside::Play> plays;
            for (const auto timing : { Timing::whileStopped, Timing::afterRestart })
            {
                sidebyside::Play play;
                play.rate = rate;
                play.start = { { "A Presence Gain", "-6" } };
                play.steps = { { 0.3, { { "Phase", "Linear" } }, 100 },
                               { 0.8, { { "A Presence In", "Out" }, { "A Low Gain", "4" } }, sidebyside::never, nullptr, timing } };
                play.seconds = 1.6;
                plays.push_back (play);
            }
            const auto runs = sidebyside::play (plays, clap, true);
            ASSERT_EQ (runs.size(), 2u);
            const auto& before = runs[0].output;
            const auto& after = runs[1].output;
            ASSERT_EQ (before.getNumSamples(), after.getNumSamples());
            EXPECT_EQ (runs[0].restarts, 1);
            EXPECT_EQ (runs[0].restarts, runs[1].restarts) << "the same host sequence";
            std::vector<float> a, b;
            for (int i = 0; i < before.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                {
                    a.push_back (before.getSample (c, i));
                    b.push_back (after.getSample (c, i));
                }
            std::printf ("[ figures  ] %s, %.1f kHz: settings before or after the restart's prepare: %s\n", clap ? "CLAP" : "VST3", rate / 1000.0,
                         a == b ? "the same" : whereTheyDiffer (a, b, rate).toRawUTF8());
            EXPECT_TRUE (a == b) << (clap ? "CLAP" : "VST3") << " at " << rate << " Hz: " << whereTheyDiffer (a, b, rate);
        }
}

// The VST3 host's threads above, in fresh processes on an idle and on a busy computer: one export every time.
TEST (RepeatableExports, AVst3ExportWhoseHostRestartsFromItsMessageThreadIsTheSameInFreshProcesses)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quarel-restart-exports", "");
    folder.createDirectory();
    std::vector<std::vector<float>> exports;
    for (const char* condition : { "idle", "busy", "idle", "busy" })
    {
        const auto file = folder.getChildFile (juce::String ((int) exports.size()) + ".raw");
        juce::ChildProcess process;
        ASSERT_TRUE (testsupport::startHelper (process, "restart-export-render", { condition, file.getFullPathName() }));
        const auto printed = process.readAllProcessOutput();
        ASSERT_EQ (process.getExitCode(), 0u) << printed;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        std::vector<float> samples (bytes.getSize() / sizeof (float));
        std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
        ASSERT_FALSE (samples.empty());
        if (! exports.empty())
            EXPECT_TRUE (samples == exports.front()) << "process " << exports.size() + 1 << " (" << condition << "): "
                                                     << whereTheyDiffer (exports.front(), samples, 44100.0);
        exports.push_back (std::move (samples));
    }
    folder.deleteRecursively();
}
