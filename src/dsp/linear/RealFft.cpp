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

    fftwf_complex* allocateComplex (int count)
    {
        fftwf_complex* p = fftwf_alloc_complex ((size_t) count);
        std::memset (p, 0, sizeof (fftwf_complex) * (size_t) count);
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

    // FFTW's vector code serves interleaved spectra only: its plans for separate real and imaginary
    // arrays run two to three times slower at the sizes the convolution uses. So the transforms run
    // interleaved, and the spectrum is split and joined around them.
    std::pair<fftwf_plan, fftwf_plan> plansFor (int size)
    {
        static PlanCache cache;
        auto& plans = cache.plans;
        const std::lock_guard<std::mutex> guard (plannerLock());
        auto found = plans.find (size);
        if (found != plans.end())
            return found->second;

        // Planning by measurement overwrites the arrays, so it gets its own.
        float* time = allocate (size);
        fftwf_complex* spectrum = allocateComplex (size / 2 + 1);
        fftwf_set_timelimit (planningSeconds);
        const auto pair = std::make_pair (fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_MEASURE),
                                          fftwf_plan_dft_c2r_1d (size, spectrum, time, FFTW_MEASURE));
        fftwf_free (time);
        fftwf_free (spectrum);
        plans.emplace (size, pair);
        return pair;
    }
}

RealFft::RealFft (int size) : length (size), bins (size / 2 + 1)
{
    const auto plans = plansFor (size);
    forwardPlan = plans.first;
    inversePlan = plans.second;
    // FFTW's allocator aligns every array alike, as executing a shared plan on new arrays requires.
    timeData = allocate (length);
    spectrumData = allocate (2 * bins);
    // Whole vectors of eight past the last bin, so that callers may run vector loops over the spectrum.
    const int paddedBins = (bins + 7) & ~7;
    reData = allocate (paddedBins);
    imData = allocate (paddedBins);
}

RealFft::~RealFft()
{
    fftwf_free (timeData);
    fftwf_free (spectrumData);
    fftwf_free (reData);
    fftwf_free (imData);
}

void RealFft::forward() noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), timeData, reinterpret_cast<fftwf_complex*> (spectrumData));
    const float* __restrict pairs = spectrumData;
    float* __restrict re = reData;
    float* __restrict im = imData;
    for (int k = 0; k < bins; ++k)
    {
        re[k] = pairs[2 * k];
        im[k] = pairs[2 * k + 1];
    }
}

void RealFft::inverse() noexcept
{
    float* __restrict pairs = spectrumData;
    const float* __restrict re = reData;
    const float* __restrict im = imData;
    for (int k = 0; k < bins; ++k)
    {
        pairs[2 * k] = re[k];
        pairs[2 * k + 1] = im[k];
    }
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrumData), timeData);
}
}
