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

    Pair view (ListenStage::View which, float l, float r) noexcept
    {
        switch (which)
        {
            case ListenStage::leftView: return { l, l };
            case ListenStage::rightView: return { r, r };
            case ListenStage::midView: return { (l + r) * 0.5f, (l + r) * 0.5f };
            case ListenStage::sideView: return { (l - r) * 0.5f, (l - r) * 0.5f };
            case ListenStage::wholePair: break;
        }
        return { l, r };
    }
}

ListenStage::View ListenStage::viewOf (const Settings& settings) noexcept
{
    const int choice = std::clamp (settings.listen, 0, 2);
    if (choice == both)
        return wholePair;
    if (settings.midSide)
        return choice == channelA ? midView : sideView;
    return choice == channelA ? leftView : rightView;
}

void ListenStage::prepare (double hostRate) noexcept
{
    listenStep = 1.0 / (0.01 * hostRate);
    reset();
}

void ListenStage::reset() noexcept
{
    listenFrom = wholePair;
    listenTo = wholePair;
    listenPosition = 1.0;
}

void ListenStage::jumpTo (const Settings& settings) noexcept
{
    listenFrom = listenTo = viewOf (settings);
    listenPosition = 1.0;
}

void ListenStage::process (float* l, float* r, int numSamples, const Settings& settings) noexcept
{
    const View target = viewOf (settings);
    if (target != listenTo && listenPosition >= 1.0)
    {
        listenFrom = listenTo;
        listenTo = target;
        listenPosition = 0.0;
    }
    if (isAtRest())
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = view (listenFrom, l[i], r[i]);
        const auto b = view (listenTo, l[i], r[i]);
        const auto p = (float) listenPosition;
        l[i] = a.left + (b.left - a.left) * p;
        r[i] = a.right + (b.right - a.right) * p;
        listenPosition = std::min (listenPosition + listenStep, 1.0);
    }
}
}
