#pragma once

#include "editor/QuarelEditor.h"
#include "processor/QuarelProcessor.h"

#include <functional>
#include <memory>

/**
    A host's view of the editor: a real QuarelProcessor prepared at 48 kHz and its editor inside a real
    top-level window on the X display (Xvfb under ctest). Message thread; the test thread is it.
*/
class GuiRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** A processor whose Platform holds storedUiSize (0: none) before any editor opens. */
    explicit GuiRig (float storedUiSize = 0.0f);
    ~GuiRig();

    /** Opens the editor in the window, as a host does, and lets its posted calls run. */
    QuarelEditor& openEditor();
    /** The same, with an editor that reports and asks checker about updates instead of the product's own. */
    QuarelEditor& openEditor (vesk::online::UpdateChecker& checker);
    void closeEditor();
    QuarelEditor* editor() const { return editorPtr.get(); }

    /** The window that holds the editor; it follows the editor's size. */
    juce::Component& window();

    /** Runs the message loop for about ms milliseconds. */
    static void pump (int ms = 50);
    /** Runs the message loop until done() or about timeoutMs; returns done(). A slow (sanitizer) build
        takes longer, never a different path. */
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000);
    /** Runs every message posted so far, then what those post in turn, a few rounds deep (a posted click
        whose action sends a change message), however long a loaded machine takes. Timers are not waited for. */
    static void runPosted (int rounds = 3);
    /** Raises the window and waits until it holds the keyboard focus and this process is in front (menus and
        tips need that; X focus arrives through events). False when that did not happen in timeoutMs. */
    static bool bringToFront (juce::Component& window, int timeoutMs = 10000);

    /** Paints the editor as it is shown and saves it as screenshots/<name>.png in the build folder. */
    juce::File snapshot (const juce::String& name);
    /** Saves any image as screenshots/<name>.png. */
    static juce::File saveScreenshot (const juce::Image& image, const juce::String& name);
    /** What the display shows of the window now, as the repaints so far left it (RGB, the window's pixel size). */
    juce::Image onScreen();
    /** The pixels where onScreen() and a fresh paint of the editor differ by more than tolerance in a channel, a
        focused text field's blinking caret aside: none, when every repaint so far covered what it changed. */
    int staleOnScreen (int tolerance = 8);

    juce::RangedAudioParameter& parameter (const juce::String& id);
    void set (const juce::String& id, float plainValue);

    QuarelProcessor processor;

private:
    QuarelEditor& show (QuarelEditor* editor);

    class HostWindow;
    std::unique_ptr<HostWindow> hostWindow;
    std::unique_ptr<QuarelEditor> editorPtr;
};

/**
    Plays a signal through the processor in blocks of 512 samples on a thread of its own at the pace of
    real time, as a host's audio thread does, until stopped or destroyed.
*/
class SignalPlayer : private juce::Thread
{
public:
    /** signal (channel, sample index) gives each sample; the default is a -12 dBFS 1 kHz sine. */
    using Signal = std::function<float (int channel, juce::int64 sampleIndex)>;

    explicit SignalPlayer (QuarelProcessor& processor, Signal signal = {});
    ~SignalPlayer() override;

    void start();
    void stop();
    juce::int64 blocksPlayed() const { return blocks.load(); }

private:
    void run() override;

    QuarelProcessor& processor;
    Signal signal;
    std::atomic<juce::int64> blocks { 0 };
};
