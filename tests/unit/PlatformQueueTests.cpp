/*
 * Posts commands to the platform queue of a real processor while a paced host audio thread runs,
 * and checks when they execute. They run at once if no live audio can be disturbed, behind a
 * fade-out the audio thread acknowledges, after the audio counts as stopped, or after a time-out.
 * A command posted with true takes a fade ticket, and one posted with false waits behind it;
 * dispatch of the message loop runs both once the gate lets them through. The file also checks how
 * audioRunning follows blocks and bypass, and where a command posted from inside a command runs.
 */
#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "ostival/platform/Platform.h"

// The command queue through the real processor, with a host audio thread running in real time.
namespace
{
// The four timings a case can expect.
enum class Expect { atOnce, afterAcknowledgement, afterStopLimit, afterTimeOut };

struct QueueCase
{
    const char* name;
    // Puts the processor and the paced audio into the case's state before anything is posted.
    std::function<void (QuarelProcessor&, PacedAudio&)> setUp;
    Expect expect;
};

// A snapshot taken by a command when it runs: the wall time, the samples played so far and the
// fade acknowledgements seen.
struct CommandRun
{
    bool ran = false;
    double atMs = 0.0;
    long atSample = 0;
    int acknowledged = 0;
};
}

TEST (PlatformQueue, BigCommandsRunAtOnceOrBehindTheFadeAsTheAudioThreadAllows)
{
    const std::vector<QueueCase> cases {
        { "before the first block", [] (QuarelProcessor&, PacedAudio&) {}, Expect::atOnce },
        { "offline", [] (QuarelProcessor& p, PacedAudio& a) { p.setNonRealtime (true); a.start(); }, Expect::atOnce },
        { "bypassed path", [] (QuarelProcessor&, PacedAudio& a) { a.start (PacedAudio::Path::bypassed); }, Expect::atOnce },
        { "bypass on", [] (QuarelProcessor& p, PacedAudio& a) { setPlain (p, "bypass", 1.0f); a.start(); }, Expect::atOnce },
        { "running", [] (QuarelProcessor&, PacedAudio& a) { a.start(); }, Expect::afterAcknowledgement },
        { "blocks stop", [] (QuarelProcessor&, PacedAudio& a) { a.start(); a.stop(); }, Expect::afterStopLimit },
        { "no output channels", [] (QuarelProcessor&, PacedAudio& a) { a.start (PacedAudio::Path::noChannels); }, Expect::afterTimeOut },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case, so the gate's counters start at zero.
        QuarelProcessor processor;
        PacedAudio audio (processor);
        auto& platform = processor.getPlatform();
        c.setUp (processor, audio);

        CommandRun first, second;
        auto& gate = platform.getFadeGate();
        // Builds a command that fills in the given snapshot. The captures are references, so the
        // snapshots must outlive the dispatch.
        const auto record = [&] (CommandRun& run) {
            return [&] { run = { true, ostival::nowMs(), audio.samplesDone.load(), gate.acknowledged.load() }; };
        };

        const double postedMs = ostival::nowMs();
        const long postedSample = audio.samplesDone.load();
        platform.post (record (first), true);
        platform.post (record (second), false);

        // Here post runs the commands before it returns, so both have already run and no fade
        // ticket was taken.
        if (c.expect == Expect::atOnce)
        {
            EXPECT_TRUE (first.ran && second.ran);
            EXPECT_EQ (gate.request.load(), 0) << "no fade";
            continue;
        }

        EXPECT_FALSE (first.ran) << "a big command waits while audio runs";
        EXPECT_FALSE (second.ran) << "a small one waits behind it";
        // dispatchUntil pumps the message loop until the condition holds. Both commands must then
        // have shared a single fade request, applied once.
        ASSERT_TRUE (dispatchUntil ([&] { return second.ran; }));
        EXPECT_EQ (gate.request.load(), 1) << "one ticket for both";
        EXPECT_EQ (gate.applied.load(), 1);
        EXPECT_LE (first.atMs, second.atMs);
        EXPECT_FALSE (platform.isFadePending());

        const double waitedMs = first.atMs - postedMs;
        if (c.expect == Expect::afterAcknowledgement)
        {
            EXPECT_EQ (first.acknowledged, 1) << "ran only once the audio thread had faded out";
            EXPECT_LT (waitedMs, 100.0);
            // Exact silence from the end of the fade-out through the 30 ms hold after the switch.
            dispatchUntil ([&] { return audio.samplesDone.load() > first.atSample + 6000; });
            const long silentFrom = audio.firstSilentFrom (postedSample);
            ASSERT_GE (silentFrom, 0);
            // Silence has to begin within two blocks plus 241 samples of posting, and then last
            // through the hold after the switch.
            EXPECT_LE (silentFrom - postedSample, 2 * PacedAudio::blockSize + 241);
            EXPECT_TRUE (audio.silentBetween (silentFrom, first.atSample + 1440));
            // 4000 samples after the switch, the fade-in has to have brought the signal back.
            EXPECT_NE (audio.recorded[(size_t) (first.atSample + 4000)], 0.0f) << "sound again after the fade-in";
        }
        else if (c.expect == Expect::afterStopLimit)
        {
            EXPECT_EQ (first.acknowledged, 0);
            // The lower bound allows 30 ms of slack, since the last block started before the
            // command was posted.
            EXPECT_GE (waitedMs, 100.0 - 30.0) << "counted as running for 100 ms after the last block";
            EXPECT_LT (waitedMs, 200.0);
        }
        else
        {
            EXPECT_EQ (first.acknowledged, 0) << "nothing passes the gate without output channels";
            // The audio thread never acknowledges here, so only the time-out releases the command,
            // somewhere between 200 and 300 ms.
            EXPECT_GE (waitedMs, 200.0);
            EXPECT_LT (waitedMs, 300.0);
        }
    }
}

TEST (PlatformQueue, AudioRunningFollowsTheBlocks)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    auto& platform = processor.getPlatform();
    EXPECT_FALSE (platform.audioRunning()) << "before the first block";
    audio.start();
    EXPECT_TRUE (platform.audioRunning());
    setPlain (processor, "bypass", 1.0f);
    // Bypass counts as not running even while blocks still arrive.
    EXPECT_FALSE (platform.audioRunning());
    setPlain (processor, "bypass", 0.0f);
    audio.stop();
    // Judged only when this thread got here well within the 100 ms: a loaded machine may stall it longer.
    if (ostival::nowMs() - audio.lastBlockStartMs.load() < 60.0)
    {
        EXPECT_TRUE (platform.audioRunning()) << "a stop is only noticed after 100 ms";
    }
    // Waits past the 100 ms after which a stopped audio thread counts as not running.
    std::this_thread::sleep_for (std::chrono::milliseconds (110));
    EXPECT_FALSE (platform.audioRunning());
}

TEST (PlatformQueue, ACommandPostedByARunningCommandRunsInTheSameCall)
{
    QuarelProcessor processor;
    PacedAudio audio (processor);
    audio.start();
    auto& platform = processor.getPlatform();

    std::vector<int> order;
    // The inner command is posted while the outer one runs. It starts only after the outer one
    // returns, yet within the same dispatch, and it reuses the outer command's fade ticket.
    platform.post ([&] {
        order.push_back (1);
        platform.post ([&] { order.push_back (3); }, true);
        order.push_back (2);
    }, true);
    ASSERT_TRUE (dispatchUntil ([&] { return order.size() == 3; }));
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (platform.getFadeGate().request.load(), 1);
    EXPECT_FALSE (platform.isFadePending());
}
