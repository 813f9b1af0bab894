#pragma once

#include "dsp/BiquadCascade.h"

namespace quarel
{
/** Third-order Butterworth high-pass at cornerHz; unity for a corner of 0 or less. */
BiquadCascade designHighPass (double cornerHz, double rate);

/** The low-pass family: its shape depends on the corner (see the .cpp); unity for a corner of 0 or less. */
BiquadCascade designLowPass (double cornerHz, double rate);

/** (s / (s + wc))^2 as one section; unity unless cornerHz is above 0.05. */
BiquadCascade designCornerHighPass (double cornerHz, double rate);
}
