#include "HelperProcess.h"
#include "OtherThreadsEnd.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if QUAREL_TESTS_LOOPBACK_ONLY
 #include "vesk/online/WebAddress.h"
#endif

// JUCE needs its message manager for parameters, timers and plug-in hosting; the test thread is the message thread.
int main (int argc, char** argv)
{
   #if QUAREL_TESTS_LOOPBACK_ONLY
    // No test request may leave this machine, whatever address a test or a settings file names.
    vesk::online::restrictToLoopback();
   #endif

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::StringArray helperArguments;
        if (const auto* helper = testsupport::helperAsked (argc, argv, helperArguments))
            result = (*helper) (helperArguments);
        else
            result = RUN_ALL_TESTS();
    }
    testsupport::waitForOtherThreadsToEnd();
    return result;
}
