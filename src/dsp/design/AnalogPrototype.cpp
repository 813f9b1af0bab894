/*
 * Evaluates analogue responses at a complex s. Each section is normalised by its own w, and a
 * prototype is the product of its sections times k.
 */
#include "AnalogPrototype.h"

namespace quarel
{
std::complex<double> AnalogSection::response (std::complex<double> s) const
{
    const auto sn = s / w;
    switch (kind)
    {
        case bandPass:  return (sn / q) / (sn * sn + sn / q + 1.0);
        case lowPass1:  return 1.0 / (sn + 1.0);
        case highPass1: return sn / (sn + 1.0);
        case lowPass2:  return 1.0 / (sn * sn + sn / q + 1.0);
        // An unknown kind contributes a factor of 1.
        default:        return 1.0;
    }
}

std::complex<double> AnalogPrototype::response (std::complex<double> s) const
{
    std::complex<double> h = k;
    // A count above kMaxSections is ignored beyond the array.
    for (int i = 0; i < count && i < kMaxSections; ++i)
        h *= sections[i].response (s);
    return h;
}
}
