#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DisplayFeed.h"
#include "HostRestarts.h"
#include "dsp/EngineSettings.h"
#include "ResponseCurves.h"
#include "UserLinkCopy.h"
#include "MatchControl.h"
#include "ParamIds.h"
#include "dsp/Engine.h"
#include "dsp/match/MatchAnalyser.h"
#include "ostival/platform/Platform.h"
#include "vesk/online/InstanceToken.h"

#include <atomic>
#include <memory>

class QuarelProcessor : public juce::AudioProcessor,
                        public juce::VST3ClientExtensions,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    QuarelProcessor();
    ~QuarelProcessor() override;

    const juce::String getName() const override { return "QUAREL EQ"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Until the next prepareToPlay the processor counts as unprepared and passes audio through. */
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The effective settings of the current parameter values (audio thread). */
    EngineSettings snapshotSettings();

    /** Raises a peak meter by compare-and-swap; a NaN never raises it. */
    static void raisePeak (std::atomic<float>& peak, float value) noexcept;

    struct MeterPeaks
    {
        float inputLeft, inputRight, outputLeft, outputRight;
    };

    /** Message thread: the peaks since the last reading; all four restart from 0. */
    MeterPeaks takePeaks() noexcept;

    /** Message thread: moves up to maximum samples of the output feed out; returns how many. */
    int readDisplay (float* destination, int maximum) noexcept { return displayFeed.read (destination, maximum); }

    /** The rate the display designs its curves for: the engine's design-rate rule. */
    double curveSampleRate() const;
    double latencyMs() const;

    /** Message thread: band (0-3) of a channel as the engine uses it; in Link, channel B reads channel A. */
    quarel::BandSettings bandSettings (int channel, int band);
    /** Message thread: the screen marker of a band. */
    quarel::BandMarker bandCurve (int channel, int band);
    /** Message thread: the channel's response in dB at hz, filters included; 0 while the EQ is out. */
    float responseDb (int channel, double hz);

    /** Returns a parameter to 0 in a gesture of its own. */
    void clearParameter (const juce::String& parameterID);

    /** EQ MATCH: starts a capture of kind 1 (reference) or 2 (source), or stops it when it runs. */
    void startLearning (int kind) { matchAnalyser.startCapture (kind); }
    bool canMatch() { return matchControl.canMatch(); }
    int setReferenceFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        return matchControl.setReferenceFromAudio (buffer, sampleRate);
    }
    juce::Result setReferenceFromFile (const juce::File& file) { return matchControl.setReferenceFromFile (file); }
    /** Installs a reference spectrum learnt off the message thread; refused as setReferenceFromFile refuses. */
    juce::Result installReferenceSpectrum (std::vector<double> spectrum, int frames, double sampleRate, const juce::String& fileName)
    {
        return matchControl.installReference (std::move (spectrum), frames, sampleRate, fileName);
    }
    void matchAsync (int channel) { matchControl.matchAsync (channel); }
    bool undoMatch() { return matchControl.undoMatch(); }
    bool isMatchBusy() const noexcept { return matchControl.isBusy(); }
    quarel::MatchAnalyser& getMatchAnalyser() noexcept { return matchAnalyser; }
    MatchControl& getMatchControl() noexcept { return matchControl; }

    /**
        The CLAP wrapper's call: its host restarts the plug-in to take a new latency, reading it as it
        activates the plug-in. The VST3 wrapper's hosts are taken to as well, unless known by name not to,
        once for every latency they are told of (everyChange). Either way the host's answer to a latency
        change shows whether it does.
    */
    void hostRestartsForLatency (bool everyChange = false) noexcept { hostRestarts.formatRestarts (everyChange); }
    /** The VST3 wrapper hands over the host's context: a host known to play on in a new latency is told apart. */
    void setIHostApplication (Steinberg::FUnknown* hostContext) override;

    /** Stops every audition (delta, solo, listen); the editor calls it when it closes. */
    void clearAuditions();
    ostival::Platform& getPlatform() noexcept { return platform; }
    std::atomic<float>* rawValue (const juce::String& parameterID) const { return parameters.getRawParameterValue (parameterID); }

    /** Audio thread: the linear-phase path's events since the last call (for measurements). */
    std::uint32_t takeLinearPhaseEvents() noexcept { return engine.takeLinearPhaseEvents(); }

    /** Set by the editor's panel while it shows the live spectrum. */
    std::atomic<bool> displayEnabled { false };

    juce::UndoManager undoManager { 1, 100 };
    juce::AudioProcessorValueTreeState parameters;

private:
    /** What readBand worked out last for one band, so that an unchanged knob costs no search or solve. */
    struct BandKnobCache
    {
        TrueGainCache trueGain;
        float knobFreqHz = -1.0f; // the frequency knob and step that snappedFreqHz was found for
        int freqStep = -1;
        float snappedFreqHz = 0.0f;
    };

    using BandValues = const std::atomic<float>* const*; // a band's values, by kind
    /** A band's knob values as the engine uses them: frequency and gain steps applied, true gain solved through cache. */
    EngineSettings::Band readBand (BandValues values, int band, BandKnobCache& cache) const;
    int effectiveChannel (int channel) const;
    void fillOutputChannels (juce::AudioBuffer<float>& buffer);
    void passThroughUnprepared (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    int activeChannelCount (const juce::AudioBuffer<float>& buffer) const;
    static void scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void measurePeaks (const juce::AudioBuffer<float>& buffer, int numChannels, std::atomic<float>* peaks) noexcept;
    void captureForMatch (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    std::atomic<float>* raw (const char* id) const;

    std::atomic<float>* bandRaw[2][4][ParamIds::numBandKinds] {};
    std::atomic<float>* hpfRaw[2] {};
    std::atomic<float>* lpfRaw[2] {};
    std::atomic<float>* modeRaw = nullptr;
    std::atomic<float>* eqInRaw = nullptr;
    std::atomic<float>* deltaRaw = nullptr;
    std::atomic<float>* mixRaw = nullptr;
    std::atomic<float>* stepRaw = nullptr;
    std::atomic<float>* gainStepRaw = nullptr;
    std::atomic<float>* driveRaw = nullptr;
    std::atomic<float>* ironRaw = nullptr;
    std::atomic<float>* osRaw = nullptr;
    std::atomic<float>* soloRaw = nullptr;
    std::atomic<float>* listenRaw = nullptr;
    std::atomic<float>* autoGainRaw = nullptr;
    std::atomic<float>* trueGainRaw = nullptr;
    std::atomic<float>* phaseRaw = nullptr;

    std::atomic<int> modeValue { 0 };
    // Set once prepareToPlay has sized the engine; until then every block passes through untouched.
    std::atomic<bool> prepared { false };
    BandKnobCache knobCache[2][4];
    // The message thread's own, so that the readouts never share a cache with the audio thread.
    BandKnobCache displayKnobCache[2][4];
    ResponseCurves responseCurves;

    quarel::MatchAnalyser matchAnalyser;
    MatchControl matchControl { parameters, matchAnalyser };

    std::atomic<float>* levelRaw = nullptr;
    std::atomic<float>* bypassRaw = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    quarel::Engine engine;
    HostRestarts hostRestarts;
    struct PreparedFor
    {
        double rate = 0.0;
        int block = 0;
        bool offline = false;
        bool operator== (const PreparedFor& o) const noexcept { return rate == o.rate && block == o.block && offline == o.offline; }
    };
    PreparedFor preparedFor; // the last prepare's
    // The state change and the host restore the engine last heard of (the fade gate's applied number, the
    // Platform's restore count); audio thread only.
    // Latencies reported to the host by processBlock since the last prepare (audio thread and prepare).
    int latencyReportsSincePrepare = 0;
    std::int32_t stateChangeHeard = 0;
    std::int32_t restoreHeard = 0;

    DisplayFeed displayFeed;
    std::atomic<float> inputPeaks[2] {};
    std::atomic<float> outputPeaks[2] {};

    vesk::online::InstanceToken onlineToken;
    ostival::Platform platform;
    UserLinkCopy userLinkCopy { parameters, [this] { return platform.applyingCount.load() > 0; } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarelProcessor)
};
