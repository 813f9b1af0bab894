#pragma once

#include "dsp/design/BandModel.h"
#include "dsp/EngineSettings.h"

namespace quarel
{
/** What a linear-phase kernel is designed from: both channels' bands and filters, the link and the oversampling in use. */
struct FirRequest
{
    BandSettings bands[2][4];
    int hpf[2] = { 0, 0 };
    int lpf[2] = { 0, 0 };
    bool linked = true;
    int os = 0;

    /** The request for an audio block's settings, with the oversampling choice the engine runs at. */
    static FirRequest fromSettings (const EngineSettings& settings, int osInUse) noexcept;

    /** Exact comparison of everything a kernel depends on; a NaN counts as different. */
    bool designsSameAs (const FirRequest& other) const noexcept;
};
}
