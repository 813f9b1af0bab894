#include "QuarelProcessor.h"

#include "ParameterLayout.h"
#include "Vst3HostName.h"
#include "dsp/design/BandResponse.h"
#include "editor/GainStep.h"
#include "editor/QuarelEditor.h"
#include "editor/SkinImages.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/SystemInfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace
{
    int rounded (const std::atomic<float>* value)
    {
        return (int) std::nearbyint (value->load (std::memory_order_relaxed));
    }

    bool isOn (const std::atomic<float>* value)
    {
        return value->load (std::memory_order_relaxed) > 0.5f;
    }

    // A NaN counts as different.
    bool sameBand (const TrueGainCache& entry, float gain, bool shelf, float bw, float freq)
    {
        return entry.valid && entry.knobGainDb == gain && entry.shelf == shelf && entry.bw == bw && entry.freqHz == freq;
    }

    // NaN and infinity are the floats with every exponent bit set; an integer test the compiler can vectorise.
    bool allFinite (const float* data, int numSamples) noexcept
    {
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, data + i, sizeof bits);
            nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
        return nonFinite == 0;
    }
}

QuarelProcessor::QuarelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "QUAREL", quarel::createParameterLayout()),
      platform (*this, parameters, undoManager)
{
    // Steinberg's documented answer to a latency change is a restart of the processing. JUCE's wrapper
    // announces every new latency, a prepare's too, each with a restart request of its own.
    if (wrapperType == wrapperType_VST3)
        hostRestartsForLatency (true);

    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < ParamIds::numBandKinds; ++k)
                bandRaw[ch][b][k] = parameters.getRawParameterValue (quarel::bandParamId (ch, b, k));

    hpfRaw[0] = raw (ParamIds::hpfA);
    lpfRaw[0] = raw (ParamIds::lpfA);
    hpfRaw[1] = raw (ParamIds::hpfB);
    lpfRaw[1] = raw (ParamIds::lpfB);
    modeRaw = raw (ParamIds::mode);
    eqInRaw = raw (ParamIds::eqIn);
    deltaRaw = raw (ParamIds::delta);
    mixRaw = raw (ParamIds::mix);
    stepRaw = raw (ParamIds::step);
    gainStepRaw = raw (ParamIds::gainStep);
    driveRaw = raw (ParamIds::drive);
    ironRaw = raw (ParamIds::iron);
    osRaw = raw (ParamIds::os);
    soloRaw = raw (ParamIds::solo);
    listenRaw = raw (ParamIds::listen);
    autoGainRaw = raw (ParamIds::autoGain);
    trueGainRaw = raw (ParamIds::trueGain);
    phaseRaw = raw (ParamIds::phase);
    levelRaw = raw (ParamIds::level);
    bypassRaw = raw (ParamIds::bypass);
    bypassParameter = parameters.getParameter (ParamIds::bypass);

    modeValue = rounded (modeRaw);
    platform.waitForLinkCopy = [this] { userLinkCopy.waitForRunningCopy(); };
    parameters.addParameterListener (ParamIds::mode, this);
    parameters.addParameterListener (ParamIds::matchAmt, this);

    skinImageCacheUsers::add();
}

QuarelProcessor::~QuarelProcessor()
{
    matchControl.shutdown();

    parameters.removeParameterListener (ParamIds::mode, this);
    parameters.removeParameterListener (ParamIds::matchAmt, this);

    skinImageCacheUsers::remove();
}

std::atomic<float>* QuarelProcessor::raw (const char* id) const
{
    return parameters.getRawParameterValue (id);
}

void QuarelProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The engine starts in the settings' oversampling and phase mode, so the latency reported here
    // is the latency of the audio that follows: a host that prepares again on every latency change
    // settles.
    const auto settings = snapshotSettings();
    // A restart for a new latency keeps the rate, the block size and the render mode; an export's prepare does not,
    // and starts as any export does, even while a restart is awaited.
    const PreparedFor now { sampleRate, maximumBlockSize, isNonRealtime() };
    const bool sameSetup = now == preparedFor;
    const bool restartForLatency = sameSetup && (engine.isAwaitingRestart() || engine.latencyChangedWithin (HostRestarts::lateRestartSeconds));
    // A restart that cuts the output while it is silent or fading (a switch, another restart's fade-in)
    // fades in afterwards too, whatever it was for.
    const bool fadeIn = restartForLatency || (sameSetup && ! engine.isOutputOpen());
    hostRestarts.notePrepare (restartForLatency);
    preparedFor = now;
    const int latencyHostKnows = getLatencySamples();
    engine.prepare (sampleRate, maximumBlockSize, &settings, fadeIn);
    matchAnalyser.prepare (sampleRate);

    // A new latency of this prepare, or one more reported since the change this restart answers, asks the
    // host for another restart where the format announces every change.
    if (fadeIn && hostRestarts.restartsForEveryChange()
        && (engine.getLatency() != latencyHostKnows || latencyReportsSincePrepare > 1))
        engine.awaitRestart();
    latencyReportsSincePrepare = 0;

    if (engine.getLatency() != getLatencySamples())
        setLatencySamples (engine.getLatency());
    prepared.store (true, std::memory_order_release);

    // Hosts prepare from their own thread, never from the audio callback: one line per prepare.
    vesk::log::append ("Prepared " + vesk::log::wrapperName (*this) + ": " + juce::String (sampleRate) + " Hz, block "
                       + juce::String (maximumBlockSize) + ", latency " + juce::String (getLatencySamples()) + " samples"
                       + (isNonRealtime() ? ", offline render" : "") + (restartForLatency ? ", restarted for the new latency" : "")
                       + (engine.isAwaitingRestart() ? ", another restart awaited" : ""));
}

void QuarelProcessor::setIHostApplication (Steinberg::FUnknown* hostContext)
{
    // Ardour takes a new latency while it plays, without restarting the plug-in.
    const auto name = vst3HostName (hostContext);
    if (name.containsIgnoreCase ("Ardour"))
        hostRestarts.hostNeverRestarts();
}

void QuarelProcessor::releaseResources()
{
    prepared.store (false, std::memory_order_release);
}

bool QuarelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

void QuarelProcessor::fillOutputChannels (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    const int numIn = getMainBusNumInputChannels();
    const int numOut = getMainBusNumOutputChannels();

    if (numIn == 1 && numOut == 2)
    {
        if (buffer.getNumSamples() > 0 && buffer.getNumChannels() >= 2)
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        return;
    }

    for (int c = numIn; c < juce::jmin (numOut, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

int QuarelProcessor::activeChannelCount (const juce::AudioBuffer<float>& buffer) const
{
    return juce::jmin (buffer.getNumChannels(), getMainBusNumOutputChannels(), 2);
}

void QuarelProcessor::scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A NaN or infinity from the host would otherwise stick in every recursive filter state.
    if (buffer.hasBeenCleared())
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        if (allFinite (buffer.getReadPointer (c), buffer.getNumSamples()))
            continue;
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

void QuarelProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    // A NaN never compares greater, so it never raises a peak.
    auto current = peak.load (std::memory_order_relaxed);
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

void QuarelProcessor::measurePeaks (const juce::AudioBuffer<float>& buffer, int numChannels, std::atomic<float>* peaks) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        raisePeak (peaks[c], buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (c, 0, buffer.getNumSamples()));
}

void QuarelProcessor::captureForMatch (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const int kind = matchAnalyser.getMode();
    if (kind == quarel::MatchAnalyser::none || ! matchAnalyser.isPrepared() || numChannels < 1)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels >= 2 ? buffer.getReadPointer (1) : nullptr;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        matchAnalyser.pushSample (right != nullptr ? 0.5f * (left[i] + right[i]) : left[i], kind);
}

QuarelProcessor::MeterPeaks QuarelProcessor::takePeaks() noexcept
{
    return { inputPeaks[0].exchange (0.0f), inputPeaks[1].exchange (0.0f),
             outputPeaks[0].exchange (0.0f), outputPeaks[1].exchange (0.0f) };
}

double QuarelProcessor::curveSampleRate() const
{
    const double fs = getSampleRate();
    if (fs <= 0.0)
        return 96000.0;
    return fs < 88000.0 ? 2.0 * fs : fs;
}

int QuarelProcessor::effectiveChannel (int channel) const
{
    return (rounded (modeRaw) == 0 || channel < 0) ? 0 : juce::jmin (channel, 1);
}

quarel::BandSettings QuarelProcessor::bandSettings (int channel, int band)
{
    const int ch = effectiveChannel (channel);
    const int b = juce::jlimit (0, 3, band);
    const auto knobs = readBand (bandRaw[ch][b], b, displayKnobCache[ch][b]);
    return quarel::designInput (knobs, b);
}

quarel::BandMarker QuarelProcessor::bandCurve (int channel, int band)
{
    // Cached per channel as asked, not as mapped through Link.
    return responseCurves.bandCurve (channel, bandSettings (channel, band));
}

float QuarelProcessor::responseDb (int channel, double hz)
{
    if (! isOn (eqInRaw) || ! std::isfinite (hz))
        return 0.0f;

    const int ch = effectiveChannel (channel);
    quarel::BandSettings bands[4];
    for (int b = 0; b < 4; ++b)
        bands[b] = bandSettings (ch, b);
    return (float) responseCurves.responseDb (ch, bands, rounded (hpfRaw[ch]), rounded (lpfRaw[ch]), curveSampleRate(), hz);
}

double QuarelProcessor::latencyMs() const
{
    const double fs = getSampleRate();
    return fs > 0.0 ? getLatencySamples() * 1000.0 / fs : 0.0;
}

void QuarelProcessor::passThroughUnprepared (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host that plays us before preparing (or after releasing) hears its input as it is.
    midi.clear();
    fillOutputChannels (buffer);
}

void QuarelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! prepared.load (std::memory_order_acquire))
    {
        passThroughUnprepared (buffer, midi);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    platform.processBlockHook (buffer, midi, false);
    midi.clear();
    fillOutputChannels (buffer);

    const int n = activeChannelCount (buffer);
    scrubNonFinite (buffer, n);
    measurePeaks (buffer, n, inputPeaks);
    captureForMatch (buffer, n);

    // Read before the settings: those of an applied state change or restore are then in the snapshot.
    const auto stateChange = platform.getFadeGate().applied.load (std::memory_order_acquire);
    const auto restore = platform.restoresApplied();
    if (stateChange != stateChangeHeard || restore != restoreHeard)
    {
        stateChangeHeard = stateChange;
        restoreHeard = restore;
        engine.noteSettingsReplaced();
    }

    const auto settings = snapshotSettings();
    engine.setNonRealtime (isNonRealtime());
    engine.setHoldForRestart (hostRestarts.holdForRestart());
    engine.process (buffer, n, settings);
    if (engine.takeRestartWaitRanOut())
        hostRestarts.noteWaitRanOut();

    if (engine.getLatency() != getLatencySamples())
    {
        setLatencySamples (engine.getLatency());
        ++latencyReportsSincePrepare;
    }

    platform.fadeBlock (buffer, engine.getLatency(), 30.0, engine.playsSettingsInForce());
    measurePeaks (buffer, n, outputPeaks);

    if (displayEnabled.load (std::memory_order_relaxed))
        displayFeed.push (buffer, n);
}

void QuarelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! prepared.load (std::memory_order_acquire))
    {
        passThroughUnprepared (buffer, midi);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    platform.processBlockHook (buffer, midi, true);
    midi.clear();
    fillOutputChannels (buffer);
    const int n = activeChannelCount (buffer);
    scrubNonFinite (buffer, n);
    engine.processBypassed (buffer, n);
}

EngineSettings::Band QuarelProcessor::readBand (BandValues values, int b, BandKnobCache& knob) const
{
    EngineSettings::Band band;
    band.on = isOn (values[ParamIds::kindOn]);
    band.shelf = isOn (values[ParamIds::kindShelf]);
    band.bw = values[ParamIds::kindBw]->load (std::memory_order_relaxed);
    band.gainDb = quantiseGainStep (values[ParamIds::kindGain]->load (std::memory_order_relaxed), rounded (gainStepRaw));

    // The search for the nearest step runs only when the knob or the step moves.
    const float knobHz = values[ParamIds::kindFreq]->load (std::memory_order_relaxed);
    const int step = rounded (stepRaw);
    if (knobHz != knob.knobFreqHz || step != knob.freqStep)
        knob = { knob.trueGain, knobHz, step, quarel::snapFrequency (b, knobHz, step) };
    band.freqHz = knob.snappedFreqHz;

    if (isOn (trueGainRaw))
    {
        auto& cache = knob.trueGain;
        if (! sameBand (cache, band.gainDb, band.shelf, band.bw, band.freqHz))
        {
            const quarel::BandSettings design { b, band.shelf, band.freqHz, 0.0, band.bw, -1 };
            const auto solved = static_cast<float> (quarel::solveTrueGain (design, band.gainDb));
            cache = { true, band.gainDb, band.shelf, band.bw, band.freqHz, solved };
        }
        band.gainDb = cache.trueGainDb;
    }
    return band;
}

EngineSettings QuarelProcessor::snapshotSettings()
{
    EngineSettings s;
    s.mode = rounded (modeRaw);

    // The user's switch away from Link copies channel A to B when its gesture ends; until then channel B
    // plays A's values already, so that the switch alone is heard, in either phase.
    const bool bPlaysA = s.mode != 0 && userLinkCopy.channelBPlaysA();

    for (int ch = 0; ch < 2; ++ch)
    {
        const int source = ch == 1 && bPlaysA ? 0 : ch;
        for (int b = 0; b < 4; ++b)
            s.bands[ch][b] = readBand (bandRaw[source][b], b, knobCache[ch][b]);
        s.hpf[ch] = rounded (hpfRaw[source]);
        s.lpf[ch] = rounded (lpfRaw[source]);
    }

    s.eqIn = isOn (eqInRaw);
    s.delta = isOn (deltaRaw);
    s.bypass = isOn (bypassRaw);
    s.mix = mixRaw->load (std::memory_order_relaxed) / 100.0f;
    s.levelDb = levelRaw->load (std::memory_order_relaxed);
    s.drive = driveRaw->load (std::memory_order_relaxed);
    s.iron = rounded (ironRaw);
    s.os = rounded (osRaw);
    s.solo = rounded (soloRaw);
    s.listen = rounded (listenRaw);
    s.autoGain = isOn (autoGainRaw);
    s.linearPhase = rounded (phaseRaw) == 1;
    return s;
}

void QuarelProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamIds::mode)
    {
        const int m = (int) std::nearbyint (newValue);
        userLinkCopy.modeChanged (modeValue.exchange (m), m);
    }
    else if (parameterID == ParamIds::matchAmt)
    {
        // Host automation may call this on the audio thread: only a flag is set here.
        matchControl.amountChanged();
    }
}

void QuarelProcessor::clearParameter (const juce::String& parameterID)
{
    auto* p = parameters.getParameter (parameterID);
    if (p != nullptr && p->getValue() > 0.0f)
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (0.0f);
        p->endChangeGesture();
    }
}

void QuarelProcessor::clearAuditions()
{
    clearParameter (ParamIds::delta);
    clearParameter (ParamIds::solo);
    clearParameter (ParamIds::listen);
}

juce::AudioProcessorEditor* QuarelProcessor::createEditor()
{
    return new QuarelEditor (*this);
}

int QuarelProcessor::getNumPrograms() { return platform.getNumPrograms(); }
int QuarelProcessor::getCurrentProgram() { return platform.currentProgramForHost(); }
void QuarelProcessor::setCurrentProgram (int index) { platform.setCurrentProgram (index); }
const juce::String QuarelProcessor::getProgramName (int index) { return platform.getProgramName (index); }

void QuarelProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    platform.saveState (destination);
}

void QuarelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    platform.restoreState (data, sizeInBytes);
}
