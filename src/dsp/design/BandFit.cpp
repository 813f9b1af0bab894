/*
 * Fits a digital section to an analogue prototype. The prototype's poles, mapped into the z plane,
 * fix the denominator. A weighted least-squares solve over one frequency grid then gives the
 * numerator. fitBand tries grids in a fixed candidate order and accepts the first fit whose
 * passivity margin reaches the group's threshold. Failing that, it keeps the fit with the highest
 * margin.
 */
#include "BandFit.h"

#include "dsp/DspMath.h"
#include "LeastSquares.h"

#include <algorithm>
#include <cmath>

namespace quarel
{
namespace
{
    using cd = std::complex<double>;
    // A denominator with N poles has N + 1 coefficients.
    constexpr int maxPoles = DigitalSection::kMaxDenominator - 1;

    struct Poles
    {
        cd p[maxPoles];
        int count = 0;

        void add (cd pole)
        {
            // Poles beyond capacity are dropped without notice.
            if (count < maxPoles)
                p[count++] = pole;
        }

        // A pole on or right of the imaginary axis (a zero or negative frequency) would map onto or outside
        // the unit circle.
        bool allDecay() const
        {
            // The negated comparison also rejects a NaN real part.
            for (int i = 0; i < count; ++i)
                if (! (p[i].real() < 0.0) || ! std::isfinite (p[i].imag()))
                    return false;
            return true;
        }
    };

    Poles analoguePoles (const AnalogPrototype& proto)
    {
        Poles poles;
        for (int i = 0; i < proto.count && i < AnalogPrototype::kMaxSections; ++i)
        {
            const auto& s = proto.sections[i];
            if (s.kind == AnalogSection::lowPass1 || s.kind == AnalogSection::highPass1)
            {
                poles.add (-s.w);
                continue;
            }
            // The sign of e decides the pole shape. For q > 0.5 the poles are a conjugate pair c ±
            // j w sqrt(e); for q < 0.5 they are two real poles. For q = 0.7071, e ≈ 0.5, so the
            // poles are -0.707 w ± j 0.707 w.
            const double e = 1.0 - 1.0 / (4.0 * s.q * s.q);
            const double c = -s.w / (2.0 * s.q);
            const double spread = s.w * std::sqrt (std::abs (e));
            const cd offset = e >= 0.0 ? cd (0.0, spread) : cd (spread, 0.0);
            poles.add (c + offset);
            poles.add (c - offset);
        }
        return poles;
    }

    // Matched z where the pole is well below Nyquist, bilinear above.
    cd digitalPole (cd p, double rate)
    {
        // |p| / 2π is the pole's frequency in Hz; at 48 kHz the switch to bilinear happens at 21.6
        // kHz.
        if (std::abs (p) / kTwoPi < 0.45 * rate)
            return std::exp (p / rate);
        return (1.0 + p / (2.0 * rate)) / (1.0 - p / (2.0 * rate));
    }

    void placeDenominator (const Poles& poles, double rate, DigitalSection& s)
    {
        // The polynomial starts as 1 and is multiplied by one factor per pole. The descending k
        // loop reads poly[k - 1] before it is updated.
        cd poly[DigitalSection::kMaxDenominator] = { 1.0 };
        for (int i = 0; i < poles.count; ++i)
        {
            const cd z = digitalPole (poles.p[i], rate);
            for (int k = i + 1; k >= 1; --k)
                poly[k] -= z * poly[k - 1];
        }
        // Poles are real or come in conjugate pairs, and both mappings keep conjugates paired, so
        // the imaginary parts cancel up to rounding.
        for (int k = 0; k < DigitalSection::kMaxDenominator; ++k)
            s.a[k] = k <= poles.count ? poly[k].real() : 0.0;
        s.na = poles.count + 1;
    }

    // More numerator freedom for prototypes that reach higher up.
    int numeratorSize (const AnalogPrototype& proto, int poleCount, double rate)
    {
        // First-order low-pass corners are left out. The limits scale with the rate: at 48 kHz
        // they are 750 Hz and 2.5 kHz.
        double top = 0.0;
        for (int i = 0; i < proto.count && i < AnalogPrototype::kMaxSections; ++i)
            if (proto.sections[i].kind != AnalogSection::lowPass1)
                top = std::max (top, proto.sections[i].w / kTwoPi);
        if (top < 1500.0 * rate / 96000.0)
            return poleCount + 1;
        if (top < 5000.0 * rate / 96000.0)
            return poleCount + 2;
        return poleCount + 3;
    }

    cd denominatorAt (const DigitalSection& s, const cd* zPowers)
    {
        cd sum;
        for (int m = 0; m < s.na; ++m)
            sum += s.a[m] * zPowers[m];
        return sum;
    }

    bool isHighBell (const AnalogPrototype& p)
    {
        // Only a prototype with a single band-pass section centred above 16 kHz counts as a high
        // bell.
        return p.count == 1 && p.sections[0].kind == AnalogSection::bandPass && p.sections[0].w / kTwoPi > 16000.0;
    }
}

bool fitDigitalBand (const EqDesign& design, const AnalogPrototype& proto, const FitGrid& grid, DigitalSection& s)
{
    const int n = grid.count;
    // An empty grid always fails.
    if (n <= 0)
        return false;

    const Poles poles = analoguePoles (proto);
    if (! poles.allDecay())
        return false;

    DigitalSection fit;
    placeDenominator (poles, design.rate, fit);
    fit.nb = numeratorSize (proto, poles.count, design.rate);

    cd target[FitGrid::kMaxPoints], den[FitGrid::kMaxPoints];
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        target[i] = proto.response (grid.s[i]);
        den[i] = denominatorAt (fit, grid.zPowers[i]);
        const double magnitude = std::abs (target[i]);
        if (! std::isfinite (magnitude))
            return false;
        largest = std::max (largest, magnitude);
    }
    // A target that is zero everywhere cannot be fitted.
    if (! (largest > 0.0))
        return false;

    // Equation error B - T A, weighed relative to the target's size (floored at 5 % of its largest magnitude).
    LeastSquaresProblem problem;
    problem.rows = 2 * n;
    problem.columns = fit.nb;
    for (int i = 0; i < n; ++i)
    {
        // Dividing by |A| turns the equation error B - T A into roughly the relative error of B /
        // A - T. The 1e-300 floor avoids dividing by zero. The real parts fill rows 0..n-1 and the
        // imaginary parts fill rows n..2n-1.
        const double v = grid.weight[i] / (std::max (0.05 * largest, std::abs (target[i])) * std::max (1e-300, std::abs (den[i])));
        for (int k = 0; k < fit.nb; ++k)
        {
            const cd term = v * grid.zPowers[i][k];
            problem.a[i][k] = term.real();
            problem.a[n + i][k] = term.imag();
        }
        const cd rhs = v * target[i] * den[i];
        problem.y[i] = rhs.real();
        problem.y[n + i] = rhs.imag();
    }

    if (! solveLeastSquares (problem, fit.b))
        return false;

    fit.boost = proto.boost;
    fit.valid = true;
    // s changes only on success.
    s = fit;
    return true;
}

double passivityMargin (const EqDesign& design, const DigitalSection& s)
{
    // The margin starts at 0, so it is the lowest real part of the response over the check points,
    // capped at 0. Real parts of 0.3 and -0.1 give -0.1.
    double margin = 0.0;
    for (int i = 0; i < EqDesign::kCheckPoints; ++i)
    {
        cd powers[EqDesign::kPowers];
        for (int k = 0; k < EqDesign::kPowers; ++k)
            powers[k] = design.checkPower (i, k);
        margin = std::min (margin, s.response (powers).real());
    }
    return margin;
}

void candidateGrids (const AnalogPrototype& proto, int (&grids)[EqDesign::kGrids])
{
    grids[0] = 0;
    // Except for high bells, candidates 1 and 2 both use grid 1.
    grids[1] = isHighBell (proto) ? 3 : 1;
    grids[2] = 1;
    grids[3] = 2;
}

bool fitBand (const EqDesign& design, const AnalogPrototype& proto, DigitalSection& s, bool useCache)
{
    int grids[EqDesign::kGrids];
    candidateGrids (proto, grids);
    // Boost sections tolerate a much more negative margin than cut sections.
    const double threshold = proto.boost ? -2.5 : -0.2;

    auto tryCandidate = [&] (int candidate, DigitalSection& fit)
    {
        if (! fitDigitalBand (design, proto, design.grids[grids[candidate]], fit))
            return false;
        fit.margin = passivityMargin (design, fit);
        // gridIndex stores the candidate index, which is mapped through grids again when the cache
        // is tried.
        fit.gridIndex = candidate;
        return true;
    };

    // The cached candidate is retried first, but only while it is in range and the section stays
    // in the same boost or cut group.
    if (useCache && s.valid && s.gridIndex >= 0 && s.gridIndex < EqDesign::kGrids && s.boost == proto.boost)
    {
        DigitalSection fit;
        if (tryCandidate (s.gridIndex, fit) && fit.margin >= threshold)
        {
            s = fit;
            return true;
        }
    }

    DigitalSection best;
    for (int i = 0; i < EqDesign::kGrids; ++i)
    {
        DigitalSection fit;
        if (! tryCandidate (i, fit))
            continue;
        if (fit.margin >= threshold)
        {
            s = fit;
            return true;
        }
        if (! best.valid || fit.margin > best.margin)
            best = fit;
    }

    // If no candidate fits, s is overwritten with an invalid section and false is returned.
    s = best;
    return best.valid;
}
}
