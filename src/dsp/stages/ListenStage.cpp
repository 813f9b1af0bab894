/*
 * Maps a listen choice and a channel mode to a view of the stereo pair, and crossfades the output
 * linearly from the previous view to the new one, moving listenStep per sample. process starts a
 * new fade only once the previous one has reached its end, so a choice changed mid-fade is taken
 * up in a later block. jumpTo switches views with no fade. crossfadeHeardAlike is a static helper
 * for the EQ's mode crossfade and shares only the view mapping with the rest.
 */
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

    // Mid and side are halved sums and differences, and each single view goes to both outputs.
    // wholePair passes l and r through.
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

Lanes ListenStage::crossfadeHeardAlike (int listen, bool fromMidSide, bool toMidSide, Lanes from, Lanes to, double position) noexcept
{
    const auto q = Lanes::both (position);
    const View oldView = viewOf ({ listen, fromMidSide }), newView = viewOf ({ listen, toMidSide });
    // When the views match, for example while both channels are heard, the mode change is a plain
    // linear crossfade.
    if (oldView == newView)
        return (Lanes::both (1.0) - q) * from + q * to;

    // Each view as the weights it gives left and right; the pair solves both views giving the same signal.
    const auto weights = [] (View v) {
        switch (v)
        {
            case leftView: return Lanes (1.0, 0.0);
            case rightView: return Lanes (0.0, 1.0);
            case midView: return Lanes (0.5, 0.5);
            case sideView: return Lanes (0.5, -0.5);
            case wholePair: break;
        }
        return Lanes();
    };
    // Each view is the pair of weights it applies to left and right, such as (1, 0) for left or
    // (0.5, 0.5) for mid.
    const Lanes o = weights (oldView), n = weights (newView);
    const auto heard = [] (Lanes w, Lanes x) { return w.get (0) * x.get (0) + w.get (1) * x.get (1); };
    // This is what the listener should hear: the old view of the old output fading into the new
    // view of the new output.
    const double signal = (1.0 - position) * heard (o, from) + position * heard (n, to);
    // The result solves the two equations "old weights · x = signal" and "new weights · x =
    // signal". For left (1,0) to mid (0.5,0.5), det = 0.5 and x = (signal, signal), so both left
    // and mid are heard as signal.
    const double det = o.get (0) * n.get (1) - o.get (1) * n.get (0);
    return { signal * (n.get (1) - o.get (1)) / det, signal * (o.get (0) - n.get (0)) / det };
}

ListenStage::View ListenStage::viewOf (const Settings& settings) noexcept
{
    // Choices outside 0..2 are clamped, so a listen value of 5 acts as channel B.
    const int choice = std::clamp (settings.listen, 0, 2);
    if (choice == both)
        return wholePair;
    if (settings.midSide)
        return choice == channelA ? midView : sideView;
    return choice == channelA ? leftView : rightView;
}

void ListenStage::prepare (double hostRate) noexcept
{
    // The fade lasts 10 ms: at a host rate of 48000 that is 480 samples, with a step of 1/480.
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
    // A fade is started only once the previous one has finished. Until then the target waits, and
    // later blocks retry it.
    if (target != listenTo && listenPosition >= 1.0)
    {
        listenFrom = listenTo;
        listenTo = target;
        listenPosition = 0.0;
    }
    // Once the whole pair is reached and settled, the samples pass through untouched.
    if (isAtRest())
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = view (listenFrom, l[i], r[i]);
        const auto b = view (listenTo, l[i], r[i]);
        const auto p = (float) listenPosition;
        l[i] = a.left + (b.left - a.left) * p;
        r[i] = a.right + (b.right - a.right) * p;
        // Capping at 1 ends the fade exactly, which lets the next change start.
        listenPosition = std::min (listenPosition + listenStep, 1.0);
    }
}
}
