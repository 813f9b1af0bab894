#pragma once

#include "ProcessorRig.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The table every test of MIX, DELTA, EQ IN, SOLO, LISTEN and AUTO runs over: both phase modes at
// 44.1, 48 and 96 kHz (the EQ oversampled twice, and not) with the given oversampling choices.
struct PhaseRateSetup
{
    bool linear;
    double rate;
    int os;
};

inline std::vector<PhaseRateSetup> everySetup (std::initializer_list<int> oversampling = { 0, 2 })
{
    std::vector<PhaseRateSetup> setups;
    for (const bool linear : { false, true })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int os : oversampling)
                setups.push_back ({ linear, rate, os });
    return setups;
}

inline std::string nameOf (const PhaseRateSetup& s)
{
    return (s.linear ? "LINEAR " : "NATURAL ") + std::to_string ((int) s.rate) + " Hz, os " + std::to_string (s.os);
}

/** The EQ's own rate at a host rate. */
inline double designRateOf (double rate) { return rate < 88000.0 ? 2.0 * rate : rate; }

using RigSettings = std::function<void (ProcessorRig&)>;

/** A rig in the setup with neutral settings, then the given ones, not prepared yet. */
inline std::unique_ptr<ProcessorRig> unpreparedRigFor (const PhaseRateSetup& s, const RigSettings& settings, int maximumBlock = 512)
{
    auto rig = std::make_unique<ProcessorRig> (s.rate, maximumBlock, ProcessorRig::Unprepared {});
    rig->setNeutral();
    rig->set ("os", (float) s.os);
    rig->set ("phase", s.linear ? 1.0f : 0.0f);
    settings (*rig);
    return rig;
}

/**
    A rig in the setup with neutral settings, then the given ones, all applied before prepare: a
    linear-phase kernel for them plays from the first sample.
*/
inline std::unique_ptr<ProcessorRig> rigFor (const PhaseRateSetup& s, const RigSettings& settings, int maximumBlock = 512)
{
    auto rig = unpreparedRigFor (s, settings, maximumBlock);
    rig->processor.prepareToPlay (s.rate, maximumBlock);
    return rig;
}
