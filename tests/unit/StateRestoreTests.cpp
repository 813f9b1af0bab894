#include <gtest/gtest.h>

#include "RtWorker.h"
#include "ostival/platform/ExactParameterValues.h"
#include "processor/QuarelProcessor.h"

#include <thread>

// A restore gives back exactly the state that was saved: no late A-to-B copy overwrites it, and
// every parameter reads back the very value it had, bit for bit.
namespace
{
std::vector<float> valuesOf (QuarelProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

juce::MemoryBlock stateOf (QuarelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (QuarelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Every parameter but bypass to a random value; steps for switches and choices, as a host's random test sets them.
void randomise (QuarelProcessor& processor, juce::Random& random)
{
    for (auto* p : processor.getParameters())
    {
        if (p == processor.getBypassParameter())
            continue;
        const int steps = p->getNumSteps();
        const bool stepped = p->isDiscrete() || p->isBoolean();
        p->setValueNotifyingHost (stepped ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat());
    }
}

void setPlain (QuarelProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

float plainOf (QuarelProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// One of the host's blocks: what the host set before it no longer goes with a change of mode that follows.
void hostBlock (QuarelProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
}

TEST (StateRestore, WinsOverAnAToBCopyStillPending)
{
    QuarelProcessor processor;
    rtcheck::Worker automation;   // hosts move parameters from threads of their own
    setPlain (processor, "a2Gain", 6.0f);
    setPlain (processor, "b2Gain", -3.0f);
    setPlain (processor, "b3On", 0.0f);
    setPlain (processor, "mode", 1.0f);
    runMessageLoop (30);
    // Saved in L/R with channel B as it is now.
    setPlain (processor, "b2Gain", -3.0f);
    setPlain (processor, "b3On", 0.0f);
    const auto saved = stateOf (processor);

    // Back to Link, then away from it on the automation thread: the copy waits for the message thread.
    setPlain (processor, "mode", 0.0f);
    automation.perform ([&] { setPlain (processor, "mode", 2.0f); });
    restore (processor, saved);
    runMessageLoop (50);
    EXPECT_EQ (plainOf (processor, "mode"), 1.0f);
    EXPECT_EQ (plainOf (processor, "b2Gain"), -3.0f) << "a late copy overwrote the restored channel B";
    EXPECT_EQ (plainOf (processor, "b3On"), 0.0f);

    // Without a restore the same change copies A to B, once the message thread gets to it (channel B's values
    // were set a host block before it, not with it).
    hostBlock (processor);
    setPlain (processor, "mode", 0.0f);
    automation.perform ([&] { setPlain (processor, "mode", 2.0f); });
    EXPECT_EQ (plainOf (processor, "b2Gain"), -3.0f);
    // A message-thread poll runs the copy: a loaded machine may take many of its intervals to get there.
    for (int waited = 0; waited < 10000 && plainOf (processor, "b2Gain") != 6.0f; waited += 10)
        runMessageLoop (10);
    EXPECT_EQ (plainOf (processor, "b2Gain"), 6.0f);
    EXPECT_EQ (plainOf (processor, "b3On"), 1.0f);

    // And the processor's own cancel drops it, for whatever else applies a whole state.
    setPlain (processor, "b2Gain", -3.0f);
    setPlain (processor, "mode", 0.0f);
    automation.perform ([&] { setPlain (processor, "mode", 1.0f); });
    processor.cancelPendingLinkCopy();
    runMessageLoop (50);
    EXPECT_EQ (plainOf (processor, "b2Gain"), -3.0f);
}

TEST (StateRestore, EveryParameterComesBackBitForBit)
{
    QuarelProcessor processor;
    juce::Random random (12);
    for (int round = 0; round < 40; ++round)
    {
        randomise (processor, random);
        const auto expected = valuesOf (processor);
        const auto saved = stateOf (processor);

        randomise (processor, random);
        restore (processor, saved);
        runMessageLoop (1);
        const auto same = valuesOf (processor);

        QuarelProcessor fresh;
        restore (fresh, saved);
        const auto other = valuesOf (fresh);

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto name = processor.getParameters()[(int) i]->getName (64);
            ASSERT_EQ (same[i], expected[i]) << name << ", round " << round << ", same instance";
            ASSERT_EQ (other[i], expected[i]) << name << ", round " << round << ", fresh instance";
        }
        EXPECT_EQ (stateOf (processor), saved) << "a save right after the restore writes the same state";
    }
}

// Every normalised value a host sets reads back bit for bit, while the plain value the sound uses is
// the one the range gives; out-of-range values are held at the ends.
TEST (StateRestore, EveryValueAHostSetsReadsBackAsSet)
{
    QuarelProcessor processor;
    juce::Random random (5);
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (! ostival::ExactParameterValues::isContinuous (*parameter))
            continue;
        SCOPED_TRACE (parameter->getName (64));
        const auto* plain = processor.parameters.getRawParameterValue (parameter->getParameterID());
        int missed = 0, plainMissed = 0;
        for (int i = 0; i < 4000; ++i)
        {
            const float wanted = i == 0 ? parameter->getDefaultValue() : i == 1 ? 0.123456791f : i == 2 ? 0.2f : random.nextFloat();
            parameter->setValueNotifyingHost (wanted);
            missed += parameter->getValue() != wanted ? 1 : 0;
            plainMissed += *plain != parameter->convertFrom0to1 (wanted) ? 1 : 0;
        }
        EXPECT_EQ (missed, 0);
        EXPECT_EQ (plainMissed, 0);

        for (const auto& [set, read] : { std::pair { 1.5f, 1.0f }, std::pair { -0.5f, 0.0f }, std::pair { 1.0f, 1.0f }, std::pair { 0.0f, 0.0f } })
        {
            parameter->setValueNotifyingHost (set);
            EXPECT_EQ (parameter->getValue(), read) << set;
        }
    }
}

TEST (StateRestore, EditedPlainValueWinsOverTheExactOne)
{
    QuarelProcessor processor;
    setPlain (processor, "a1Freq", 47.3f);
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (processor).getData(), (int) stateOf (processor).getSize());
    ASSERT_NE (xml, nullptr);
    auto* param = xml->getChildByAttribute ("id", "a1Freq");
    ASSERT_NE (param, nullptr);
    EXPECT_TRUE (param->hasAttribute ("norm"));
    param->setAttribute ("value", 120.0);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    restore (processor, edited);
    EXPECT_NEAR (plainOf (processor, "a1Freq"), 120.0f, 1e-3f);

    // A state without exact values (older, or from elsewhere) still restores its plain values.
    for (auto* child : xml->getChildIterator())
        child->removeAttribute ("norm");
    param->setAttribute ("value", 80.0);
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    restore (processor, edited);
    EXPECT_NEAR (plainOf (processor, "a1Freq"), 80.0f, 1e-3f);
}
