#pragma once

namespace quarel
{
/** A small dense least-squares problem: minimise |A x - y| over at most 28 rows and 6 columns. */
struct LeastSquaresProblem
{
    static constexpr int kMaxRows = 28;
    static constexpr int kMaxColumns = 6;

    double a[kMaxRows][kMaxColumns] {};
    double y[kMaxRows] {};
    int rows = 0;
    int columns = 0;
};

/** Householder QR solve; destroys the problem. Fails on a degenerate column, more unknowns than rows,
    or a non-finite solution. */
bool solveLeastSquares (LeastSquaresProblem& problem, double* solution);
}
