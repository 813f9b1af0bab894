/*
 * Presents one juce::AudioProcessor as a CLAP plug-in instance. The constructor links the plugin
 * struct back to this object and builds the parameter bridge, ports and editor. init fetches host
 * extensions and creates the message pump once. activate prepares the processor and block runner
 * and reports latency, and process runs a block and then passes queued parameter changes to the
 * host. Processor notifications only set atomic flags and ask for a main-thread callback, where
 * onMainThread marks the state dirty or asks for a parameter rescan.
 */
#include "QuarelClapPlugin.h"

#include "ClapCallbacks.h"
#include "ClapEntry.h"
#include "StateStream.h"
#include "processor/QuarelProcessor.h"
#include "vesk/log/LogFile.h"

#include <cmath>

namespace quarel::clap
{
QuarelClapPlugin::QuarelClapPlugin (const clap_host_t* h, std::unique_ptr<juce::AudioProcessor> p)
    : host (h), processor (std::move (p))
{
    // plugin_data points back here so that from() can recover this instance from the clap_plugin_t
    // the host passes to each callback.
    plugin = pluginCallbacks();
    plugin.desc = &descriptor();
    plugin.plugin_data = this;

    // The bridge's flush request goes through hostParams, which only init fills in; before init
    // the request does nothing.
    bridge = std::make_unique<ParamBridge> (*processor, [this] { requestParamFlush(); });
    ports = std::make_unique<AudioPorts> (*processor);
    editor = std::make_unique<EditorHost> (*processor, host);
    processor->addListener (this);
    // A CLAP host takes a new latency only by deactivating and activating the plug-in, when asked to.
    quarelProcessor = dynamic_cast<QuarelProcessor*> (processor.get());
    // The processor is told to rely on restarts for latency changes only when the host offers
    // request_restart.
    if (quarelProcessor != nullptr && host->request_restart != nullptr)
        quarelProcessor->hostRestartsForLatency();
}

QuarelClapPlugin::~QuarelClapPlugin()
{
    // The editor is destroyed first, then the instance is deactivated if still active, and only
    // then is this listener removed.
    editor->destroy();
    if (active)
        deactivate();
    processor->removeListener (this);
}

QuarelClapPlugin* QuarelClapPlugin::from (const clap_plugin_t* p) noexcept
{
    // Null stays null; otherwise it is the instance the constructor stored in plugin_data.
    return p != nullptr ? static_cast<QuarelClapPlugin*> (p->plugin_data) : nullptr;
}

template <typename Extension>
const Extension* QuarelClapPlugin::hostExtension (const char* id) const
{
    // A host without get_extension yields null for every extension, and each caller checks for
    // null before use.
    if (host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

bool QuarelClapPlugin::init()
{
    // The pump doubles as the done flag: a second init returns true without fetching the
    // extensions again.
    if (pump != nullptr)
        return true;

    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);

    editor->setHostGui (hostExtension<clap_host_gui_t> (CLAP_EXT_GUI));
    pump = std::make_unique<MessagePump> (host, hostExtension<clap_host_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT),
                                          hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT),
                                          [this] { requestMainThread(); });
    return true;
}

bool QuarelClapPlugin::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // Refuses a second activate and any sample rate that is NaN, infinite, zero or negative;
    // minFrames is not used.
    if (active || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return false;

    // maxFrames 0 takes maxPreparedBlock; any other value is clamped to 1..maxPreparedBlock, so
    // 4096 stays 4096 and 65536 becomes 16384.
    const int block = (int) juce::jlimit (1u, maxPreparedBlock, maxFrames == 0 ? maxPreparedBlock : maxFrames);
    processor->setNonRealtime (offline);
    processor->setRateAndBufferSizeDetails (sampleRate, block);
    processor->prepareToPlay (sampleRate, block);
    runner.prepare (block, ports->inputChannels(), ports->outputChannels());

    // A new latency may only be announced while activating; later changes ask for a restart.
    restartRequested = false;
    const int latencyNow = processor->getLatencySamples();
    // exchange stores the new latency and returns the old one, so the host hears changed only on a
    // difference: 0 then 64 calls it, 64 again does not.
    if (reportedLatency.exchange (latencyNow) != latencyNow && hostLatency != nullptr && hostLatency->changed != nullptr)
        hostLatency->changed (host);

    // active is set last, so process refuses blocks until prepareToPlay and the runner are ready.
    active = true;
    return true;
}

void QuarelClapPlugin::deactivate()
{
    // The exchange makes a second deactivate, including the destructor's, do nothing.
    if (! active.exchange (false))
        return;
    processing = false;
    processor->releaseResources();
}

bool QuarelClapPlugin::startProcessing()
{
    if (! active)
        return false;
    // The bridge learns the audio thread here, and again in each process call in case the host
    // moves it.
    bridge->setAudioThread (juce::Thread::getCurrentThreadId());
    processing = true;
    return true;
}

void QuarelClapPlugin::stopProcessing()
{
    processing = false;
}

void QuarelClapPlugin::reset()
{
    processor->reset();
}

clap_process_status QuarelClapPlugin::process (const clap_process_t& p) noexcept
{
    // A process call outside activate and deactivate returns an error without touching the
    // processor.
    if (! active)
        return CLAP_PROCESS_ERROR;

    bridge->setAudioThread (juce::Thread::getCurrentThreadId());
    // The mode changes between blocks, never while the processor works on one.
    processor->setNonRealtime (offline.load (std::memory_order_relaxed));
    const auto status = runner.run (*processor, p, *bridge);
    // Changes queued by the editor or processor during the run go out in this block's output
    // events.
    bridge->sendQueuedTo (p.out_events);
    return status;
}

void QuarelClapPlugin::flushParams (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    // Only while active does flush run on the audio thread, so only then is the calling thread
    // recorded as it.
    if (active)
        bridge->setAudioThread (juce::Thread::getCurrentThreadId());
    bridge->flush (in, out);
}

bool QuarelClapPlugin::saveState (const clap_ostream_t* stream)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // An empty state counts as a failure and nothing is written to the stream.
    return block.getSize() > 0 && StateStream::write (stream, block);
}

bool QuarelClapPlugin::loadState (const clap_istream_t* stream)
{
    juce::MemoryBlock block;
    // A frame that fails to read leaves the processor untouched.
    if (! StateStream::read (stream, block))
    {
        vesk::log::append ("Host state refused, nothing changed: the CLAP state frame is cut short, too long or damaged");
        return false;
    }

    bool accepted = true;
    {
        // HostScope marks this thread as applying host values, so parameter changes made by the
        // restore are not sent back to the host as events.
        const ParamBridge::HostScope scope (*bridge, ParamBridge::mainSlot);
        // Ours says whether it took the state; a refused one changes nothing and the host hears so.
        if (auto* quarel = dynamic_cast<QuarelProcessor*> (processor.get()))
            accepted = quarel->getPlatform().restoreState (block.getData(), (int) block.getSize());
        else
            processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    // After a state is taken, the host is asked to re-read every parameter value.
    if (accepted && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return accepted;
}

bool QuarelClapPlugin::setRenderMode (clap_plugin_render_mode mode)
{
    // Only the two known modes are accepted; anything else returns false and changes nothing.
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    offline = mode == CLAP_RENDER_OFFLINE;
    // While active, process hands the new mode to the processor at the start of its next block
    // instead.
    if (! active)
        processor->setNonRealtime (offline);
    return true;
}

uint32_t QuarelClapPlugin::latency() const
{
    // A negative latency from the processor is reported as 0.
    return (uint32_t) juce::jmax (0, processor->getLatencySamples());
}

// A latency that differs from the one reported at activate asks the host to restart once:
// restartRequested stays set until the next activate clears it.
void QuarelClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // May come from the audio thread: only flags and thread-safe host calls here.
    if (details.latencyChanged && active && processor->getLatencySamples() != reportedLatency
        && ! restartRequested.exchange (true) && host->request_restart != nullptr)
        host->request_restart (host);

    if (details.nonParameterStateChanged)
    {
        // Flags are only set here; onMainThread clears each with exchange before making the host
        // call, so several changes before one callback give one call.
        dirtyPending = true;
        requestMainThread();
    }

    if (details.parameterInfoChanged)
    {
        rescanPending = true;
        requestMainThread();
    }
}

void QuarelClapPlugin::requestMainThread() const
{
    if (host->request_callback != nullptr)
        host->request_callback (host);
}

void QuarelClapPlugin::requestParamFlush() const
{
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void QuarelClapPlugin::onMainThread()
{
    // Null before init, when there is nothing to service.
    if (pump != nullptr)
        pump->serviceMainThread();

    if (dirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);

    // Info changes ask for text and values to be rescanned, where loadState asks only for values.
    if (rescanPending.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);
}
}
