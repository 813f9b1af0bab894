#pragma once

#include "AudioPorts.h"
#include "BlockRunner.h"
#include "ClapAbi.h"
#include "EditorHost.h"
#include "MessagePump.h"
#include "ParamBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class QuarelProcessor;

namespace quarel::clap
{
/**
    One CLAP plug-in instance: owns the processor and presents it to the host, driving it only
    through juce::AudioProcessor. The host's threading rules apply to every call: lifecycle, state,
    ports and the editor on the main thread, process (and flush while active) on the audio thread.
*/
class QuarelClapPlugin : private juce::AudioProcessorListener
{
public:
    QuarelClapPlugin (const clap_host_t* host, std::unique_ptr<juce::AudioProcessor> processor);
    ~QuarelClapPlugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    static QuarelClapPlugin* from (const clap_plugin_t* plugin) noexcept;

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process) noexcept;
    void onMainThread();

    AudioPorts& audioPorts() { return *ports; }
    ParamBridge& params() { return *bridge; }
    EditorHost& editorHost() { return *editor; }
    MessagePump* messagePump() { return pump.get(); }
    juce::AudioProcessor& audioProcessor() { return *processor; }

    void flushParams (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    uint32_t latency() const;
    bool isActive() const noexcept { return active.load(); }

    /** The host's render mode (main thread, at any time): offline renders wait for whatever the sound
        needs, so that an export is the same on any computer. Held until the host sets another. */
    bool setRenderMode (clap_plugin_render_mode mode);

    /** The largest block the processor is prepared for; longer host blocks are run in pieces. */
    static constexpr uint32_t maxPreparedBlock = 16384;

private:
    template <typename Extension>
    const Extension* hostExtension (const char* id) const;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void requestMainThread() const;
    void requestParamFlush() const;

    // JUCE stays up for as long as the processor lives, whoever else holds it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const clap_host_t* host;
    std::unique_ptr<juce::AudioProcessor> processor;
    QuarelProcessor* quarelProcessor = nullptr; // the same processor, when it is ours (tests wrap others)
    clap_plugin_t plugin {};

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;

    std::unique_ptr<ParamBridge> bridge;
    std::unique_ptr<AudioPorts> ports;
    BlockRunner runner;
    std::unique_ptr<MessagePump> pump;
    std::unique_ptr<EditorHost> editor;

    std::atomic<bool> active { false };
    std::atomic<bool> offline { false }; // handed to the processor while inactive, else by the next block
    std::atomic<bool> processing { false };
    std::atomic<bool> restartRequested { false };
    std::atomic<bool> dirtyPending { false };
    std::atomic<bool> rescanPending { false };
    std::atomic<int> reportedLatency { 0 };
};
}
