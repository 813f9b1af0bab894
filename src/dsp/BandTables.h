#pragma once

// The hardware's fixed values: the frequency detents of each band and the filter corners of
// each HPF/LPF position (index 0 is Off). The processor's parameters index into these.
namespace quarel
{
    inline constexpr float kFreqDetents[4][11] = {
        { 22.0f, 33.0f, 47.0f, 68.0f, 100.0f, 150.0f, 220.0f, 330.0f, 470.0f, 680.0f, 1000.0f },
        { 82.0f, 120.0f, 180.0f, 270.0f, 390.0f, 560.0f, 820.0f, 1200.0f, 1800.0f, 2700.0f, 3900.0f },
        { 220.0f, 330.0f, 470.0f, 680.0f, 1000.0f, 1500.0f, 2200.0f, 3300.0f, 4700.0f, 6800.0f, 10000.0f },
        { 560.0f, 820.0f, 1200.0f, 1800.0f, 2700.0f, 3900.0f, 5600.0f, 8200.0f, 12000.0f, 16000.0f, 27000.0f },
    };

    inline constexpr float kHpfCorners[8] = { 0.0f, 12.0f, 16.0f, 22.0f, 39.0f, 68.0f, 120.0f, 220.0f };
    inline constexpr float kLpfCorners[8] = { 0.0f, 40000.0f, 27000.0f, 18000.0f, 12000.0f, 9000.0f, 7500.0f, 6000.0f };
}
