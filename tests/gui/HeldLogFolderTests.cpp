#include "GuiRig.h"
#include "../unit/LockHolder.h"

#include "vesk/log/LogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

namespace
{
    int preparedLines()
    {
        juce::StringArray lines;
        vesk::log::file().readLines (lines);
        int count = 0;
        for (const auto& line : lines)
            count += line.substring (20).startsWith ("Prepared ") ? 1 : 0;
        return count;
    }

    // A host's steps up to a shown editor: the processor made and prepared, the editor opened in its window.
    double prepareAndOpenMs()
    {
        const auto start = std::chrono::steady_clock::now();
        GuiRig rig;
        rig.openEditor();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return std::chrono::duration<double, std::milli> (elapsed).count();
    }
}

// Another process holding the log folder (a stopped or debugged host, a hung network home, any tool) while a
// host prepares the processor and opens the editor: neither waits for it, and the "Prepared" line reaches the
// log once the holder lets go.
TEST (HeldLogFolder, PrepareAndEditorOpenDoNotWaitForIt)
{
    ASSERT_TRUE (vesk::log::folder().createDirectory());
    // The first ones load fonts and images and fill the caches: not a fair measure.
    prepareAndOpenMs();
    prepareAndOpenMs();
    const auto freeMs = prepareAndOpenMs();
    const int writtenBefore = preparedLines();
    ASSERT_EQ (writtenBefore, 3);

    LockHolder holder (vesk::log::folder());
    ASSERT_TRUE (holder.holds()) << "flock (util-linux) runs";
    const auto heldMs = prepareAndOpenMs();
    std::cout << "prepare and editor open: " << freeMs << " ms, with the log folder held elsewhere " << heldMs << " ms\n";
    EXPECT_LT (heldMs, freeMs * 1.5 + 500.0) << "no longer than without the holder";
    EXPECT_EQ (preparedLines(), writtenBefore) << "nothing written past the lock";

    holder.release();
    EXPECT_TRUE (GuiRig::pumpUntil ([&] { return preparedLines() == writtenBefore + 1; }, 10000))
        << "the line follows once the folder is free";
}
