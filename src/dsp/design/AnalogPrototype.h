#pragma once

#include <complex>

namespace quarel
{
/** One first- or second-order analogue section, evaluated at s / w. */
struct AnalogSection
{
    enum Kind
    {
        bandPass = 0,   // (s'/q) / (s'^2 + s'/q + 1), unity at the centre
        lowPass1 = 1,   // 1 / (s' + 1)
        highPass1 = 2,  // s' / (s' + 1)
        lowPass2 = 3    // 1 / (s'^2 + s'/q + 1)
    };

    int kind = bandPass;
    double w = 1.0;     // corner or centre in rad/s
    double q = 0.7071;

    std::complex<double> response (std::complex<double> s) const;
};

/** A gain factor times a short product of analogue sections, feeding one group of the passive network. */
struct AnalogPrototype
{
    static constexpr int kMaxSections = 4;

    double k = 0.0;
    AnalogSection sections[kMaxSections];
    int count = 0;
    bool boost = true;  // boost group of the network, else cut group

    std::complex<double> response (std::complex<double> s) const;
};
}
