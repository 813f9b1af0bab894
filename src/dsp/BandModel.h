#pragma once

namespace quarel
{
/** The design input of one band. */
struct BandSettings
{
    int band = 0;          // band index 0-3 within a channel
    bool shelf = false;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float bw = 5.0f;
    int type = -1;         // -1: the band's own shape
};

/** The knob gain at which the band's analogue peak reaches targetDb. */
float solveTrueGain (const BandSettings& settings, float targetDb);
}
