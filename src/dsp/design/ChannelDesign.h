#pragma once

#include "BandModel.h"
#include "DigitalSection.h"
#include "EqDesign.h"

#include <complex>

namespace quarel
{
/** One channel's fitted band sections: band b owns section 2b (its main prototype) and 2b + 1 (its bump). */
struct ChannelDesign
{
    static constexpr int kSections = 8;

    DigitalSection sections[kSections];
    double hpCorner = 0.0;  // the deep low shelf's high-pass corner in Hz, 0 none

    void reset();

    /** Whether it filters as other does: the same sections and the same deep low shelf's high-pass. */
    bool sameFilter (const ChannelDesign& other) const noexcept;

    /** The band network with the deep low shelf's high-pass (the HPF and LPF choices not included). */
    std::complex<double> response (double hz, double rate) const;
};

/** Drops the worst sections until each network group's summed margin is above its limit. */
void limitGroupMargins (ChannelDesign& channel);

/** Fits one band's prototypes into its two sections and applies the group limits; earlier bands may lose
    sections. Allocates nothing. */
void designBand (const EqDesign& design, const BandSettings& settings, ChannelDesign& channel, bool useCache);

/** Designs all four bands of a channel from scratch. */
void designChannel (const EqDesign& design, const BandSettings (&bands)[4], ChannelDesign& channel, bool useCache);
}
