#include <gtest/gtest.h>

#include "processor/PolledTrigger.h"
#include "processor/QuarelProcessor.h"

#include <thread>

namespace
{
void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

TEST (PolledTrigger, RequestsFromOtherThreadsRunOnceOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    PolledTrigger trigger ([&] {
        ++runs;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    });

    std::thread other ([&] {
        for (int i = 0; i < 5; ++i)
            trigger.trigger();
    });
    other.join();
    EXPECT_EQ (runs, 0) << "nothing runs on the asking thread";

    // A loaded machine may take many poll intervals to run the timer; once it ran, further polls find nothing.
    for (int waited = 0; waited < 5000 && runs == 0; waited += PolledTrigger::pollIntervalMs)
        runMessageLoop (PolledTrigger::pollIntervalMs);
    runMessageLoop (10 * PolledTrigger::pollIntervalMs);
    EXPECT_EQ (runs, 1) << "a burst of requests runs the work once";
    EXPECT_TRUE (onMessageThread);

    trigger.trigger();
    EXPECT_EQ (runs, 2) << "on the message thread the work runs at once";
}

TEST (PolledTrigger, LeavingLinkFromTheAudioThreadStillCopiesChannelAToB)
{
    QuarelProcessor processor;
    auto set = [&] (const char* id, float plainValue) {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    };
    set ("a2Gain", 5.0f);

    std::thread audio ([&] { set ("mode", 2.0f); });   // hosts deliver automation there
    audio.join();

    // The copy runs from a message-thread poll; a loaded machine may need more than a few intervals.
    auto* b2Gain = processor.parameters.getRawParameterValue ("b2Gain");
    for (int waited = 0; waited < 2000 && b2Gain->load() != 5.0f; waited += PolledTrigger::pollIntervalMs)
        runMessageLoop (PolledTrigger::pollIntervalMs);

    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("b2Gain")->load(), 5.0f);
}
}
