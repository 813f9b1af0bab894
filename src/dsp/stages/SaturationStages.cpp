#include "SaturationStages.h"

#include <cmath>

namespace quarel
{
void SaturationStages::prepare (double hostRate, double newDesignRate, int subBlockSamples, int hostSubBlock)
{
    designRate = newDesignRate;
    smoothCoef = 1.0 - std::exp (-((double) hostSubBlock / hostRate) / 0.02);

    for (size_t k = 0; k < 2; ++k)
    {
        for (auto* set : { &driveOversamplers, &ironOversamplers })
        {
            auto& os = (*set)[k];
            os = std::make_unique<Oversampler> (numWorkChannels, (int) k + 1, subBlockSamples);
        }
    }

    osIndex = 0;
    ironMode = 0;
    driveSmoothed = 0.0;
    for (auto& stage : iron)
        stage.design (IronStage::clean, 0.0);
    restartStages();
}

float SaturationStages::getLatency (int choice) const noexcept
{
    if (choice < 1 || choice >= numChoices || driveOversamplers[(size_t) choice - 1] == nullptr)
        return 0.0f;
    return driveOversamplers[(size_t) choice - 1]->getLatencyInSamples()
         + ironOversamplers[(size_t) choice - 1]->getLatencyInSamples();
}

void SaturationStages::smoothDrive (double target, bool first) noexcept
{
    const double d = juce::jlimit (0.0, 10.0, target);
    if (first)
    {
        driveSmoothed = d;
        return;
    }
    driveSmoothed += (d - driveSmoothed) * smoothCoef;
    if (std::abs (d - driveSmoothed) < 0.0001)
        driveSmoothed = d;
}

void SaturationStages::switchOversampling (int choice) noexcept
{
    osIndex = juce::jlimit (0, numChoices - 1, choice);
    for (auto* set : { &driveOversamplers, &ironOversamplers })
        for (auto& os : *set)
            if (os != nullptr)
                os->reset();
    restartStages();
}

void SaturationStages::restartStages() noexcept
{
    const double stageRate = designRate * (double) (1 << osIndex);
    for (auto& stage : drive)
        stage.prepare (stageRate);
    for (auto& stage : iron)
        stage.prepare (stageRate);
    lastDesignedDrive = -1.0;
}

void SaturationStages::design (int newIronMode) noexcept
{
    const int mode = juce::jlimit (0, 2, newIronMode);
    if (mode != ironMode)
    {
        ironMode = mode;
        lastDesignedDrive = -1.0;
    }
    if (driveSmoothed == lastDesignedDrive)
        return;

    for (auto& stage : drive)
        stage.design (driveSmoothed);
    for (auto& stage : iron)
        stage.design (ironMode, driveSmoothed);
    lastDesignedDrive = driveSmoothed;
}

SaturationStages::Oversampler* SaturationStages::oversamplerFor (bool isDrive) const noexcept
{
    if (osIndex == 0)
        return nullptr;
    const auto& set = isDrive ? driveOversamplers : ironOversamplers;
    return set[(size_t) osIndex - 1].get();
}

void SaturationStages::process (juce::dsp::AudioBlock<float>& work, int n, bool isDrive) noexcept
{
    const bool active = isDrive ? isDriveActive() : isIronActive();
    auto* oversampler = oversamplerFor (isDrive);
    // Resampling runs even while the stage is idle, so the latency never depends on drive or iron.
    auto block = oversampler != nullptr ? oversampler->processSamplesUp (work) : work;

    if (active)
    {
        const auto numSamples = (int) block.getNumSamples();
        auto* lane0 = block.getChannelPointer (0);
        if (n >= 2)
        {
            auto* lane1 = block.getChannelPointer (1);
            if (isDrive)
                DriveStage::processPair (drive[0], drive[1], lane0, lane1, numSamples);
            else
                IronStage::processPair (iron[0], iron[1], lane0, lane1, numSamples);
        }
        else if (n == 1 && isDrive)
        {
            for (int i = 0; i < numSamples; ++i)
                lane0[i] = drive[0].processSample (lane0[i]);
        }
        else if (n == 1)
        {
            for (int i = 0; i < numSamples; ++i)
                lane0[i] = iron[0].processSample (lane0[i]);
        }
    }

    if (oversampler != nullptr)
        oversampler->processSamplesDown (work);
}
}
