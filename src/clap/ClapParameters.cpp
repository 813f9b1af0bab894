/*
 * Maps the processor's JUCE parameters onto CLAP's parameter model. The constructor gives each
 * parameter one entry holding a hashed id and its last step index. It then builds an (id, index)
 * table sorted for binary search in indexOf, and throws if two ids are equal. toNormalised and
 * fromNormalised convert between host units (a step index for stepped parameters, 0 to 1
 * otherwise) and JUCE's normalised value. getInfo, currentValue, valueToText and textToValue are
 * built on these conversions.
 */
#include "ClapParameters.h"

#include <algorithm>
#include <cmath>

namespace quarel::clap
{
namespace
{
    // Choice lists beyond this are treated as continuous: a host would draw no useful steps.
    constexpr int maxSteps = 4096;

    // copyToUTF8 truncates to the capacity, and the last byte is forced to 0 so the text is always
    // terminated. A zero capacity returns first so that capacity - 1 cannot wrap.
    void copyText (char* destination, size_t capacity, const juce::String& text)
    {
        if (capacity == 0)
            return;
        text.copyToUTF8 (destination, capacity);
        destination[capacity - 1] = 0;
    }
}

ClapParameters::ClapParameters (juce::AudioProcessor& processor) : bypass (processor.getBypassParameter())
{
    for (auto* parameter : processor.getParameters())
        entries.push_back ({ parameter, idFor (parameterIdOf (*parameter)), lastStepOf (*parameter) });

    // Built after every entry exists, so each stored index points into entries.
    for (int i = 0; i < count(); ++i)
        sortedIds.emplace_back (entries[(size_t) i].id, i);
    std::sort (sortedIds.begin(), sortedIds.end());

    // Two parameter IDs with one hash would make one of them unreachable for the host.
    const auto clash = std::adjacent_find (sortedIds.begin(), sortedIds.end(),
                                           [] (const auto& a, const auto& b) { return a.first == b.first; });
    if (clash != sortedIds.end())
        throw std::logic_error ("parameter ids collide");
}

clap_id ClapParameters::idFor (const juce::String& parameterId) noexcept
{
    // Masking the top bit keeps ids in 0 to 0x7fffffff; for example, a hash of -1 gives
    // 0x7fffffff. An id can therefore never equal CLAP_INVALID_ID (UINT32_MAX).
    return (clap_id) parameterId.hashCode() & 0x7fffffffu;
}

juce::String ClapParameters::parameterIdOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    // A parameter without a string ID falls back to its index as text, so its id depends on its
    // position.
    return juce::String (parameter.getParameterIndex());
}

int ClapParameters::lastStepOf (const juce::AudioProcessorParameter& parameter)
{
    const int steps = parameter.getNumSteps();
    // For example, a choice with 3 steps gives 2, so the host range is 0 to 2. A continuous
    // parameter, or a discrete one with more than 4096 steps, gives 0.
    return (parameter.isDiscrete() || parameter.isBoolean()) && steps >= 2 && steps <= maxSteps ? steps - 1 : 0;
}

bool ClapParameters::getInfo (int index, clap_param_info_t& info) const
{
    if (index < 0 || index >= count())
        return false;

    const auto& entry = entries[(size_t) index];
    auto& parameter = *entry.parameter;

    // Zeroing first clears flags and every field this method does not set.
    info = {};
    info.id = entry.id;
    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (entry.lastStep > 0)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (entry.lastStep > 0 && ! parameter.isBoolean())
        info.flags |= CLAP_PARAM_IS_ENUM;
    if (&parameter == bypass)
        info.flags |= CLAP_PARAM_IS_BYPASS;

    copyText (info.name, sizeof (info.name), parameter.getName ((int) CLAP_NAME_SIZE - 1));
    info.min_value = 0.0;
    info.max_value = entry.lastStep > 0 ? (double) entry.lastStep : 1.0;
    // The default is reported in host units, like the range above.
    info.default_value = fromNormalised (index, parameter.getDefaultValue());
    return true;
}

int ClapParameters::indexOf (clap_id id) const noexcept
{
    // Indices are never negative, so (id, 0) sorts at or before the one pair with that id, and
    // lower_bound lands on it when it exists.
    const auto it = std::lower_bound (sortedIds.begin(), sortedIds.end(), std::make_pair (id, 0));
    return it != sortedIds.end() && it->first == id ? it->second : -1;
}

float ClapParameters::toNormalised (int index, double hostValue) const noexcept
{
    if (std::isnan (hostValue))
        return -1.0f;

    const int lastStep = entries[(size_t) index].lastStep;
    if (lastStep > 0)
        return (float) (std::round (juce::jlimit (0.0, (double) lastStep, hostValue)) / lastStep);
    return (float) juce::jlimit (0.0, 1.0, hostValue);
}

double ClapParameters::fromNormalised (int index, float normalised) const noexcept
{
    const int lastStep = entries[(size_t) index].lastStep;
    const double clamped = juce::jlimit (0.0, 1.0, (double) normalised);
    // For example, 0.6 with lastStep 2 becomes 1.2, which rounds to step 1.
    return lastStep > 0 ? std::round (clamped * lastStep) : clamped;
}

double ClapParameters::currentValue (int index) const
{
    // The index is not checked here, so callers must pass one below count().
    return fromNormalised (index, entries[(size_t) index].parameter->getValue());
}

juce::String ClapParameters::valueToText (int index, double hostValue, int maxLength) const
{
    const float normalised = toNormalised (index, hostValue);
    // The -1 from a NaN host value gives empty text instead of a formatted value.
    if (normalised < 0.0f)
        return {};
    return entries[(size_t) index].parameter->getText (normalised, maxLength);
}

double ClapParameters::textToValue (int index, const juce::String& text) const
{
    // getValueForText yields a normalised value, which is turned into host units.
    return fromNormalised (index, entries[(size_t) index].parameter->getValueForText (text));
}
}
