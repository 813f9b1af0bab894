#pragma once

#include "CurveCache.h"
#include "PanelMeters.h"
#include "SpectrumAnalyser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QuarelProcessor;

namespace ostival::ui
{
class RepaintTracker;

/**
    The faceplate: 1100 x 630 units under the editor's top bar. One control per skin part, bound to a
    parameter, a switch value of one, or an EQ MATCH action; the channel view decides whether the
    band and filter controls edit channel A or B. Message thread.
*/
class QuarelPanel : public juce::Component,
                    private juce::Timer
{
public:
    class Control;
    using HelpProvider = std::function<juce::String (const juce::String&)>;

    struct MidiMark
    {
        int cc = -1;
        juce::String parameterId;
    };

    /** help answers every parameter ID of the faceplate and its action keys; it is used only here. */
    QuarelPanel (QuarelProcessor& processor, const HelpProvider& help);
    ~QuarelPanel() override;

    /** A right click on a control, with its current parameter ID. */
    std::function<void (const juce::String&)> onControlMenu;
    /** A left click on the faceplate's logo. */
    std::function<void()> onLogoClick;

    /** Binds the band and filter controls to the channel in view; Link always shows channel A. A control
        being pressed keeps its parameter until its release (bindToView then). */
    void rebindChannel();
    /** Binds one control to its parameter of the channel in view. */
    void bindToView (Control& control);
    /** A channel lamp's click: lamp 0 Link, 1 L, 2 R, 3 M, 4 S. */
    void selectChannelView (int lamp);
    /** The lit channel lamp, 0-4. */
    int channelViewIndex() const;
    /** Starts capturing the reference (1) or source (2) for EQ MATCH, or stops the one running. */
    void startLearning (int which);

    /** The first control whose current parameter or action has this ID, or null. */
    Control* findControl (const juce::String& id) const;

    /** Opens the typed-value box over the control of this (current) parameter ID. */
    void showValueEditor (const juce::String& parameterId);
    /** Sets a parameter from typed text in one gesture; false when nothing was set. */
    bool applyValueText (const juce::String& parameterId, const juce::String& text);
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    void setMidiLearnState (juce::String armedId, std::vector<MidiMark> mappings);

    const std::vector<std::unique_ptr<Control>>& getControls() const noexcept { return controls; }
    QuarelProcessor& getProcessor() const noexcept { return processor; }
    bool isChannelViewB() const noexcept { return channelViewB; }
    int getSelectedBand() const noexcept { return selectedBand; }
    void setSelectedBand (int band) noexcept { selectedBand = band; }
    float getPowerLevel() const noexcept { return powerLevel; }
    const juce::String& getLearnTargetId() const noexcept { return learnTargetId; }
    const std::vector<MidiMark>& getMidiMappings() const noexcept { return midiMappings; }
    /** "1x" or "2x": the image resolution the last paint chose. */
    const juce::String& getScaleSuffix() const noexcept { return scaleSuffix; }

    /** The drawn faceplate at 1100 x scale by 630 x scale pixels; one image is cached, for one scale. */
    const juce::Image& faceplateImage (float scale);

    /** Over the faceplate's logo: x 76, y 276, 130 x 66. */
    static const juce::Rectangle<int> logoArea;

    /** The time a tick covers: 1/30 s on the first, else the time since the last one, never negative, at most 0.1 s. */
    static double tickInterval (double nowSeconds, double lastTickSeconds) noexcept;
    /** One animation step of dt seconds: power fade, channel view, spectrum, meters, and a repaint of what moved. */
    void tick (double dt) noexcept;
    /** Repaints what changed since the last look: the screen, and each control whose value, lamp, hover or mark moved. */
    void repaintChanges();
    /** Where the screen draws and where each control's look reaches, in panel units. */
    const RepaintTracker& getRepaintTracker() const noexcept { return *repaints; }
    const SpectrumAnalyser& getSpectrum() const noexcept { return spectrum; }
    /** The screen's response curves, kept while the processor's state stays. */
    CurveCache& getCurveCache() noexcept { return curves; }
    const PanelMeters& getMeters() const noexcept { return meters; }
    int getFrameCount() const noexcept { return frameCount; }

    void drawScreen (juce::Graphics& g);
    void drawScreenReadouts (juce::Graphics& g);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override {}
    void paint (juce::Graphics& g) override;

private:
    enum class ValueEditorEnd { commit, close };

    Control* addControl (const HelpProvider& help, const char* parameterId, int kind, const juce::String& partName,
                         int switchValue);
    Control* addAction (const HelpProvider& help, const juce::String& name, const juce::String& partName,
                        std::function<void()> click, std::function<bool()> lit);
    void addBindings (const HelpProvider& help);
    void addActions (const HelpProvider& help);
    void endValueEditor (ValueEditorEnd end);
    int modeIndex() const;
    void timerCallback() override;

    QuarelProcessor& processor;
    // Read on every tick, where a look-up by name would allocate.
    const std::atomic<float>* const modeRaw;
    const std::atomic<float>* const bypassRaw;
    std::vector<std::unique_ptr<Control>> controls;
    std::unique_ptr<juce::TextEditor> valueEditor;
    juce::String valueEditorId;
    juce::String learnTargetId;
    std::vector<MidiMark> midiMappings;
    float powerLevel = 1.0f;
    int frameCount = 0;
    bool channelViewB = false;
    int boundChannelB = -1;
    int selectedBand = -1;
    juce::String scaleSuffix { "1x" };
    double lastTickSeconds = 0.0;
    SpectrumAnalyser spectrum;
    juce::Image faceplateCache;
    float faceplateCacheScale = 0.0f;
    PanelMeters meters;
    CurveCache curves;
    std::unique_ptr<RepaintTracker> repaints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarelPanel)
};

/** Each channel-A band and filter ID with its channel-B twin (a1On -> b1On, hpfA -> hpfB). */
const std::map<juce::String, juce::String>& channelBParameterIds();
}
