#pragma once

// A minimal CLAP host for the loader tests: loads the built "QUAREL EQ.clap" with dlopen, offers a
// few host extensions that count what the plug-in asks of them, and feeds it events and audio.

#include "../ClapTestEvents.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace claptest
{
/** The library, its entry initialised; deinit and dlclose when it goes, as a host does at exit. */
class Module
{
public:
    Module()
    {
        // Kept mapped after dlclose: at exit LeakSanitizer walks every thread's TLS, and a thread that
        // used the plug-in's thread-locals would otherwise point it into unmapped pages.
        handle = dlopen (testpaths::clapPath(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (entry != nullptr && entry->init (testpaths::clapPath()))
            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    ~Module()
    {
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

/** The host side. Extensions are offered only when `offerExtensions` is set. */
class Host
{
public:
    Host()
    {
        host.clap_version = kClapVersion;
        host.host_data = this;
        host.name = "QUAREL test host";
        host.vendor = "Vesk DSP";
        host.url = "";
        host.version = "1";
        host.get_extension = getExtension;
        host.request_restart = [] (const clap_host_t* h) { self (h).restartRequests++; };
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { self (h).callbackRequests++; };
    }

    const clap_host_t* get() const { return &host; }

    bool offerExtensions = true;
    int restartRequests = 0;
    int callbackRequests = 0;
    int flushRequests = 0;
    int rescans = 0;
    int latencyChanges = 0;
    int dirtyMarks = 0;
    std::vector<int> fds;
    std::vector<clap_id> timers;

private:
    static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    static const void* getExtension (const clap_host_t* h, const char* id)
    {
        static const clap_host_params_t params {
            [] (const clap_host_t* x, uint32_t) { self (x).rescans++; },
            [] (const clap_host_t*, clap_id, uint32_t) {},
            [] (const clap_host_t* x) { self (x).flushRequests++; },
        };
        static const clap_host_latency_t latency { [] (const clap_host_t* x) { self (x).latencyChanges++; } };
        static const clap_host_state_t state { [] (const clap_host_t* x) { self (x).dirtyMarks++; } };
        static const clap_host_posix_fd_support_t fdSupport {
            [] (const clap_host_t* x, int fd, uint32_t) { self (x).fds.push_back (fd); return true; },
            [] (const clap_host_t*, int, uint32_t) { return true; },
            [] (const clap_host_t* x, int fd) {
                auto& v = self (x).fds;
                v.erase (std::remove (v.begin(), v.end(), fd), v.end());
                return true;
            },
        };
        static const clap_host_timer_support_t timerSupport {
            [] (const clap_host_t* x, uint32_t, clap_id* timerId) {
                *timerId = 100 + (clap_id) self (x).timers.size();
                self (x).timers.push_back (*timerId);
                return true;
            },
            [] (const clap_host_t* x, clap_id timerId) {
                auto& v = self (x).timers;
                v.erase (std::remove (v.begin(), v.end(), timerId), v.end());
                return true;
            },
        };

        if (! self (h).offerExtensions)
            return nullptr;
        const std::string key (id);
        if (key == CLAP_EXT_PARAMS) return &params;
        if (key == CLAP_EXT_LATENCY) return &latency;
        if (key == CLAP_EXT_STATE) return &state;
        if (key == CLAP_EXT_POSIX_FD_SUPPORT) return &fdSupport;
        if (key == CLAP_EXT_TIMER_SUPPORT) return &timerSupport;
        return nullptr;
    }

    clap_host_t host {};
};

/** A byte stream that moves at most `chunk` bytes per call, as hosts may. */
struct ByteStream
{
    explicit ByteStream (size_t chunkSize = 7) : chunk (chunkSize)
    {
        out.ctx = in.ctx = this;
        out.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
            auto& self = *static_cast<ByteStream*> (s->ctx);
            const auto n = std::min<uint64_t> (size, self.chunk);
            self.bytes.insert (self.bytes.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + n);
            return (int64_t) n;
        };
        in.read = [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
            auto& self = *static_cast<ByteStream*> (s->ctx);
            if (self.failReads)
                return -1;
            const auto n = std::min<uint64_t> ({ size, self.chunk, self.bytes.size() - self.readPos });
            if (n > 0)
                std::memcpy (data, self.bytes.data() + self.readPos, n);
            self.readPos += n;
            return (int64_t) n;
        };
    }

    std::vector<uint8_t> bytes;
    size_t chunk;
    size_t readPos = 0;
    bool failReads = false;
    clap_ostream_t out {};
    clap_istream_t in {};
};

/** One plug-in instance, destroyed with the object. */
class Instance
{
public:
    Instance (const Module& module, const Host& host, const char* id = "example.veskdsp.quarel")
        : plugin (module.factory != nullptr ? module.factory->create_plugin (module.factory, host.get(), id) : nullptr)
    {
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    template <typename Extension>
    const Extension* ext (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    clap_param_info_t info (uint32_t index) const
    {
        clap_param_info_t result {};
        result.id = CLAP_INVALID_ID;
        ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_info (plugin, index, &result);
        return result;
    }

    uint32_t paramCount() const { return ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->count (plugin); }

    clap_id idOf (const char* name) const
    {
        for (uint32_t i = 0; i < paramCount(); ++i)
            if (std::strcmp (info (i).name, name) == 0)
                return info (i).id;
        return CLAP_INVALID_ID;
    }

    double value (clap_id id) const
    {
        double v = -1.0;
        ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (plugin, id, &v);
        return v;
    }

    std::vector<double> allValues() const
    {
        std::vector<double> values;
        for (uint32_t i = 0; i < paramCount(); ++i)
            values.push_back (value (info (i).id));
        return values;
    }

    /** The host's render mode, as a host sets it before an export; false when the plug-in refuses it or offers no mode. */
    bool setRenderMode (clap_plugin_render_mode mode) const
    {
        const auto* render = ext<clap_plugin_render_t> (CLAP_EXT_RENDER);
        return render != nullptr && render->set (plugin, mode);
    }

    void flush (const InputEvents& in, OutputEvents* out = nullptr) const
    {
        OutputEvents ignored;
        ext<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin, in.get(), out != nullptr ? out->get() : ignored.get());
    }

    /** One turn of the host's main loop: the plug-in's ready descriptors (waiting up to pollMs), its timers, its callback. */
    void serveOnce (const Host& host, int pollMs) const
    {
        const auto* fdSupport = ext<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
        const auto* timerSupport = ext<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        std::vector<pollfd> polled;
        for (int fd : host.fds)
            polled.push_back ({ fd, POLLIN, 0 });
        poll (polled.data(), polled.size(), pollMs);
        for (const auto& p : polled)
            if (p.revents != 0)
                fdSupport->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
        for (clap_id t : host.timers)
            timerSupport->on_timer (plugin, t);
        plugin->on_main_thread (plugin);
    }

    /** Serves the plug-in's descriptors and timers until `done` holds or the time runs out. */
    bool runHostLoop (const Host& host, const std::function<bool()>& done, int timeoutMs = 2000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            serveOnce (host, 5);
        }
        return true;
    }

    const clap_plugin_t* plugin;
};

/** Stereo audio buffers for one process call. */
struct Audio
{
    explicit Audio (uint32_t frames, uint32_t inChannels = 2, uint32_t outChannels = 2)
        : in (inChannels, std::vector<float> (frames)), out (outChannels, std::vector<float> (frames))
    {
        for (auto& c : in)
            inPtrs.push_back (c.data());
        for (auto& c : out)
            outPtrs.push_back (c.data());
        inBuffer = { inPtrs.data(), nullptr, inChannels, 0, 0 };
        outBuffer = { outPtrs.data(), nullptr, outChannels, 0, 0 };
        process.frames_count = frames;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.steady_time = -1;
    }

    clap_process_status run (const clap_plugin_t* plugin, const InputEvents& events, OutputEvents& outEvents)
    {
        process.in_events = events.get();
        process.out_events = outEvents.get();
        return plugin->process (plugin, &process);
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    clap_audio_buffer_t inBuffer {}, outBuffer {};
    clap_process_t process {};
};

/** The instance's state as the plug-in writes it. */
inline std::vector<uint8_t> savedState (const Instance& instance)
{
    ByteStream stream;
    EXPECT_TRUE (instance.ext<clap_plugin_state_t> (CLAP_EXT_STATE)->save (instance.plugin, &stream.out));
    return stream.bytes;
}

/** Hands the bytes to the instance a few at a time; what its load returns. */
inline bool loadState (const Instance& instance, std::vector<uint8_t> bytes, bool failReads = false)
{
    ByteStream stream (5);
    stream.bytes = std::move (bytes);
    stream.failReads = failReads;
    return instance.ext<clap_plugin_state_t> (CLAP_EXT_STATE)->load (instance.plugin, &stream.in);
}

// One loaded library, a host that offers its extensions, and one initialised instance.
class ClapHost : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (clap.plugin, nullptr);
        ASSERT_TRUE (clap.plugin->init (clap.plugin));
    }

    Module module;
    Host host;
    Instance clap { module, host };
};
}
