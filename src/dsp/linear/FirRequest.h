#pragma once

#include "dsp/design/BandModel.h"
#include "dsp/EngineSettings.h"

namespace quarel
{
/**
    What a linear-phase kernel is for: both channels' bands and filters (none while the EQ is out), the link, the lane routing
    (mid/side halves or left/right) and the oversampling in use. The routing changes no tap, but a
    kernel's history is recorded in it, so a new routing takes a new kernel, warmed up in that routing.
*/
struct FirRequest
{
    BandSettings bands[2][4];
    int hpf[2] = { 0, 0 };
    int lpf[2] = { 0, 0 };
    bool linked = true;
    bool midSide = false;
    int os = 0;

    /** The request for an audio block's settings, with the oversampling choice the engine runs at. */
    static FirRequest fromSettings (const EngineSettings& settings, int osInUse) noexcept;

    /** The channel whose design a lane (0 or 1) plays. */
    int sourceOf (int lane) const noexcept { return lane == 1 && ! linked ? 1 : 0; }

    /** Exact comparison of everything a kernel depends on; a NaN counts as different. */
    bool designsSameAs (const FirRequest& other) const noexcept;
};
}
