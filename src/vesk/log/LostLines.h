#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vesk::log
{
    /** Why a line was left out of the log. */
    enum class LossCause
    {
        lockedElsewhere,   // another process held the log folder while the waiting lines passed their bound
        sizeLimit,         // a log folder that cannot be locked is never rotated: the file stopped at its limit
        rotationFailed,    // the log was due to be rotated, and the folder refused it: the file stopped at its limit
        failedWrite        // the folder or file could not be made or opened, or the disk took no more
    };

    /** The lines left out of the log since the last line written, counted by cause. */
    class LostLines
    {
    public:
        void add (LossCause cause, int count = 1) noexcept;
        void add (const LostLines& other) noexcept;

        bool any() const noexcept { return total() > 0; }
        int total() const noexcept;

        /** The message of the note that stands in the log for these lines, e.g. "3 log lines lost before this
            one: 3 while another process held the log folder locked"; each cause with a count above 0, in the
            order of LossCause, after "; ". */
        juce::String note() const;

    private:
        std::array<int, 4> counts {};
    };
}
