#pragma once

#include <vector>

namespace quarel
{
/**
    A real-to-complex transform pair of one size on FFTW's single-precision planner, with its own
    aligned buffers: fill time(), forward() leaves size / 2 + 1 bins in spectrum() (re, im pairs);
    fill spectrum(), inverse() leaves size samples, unscaled, in time(). Planning happens in the
    constructor; forward and inverse neither allocate nor lock.
*/
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    int size() const noexcept { return length; }
    float* time() noexcept { return timeData; }
    float* spectrum() noexcept { return spectrumData; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    int length;
    float* timeData = nullptr;
    float* spectrumData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
}
