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
    /** Designs the stages for the glided drive and the iron mode when either changed. */
    void design (int ironMode) noexcept;

    /** Drive (isDrive) or iron on work channels 0..n-1 of a four-channel design-rate block. */
    void process (juce::dsp::AudioBlock<float>& work, int n, bool isDrive) noexcept;

    int getOversamplingIndex() const noexcept { return osIndex; }
    int getIronMode() const noexcept { return ironMode; }
    double getSmoothedDrive() const noexcept { return driveSmoothed; }
    bool isDriveActive() const noexcept { return drive[0].isActive(); }
    bool isIronActive() const noexcept { return iron[0].getMode() != IronStage::clean; }
    const IronStage& getIronStage (int lane) const noexcept { return iron[(size_t) lane]; }

private:
    using Oversampler = HalfBandOversampler;

    void restartStages() noexcept;
    Oversampler* oversamplerFor (bool isDrive) const noexcept;

    double designRate = 96000.0;
    double smoothCoef = 1.0;
    std::array<DriveStage, 2> drive;
    std::array<IronStage, 2> iron;
    std::array<std::unique_ptr<Oversampler>, 2> driveOversamplers;
    std::array<std::unique_ptr<Oversampler>, 2> ironOversamplers;
    int osIndex = 0;
    int ironMode = 0;
    double driveSmoothed = 0.0;
    double lastDesignedDrive = -1.0;
};
}
