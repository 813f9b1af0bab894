#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DriveStage.h"
#include "HalfBandOversampler.h"
#include "IronStage.h"

#include <array>
#include <memory>

namespace quarel
{
/**
    Drive before the EQ and iron after it, for both lanes, each at 1x, 2x or 4x on top of the
    design rate. Every oversampler carries four channels, the signal pair and its dry copy, so the
    dry copy stays aligned with the coloured signal whatever the choice (natural phase blends with it;
    linear phase blends with the input delayed at the host rate instead).

    A change of iron mode crossfades from the old character to the new one over 20 ms: switched at
    once, the filters restart or change their coefficients under a running signal, and the output
    ticks. A further change waits for that crossfade to end.
*/
class SaturationStages
{
public:
    struct Settings
    {
        double drive = 0.0; // 0..10
        int iron = 0;       // IronStage::Mode
    };

    static constexpr int numChoices = 3; // 1x, 2x, 4x
    static constexpr int numWorkChannels = 4;

    /** Creates the oversamplers for sub-blocks of subBlockSamples at the design rate; drive glides per hostSubBlock host samples. */
    void prepare (double hostRate, double designRate, int subBlockSamples, int hostSubBlock = 64);

    /** Latency of the drive and iron oversamplers of a choice together, in design-rate samples. */
    float getLatency (int choice) const noexcept;

    /** One sub-block's step of the drive glide towards drive (0..10); first jumps to it. */
    void smoothDrive (double drive, bool first) noexcept;
    /** Moves to another oversampling choice: the oversamplers and stages restart from rest. */
    void switchOversampling (int choice) noexcept;
    /** Designs the stages for the glided drive and the iron mode when either changed; a new
        iron mode crossfades in, unless first (the first block after prepare plays it at once). */
    void design (int ironMode, bool first = false) noexcept;

    /** Drive (isDrive) or iron on work channels 0..n-1 of a four-channel design-rate block. */
    void process (juce::dsp::AudioBlock<float>& work, int n, bool isDrive) noexcept;

    int getOversamplingIndex() const noexcept { return osIndex; }
    int getIronMode() const noexcept { return ironMode; }
    double getSmoothedDrive() const noexcept { return driveSmoothed; }
    bool isDriveActive() const noexcept { return drive[0].isActive(); }
    bool isIronActive() const noexcept { return iron[0].getMode() != IronStage::clean || isIronFading(); }
    bool isIronFading() const noexcept { return ironFadePosition < ironFadeLength; }
    const IronStage& getIronStage (int lane) const noexcept { return iron[(size_t) lane]; }

private:
    using Oversampler = HalfBandOversampler;

    void restartStages() noexcept;
    Oversampler* oversamplerFor (bool isDrive) const noexcept;
    void processIron (juce::dsp::AudioBlock<float>& block, int n) noexcept;
    static void runIron (std::array<IronStage, 2>& stages, float* lane0, float* lane1, int n, int numSamples) noexcept;

    double designRate = 96000.0;
    double smoothCoef = 1.0;
    std::array<DriveStage, 2> drive;
    std::array<IronStage, 2> iron;
    std::array<IronStage, 2> leavingIron; // the mode before, while it crossfades out
    juce::AudioBuffer<float> leavingBuffer;
    int ironFadeLength = 1;
    int ironFadePosition = 1; // stage-rate samples into the crossfade; at its length none runs
    std::array<std::unique_ptr<Oversampler>, 2> driveOversamplers;
    std::array<std::unique_ptr<Oversampler>, 2> ironOversamplers;
    int osIndex = 0;
    int ironMode = 0;
    double driveSmoothed = 0.0;
    double lastDesignedDrive = -1.0;
};
}
