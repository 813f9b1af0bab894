#pragma once

#include <complex>

namespace quarel
{
/** The frequencies on which a band's numerator is fitted, with their powers of z^-1 precomputed. */
struct FitGrid
{
    static constexpr int kMaxPoints = 14;
    static constexpr int kPowers = 6;  // z^0 to z^-5

    int count = 0;
    std::complex<double> s[kMaxPoints];                // analogue frequency j 2 pi f
    std::complex<double> zPowers[kMaxPoints][kPowers];  // z^-k at the same frequency
    double weight[kMaxPoints] {};

    void clear() { count = 0; }

    /** Appends one point; ignored when the grid is full. */
    void addPoint (double rate, double hz, double pointWeight);

    /** Appends n points spaced logarithmically from lo to hi, both included. */
    void addLogPoints (double rate, int n, double lo, double hi, double pointWeight);
};

/** z^-0 ... z^-(count - 1) at hz for the given rate. */
void fillPowersOfZ (double hz, double rate, std::complex<double>* powers, int count);
}
