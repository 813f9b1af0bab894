#pragma once

#include "AnalogPrototype.h"
#include "DigitalSection.h"
#include "EqDesign.h"

namespace quarel
{
/** Fits one prototype on one grid: poles mapped into z, numerator by weighted equation-error least squares.
    Returns true when a numerator was fitted into section. */
bool fitDigitalBand (const EqDesign& design, const AnalogPrototype& prototype, const FitGrid& grid,
                     DigitalSection& section);

/** The lowest real part of the section's response over the check frequencies, never above 0. */
double passivityMargin (const EqDesign& design, const DigitalSection& section);

/** The grids tried for a prototype, in order. */
void candidateGrids (const AnalogPrototype& prototype, int (&grids)[EqDesign::kGrids]);

/** Fits the prototype on the first candidate grid whose margin passes, or else the best one. With useCache the
    grid of the fit already in section is tried first. Returns true when section is usable. Allocates nothing. */
bool fitBand (const EqDesign& design, const AnalogPrototype& prototype, DigitalSection& section, bool useCache);
}
