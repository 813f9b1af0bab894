#include "StereoFft.h"

#include <fftw3.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define QUAREL_STEREO_FFT_SSE 1
#endif

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace quarel
{
namespace
{
    // Plans come from FFTW's estimate, never from timing: a plan picked by measurement depends on how busy
    // the computer is while it plans (and on whether measuring fits a time limit), so two exports of one
    // project could round differently. NO_BUFFERING, which changes no plan of these transforms, keeps out
    // plans that something else in the host process measured: FFTW takes a plan from wisdom only where the
    // wisdom was planned under every restriction the request makes. Plans are made once per size and
    // process and shared by every instance: FFTW's planner is not thread-safe, executing a plan is.
    constexpr unsigned planningFlags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;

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

    // Our plans go with the library. FFTW's own planner state stays: it is the process's, shared with every
    // other user of the system's FFTW in the host (another plug-in, or our other format), whose plans
    // fftwf_cleanup would leave undefined.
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

        // Planned on arrays of the same allocator as the instances' own, so on the same alignment.
        auto* in = reinterpret_cast<fftwf_complex*> (allocate (2 * size));
        auto* out = reinterpret_cast<fftwf_complex*> (allocate (2 * size));
        const auto pair = std::make_pair (fftwf_plan_dft_1d (size, in, out, FFTW_FORWARD, planningFlags),
                                          fftwf_plan_dft_1d (size, out, in, FFTW_BACKWARD, planningFlags));
        fftwf_free (in);
        fftwf_free (out);
        plans.emplace (size, pair);
        return pair;
    }
}

StereoFft::StereoFft (int size) : length (size), bins (size / 2 + 1)
{
    const auto plans = plansFor (size);
    forwardPlan = plans.first;
    inversePlan = plans.second;
    // FFTW's allocator aligns every array alike, as executing a shared plan on new arrays requires.
    signal = allocate (2 * length);
    spectrum = allocate (2 * length);
    const int paddedBins = (bins + 7) & ~7;
    for (int lane = 0; lane < 2; ++lane)
    {
        timeData[lane] = allocate (length);
        reData[lane] = allocate (paddedBins);
        imData[lane] = allocate (paddedBins);
    }
}

StereoFft::~StereoFft()
{
    fftwf_free (signal);
    fftwf_free (spectrum);
    for (int lane = 0; lane < 2; ++lane)
    {
        fftwf_free (timeData[lane]);
        fftwf_free (reData[lane]);
        fftwf_free (imData[lane]);
    }
}

// Z = A + iB with A, B the lanes' spectra, and conj (Z (-k)) = A - iB:
// A (k) = (Z (k) + conj Z (-k)) / 2, B (k) = (Z (k) - conj Z (-k)) / 2i.
static inline void splitBin (const float* z, int k, int mirror, float* aRe, float* aIm, float* bRe, float* bIm) noexcept
{
    const float zr = z[2 * k], zi = z[2 * k + 1];
    const float mr = z[2 * mirror], mi = z[2 * mirror + 1];
    aRe[k] = 0.5f * (zr + mr);
    aIm[k] = 0.5f * (zi - mi);
    bRe[k] = 0.5f * (zi + mi);
    bIm[k] = 0.5f * (mr - zr);
}

// The spectrum of A + iB at bin length - m, beyond the middle: conj A (m) + i conj B (m), as both lanes are real.
static inline void mirrorBin (float* z, int length, int m, const float* aRe, const float* aIm, const float* bRe, const float* bIm) noexcept
{
    z[2 * (length - m)] = aRe[m] + bIm[m];
    z[2 * (length - m) + 1] = bRe[m] - aIm[m];
}

void StereoFft::forward() noexcept
{
    {
        const float* __restrict a = timeData[0];
        const float* __restrict b = timeData[1];
        float* __restrict z = signal;
        for (int i = 0; i < length; ++i)
        {
            z[2 * i] = a[i];
            z[2 * i + 1] = b[i];
        }
    }
    fftwf_execute_dft (static_cast<fftwf_plan> (forwardPlan), reinterpret_cast<fftwf_complex*> (signal),
                       reinterpret_cast<fftwf_complex*> (spectrum));

    const float* z = spectrum;
    float* aRe = reData[0];
    float* aIm = imData[0];
    float* bRe = reData[1];
    float* bIm = imData[1];
    splitBin (z, 0, 0, aRe, aIm, bRe, bIm);
    int k = 1;
#if QUAREL_STEREO_FFT_SSE
    const __m128 half = _mm_set1_ps (0.5f);
    for (; k + 4 <= bins; k += 4)
    {
        const __m128 z0 = _mm_loadu_ps (z + 2 * k), z1 = _mm_loadu_ps (z + 2 * k + 4);
        const __m128 zr = _mm_shuffle_ps (z0, z1, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 zi = _mm_shuffle_ps (z0, z1, _MM_SHUFFLE (3, 1, 3, 1));
        // Bins length - k - 3 .. length - k, turned round to run with k.
        const int mirror = length - k - 3;
        const __m128 m0 = _mm_loadu_ps (z + 2 * mirror), m1 = _mm_loadu_ps (z + 2 * mirror + 4);
        const __m128 mr = _mm_shuffle_ps (m1, m0, _MM_SHUFFLE (0, 2, 0, 2));
        const __m128 mi = _mm_shuffle_ps (m1, m0, _MM_SHUFFLE (1, 3, 1, 3));
        _mm_storeu_ps (aRe + k, _mm_mul_ps (half, _mm_add_ps (zr, mr)));
        _mm_storeu_ps (aIm + k, _mm_mul_ps (half, _mm_sub_ps (zi, mi)));
        _mm_storeu_ps (bRe + k, _mm_mul_ps (half, _mm_add_ps (zi, mi)));
        _mm_storeu_ps (bIm + k, _mm_mul_ps (half, _mm_sub_ps (mr, zr)));
    }
#endif
    for (; k < bins; ++k)
        splitBin (z, k, length - k, aRe, aIm, bRe, bIm);
}

void StereoFft::inverse() noexcept
{
    const float* aRe = reData[0];
    const float* aIm = imData[0];
    const float* bRe = reData[1];
    const float* bIm = imData[1];
    {
        float* __restrict z = spectrum;
        for (int k = 0; k < bins; ++k)
        {
            z[2 * k] = aRe[k] - bIm[k];
            z[2 * k + 1] = aIm[k] + bRe[k];
        }
    }
    float* z = spectrum;
    int m = 1;
#if QUAREL_STEREO_FFT_SSE
    for (; m + 4 <= bins - 1; m += 4)
    {
        const __m128 re = _mm_add_ps (_mm_loadu_ps (aRe + m), _mm_loadu_ps (bIm + m));
        const __m128 im = _mm_sub_ps (_mm_loadu_ps (bRe + m), _mm_loadu_ps (aIm + m));
        // Bins length - m - 3 .. length - m take m + 3 .. m.
        const __m128 reDown = _mm_shuffle_ps (re, re, _MM_SHUFFLE (0, 1, 2, 3));
        const __m128 imDown = _mm_shuffle_ps (im, im, _MM_SHUFFLE (0, 1, 2, 3));
        _mm_storeu_ps (z + 2 * (length - m - 3), _mm_unpacklo_ps (reDown, imDown));
        _mm_storeu_ps (z + 2 * (length - m - 1), _mm_unpackhi_ps (reDown, imDown));
    }
#endif
    for (; m < bins - 1; ++m)
        mirrorBin (z, length, m, aRe, aIm, bRe, bIm);

    fftwf_execute_dft (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrum),
                       reinterpret_cast<fftwf_complex*> (signal));

    const float* __restrict w = signal;
    float* __restrict a = timeData[0];
    float* __restrict b = timeData[1];
    for (int i = 0; i < length; ++i)
    {
        a[i] = w[2 * i];
        b[i] = w[2 * i + 1];
    }
}
}
