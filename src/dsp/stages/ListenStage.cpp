#include "ListenStage.h"

#include <algorithm>

namespace quarel
{
namespace
{
    struct Pair
    {
        float left, right;
    };

    Pair view (int which, float left, float right, bool midSide) noexcept
    {
        if (which == ListenStage::both)
            return { left, right };
        if (midSide)
        {
            const float v = which == ListenStage::channelA ? (left + right) * 0.5f : (left - right) * 0.5f;
            return { v, v };
        }
        const float v = which == ListenStage::channelA ? left : right;
        return { v, v };
    }
}

void ListenStage::prepare (double hostRate) noexcept
{
    listenStep = 1.0 / (0.01 * hostRate);
    reset();
}

void ListenStage::reset() noexcept
{
    listenFrom = both;
    listenTo = both;
    listenPosition = 1.0;
}

void ListenStage::process (float* left, float* right, int numSamples, const Settings& settings) noexcept
{
    const int choice = std::clamp (settings.listen, 0, 2);
    if (choice != listenTo && listenPosition >= 1.0)
    {
        listenFrom = listenTo;
        listenTo = choice;
        listenPosition = 0.0;
    }
    if (isAtRest())
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = view (listenFrom, left[i], right[i], settings.midSide);
        const auto b = view (listenTo, left[i], right[i], settings.midSide);
        const auto p = (float) listenPosition;
        left[i] = a.left + (b.left - a.left) * p;
        right[i] = a.right + (b.right - a.right) * p;
        listenPosition = std::min (listenPosition + listenStep, 1.0);
    }
}
}
