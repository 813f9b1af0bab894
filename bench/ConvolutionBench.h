#pragma once

namespace bench
{
/** The linear-phase convolution alone per partition plan and instruction set: CPU ms per second of audio. */
void convolutionPlanRows();
}
