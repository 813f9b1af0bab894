/*
 * Runs two lanes through one set of biquad sections, each lane with its own coefficients, so one
 * loop serves both signals. load and copyLane set a lane's coefficients and record its design. The
 * number of sections run is the larger of the two lanes' counts. States change only through
 * clearLane, clearStates, copyLane and rerouteStates.
 */
#include "LaneCascade.h"

#include <algorithm>

namespace quarel
{
void LaneCascade::reset() noexcept
{
    for (int lane = 0; lane < 2; ++lane)
        load (lane, BiquadCascade {});
    clearStates();
}

void LaneCascade::load (int lane, const BiquadCascade& cascade) noexcept
{
    designs[lane] = cascade;
    for (int k = 0; k < maxSections; ++k)
    {
        auto& s = sections[k];
        // A lane with fewer sections gets unity sections past its count. With lane 0 at 2 sections
        // and lane 1 at 3, the count is 3 and lane 0's third section passes its signal unchanged.
        const bool used = k < cascade.count;
        const auto& c = cascade.sections[k];
        s.b0.set (lane, used ? c.b0 : 1.0);
        s.b1.set (lane, used ? c.b1 : 0.0);
        s.b2.set (lane, used ? c.b2 : 0.0);
        s.a1.set (lane, used ? c.a1 : 0.0);
        s.a2.set (lane, used ? c.a2 : 0.0);
    }
    updateCount();
}

void LaneCascade::clearLane (int lane) noexcept
{
    for (auto& s : sections)
    {
        s.s1.set (lane, 0.0);
        s.s2.set (lane, 0.0);
    }
}

void LaneCascade::clearStates() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = Lanes();
}

void LaneCascade::copyLane (const LaneCascade& source, int lane) noexcept
{
    // The design is copied too, so updateCount sees this lane's real section count.
    designs[lane] = source.designs[lane];
    for (int k = 0; k < maxSections; ++k)
    {
        auto& to = sections[k];
        const auto& from = source.sections[k];
        to.b0.set (lane, from.b0.get (lane));
        to.b1.set (lane, from.b1.get (lane));
        to.b2.set (lane, from.b2.get (lane));
        to.a1.set (lane, from.a1.get (lane));
        to.a2.set (lane, from.a2.get (lane));
        to.s1.set (lane, from.s1.get (lane));
        to.s2.set (lane, from.s2.get (lane));
    }
    updateCount();
}

void LaneCascade::rerouteStates (const LaneCascade& crossed, const LaneRouting& routing) noexcept
{
    for (int k = 0; k < maxSections; ++k)
    {
        auto& s = sections[k];
        const auto& c = crossed.sections[k];
        // exchanged lines the crossed states up with this cascade's lanes: the crossed lane 1
        // holds lane 0's design run on lane 1's signal.
        s.s1 = routing.carry (s.s1, exchanged (c.s1));
        s.s2 = routing.carry (s.s2, exchanged (c.s2));
    }
}

void LaneCascade::process (const Lanes* in, Lanes* out, int numSamples) noexcept
{
    switch (count)
    {
        case 1: runSections<1> (in, out, numSamples); break;
        case 2: runSections<2> (in, out, numSamples); break;
        case 3: runSections<3> (in, out, numSamples); break;
        // With no sections the block passes through; in place, nothing at all is done.
        default:
            if (in != out)
                std::copy (in, in + numSamples, out);
            break;
    }
}

// Transposed direct form II per section, the states held in registers over the block.
template <int Count>
void LaneCascade::runSections (const Lanes* in, Lanes* out, int numSamples) noexcept
{
    Lanes s1[(size_t) Count], s2[(size_t) Count];
    for (int k = 0; k < Count; ++k)
    {
        s1[k] = sections[k].s1;
        s2[k] = sections[k].s2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        Lanes x = in[i];
        for (int k = 0; k < Count; ++k)
        {
            const auto& s = sections[k];
            // The feedback terms are subtracted, so a1 and a2 take the signs of 1 + a1 z^-1 + a2
            // z^-2. Because in[i] is read before out[i] is written, in and out may be the same
            // buffer.
            const Lanes y = s.b0 * x + s1[k];
            s1[k] = (s.b1 * x + s2[k]) - s.a1 * y;
            s2[k] = s.b2 * x - s.a2 * y;
            x = y;
        }
        out[i] = x;
    }

    for (int k = 0; k < Count; ++k)
    {
        sections[k].s1 = s1[k];
        sections[k].s2 = s2[k];
    }
}

void LaneCascade::updateCount() noexcept
{
    count = std::max (designs[0].count, designs[1].count);
}
}
