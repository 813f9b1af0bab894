#pragma once

/** Rounds a gain to the panel's gain step: 1, 2 or 3 select 0.5, 1 or 2 dB; anything else leaves it free. */
float quantiseGainStep (float gainDb, int gainStep);
