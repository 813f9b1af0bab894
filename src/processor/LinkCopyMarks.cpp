/*
 * Watches channel B's twenty-two controls and the channel mode as a parameter listener. Each
 * change to a B control that the plug-in did not make itself is stamped with the current moment,
 * and open gestures on the mode are counted. noteSwitch uses that count to place the switch's
 * moment, and hostSet compares each stamp against it.
 */
#include "LinkCopyMarks.h"

#include "ParamIds.h"
#include "ParameterLayout.h"

juce::String LinkCopyMarks::idOf (int channel, int index)
{
    if (index == hpfIndex)
        return channel == 0 ? ParamIds::hpfA : ParamIds::hpfB;
    if (index == lpfIndex)
        return channel == 0 ? ParamIds::lpfA : ParamIds::lpfB;
    // Splits the index band by band, then kind by kind: with five kinds, index 7 is band 1, kind
    // 2.
    return quarel::bandParamId (channel, index / ParamIds::numBandKinds, index % ParamIds::numBandKinds);
}

LinkCopyMarks::LinkCopyMarks (juce::AudioProcessorValueTreeState& parameters, std::function<bool()> ownChange)
    : isOwnChange (std::move (ownChange))
{
    // One slot for each processor parameter, so a listener call can find its control index without
    // searching.
    indexOf.assign ((size_t) parameters.processor.getParameters().size(), -1);
    for (int i = 0; i <= count; ++i)
    {
        auto* parameter = parameters.getParameter (i < count ? idOf (1, i) : juce::String (ParamIds::mode));
        jassert (parameter != nullptr);
        if (parameter == nullptr)
            continue;
        const auto processorIndex = parameter->getParameterIndex();
        if (juce::isPositiveAndBelow (processorIndex, (int) indexOf.size()))
            indexOf[(size_t) processorIndex] = i < count ? i : -1;
        if (i == count)
            modeIndex = processorIndex;
        watched.push_back (parameter);
        parameter->addListener (this);
    }
}

LinkCopyMarks::~LinkCopyMarks()
{
    for (auto* parameter : watched)
        parameter->removeListener (this);
}

void LinkCopyMarks::noteSwitch() noexcept
{
    // The user's switch begins a moment: channel B values the host sent just before it are not kept.
    if (modeGestures.load() > 0)
        switchAt.store (moment.fetch_add (1) + 1);
    else
        switchAt.store (moment.load());
}

void LinkCopyMarks::parameterValueChanged (int parameterIndex, float)
{
    if (! juce::isPositiveAndBelow (parameterIndex, (int) indexOf.size()))
        return;
    const int index = indexOf[(size_t) parameterIndex];
    if (index >= 0 && ! isOwnChange())
        setAt[(size_t) index].store (moment.load());
}

void LinkCopyMarks::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (parameterIndex != modeIndex)
        return;
    if (gestureIsStarting)
    {
        ++modeGestures;
        return;
    }
    // A failed exchange reloads open and the loop tries again; it stops at zero, so an end with no
    // matching start leaves the count at zero.
    for (auto open = modeGestures.load(); open > 0 && ! modeGestures.compare_exchange_weak (open, open - 1);)
    {
    }
}
