/*
 * Records control changes on the audio thread into per-controller atomic slots and applies them
 * later on the message thread. ccParameter maps a controller to a parameter index, with -1 meaning
 * none. ccValue holds the latest normalised value, and ccPending marks it as not yet applied.
 * learnTarget holds the armed parameter index, and mapChanged carries a map change from the audio
 * thread to applyPending, which broadcasts it.
 */
#include "MidiLearn.h"

#include "FloatCompare.h"

namespace ostival
{
MidiLearn::MidiLearn (juce::AudioProcessor& p) : processor (p)
{
    for (auto& entry : ccParameter)
        entry.store (-1);
    for (auto& value : ccValue)
        value.store (0.0f);
    for (auto& flag : ccPending)
        flag.store (false);
}

// Compare-and-swap clears only entries still holding this index; expected is reset on each pass
// because a failed exchange overwrites it.
void MidiLearn::unmapParameter (int index) noexcept
{
    for (auto& entry : ccParameter)
    {
        int expected = index;
        entry.compare_exchange_strong (expected, -1);
    }
}

void MidiLearn::disarmAndUnmapAll() noexcept
{
    for (auto& entry : ccParameter)
        entry.exchange (-1);
    learnTarget.exchange (-1);
}

void MidiLearn::handleMidi (const juce::MidiBuffer& buffer) noexcept
{
    for (const auto metadata : buffer)
    {
        // Needs the status, controller and value bytes. Masking the status keeps every channel, so
        // 0xB3 passes just like 0xB0.
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xF0) != 0xB0)
            continue;
        const int cc = metadata.data[1] & 0x7F;
        if (cc >= firstModeController)
            continue;

        // The load is a cheap check, and the exchange lets only one message claim the armed index.
        // Unmapping that index first keeps the parameter on a single controller.
        if (learnTarget.load() >= 0)
        {
            const int armed = learnTarget.exchange (-1);
            if (armed >= 0)
            {
                unmapParameter (armed);
                ccParameter[(size_t) cc].exchange (armed);
                // Only a flag is set here; the broadcast happens in applyPending on the message
                // thread.
                mapChanged.exchange (true);
            }
        }

        if (ccParameter[(size_t) cc].load() >= 0)
        {
            // The 7-bit value is scaled to 0..1, so 64 gives 64/127 ≈ 0.504. A later message in
            // the same block overwrites it before it is applied.
            ccValue[(size_t) cc].store ((float) (metadata.data[2] & 0x7F) / 127.0f);
            ccPending[(size_t) cc].store (true, std::memory_order_release);
        }
    }
}

int MidiLearn::applyPending()
{
    const auto& parameters = processor.getParameters();
    int applied = 0;
    for (size_t cc = 0; cc < (size_t) numControllers; ++cc)
    {
        if (! ccPending[cc].exchange (false))
            continue;
        const int index = ccParameter[cc].load();
        if (! juce::isPositiveAndBelow (index, parameters.size()))
            continue;

        auto* parameter = parameters[index];
        const float received = ccValue[cc].load();
        float target = received;
        // The round trip through the plain range lands on a value the range allows, so the check
        // below can tell whether the parameter already holds it.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            target = ranged->convertTo0to1 (ranged->convertFrom0to1 (received));

        // Repeats of a value already held produce no gesture and are not counted.
        if (approximatelyEqualFloats (parameter->getValue(), target))
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
        ++applied;
    }

    if (mapChanged.exchange (false))
        changes.sendChangeMessage();
    return applied;
}

void MidiLearn::startLearn (const juce::String& parameterId)
{
    const int index = indexOfParameter (parameterId);
    if (index < 0)
        return;
    // Replaces any armed parameter; the next controller that arrives is mapped to it.
    learnTarget.exchange (index);
    changes.sendChangeMessage();
}

void MidiLearn::cancelLearn()
{
    if (learnTarget.exchange (-1) >= 0)
        changes.sendChangeMessage();
}

juce::String MidiLearn::learnTargetId() const
{
    return parameterIdAt (learnTarget.load());
}

int MidiLearn::ccFor (const juce::String& parameterId) const
{
    const int index = indexOfParameter (parameterId);
    if (index < 0)
        return -1;
    // Scans controllers in ascending order; learning and loading keep at most one controller per
    // parameter.
    for (int cc = 0; cc < numControllers; ++cc)
        if (ccParameter[(size_t) cc].load() == index)
            return cc;
    return -1;
}

void MidiLearn::clearMapping (const juce::String& parameterId)
{
    const int index = indexOfParameter (parameterId);
    if (index < 0)
        return;
    for (auto& entry : ccParameter)
    {
        int expected = index;
        // Stops at the first entry it clears. Nothing is broadcast when no entry matched.
        if (entry.compare_exchange_strong (expected, -1))
        {
            changes.sendChangeMessage();
            return;
        }
    }
}

void MidiLearn::clearAll()
{
    // Recorded values stay: with no parameter left they are dropped when applied.
    disarmAndUnmapAll();
    changes.sendChangeMessage();
}

std::vector<MidiLearn::Mapping> MidiLearn::mappings() const
{
    std::vector<Mapping> result;
    for (int cc = 0; cc < numControllers; ++cc)
    {
        auto id = parameterIdAt (ccParameter[(size_t) cc].load());
        if (id.isNotEmpty())
            result.push_back ({ cc, std::move (id) });
    }
    return result;
}

juce::String MidiLearn::parameterIdAt (int index) const
{
    const auto& parameters = processor.getParameters();
    if (! juce::isPositiveAndBelow (index, parameters.size()))
        return {};
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]))
        return withId->getParameterID();
    return {};
}

int MidiLearn::indexOfParameter (const juce::String& parameterId) const
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
            if (withId->getParameterID() == parameterId)
                return i;
    return -1;
}

juce::ValueTree MidiLearn::saveToTree() const
{
    juce::ValueTree tree ("MIDI");
    for (const auto& mapping : mappings())
    {
        juce::ValueTree child ("CC");
        child.setProperty ("cc", mapping.cc, nullptr);
        child.setProperty ("param", mapping.paramId, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void MidiLearn::loadFromTree (const juce::ValueTree& tree)
{
    disarmAndUnmapAll();
    for (const auto& child : tree)
    {
        // A child without "cc" gets -1, so the range check rejects it, along with controllers 120
        // and above and unknown IDs.
        const int cc = child.hasProperty ("cc") ? (int) child.getProperty ("cc") : -1;
        const int index = indexOfParameter (child.getProperty ("param").toString());
        if (! juce::isPositiveAndBelow (cc, firstModeController) || index < 0)
            continue;
        // A later child for the same controller or parameter wins.
        unmapParameter (index);
        ccParameter[(size_t) cc].exchange (index);
    }
    // Broadcasts even when nothing was loaded, since the map was cleared above.
    changes.sendChangeMessage();
}
}
