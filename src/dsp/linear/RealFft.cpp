#include "RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace quarel
{
namespace
{
    // Planning by measurement picks plans several times faster than estimating at the longest sizes;
    // the time limit keeps a first prepare short. Plans are made once per size and process and
    // shared: FFTW's planner is not thread-safe, executing a plan is.
    constexpr double planningSeconds = 0.02;

    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::pair<fftwf_plan, fftwf_plan> plansFor (int size)
    {
        static std::map<int, std::pair<fftwf_plan, fftwf_plan>> plans;
        const std::lock_guard<std::mutex> guard (plannerLock());
        auto found = plans.find (size);
        if (found != plans.end())
            return found->second;

        // Planning by measurement overwrites the arrays, so it gets its own.
        float* time = fftwf_alloc_real ((size_t) size);
        fftwf_complex* bins = fftwf_alloc_complex ((size_t) (size / 2 + 1));
        fftwf_set_timelimit (planningSeconds);
        const auto pair = std::make_pair (fftwf_plan_dft_r2c_1d (size, time, bins, FFTW_MEASURE),
                                          fftwf_plan_dft_c2r_1d (size, bins, time, FFTW_MEASURE));
        fftwf_free (time);
        fftwf_free (bins);
        plans.emplace (size, pair);
        return pair;
    }
}

RealFft::RealFft (int size) : length (size)
{
    const auto plans = plansFor (size);
    forwardPlan = plans.first;
    inversePlan = plans.second;
    // FFTW's allocator aligns every array alike, as executing a shared plan on new arrays requires.
    timeData = fftwf_alloc_real ((size_t) length);
    spectrumData = reinterpret_cast<float*> (fftwf_alloc_complex ((size_t) (length / 2 + 1)));
    std::memset (timeData, 0, sizeof (float) * (size_t) length);
    std::memset (spectrumData, 0, sizeof (float) * (size_t) (length + 2));
}

RealFft::~RealFft()
{
    fftwf_free (timeData);
    fftwf_free (spectrumData);
}

void RealFft::forward() noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), timeData, reinterpret_cast<fftwf_complex*> (spectrumData));
}

void RealFft::inverse() noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrumData), timeData);
}
}
