/*
 * Solves a small least-squares problem in place by Householder QR. Each column i is reflected so
 * that its entries below the diagonal vanish, and the same reflection is applied to the later
 * columns and to y. Back substitution on the resulting upper triangle then gives x.
 */
#include "LeastSquares.h"

#include <cmath>

namespace quarel
{
namespace
{
    constexpr double tiny = 1e-300;

    // Reflects rows i.. of column j (or of y when j < 0) by I - 2 v v^T / beta, v being column i from row i down.
    void reflect (LeastSquaresProblem& p, int i, int j, double beta)
    {
        // value addresses column j, or y when j is negative, so the same loop reflects both.
        auto value = [&] (int row) -> double& { return j < 0 ? p.y[row] : p.a[row][j]; };
        double dot = 0.0;
        for (int r = i; r < p.rows; ++r)
            dot += p.a[r][i] * value (r);
        const double t = 2.0 * dot / beta;
        for (int r = i; r < p.rows; ++r)
            value (r) -= t * p.a[r][i];
    }
}

bool solveLeastSquares (LeastSquaresProblem& p, double* x)
{
    const int m = p.rows, c = p.columns;
    if (c > LeastSquaresProblem::kMaxColumns || m > LeastSquaresProblem::kMaxRows)
        return false;

    double diagonal[LeastSquaresProblem::kMaxColumns];
    for (int i = 0; i < c; ++i)
    {
        if (i >= m)
            return false;
        double norm = 0.0;
        for (int r = i; r < m; ++r)
            norm += p.a[r][i] * p.a[r][i];
        norm = std::sqrt (norm);
        // The negated comparison also fails on a NaN norm.
        if (! (norm >= tiny))
            return false;

        // Alpha takes the sign opposite to the diagonal, so a[i][i] - alpha never cancels; a[i][i]
        // = 3 with norm 5 gives alpha -5 and a top v entry of 8.
        const double alpha = p.a[i][i] > 0.0 ? -norm : norm;
        p.a[i][i] -= alpha;
        double beta = 0.0;
        for (int r = i; r < m; ++r)
            beta += p.a[r][i] * p.a[r][i];
        if (! (beta >= tiny))
            return false;

        for (int j = i + 1; j < c; ++j)
            reflect (p, i, j, beta);
        // Column i is never reflected: it keeps v for these calls, so the R diagonal is kept in
        // diagonal.
        reflect (p, i, -1, beta);
        diagonal[i] = alpha;
    }

    for (int i = c - 1; i >= 0; --i)
    {
        double sum = p.y[i];
        for (int j = i + 1; j < c; ++j)
            sum -= p.a[i][j] * x[j];
        // x needs room for columns entries; a non-finite quotient makes the solve fail.
        x[i] = sum / diagonal[i];
        if (! std::isfinite (x[i]))
            return false;
    }
    return true;
}
}
