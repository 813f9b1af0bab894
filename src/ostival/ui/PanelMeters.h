#pragma once

#include <array>
#include <cstddef>

namespace ostival::ui
{
/**
    The screen's four level meters (input left, input right, output left, output right), 0 to 1 over
    -60 to 0 dBFS. A new peak lifts a meter at once; without one it falls 0.6 of the scale per second.
*/
class PanelMeters
{
public:
    static constexpr float fallPerSecond = 0.6f;

    /** The meter reading of a linear peak: 0 at -60 dBFS and below (and for 0 or NaN), 1 at 0 dBFS and above. */
    static float levelOf (float peak) noexcept;

    /** One tick: the four peaks taken since the last one, dt seconds after it. */
    void update (const std::array<float, 4>& peaks, double dt) noexcept;

    float level (int meter) const noexcept { return levels[(std::size_t) meter]; }

private:
    std::array<float, 4> levels {};
};
}
