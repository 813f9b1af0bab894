/*
 * Counts dropped log lines, one counter per LossCause, and turns the counts into the text of a
 * single note that stands in for them. Another LostLines can be merged in, total() sums every
 * cause, and note() lists each cause with a nonzero count in enum order behind the grand total.
 */
#include "LostLines.h"

namespace vesk::log
{
namespace
{
    // Gives the clause that follows a count; each text starts with a space so it reads straight
    // after the number.
    const char* describe (LossCause cause)
    {
        switch (cause)
        {
            case LossCause::lockedElsewhere: return " while another process held the log folder locked";
            case LossCause::sizeLimit:       return " at the size limit, since a log folder that cannot be locked is never rotated";
            case LossCause::rotationFailed:  return " at the size limit, since rotating the log failed";
            case LossCause::failedWrite:     return " because writing them failed";
        }
        // Reached only for a value outside the enum, which adds an empty clause.
        return "";
    }
}

void LostLines::add (LossCause cause, int count) noexcept
{
    // The enumerator's value indexes counts directly, so the enum and the array of four must keep
    // the same length and order.
    counts[(size_t) cause] += count;
}

void LostLines::add (const LostLines& other) noexcept
{
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] += other.counts[i];
}

int LostLines::total() const noexcept
{
    int sum = 0;
    for (auto count : counts)
        sum += count;
    return sum;
}

juce::String LostLines::note() const
{
    juce::StringArray causes;
    for (auto cause : { LossCause::lockedElsewhere, LossCause::sizeLimit, LossCause::rotationFailed, LossCause::failedWrite })
        if (const auto count = counts[(size_t) cause]; count > 0)
            causes.add (juce::String (count) + describe (cause));

    const auto sum = total();
    // Example: 2 for sizeLimit and 1 for failedWrite give "3 log lines lost before this one: 2 at
    // the size limit, ...; 1 because writing them failed". A sum of 1 takes the singular "log
    // line".
    return juce::String (sum) + (sum == 1 ? " log line" : " log lines") + " lost before this one: " + causes.joinIntoString ("; ");
}
}
