#pragma once

#include <juce_core/juce_core.h>

// Pink noise (a sum of one-pole filtered white noise, after Paul Kellet), reproducible from its seed.
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed) : random (seed) {}

    float next()
    {
        const double white = 2.0 * random.nextDouble() - 1.0;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return (float) pink;
    }

private:
    juce::Random random;
    double b[7] {};
};
