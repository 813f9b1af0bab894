// Prints the time of one full EQ MATCH fit (four bands over three passes, then the filters) on synthetic
// spectra: a source with a 1/f tilt and a reference that is the source through a low cut, a mid dip and an
// air boost.
#include "dsp/MatchAnalyser.h"
#include "dsp/MatchFit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quarel;

int main()
{
    constexpr double rate = 48000.0;
    std::vector<double> source ((size_t) MatchAnalyser::numBins), reference (source.size());
    for (size_t j = 0; j < source.size(); ++j)
    {
        const double f = std::max (1.0, (double) j * rate / MatchAnalyser::frameSize);
        source[j] = 1.0 / f;
        const double lowCut = std::pow (f / 80.0, 4.0) / (1.0 + std::pow (f / 80.0, 4.0));
        const double dip = 1.0 - 0.5 * std::exp (-std::pow (std::log2 (f / 900.0), 2.0));
        const double air = 1.0 + 3.0 * f * f / (f * f + 9000.0 * 9000.0);
        reference[j] = source[j] * lowCut * dip * dip * air;
    }

    std::vector<double> times;
    MatchResult result;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        result = fitMatchBands (reference, source, rate, 1.0);
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (times.begin(), times.end());

    std::printf ("EQ MATCH full fit: best %.1f ms, median %.1f ms (5 runs, %zu centres)\n",
                 times.front(), times[times.size() / 2], result.centres.size());
    std::printf ("weighted rms error: %.2f dB before, %.2f dB after; hpf %d, lpf %d\n",
                 result.initialRms, result.finalRms, result.hpf, result.lpf);
    for (size_t i = 0; i < result.bands.size(); ++i)
    {
        const auto& b = result.bands[i];
        std::printf ("band %zu: %s %s %+.1f dB bw %.1f at %.0f Hz\n", i + 1, b.on ? "on " : "off",
                     b.shelf ? "shelf" : "bell ", b.gainDb, b.bw, b.freqHz);
    }
    return 0;
}
