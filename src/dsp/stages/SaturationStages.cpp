/*
 * Owns the drive and iron stage pairs and their 2x and 4x oversamplers. It runs a block of either
 * through up-sampling, processing and down-sampling. prepare builds the oversamplers and restarts
 * the stages. Each sub-block, smoothDrive glides the drive, design redesigns the stages when the
 * glided drive or the iron mode changed, and process then runs them. An iron mode change keeps the
 * previous pair in leavingIron, runs both pairs on the same input, and blends them with a raised
 * cosine; a further change waits until that blend ends. switchOversampling resets every
 * oversampler and restarts the stages at the new rate.
 */
#include "SaturationStages.h"

#include <cmath>

namespace
{
    constexpr double ironFadeSeconds = 0.02;
}

namespace quarel
{
void SaturationStages::prepare (double hostRate, double newDesignRate, int subBlockSamples, int hostSubBlock)
{
    designRate = newDesignRate;
    // This is a one-pole glide per host sub-block with a 20 ms time constant. 64 samples at 48000
    // give 1 - exp(-0.0667) ≈ 0.0645.
    smoothCoef = 1.0 - std::exp (-((double) hostSubBlock / hostRate) / 0.02);

    // Slot k holds the 2^(k+1) oversampler: slot 0 is 2x and slot 1 is 4x.
    for (size_t k = 0; k < 2; ++k)
    {
        for (auto* set : { &driveOversamplers, &ironOversamplers })
        {
            auto& os = (*set)[k];
            os = std::make_unique<Oversampler> (numWorkChannels, (int) k + 1, subBlockSamples);
        }
    }
    // The buffer is sized for the largest up-sampled sub-block, subBlockSamples << 2 at 4x.
    leavingBuffer.setSize (2, subBlockSamples << (numChoices - 1));

    osIndex = 0;
    ironMode = 0;
    driveSmoothed = 0.0;
    for (auto& stage : iron)
        stage.design (IronStage::clean, 0.0);
    restartStages();
}

float SaturationStages::getLatency (int choice) const noexcept
{
    // Choice 0 (1x), an out-of-range choice, or a call before prepare all report no latency.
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
    // Snapping onto the target ends the glide, so the equality test in design stops redesigning
    // every sub-block.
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
    // The stages run at the design rate times 1, 2 or 4.
    const double stageRate = designRate * (double) (1 << osIndex);
    for (auto& stage : drive)
        stage.prepare (stageRate);
    for (auto& stage : iron)
        stage.prepare (stageRate);
    // -1 never equals a clamped drive, so the next design call redesigns every stage for the new
    // stage rate.
    lastDesignedDrive = -1.0;
    ironFadeLength = juce::jmax (1, juce::roundToInt (ironFadeSeconds * stageRate));
    // A position equal to the length means no crossfade is running.
    ironFadePosition = ironFadeLength;
}

void SaturationStages::design (int newIronMode, bool first) noexcept
{
    const int mode = juce::jlimit (0, 2, newIronMode);
    // While a fade runs, ironMode keeps its old value, so the requested mode is taken up by a
    // later call once the fade has ended.
    if (mode != ironMode && ! isIronFading())
    {
        if (! first)
        {
            // Copying keeps both the coefficients and the states, so the old character goes on
            // without a restart.
            leavingIron = iron;
            ironFadePosition = 0;
        }
        ironMode = mode;
        lastDesignedDrive = -1.0;
    }
    // The check for an unchanged drive comes after the mode step; a mode change has already forced
    // a redesign by setting lastDesignedDrive to -1.
    if (driveSmoothed == lastDesignedDrive)
        return;

    for (auto& stage : drive)
        stage.design (driveSmoothed);
    for (auto& stage : iron)
        stage.design (ironMode, driveSmoothed);
    if (isIronFading())
        for (auto& stage : leavingIron)
            stage.design (stage.getMode(), driveSmoothed);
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

    if (active && ! isDrive)
    {
        processIron (block, n);
    }
    else if (active)
    {
        const auto numSamples = (int) block.getNumSamples();
        auto* lane0 = block.getChannelPointer (0);
        if (n >= 2)
            DriveStage::processPair (drive[0], drive[1], lane0, block.getChannelPointer (1), numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                lane0[i] = drive[0].processSample (lane0[i]);
    }

    // Going down writes the result back into the design-rate work block.
    if (oversampler != nullptr)
        oversampler->processSamplesDown (work);
}

void SaturationStages::runIron (std::array<IronStage, 2>& stages, float* lane0, float* lane1, int n, int numSamples) noexcept
{
    // Lane 0's mode stands for both lanes. A clean pair leaves the samples untouched.
    if (stages[0].getMode() == IronStage::clean)
        return;
    if (n >= 2)
        IronStage::processPair (stages[0], stages[1], lane0, lane1, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
            lane0[i] = stages[0].processSample (lane0[i]);
}

void SaturationStages::processIron (juce::dsp::AudioBlock<float>& block, int n) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const int lanes = juce::jmin (n, 2);
    float* lane[2] = { block.getChannelPointer (0), lanes == 2 ? block.getChannelPointer (1) : nullptr };
    if (! isIronFading())
    {
        runIron (iron, lane[0], lane[1], n, numSamples);
        return;
    }

    // The old character plays on a copy of the input; a raised cosine takes the output from it to the new one.
    float* old[2] = { leavingBuffer.getWritePointer (0), leavingBuffer.getWritePointer (1) };
    // The copy is taken before the new pair runs, because runIron processes in place.
    for (int c = 0; c < lanes; ++c)
        juce::FloatVectorOperations::copy (old[c], lane[c], numSamples);
    runIron (leavingIron, old[0], old[1], n, numSamples);
    runIron (iron, lane[0], lane[1], n, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // Counting from position + 1 makes the fade's last sample reach 1. With a length of 1920
        // (20 ms at 96000), the first sample has a progress of 1/1920.
        const double progress = juce::jmin (1.0, (double) (ironFadePosition + i + 1) / (double) ironFadeLength);
        const double g = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * progress);
        for (int c = 0; c < lanes; ++c)
            lane[c][i] = (float) ((double) old[c][i] + ((double) lane[c][i] - (double) old[c][i]) * g);
    }
    // Once the position reaches the length, isIronFading turns false and leavingIron is no longer
    // run.
    ironFadePosition = juce::jmin (ironFadeLength, ironFadePosition + numSamples);
}
}
