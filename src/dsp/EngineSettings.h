#pragma once

#include <cstdint>

// The effective settings of one audio block, built by the processor on the audio thread's stack.
struct EngineSettings
{
    struct Band
    {
        bool on = true;
        bool shelf = false;
        float gainDb = 0.0f;
        float bw = 5.0f;
        float freqHz = 1000.0f;
    };

    Band bands[2][4];
    int32_t hpf[2] = { 0, 0 };
    int32_t lpf[2] = { 0, 0 };
    int32_t mode = 0;
    bool eqIn = true;
    bool delta = false;
    bool bypass = false;
    float mix = 1.0f;
    float levelDb = 0.0f;
    float drive = 0.0f;
    int32_t iron = 0;
    int32_t os = 0;
    int32_t solo = 0;
    int32_t listen = 0;
    bool autoGain = false;
    bool linearPhase = false;
};

// One solved true gain per channel and band; reused while the band's knob values stay the same.
struct TrueGainCache
{
    bool valid = false;
    float knobGainDb = 0.0f;
    bool shelf = false;
    float bw = 0.0f;
    float freqHz = 0.0f;
    float trueGainDb = 0.0f;
};
