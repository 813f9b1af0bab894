/*
 * Builds the C function tables the host calls: the core clap_plugin_t from pluginCallbacks, and
 * one static table per extension that pluginExtension finds by id. Each callback maps the host's
 * plug-in pointer to a QuarelClapPlugin through QuarelClapPlugin::from. It returns a fixed failure
 * value when that gives null, and otherwise runs its body through guarded with the same value.
 * Pointer arguments are checked before the object is reached, and the port-layout callbacks refuse
 * changes while the plug-in is active.
 */
#include "ClapCallbacks.h"

#include "ClapGuard.h"
#include "QuarelClapPlugin.h"

#include <cstring>

// Every function here is called by the host through a C table: none lets an exception escape,
// and each refuses a null plug-in or null output pointer.
namespace quarel::clap
{
namespace
{
    // Every callback that returns a result uses this wrapper. One failure value serves both as the
    // answer for an unknown plug-in and as guarded's fallback. The body gets the object by
    // reference, so lambdas taking auto& fit every callback.
    template <typename Result, typename Body>
    Result with (const clap_plugin_t* p, Result failure, Body&& body) noexcept
    {
        auto* self = QuarelClapPlugin::from (p);
        if (self == nullptr)
            return failure;
        return guarded<Result> (failure, [&] { return body (*self); });
    }

    // Adapts a void body to with<bool> by returning true after it. The bool is thrown away, so an
    // unknown plug-in just does nothing.
    template <typename Body>
    void withVoid (const clap_plugin_t* p, Body&& body) noexcept
    {
        with<bool> (p, false, [&] (QuarelClapPlugin& self) { body (self); return true; });
    }

    //------------------------------------------------------------------------------------ audio ports
    uint32_t portCount (const clap_plugin_t* p, bool isInput)
    {
        return with<uint32_t> (p, 0, [&] (auto& self) { return self.audioPorts().count (isInput); });
    }

    bool portGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        // info is tested first, and && short-circuits, so for a null pointer the plug-in is never
        // looked up and the port code never runs.
        return info != nullptr && with (p, false, [&] (auto& self) { return self.audioPorts().get (index, isInput, *info); });
    }

    // These tables are initialised by position, so their order must follow the struct's members:
    // here count, then get.
    const clap_plugin_audio_ports_t audioPortsExtension { portCount, portGet };

    uint32_t configCount (const clap_plugin_t* p)
    {
        return with<uint32_t> (p, 0, [&] (auto& self) { return self.audioPorts().configCount(); });
    }

    bool configGet (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    {
        return config != nullptr && with (p, false, [&] (auto& self) { return self.audioPorts().getConfig (index, *config); });
    }

    bool configSelect (const clap_plugin_t* p, clap_id id)
    {
        // isActive is checked before selectConfig, so the layout is never changed while the
        // plug-in is active. An active plug-in answers false.
        return with (p, false, [&] (auto& self) { return ! self.isActive() && self.audioPorts().selectConfig (id); });
    }

    const clap_plugin_audio_ports_config_t audioPortsConfigExtension { configCount, configGet, configSelect };

    bool canApplyConfiguration (const clap_plugin_t* p, const clap_audio_port_configuration_request_t* requests, uint32_t count)
    {
        // This repeats the active check of configSelect: while active, even the test-only call
        // reports false without asking the port code.
        return with (p, false, [&] (auto& self) { return ! self.isActive() && self.audioPorts().canApply (requests, count); });
    }

    bool applyConfiguration (const clap_plugin_t* p, const clap_audio_port_configuration_request_t* requests, uint32_t count)
    {
        return with (p, false, [&] (auto& self) { return ! self.isActive() && self.audioPorts().apply (requests, count); });
    }

    const clap_plugin_configurable_audio_ports_t configurablePortsExtension { canApplyConfiguration, applyConfiguration };

    //------------------------------------------------------------------------------------- parameters
    uint32_t paramCount (const clap_plugin_t* p)
    {
        // The table's count is cast from int to uint32_t.
        return with<uint32_t> (p, 0, [&] (auto& self) { return (uint32_t) self.params().table().count(); });
    }

    bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        return info != nullptr && with (p, false, [&] (auto& self) { return self.params().table().getInfo ((int) index, *info); });
    }

    bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        return value != nullptr && with (p, false, [&] (auto& self) {
            // An id maps to an index first. A negative index means an unknown id, which leaves
            // *value untouched and returns false.
            const int index = self.params().table().indexOf (id);
            if (index < 0)
                return false;
            *value = self.params().table().currentValue (index);
            return true;
        });
    }

    bool paramValueToText (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity)
    {
        return buffer != nullptr && capacity > 0 && with (p, false, [&] (auto& self) {
            const auto& table = self.params().table();
            const int index = table.indexOf (id);
            // Both an unknown id and a NaN value are refused before formatting, so no text is
            // produced for either.
            if (index < 0 || std::isnan (value))
                return false;
            // The length limit is capacity - 1, capped at 1024. With capacity 16, 15 characters
            // are allowed; with capacity 4096, only 1024. capacity is positive here, so capacity -
            // 1 cannot wrap.
            const auto text = table.valueToText (index, value, (int) juce::jmin (capacity - 1, 1024u));
            text.copyToUTF8 (buffer, capacity);
            // Forces a zero at the last byte whatever copyToUTF8 wrote. For example, capacity 1
            // yields an empty string.
            buffer[capacity - 1] = 0;
            return true;
        });
    }

    bool paramTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        return text != nullptr && value != nullptr && with (p, false, [&] (auto& self) {
            const auto& table = self.params().table();
            const int index = table.indexOf (id);
            if (index < 0)
                return false;
            *value = table.textToValue (index, juce::String::fromUTF8 (text));
            return true;
        });
    }

    void paramFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        // The lists are passed on as given; any null-pointer check is left to flushParams.
        withVoid (p, [&] (auto& self) { self.flushParams (in, out); });
    }

    const clap_plugin_params_t paramsExtension { paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue, paramFlush };

    //------------------------------------------------------------------------------- state, latency
    bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        return with (p, false, [&] (auto& self) { return self.saveState (stream); });
    }

    bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        return with (p, false, [&] (auto& self) { return self.loadState (stream); });
    }

    const clap_plugin_state_t stateExtension { stateSave, stateLoad };

    uint32_t latencyGet (const clap_plugin_t* p)
    {
        return with<uint32_t> (p, 0, [&] (auto& self) { return self.latency(); });
    }

    const clap_plugin_latency_t latencyExtension { latencyGet };

    //---------------------------------------------------------------------------------------- render
    // Nothing here needs the audio device's pace: a host may render offline whenever it likes.
    bool renderHasHardRealtimeRequirement (const clap_plugin_t*) { return false; }

    bool renderSet (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        return with (p, false, [&] (auto& self) { return self.setRenderMode (mode); });
    }

    const clap_plugin_render_t renderExtension { renderHasHardRealtimeRequirement, renderSet };

    //------------------------------------------------------------------------------------ note ports
    uint32_t notePortCount (const clap_plugin_t* p, bool isInput)
    {
        // This gives one MIDI input port when the processor accepts MIDI and none otherwise. There
        // is never an output note port.
        return with<uint32_t> (p, 0, [&] (auto& self) { return isInput && self.audioProcessor().acceptsMidi() ? 1u : 0u; });
    }

    bool notePortGet (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        // Only index 0 on the input side exists. Reusing notePortCount keeps get and count in
        // agreement, at the cost of looking the plug-in up twice.
        return info != nullptr && index == 0 && notePortCount (p, isInput) == 1 && with (p, false, [&] (auto&) {
            *info = {};
            info->id = 0;
            info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
            info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
            // Copying at most CLAP_NAME_SIZE - 1 bytes leaves the last byte as cleared above, so
            // the name stays terminated.
            std::strncpy (info->name, "MIDI In", CLAP_NAME_SIZE - 1);
            return true;
        });
    }

    const clap_plugin_note_ports_t notePortsExtension { notePortCount, notePortGet };

    //------------------------------------------------------------------------------------------- gui
    bool guiApiSupported (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        // isApiSupported is static; going through with only refuses a null or unknown plug-in.
        return with (p, false, [&] (auto&) { return EditorHost::isApiSupported (api, isFloating); });
    }

    bool guiPreferredApi (const clap_plugin_t* p, const char** api, bool* isFloating)
    {
        // This checks the plug-in directly instead of through with, because the body makes no call
        // that reaches the object. It always reports an embedded X11 window as preferred.
        if (QuarelClapPlugin::from (p) == nullptr || api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    }

    bool guiCreate (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        // The api is checked again before creating, so a host that skips is_api_supported still
        // gets false and no editor for an unsupported window system.
        return with (p, false, [&] (auto& self) { return EditorHost::isApiSupported (api, isFloating) && self.editorHost().create(); });
    }

    void guiDestroy (const clap_plugin_t* p)
    {
        withVoid (p, [&] (auto& self) { self.editorHost().destroy(); });
    }

    // The editor follows the screen's scale as JUCE reads it from the system.
    bool guiSetScale (const clap_plugin_t*, double) { return false; }

    bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && with (p, false, [&] (auto& self) { return self.editorHost().getSize (*width, *height); });
    }

    bool guiCanResize (const clap_plugin_t* p)
    {
        return with (p, false, [&] (auto& self) { return self.editorHost().canResize(); });
    }

    bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        return hints != nullptr && with (p, false, [&] (auto& self) { return self.editorHost().getResizeHints (*hints); });
    }

    bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return width != nullptr && height != nullptr && with (p, false, [&] (auto& self) { return self.editorHost().adjustSize (*width, *height); });
    }

    bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        return with (p, false, [&] (auto& self) { return self.editorHost().setSize (width, height); });
    }

    bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        return window != nullptr && with (p, false, [&] (auto& self) { return self.editorHost().setParent (*window); });
    }

    // Transient windows are refused and title suggestions ignored. Both slots still need a
    // function, since the host may call any table entry.
    bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    void guiSuggestTitle (const clap_plugin_t*, const char*) {}

    bool guiShow (const clap_plugin_t* p)
    {
        return with (p, false, [&] (auto& self) { return self.editorHost().show(); });
    }

    bool guiHide (const clap_plugin_t* p)
    {
        return with (p, false, [&] (auto& self) { return self.editorHost().hide(); });
    }

    // Positional initialisation: these fifteen names must follow clap_plugin_gui_t's member order
    // exactly.
    const clap_plugin_gui_t guiExtension { guiApiSupported, guiPreferredApi, guiCreate,     guiDestroy,     guiSetScale,
                                           guiGetSize,      guiCanResize,    guiResizeHints, guiAdjustSize,  guiSetSize,
                                           guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,       guiHide };

    //-------------------------------------------------------------------------------- message loop
    void onFd (const clap_plugin_t* p, int fd, uint32_t)
    {
        withVoid (p, [&] (auto& self) {
            // messagePump may return null, and then the descriptor and timer notices are dropped.
            if (auto* pump = self.messagePump())
                pump->onFd (fd);
        });
    }

    const clap_plugin_posix_fd_support_t fdExtension { onFd };

    void onTimer (const clap_plugin_t* p, clap_id timerId)
    {
        withVoid (p, [&] (auto& self) {
            if (auto* pump = self.messagePump())
                pump->onTimer (timerId);
        });
    }

    const clap_plugin_timer_support_t timerExtension { onTimer };

    //------------------------------------------------------------------------------------------ core
    struct Extension
    {
        const char* id;
        const void* table;
    };

    // pluginExtension searches this table linearly and returns the first id that matches.
    const Extension extensions[] = {
        { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension },
        { CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, &configurablePortsExtension },
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_RENDER, &renderExtension },
        { CLAP_EXT_NOTE_PORTS, &notePortsExtension },
        { CLAP_EXT_GUI, &guiExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, &fdExtension },
        { CLAP_EXT_TIMER_SUPPORT, &timerExtension },
    };

    bool pluginInit (const clap_plugin_t* p)
    {
        return with (p, false, [&] (auto& self) { return self.init(); });
    }

    void pluginDestroy (const clap_plugin_t* p)
    {
        // Bypasses with so that from's result is deleted directly. For a null or unknown plug-in
        // that is delete of null, which does nothing.
        guardedVoid ([&] { delete QuarelClapPlugin::from (p); });
    }

    bool pluginActivate (const clap_plugin_t* p, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
    {
        return with (p, false, [&] (auto& self) { return self.activate (sampleRate, minFrames, maxFrames); });
    }

    void pluginDeactivate (const clap_plugin_t* p)
    {
        withVoid (p, [&] (auto& self) { self.deactivate(); });
    }

    bool pluginStartProcessing (const clap_plugin_t* p)
    {
        return with (p, false, [&] (auto& self) { return self.startProcessing(); });
    }

    void pluginStopProcessing (const clap_plugin_t* p)
    {
        withVoid (p, [&] (auto& self) { self.stopProcessing(); });
    }

    void pluginReset (const clap_plugin_t* p)
    {
        withVoid (p, [&] (auto& self) { self.reset(); });
    }

    clap_process_status pluginProcess (const clap_plugin_t* p, const clap_process_t* process)
    {
        // A null process struct is refused before the plug-in lookup, with the same ERROR status
        // used for every other failure.
        if (process == nullptr)
            return CLAP_PROCESS_ERROR;
        return with<clap_process_status> (p, CLAP_PROCESS_ERROR, [&] (auto& self) { return self.process (*process); });
    }

    const void* pluginExtension (const clap_plugin_t* p, const char* id)
    {
        // id is tested for null before strcmp, which needs two valid strings.
        if (QuarelClapPlugin::from (p) == nullptr || id == nullptr)
            return nullptr;
        for (const auto& extension : extensions)
            if (std::strcmp (extension.id, id) == 0)
                return extension.table;
        return nullptr;
    }

    void pluginOnMainThread (const clap_plugin_t* p)
    {
        withVoid (p, [&] (auto& self) { self.onMainThread(); });
    }
}

// Only the callbacks are filled. desc and plugin_data stay null from the value-initialisation, for
// the caller to set.
clap_plugin_t pluginCallbacks()
{
    clap_plugin_t table {};
    table.init = pluginInit;
    table.destroy = pluginDestroy;
    table.activate = pluginActivate;
    table.deactivate = pluginDeactivate;
    table.start_processing = pluginStartProcessing;
    table.stop_processing = pluginStopProcessing;
    table.reset = pluginReset;
    table.process = pluginProcess;
    table.get_extension = pluginExtension;
    table.on_main_thread = pluginOnMainThread;
    return table;
}
}
