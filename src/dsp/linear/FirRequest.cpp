#include "FirRequest.h"

namespace quarel
{
FirRequest FirRequest::fromSettings (const EngineSettings& settings, int osInUse) noexcept
{
    FirRequest r;
    for (int ch = 0; ch < 2; ++ch)
    {
        // EQ out plays a flat kernel: only the phase correction, so that it still lines up with the dry signal.
        for (int b = 0; b < 4; ++b)
            r.bands[ch][b] = settings.eqIn ? designInput (settings.bands[ch][b], b) : BandSettings { b };
        r.hpf[ch] = settings.eqIn ? settings.hpf[ch] : 0;
        r.lpf[ch] = settings.eqIn ? settings.lpf[ch] : 0;
    }
    r.linked = settings.mode == 0;
    r.midSide = settings.mode == 2;
    r.os = osInUse;
    return r;
}

bool FirRequest::designsSameAs (const FirRequest& other) const noexcept
{
    // Lane 1 plays channel A's design while linked: channel B's values then change no tap, and channel B
    // holding A's values plays the same kernel linked or not.
    for (int lane = 0; lane < 2; ++lane)
    {
        const int ch = sourceOf (lane), otherCh = other.sourceOf (lane);
        for (int b = 0; b < 4; ++b)
        {
            const auto& x = bands[ch][b];
            const auto& y = other.bands[otherCh][b];
            if (x.shelf != y.shelf || ! (x.freqHz == y.freqHz) || ! (x.gainDb == y.gainDb) || ! (x.bw == y.bw))
                return false;
        }
        if (hpf[ch] != other.hpf[otherCh] || lpf[ch] != other.lpf[otherCh])
            return false;
    }
    return midSide == other.midSide && os == other.os;
}
}
