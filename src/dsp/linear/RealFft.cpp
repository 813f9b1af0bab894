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

    float* allocate (int count)
    {
        float* p = fftwf_alloc_real ((size_t) count);
        std::memset (p, 0, sizeof (float) * (size_t) count);
        return p;
    }

    // Destroyed at exit with FFTW's planner, so that nothing of it outlives the library.
    struct PlanCache
    {
        std::map<int, std::pair<fftwf_plan, fftwf_plan>> plans;

        ~PlanCache()
        {
            for (auto& entry : plans)
            {
                fftwf_destroy_plan (entry.second.first);
                fftwf_destroy_plan (entry.second.second);
            }
            fftwf_cleanup();
        }
    };

    std::pair<fftwf_plan, fftwf_plan> plansFor (int size)
    {
        static PlanCache cache;
        auto& plans = cache.plans;
        const std::lock_guard<std::mutex> guard (plannerLock());
        auto found = plans.find (size);
        if (found != plans.end())
            return found->second;

        // Planning by measurement overwrites the arrays, so it gets its own.
        const int bins = size / 2 + 1;
        float* time = allocate (size);
        float* re = allocate (bins);
        float* im = allocate (bins);
        fftwf_iodim dim { size, 1, 1 };
        fftwf_set_timelimit (planningSeconds);
        const auto pair = std::make_pair (fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, time, re, im, FFTW_MEASURE),
                                          fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, re, im, time, FFTW_MEASURE));
        fftwf_free (time);
        fftwf_free (re);
        fftwf_free (im);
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
    timeData = allocate (length);
    // Whole vectors of four past the last bin, so that callers may run vector loops over the spectrum.
    const int bins = ((length / 2 + 1) + 3) & ~3;
    reData = allocate (bins);
    imData = allocate (bins);
}

RealFft::~RealFft()
{
    fftwf_free (timeData);
    fftwf_free (reData);
    fftwf_free (imData);
}

void RealFft::forward() noexcept
{
    fftwf_execute_split_dft_r2c (static_cast<fftwf_plan> (forwardPlan), timeData, reData, imData);
}

void RealFft::inverse() noexcept
{
    fftwf_execute_split_dft_c2r (static_cast<fftwf_plan> (inversePlan), reData, imData, timeData);
}
}
