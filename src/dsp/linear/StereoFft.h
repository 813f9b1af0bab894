#pragma once

namespace quarel
{
/**
    Two real signals of one length transformed together, as the real and imaginary parts of one
    complex transform on FFTW: its complex plans run two to three times faster than two real ones
    at the lengths the convolution uses. Fill time (0) and time (1), and forward() leaves each
    lane's size / 2 + 1 bins in re (lane) and im (lane) (zeros after them up to a multiple of
    eight); fill those, and inverse() leaves each lane's size samples, unscaled, in time (lane).
    Planning happens in the constructor; forward and inverse neither allocate nor lock.
*/
class StereoFft
{
public:
    explicit StereoFft (int size);
    ~StereoFft();

    int size() const noexcept { return length; }
    float* time (int lane) noexcept { return timeData[lane]; }
    float* re (int lane) noexcept { return reData[lane]; }
    float* im (int lane) noexcept { return imData[lane]; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    int length;
    int bins;
    float* timeData[2] {};
    float* reData[2] {};
    float* imData[2] {};
    float* signal = nullptr;   // interleaved complex: lane 0 real, lane 1 imaginary
    float* spectrum = nullptr; // interleaved complex, the whole circle of bins
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    StereoFft (const StereoFft&) = delete;
    StereoFft& operator= (const StereoFft&) = delete;
};
}
