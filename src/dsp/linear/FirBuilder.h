#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/design/EqDesign.h"
#include "FirRequest.h"
#include "KernelSlot.h"
#include "dsp/SeqLockedRecord.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quarel
{
/**
    The "QUAREL FIR" thread: designs the linear-phase kernels of both channels from the latest
    request of the audio thread and hands each finished pair over in a single slot, with the serial
    number the audio thread gave the request. When to send a request is the audio thread's choice;
    the thread builds each new one at once, and its kernel replaces one still waiting in the slot.

    A kernel has the magnitude of the channel's band network and filters at the design rate and a
    linear phase, less the excess phase of the oversampling chain it will run in, so that the whole
    chain stays linear in phase. Its delay is half its length.
*/
class FirBuilder : private juce::Thread
{
public:
    using PhaseResponses = std::array<std::vector<float>, 3>;

    struct Setup
    {
        double designRate = 96000.0;
        int firLength = 16384;
        double hostRate = 48000.0;
        PhaseResponses phaseResponses; // excess phase per oversampling choice, bins of hostRate / 8192
    };

    FirBuilder();
    ~FirBuilder() override;

    /**
        Stops the thread, takes the new setup, forgets every request and kernel, and starts again.
        With firstRequest, that request's kernel is built into firstKernel before the thread starts.
        Never called while the audio thread processes.
    */
    void prepare (Setup setup, const FirRequest* firstRequest = nullptr, juce::AudioBuffer<float>* firstKernel = nullptr);

    /** Audio thread: publishes a request for the thread to build, numbered serial. */
    void publish (const FirRequest& request, int serial = 0) noexcept { requests.write ({ request, serial }); }

    /**
        Audio thread: swaps a finished kernel into destination, the routing it is for into midSide
        and its request's serial into serial; false when none waits.
    */
    bool takeKernel (juce::AudioBuffer<float>& destination, bool* midSide = nullptr, int* serial = nullptr) noexcept
    {
        return slot.take (destination, midSide, serial);
    }

    /** Rendering offline only (it signals an event, which may lock): the thread looks for a request at once. */
    void wake() { notify(); }

    /**
        Rendering offline only (it waits): returns once a kernel has been published since the last
        such wait, or after timeoutMs. Sleeping here, not polling, keeps a waiting block's CPU time
        what its own work costs.
    */
    bool waitForKernel (int timeoutMs) { return kernelPublished.wait (timeoutMs); }

    /** Kernels built since construction (any thread; for measurements). */
    int getKernelsBuilt() const noexcept { return kernelsBuilt.load (std::memory_order_relaxed); }

    /** True while a finished kernel waits to be taken. */
    bool isKernelWaiting() const noexcept { return slot.isFull(); }

    /**
        The samples a kernel buffer holds: the kernel and one trailing zero tap. The spare tap lets
        the same filter be loaded at either of two lengths, which tells a fresh load apart from the
        kernel it replaces.
    */
    int bufferLength() const noexcept { return setup.firLength + 1; }
    int getFirLength() const noexcept { return setup.firLength; }

    /** One channel's kernel of a request, firLength samples (thread stopped, or the thread itself). */
    void buildKernel (const FirRequest& request, int channel, float* destination);

    using juce::Thread::isThreadRunning;

private:
    struct Published
    {
        FirRequest request;
        int serial = 0;
    };

    void run() override;
    void stop();
    void buildBothChannels (const FirRequest& request, bool onThread, juce::AudioBuffer<float>& kernel);
    float phaseCorrection (int os, double hz) const noexcept;

    Setup setup;
    juce::WaitableEvent kernelPublished;
    EqDesign design;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> fftBuffer;
    std::vector<float> window;

    SeqLockedRecord<Published> requests;
    KernelSlot slot;
    // The buffer the next kernel is built in: the one the audio thread handed back last, so that
    // building allocates nothing once the buffers are in circulation.
    juce::AudioBuffer<float> spare;
    std::atomic<int> kernelsBuilt { 0 };

    JUCE_DECLARE_NON_COPYABLE (FirBuilder)
};
}
