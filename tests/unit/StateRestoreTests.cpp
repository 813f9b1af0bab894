#include <gtest/gtest.h>

#include "ostival/platform/ExactParameterValues.h"
#include "processor/QuarelProcessor.h"

#include <thread>

// A restore gives back exactly the state that was saved: no A-to-B copy overwrites it, and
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

// Sets b1Gain's listener off once: a host restore on another thread, begun while the user's copy of channel A to B
// runs on this one; returns once the restore has begun to apply, so the copy meets it.
struct RestoreDuringTheCopy : juce::AudioProcessorParameter::Listener
{
    RestoreDuringTheCopy (QuarelProcessor& p, const juce::MemoryBlock& s) : processor (p), saved (s) {}
    ~RestoreDuringTheCopy() override
    {
        if (restorer.joinable())
            restorer.join();
    }

    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != copyThread || restorer.joinable())
            return;
        restorer = std::thread ([this] { restore (processor, saved); });
        while (processor.getPlatform().applyingCount.load() == 0)
            std::this_thread::yield();
    }
    void parameterGestureChanged (int, bool) override {}

    QuarelProcessor& processor;
    const juce::MemoryBlock& saved;
    const std::thread::id copyThread = std::this_thread::get_id();
    std::thread restorer;
};
}

TEST (StateRestore, WinsOverTheUsersLinkCopyRunningOnAnotherThread)
{
    QuarelProcessor processor;
    setPlain (processor, "b2Gain", -3.0f);
    setPlain (processor, "b3On", 0.0f);
    setPlain (processor, "mode", 1.0f);
    const auto saved = stateOf (processor); // L/R, channel B as set
    setPlain (processor, "mode", 0.0f);
    setPlain (processor, "a1Gain", 5.0f);
    setPlain (processor, "a2Gain", 6.0f);

    {
        RestoreDuringTheCopy restorer (processor, saved);
        auto* b1Gain = processor.parameters.getParameter ("b1Gain");
        b1Gain->addListener (&restorer);
        auto* mode = processor.parameters.getParameter ("mode");
        mode->beginChangeGesture(); // the user's switch: its copy sets b1Gain first
        mode->setValueNotifyingHost (mode->convertTo0to1 (2.0f));
        mode->endChangeGesture();
        restorer.restorer.join();
        b1Gain->removeListener (&restorer);
    }
    runMessageLoop (50);
    EXPECT_EQ (plainOf (processor, "mode"), 1.0f);
    EXPECT_EQ (plainOf (processor, "b1Gain"), 0.0f) << "the restore's value, not the copy's";
    EXPECT_EQ (plainOf (processor, "b2Gain"), -3.0f) << "the copy stopped once the restore began";
    EXPECT_EQ (plainOf (processor, "b3On"), 0.0f);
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
