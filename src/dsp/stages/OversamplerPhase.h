#pragma once

#include <vector>

namespace quarel
{
/**
    The excess phase of the oversampling chain of choice k (0 1x, 1 2x, 4x) around a linear-phase
    EQ at the given design factor: the EQ's own 2x stage when the factor is 2, and the drive and iron
    stages' oversamplers for k > 0. Measured from the chain's impulse response and returned as 4097
    values in bins of the host rate / 8192, with the pure delay of latency host samples removed.
    Empty when there is no chain (factor 1 and 1x).
*/
std::vector<float> measureOversampler (int designFactor, int k, int latency);
}
