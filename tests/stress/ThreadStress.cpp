// Runs one processor the way a busy host session does, for ThreadSanitizer (scripts/tsan-stress.sh):
// an audio thread processing blocks of changing sizes, a host automation thread moving random
// parameters, and the message thread restoring saved states, switching channel modes, phase and
// oversampling, changing programs, capturing and running EQ MATCH and reading meters and the display,
// loading presets, undoing and redoing, switching A/B slots; a host thread restores saved states off the
// message thread.
#include "ostival/platform/Platform.h"
#include "processor/QuarelProcessor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// Converts the plain value to the normalised range and wraps it in a gesture, as a host edit
// would.
void setPlain (QuarelProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

// Cycles block sizes from 1 up to 2048, the size prepared in main; the buffer is allocated at 2048
// up front, and setSize's final argument asks it to keep that storage. Each block sleeps n*5 µs,
// against about 20.8 µs per sample at 48 kHz, so a 512-sample block lasts 10.7 ms but is followed
// by only 2.56 ms of sleep.
void audioThread (QuarelProcessor& processor, const std::atomic<bool>& running)
{
    const int sizes[] = { 512, 64, 1, 333, 2048, 128 };
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (long block = 0; running.load(); ++block)
    {
        const int n = sizes[block % 6];
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
        midi.clear();
        // Every seventh block carries a controller event on one of channels 1 to 16.
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + (int) (block % 16), (int) (block % 120), (int) (block % 128)), 0);
        // Every fiftieth block goes through the bypass path instead.
        if (block % 50 == 49)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        // Roughly four times real time: the builder and loader threads keep up as in a session.
        std::this_thread::sleep_for (std::chrono::microseconds (n * 5));
    }
}

void automationThread (QuarelProcessor& processor, const std::atomic<bool>& running)
{
    auto& params = processor.getParameters();
    juce::Random random (2);
    while (running.load())
    {
        // Picks a random parameter and a random normalised value every 2 ms.
        auto* p = params[random.nextInt (params.size())];
        p->beginChangeGesture();
        p->setValueNotifyingHost (random.nextFloat());
        p->endChangeGesture();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// Restores two saved states in turn, off the message thread, as hosts do when they load a project.
void hostRestoreThread (QuarelProcessor& processor, const juce::MemoryBlock (&states)[2], const std::atomic<bool>& running)
{
    // Alternates between the two saved states every 23 ms.
    for (int i = 0; running.load(); ++i)
    {
        const auto& state = states[i % 2];
        processor.setStateInformation (state.getData(), (int) state.getSize());
        std::this_thread::sleep_for (std::chrono::milliseconds (23));
    }
}

// A five-step cycle: load a target (a1Gain from -6 to +6, mode 0 to 2), undo, redo, switch slots
// (alternating every cycle) and copy the slot.
void stateSwitchStep (QuarelProcessor& processor, int step)
{
    auto& platform = processor.getPlatform();
    switch (step % 5)
    {
        case 0:
        {
            ostival::Platform::Target target;
            target.name = "Stress " + juce::String (step);
            target.values.set ("a1Gain", (double) (step % 13) - 6.0);
            target.values.set ("mode", (double) (step % 3));
            platform.load (target);
            break;
        }
        case 1: platform.undo(); break;
        case 2: platform.redo(); break;
        case 3: platform.selectSlot ((step / 5) % 2); break;
        default: platform.copySlotToOther(); break;
    }
}

void messageThreadStep (QuarelProcessor& processor, int step, juce::MemoryBlock& saved)
{
    // Every third step switches state; the other steps cover all eight cases below, because 3 and
    // 8 share no factor.
    if (step % 3 == 2)
        return stateSwitchStep (processor, step / 3);

    switch (step % 8)
    {
        // Step 0 saves a state before step 1 first restores it.
        case 0: processor.getStateInformation (saved); break;
        case 1: processor.setStateInformation (saved.getData(), (int) saved.getSize()); break;
        case 2: setPlain (processor, "mode", (float) (step % 3)); break;
        case 3: setPlain (processor, "phase", (float) ((step / 8) % 2)); break;
        case 4: setPlain (processor, "os", (float) ((step / 8) % 3)); break;
        // jmax keeps the modulo away from zero when there are no programs.
        case 5: processor.setCurrentProgram ((step / 8) % juce::jmax (1, processor.getNumPrograms())); break;
        case 6:
            processor.startLearning (1 + (step / 8) % 2);
            if (processor.canMatch() && ! processor.isMatchBusy())
                processor.matchAsync ((step / 8) % 2);
            break;
        default:
        {
            // Stack buffer, so reading the display allocates nothing here.
            float display[4096];
            processor.readDisplay (display, 4096);
            juce::ignoreUnused (processor.takePeaks());
            break;
        }
    }
}
}

int main (int argc, char** argv)
{
    // The run time in seconds comes from the first argument, 10 by default.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    // Creates the message manager that runDispatchLoopUntil pumps.
    juce::ScopedJuceInitialiser_GUI juceInit;
    {
        QuarelProcessor processor;
        // Prepared for 2048 samples, the largest block the audio thread sends.
        processor.setRateAndBufferSizeDetails (48000.0, 2048);
        processor.prepareToPlay (48000.0, 2048);

        std::atomic<bool> running { true };
        std::thread audio ([&] { audioThread (processor, running); });
        std::thread automation ([&] { automationThread (processor, running); });
        // The two states are captured while the audio and automation threads already run: the
        // current state, then one with a1Gain at 6 and mode 1.
        juce::MemoryBlock states[2];
        processor.getStateInformation (states[0]);
        setPlain (processor, "a1Gain", 6.0f);
        setPlain (processor, "mode", 1.0f);
        processor.getStateInformation (states[1]);
        std::thread hostState ([&] { hostRestoreThread (processor, states, running); });

        juce::MemoryBlock saved;
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        // Each step pumps the message loop for 5 ms so that asynchronous callbacks run between
        // steps.
        for (int step = 0; juce::Time::getMillisecondCounterHiRes() < end; ++step)
        {
            messageThreadStep (processor, step, saved);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // All threads stop and are joined before resources are released and the processor is
        // destroyed at the end of the scope.
        running = false;
        audio.join();
        automation.join();
        hostState.join();
        processor.releaseResources();
    }
    std::printf ("thread stress finished after %.0f s\n", seconds);
    return 0;
}
