/*
 * Copies channel A's band and filter parameters onto channel B when the user, in one mode gesture,
 * moves the mode off 0 (Link). Gesture begin records the gesture's thread, modeChanged flags a
 * departure from Link seen on that thread, and gesture end runs the copy once. A state being
 * applied suppresses both the gesture tracking and the copy.
 */
#include "UserLinkCopy.h"

#include "ParamIds.h"
#include "ParameterLayout.h"

#include <cmath>
#include <thread>

// Band parameters fill indices in band-major order: band is index / numBandKinds and kind is index
// % numBandKinds.
juce::String UserLinkCopy::idOf (int channel, int index)
{
    if (index == hpfIndex)
        return channel == 0 ? ParamIds::hpfA : ParamIds::hpfB;
    if (index == lpfIndex)
        return channel == 0 ? ParamIds::lpfA : ParamIds::lpfB;
    return quarel::bandParamId (channel, index / ParamIds::numBandKinds, index % ParamIds::numBandKinds);
}

UserLinkCopy::UserLinkCopy (juce::AudioProcessorValueTreeState& p, std::function<bool()> applying)
    : parameters (p), mode (p.getParameter (ParamIds::mode)), applyingState (std::move (applying))
{
    jassert (mode != nullptr);
    // Registered for gesture callbacks until the destructor removes it.
    parameters.processor.addListener (this);
}

UserLinkCopy::~UserLinkCopy()
{
    parameters.processor.removeListener (this);
}

void UserLinkCopy::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // Only mode gestures count, and none begun while a state is being applied.
    if (mode == nullptr || parameterIndex != mode->getParameterIndex() || applyingState())
        return;
    gestureThread = juce::Thread::getCurrentThreadId();
    // In Link channel B is not heard, so this matters only once the gesture leaves Link.
    bPlaysA = std::lround (mode->convertFrom0to1 (mode->getValue())) == 0;
}

void UserLinkCopy::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    // A gesture end from another thread than the one that began it is ignored.
    if (mode == nullptr || parameterIndex != mode->getParameterIndex() || gestureThread.load() != juce::Thread::getCurrentThreadId())
        return;
    // exchange clears the flag, so one gesture triggers at most one copy.
    if (leftLinkInGesture.exchange (false))
        copyChannelAToB();
    gestureThread = nullptr;
    bPlaysA = false;
}

void UserLinkCopy::modeChanged (int oldMode, int newMode) noexcept
{
    // Only leaving mode 0 counts; returning to Link or moving between other modes copies nothing.
    if (oldMode == 0 && newMode != 0 && gestureThread.load() == juce::Thread::getCurrentThreadId())
        leftLinkInGesture = true;
}

void UserLinkCopy::copyChannelAToB()
{
    // Published so that waitForRunningCopy on other threads can wait for this copy to finish.
    copyThread = juce::Thread::getCurrentThreadId();
    // A state restore starting mid-copy stops the loop at the next parameter.
    for (int i = 0; i < count && ! applyingState(); ++i)
    {
        auto* source = parameters.getParameter (idOf (0, i));
        auto* destination = parameters.getParameter (idOf (1, i));
        // A and B have the same ranges, so the normalised value carries the plain one over exactly.
        if (std::abs (source->getValue() - destination->getValue()) > 1.0e-7f)
        {
            destination->beginChangeGesture();
            destination->setValueNotifyingHost (source->getValue());
            destination->endChangeGesture();
        }
    }
    copyThread = nullptr;
}

void UserLinkCopy::waitForRunningCopy() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    // The copying thread itself returns at once, so a wait issued from inside the copy cannot spin
    // forever.
    for (auto running = copyThread.load(); running != nullptr && running != self; running = copyThread.load())
        std::this_thread::yield();
}
