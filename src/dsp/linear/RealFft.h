#pragma once

namespace quarel
{
/**
    A real transform pair of one size on FFTW's single-precision planner, with its own aligned
    buffers and the spectrum kept as separate real and imaginary parts: fill time(), forward() leaves
    size / 2 + 1 bins in re() and im() (padded with zeros to a multiple of eight); fill those, inverse() leaves size samples, unscaled,
    in time().
    Planning happens in the constructor; forward and inverse neither allocate nor lock.
*/
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    int size() const noexcept { return length; }
    float* time() noexcept { return timeData; }
    float* re() noexcept { return reData; }
    float* im() noexcept { return imData; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    int length;
    int bins;
    float* timeData = nullptr;
    float* spectrumData = nullptr; // interleaved, as FFTW's fast plans want it
    float* reData = nullptr;
    float* imData = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
}
