/*
 * Builds the faceplate component: at construction one Control per skin part, bound to a parameter,
 * a switch value of one, or an EQ MATCH action, with bounds taken from the skin's boxes. A 33 ms
 * timer drives tick, which fades the power level toward the bypass target, rebinds the channel
 * view, updates spectrum and meters and asks the RepaintTracker to repaint what changed.
 * channelViewB and boundChannelB decide which parameter of each A/B twin pair the band and filter
 * controls edit, and rebinding happens only when the two disagree. paint chooses the background
 * photograph or the cached vector faceplate, then layers the screen and PanelPainter's drawing
 * over it, and a typed-value box can open over any parameter's control.
 */
#include "QuarelPanel.h"

#include "Faceplate.h"
#include "PanelControl.h"
#include "PanelDrawing.h"
#include "PanelPainter.h"
#include "RepaintTracker.h"
#include "ScreenPainter.h"
#include "ValueEditorField.h"
#include "editor/SkinImages.h"
#include "editor/SkinLayout.h"
#include "processor/QuarelProcessor.h"

#include <cmath>

namespace ostival::ui
{
const juce::Rectangle<int> QuarelPanel::logoArea { 76, 276, 130, 66 };

const std::map<juce::String, juce::String>& channelBParameterIds()
{
    // Built once, on the first call: four bands times five kinds give 20 pairs, and the two
    // filters make 22; only channel-A IDs are keys.
    static const std::map<juce::String, juce::String> twins = []
    {
        std::map<juce::String, juce::String> m;
        for (int band = 1; band <= 4; ++band)
            for (const char* kind : { "On", "Shelf", "Gain", "Bw", "Freq" })
                m["a" + juce::String (band) + kind] = "b" + juce::String (band) + kind;
        m["hpfA"] = "hpfB";
        m["lpfA"] = "lpfB";
        return m;
    }();
    return twins;
}

QuarelPanel::QuarelPanel (QuarelProcessor& p, const HelpProvider& help)
    : processor (p), modeRaw (p.rawValue ("mode")), bypassRaw (p.rawValue ("bypass")), curves (p)
{
    // The controls are created and bound before the RepaintTracker exists, which is why
    // repaintChanges tests it for null; displayEnabled stays set until the destructor clears it.
    setOpaque (true);
    addBindings (help);
    addActions (help);
    // boundChannelB starts at -1, so this first call never returns early and binds every control.
    rebindChannel();
    repaints = std::make_unique<RepaintTracker> (*this);
    processor.displayEnabled.exchange (true);
    startTimer (33);
}

QuarelPanel::~QuarelPanel()
{
    processor.displayEnabled.exchange (false);
    stopTimer();
}

void QuarelPanel::addBindings (const HelpProvider& help)
{
    using K = Control::Kind;
    // The loop index 0 to 3 names parts b0 to b3 but IDs a1 to a4; each Shelf has two keys for
    // values 0 and 1, and each band's solo key sets the shared "solo" parameter to its band
    // number.
    for (int band = 0; band < 4; ++band)
    {
        const auto part = [band] (const char* name) { return "b" + juce::String (band) + "_" + name; };
        const auto id = [band] (const char* kind) { return "a" + juce::String (band + 1) + kind; };
        addControl (help, id ("On").toRawUTF8(), K::toggle, part ("in"), -1);
        addControl (help, id ("Shelf").toRawUTF8(), K::choice, part ("type0"), 0);
        addControl (help, id ("Shelf").toRawUTF8(), K::choice, part ("type1"), 1);
        addControl (help, "solo", K::choiceToggle, part ("solo"), band + 1);
        addControl (help, id ("Gain").toRawUTF8(), K::knob, part ("gain"), -1);
        addControl (help, id ("Bw").toRawUTF8(), K::knob, part ("bw"), -1);
        addControl (help, id ("Freq").toRawUTF8(), K::knob, part ("freq"), -1);
    }

    addControl (help, "hpfA", K::knob, "hpf", -1);
    addControl (help, "lpfA", K::knob, "lpf", -1);
    addControl (help, "drive", K::knob, "drive", -1);
    addControl (help, "level", K::knob, "level", -1);
    for (int i = 0; i < 3; ++i)
        addControl (help, "iron", K::choice, "iron" + juce::String (i), i);
    for (int i = 0; i < 5; ++i)
        addControl (help, "mode", K::channelView, "chan" + juce::String (i), i)->setTooltip (help ("channel"));
    for (int i = 0; i < 2; ++i)
        addControl (help, "listen", K::choiceToggle, "listen" + juce::String (i), i + 1);
    addControl (help, "eqIn", K::toggle, "eqin", -1);
    addControl (help, "autoGain", K::toggle, "autogain", -1);
    addControl (help, "delta", K::toggle, "delta", -1);
    for (int i = 0; i < 3; ++i)
        addControl (help, "step", K::choice, "step" + juce::String (i), i);
    for (int i = 0; i < 2; ++i)
        addControl (help, "phase", K::choice, "phase" + juce::String (i), i);
    addControl (help, "trueGain", K::toggle, "truegain", -1);
    addControl (help, "mix", K::screenValue, "mix", -1);
    addControl (help, "matchAmt", K::screenValue, "matchamt", -1);
    addControl (help, "gainStep", K::choiceCycle, "gainstep", -1);
}

void QuarelPanel::addActions (const HelpProvider& help)
{
    auto& analyser = processor.getMatchAnalyser();
    // The learn keys light while the analyser's mode equals their capture number, undo never
    // lights, and the match key stops any capture, matches the channel in view (1 for B) and stays
    // lit while a match is busy.
    addAction (help, "learnRef", "learn0", [this] { startLearning (1); }, [&analyser] { return analyser.getMode() == 1; });
    addAction (help, "learnSrc", "learn1", [this] { startLearning (2); }, [&analyser] { return analyser.getMode() == 2; });
    addAction (help, "matchUndo", "learn2", [this] { processor.undoMatch(); }, [] { return false; });
    addAction (
        help, "matchRun", "match",
        [this, &analyser]
        {
            analyser.stopCapture();
            processor.matchAsync (channelViewB ? 1 : 0);
        },
        [this] { return processor.isMatchBusy(); });
}

QuarelPanel::Control* QuarelPanel::addControl (const HelpProvider& help, const char* parameterId, int kind,
                                              const juce::String& partName, int switchValue)
{
    // Actions pass a null ID and so get no parameter or tooltip here, which addAction then sets;
    // an ID the parameters do not know also leaves the parameter null.
    auto* parameter = parameterId != nullptr ? processor.parameters.getParameter (parameterId) : nullptr;
    auto control = std::make_unique<Control> (this, parameter, (Control::Kind) kind, partName, switchValue);
    if (parameterId != nullptr)
        control->setTooltip (help (parameterId));

    auto box = jsonRect (skinPart (partName)["box"]);
    // Knob boxes grow by 5% about their centre; others grow 2 units on each side and 3 above and
    // below. Example: a 20 x 10 box at (100, 50) becomes 24 x 16 at (98, 47).
    if (kind == Control::knob)
        box = box.withSizeKeepingCentre (box.getWidth() * 1.05f, box.getHeight() * 1.05f);
    else
        box = { box.getX() - 2.0f, box.getY() - 3.0f, std::max (0.0f, box.getWidth() + 4.0f), std::max (0.0f, box.getHeight() + 6.0f) };
    control->setBounds (box.getSmallestIntegerContainer());

    addAndMakeVisible (*control);
    controls.push_back (std::move (control));
    // Each Control lives in its own heap allocation, so the returned pointer stays valid when
    // later pushes grow the vector.
    return controls.back().get();
}

QuarelPanel::Control* QuarelPanel::addAction (const HelpProvider& help, const juce::String& name, const juce::String& partName,
                                             std::function<void()> click, std::function<bool()> lit)
{
    auto* control = addControl (help, nullptr, Control::action, partName, -1);
    control->actionName = name;
    control->setTooltip (help (name));
    control->onClick = std::move (click);
    control->litQuery = std::move (lit);
    return control;
}

int QuarelPanel::modeIndex() const
{
    // A missing mode value counts as mode 0.
    return modeRaw != nullptr ? juce::roundToInt (modeRaw->load()) : 0;
}

void QuarelPanel::rebindChannel()
{
    // Mode 0 forces the view to channel A; when the bound channel already matches the view nothing
    // is rebound, and controls mid-drag are skipped.
    if (modeIndex() == 0)
        channelViewB = false;
    if ((channelViewB ? 1 : 0) == boundChannelB)
        return;
    boundChannelB = channelViewB ? 1 : 0;

    for (auto& control : controls)
        if (! control->dragging)
            bindToView (*control);
    repaintChanges();
}

void QuarelPanel::bindToView (Control& control)
{
    // Controls without a parameter ID, such as actions, are left as they are.
    if (control.parameterId.isEmpty())
        return;

    const auto& twins = channelBParameterIds();
    auto id = control.parameterId;
    // Only IDs with a twin switch, and only in view B; a twin the parameters lack leaves the
    // control's current parameter in place.
    if (const auto twin = twins.find (id); channelViewB && twin != twins.end())
        id = twin->second;
    if (auto* parameter = processor.parameters.getParameter (id))
        control.parameter = parameter;
}

int QuarelPanel::channelViewIndex() const
{
    // Mode 0 lights lamp 0, mode 1 lamp 1 or 2 and any higher mode lamp 3 or 4, by channelViewB.
    switch (modeIndex())
    {
        case 0: return 0;
        case 1: return channelViewB ? 2 : 1;
        default: return channelViewB ? 4 : 3;
    }
}

void QuarelPanel::selectChannelView (int lamp)
{
    // The clamped lamp maps to a mode: 0 to 0, 1 and 2 to 1, 3 and 4 to 2. Example: lamp 4 sets
    // mode 2 and view B.
    const auto k = juce::jlimit (0, 4, lamp);
    const auto wanted = k == 0 ? 0 : (k <= 2 ? 1 : 2);

    if (auto* mode = processor.parameters.getParameter ("mode"))
    {
        // The current mode is read back in plain units from the normalised value, and the host
        // sees a gesture only when the wanted mode differs, snapped to a legal value.
        const auto current = juce::roundToInt (mode->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, mode->getValue())));
        if (current != wanted)
        {
            mode->beginChangeGesture();
            mode->setValueNotifyingHost (mode->convertTo0to1 (mode->getNormalisableRange().snapToLegalValue ((float) wanted)));
            mode->endChangeGesture();
        }
    }

    // Lamps 2 and 4 pick channel B; every other lamp picks A.
    channelViewB = k == 2 || k == 4;
    rebindChannel();
    repaintChanges();
}

void QuarelPanel::startLearning (int which)
{
    processor.startLearning (which);
}

QuarelPanel::Control* QuarelPanel::findControl (const juce::String& id) const
{
    // Matching uses each control's current parameter, so after a rebind to B a channel-A band ID
    // finds none of the band controls; among keys that share one parameter the first one added
    // wins.
    for (const auto& control : controls)
        if ((control->parameter != nullptr && control->parameter->getParameterID() == id)
            || (control->kind == Control::action && control->actionName == id))
            return control.get();
    return nullptr;
}

void QuarelPanel::showValueEditor (const juce::String& parameterId)
{
    auto* control = findControl (parameterId);
    auto* parameter = processor.parameters.getParameter (parameterId);
    if (control == nullptr || parameter == nullptr)
        return;

    // A box already open is destroyed here and replaced; the new one is 80 x 22, centred on the
    // control.
    valueEditor = std::make_unique<ValueEditorField>();
    valueEditorId = parameterId;
    auto& box = *valueEditor;
    box.setText (parameter->getCurrentValueAsText(), false);
    box.selectAll();
    const auto at = control->getBounds();
    box.setBounds (at.getX() + at.getWidth() / 2 - 40, at.getY() + at.getHeight() / 2 - 11, 80, 22);
    box.onReturnKey = [this] { endValueEditor (ValueEditorEnd::commit); };
    box.onEscapeKey = [this] { endValueEditor (ValueEditorEnd::close); };
    box.onFocusLost = [this] { endValueEditor (ValueEditorEnd::close); };
    addAndMakeVisible (box);
    box.grabKeyboardFocus();
}

void QuarelPanel::endValueEditor (ValueEditorEnd end)
{
    // The async reset clears the box only if the panel still holds that same box, so one opened in
    // the meantime by showValueEditor stays open.
    if (valueEditor == nullptr)
        return;
    if (end == ValueEditorEnd::commit)
        applyValueText (valueEditorId, valueEditor->getText());

    // Never delete the box from inside its own callback: close it on a later turn of the loop.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<QuarelPanel> (this),
                                      box = juce::Component::SafePointer<juce::TextEditor> (valueEditor.get())]
    {
        if (auto* panel = safe.getComponent(); panel != nullptr && panel->valueEditor.get() == box.getComponent())
            panel->valueEditor.reset();
    });
}

bool QuarelPanel::applyValueText (const juce::String& parameterId, const juce::String& text)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    // Empty or whitespace-only text sets nothing.
    if (parameter == nullptr || text.trim().isEmpty())
        return false;

    // The parameters read numbers with JUCE, which accepts "nan" and "inf": text that reads as no
    // finite number sets nothing (a NaN would otherwise reach the range as its top or bottom).
    const auto value = parameter->getValueForText (text);
    if (! std::isfinite (text.trim().getDoubleValue()) || ! std::isfinite (value))
        return false;

    parameter->beginChangeGesture();
    // The normalised value is clamped to 0 to 1 before it reaches the host.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    parameter->endChangeGesture();
    repaintChanges();
    return true;
}

void QuarelPanel::setMidiLearnState (juce::String armedId, std::vector<MidiMark> mappings)
{
    // The whole learn state is replaced and the panel repainted in full, since marks can sit on
    // any control.
    learnTargetId = std::move (armedId);
    midiMappings = std::move (mappings);
    repaint();
}

void QuarelPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Only the logo area shows the pointing hand.
    setMouseCursor (logoArea.contains (p) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void QuarelPanel::mouseDown (const juce::MouseEvent& e)
{
    // A right click on the logo does nothing here.
    if (logoArea.contains (e.getPosition()) && ! e.mods.isRightButtonDown() && onLogoClick)
        onLogoClick();
}

double QuarelPanel::tickInterval (double nowSeconds, double lastTickSeconds) noexcept
{
    // A first tick, with no earlier time, takes 1/30 s. Example: a 0.25 s gap gives 0.1, and a
    // clock that went backwards gives 0.
    if (lastTickSeconds <= 0.0)
        return 1.0 / 30.0;
    // A stalled message thread must not make the fades jump; a clock that runs backwards moves nothing.
    return juce::jlimit (0.0, 0.1, nowSeconds - lastTickSeconds);
}

void QuarelPanel::timerCallback()
{
    // The counter runs in milliseconds; ticks work in seconds.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto dt = tickInterval (now, lastTickSeconds);
    lastTickSeconds = now;
    tick (dt);
}

void QuarelPanel::tick (double dt) noexcept
{
    // Bypass, a raw value of 0.5 or more, dims the panel toward 0.15; otherwise it fades back to
    // full power.
    const auto bypassed = bypassRaw != nullptr && bypassRaw->load() >= 0.5f;
    const auto target = bypassed ? 0.15f : 1.0f;
    powerLevel = smoothTowards (powerLevel, target, (float) dt, 0.06f);
    // The fade ends on its target (a step far below one level of alpha), so that a settled panel stops repainting.
    if (std::abs (powerLevel - target) < 1.0e-4f)
        powerLevel = target;

    // Rebinding on each tick picks up a change of mode, such as one to 0 that forces channel A,
    // from whatever source it comes.
    rebindChannel();
    spectrum.update (processor);
    const auto peaks = processor.takePeaks();
    meters.update ({ peaks.inputLeft, peaks.inputRight, peaks.outputLeft, peaks.outputRight }, dt);
    // The frame count paces the learn-mark pulse.
    ++frameCount;
    repaintChanges();
}

void QuarelPanel::repaintChanges()
{
    // The constructor binds its controls before there is a look to compare with; the first paint shows them.
    if (repaints != nullptr)
        repaints->repaintChanges();
}

void QuarelPanel::drawScreen (juce::Graphics& g) { ScreenPainter (*this).drawScreen (g); }

void QuarelPanel::drawScreenReadouts (juce::Graphics& g) { ScreenPainter (*this).drawReadouts (g); }

void QuarelPanel::paint (juce::Graphics& g)
{
    // The context's scale folds in the editor's transform: anything above 1.01 draws from 2x images.
    const auto highResolution = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f;
    // Kept for getScaleSuffix.
    scaleSuffix = highResolution ? "2x" : "1x";
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The drawing area is always 630 units tall and as wide as the component, and the image is
    // stretched to fit it.
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) getWidth(), 630.0f);
    // The photograph path runs when the skin has a valid "bg" image, the vector path otherwise;
    // readouts, learn marks and value bubbles draw last, on top of either.
    if (const auto background = skinImage ("bg", "jpg", highResolution); background.isValid())
    {
        g.drawImage (background, area, juce::RectanglePlacement::stretchToFit);
        drawScreen (g);
        drawSkinControls (g, *this, highResolution);
        drawListenLetters (g, *this);
    }
    else
    {
        g.drawImage (faceplateImage (highResolution ? 2.0f : 1.0f), area, juce::RectanglePlacement::stretchToFit);
        drawScreen (g);
        drawControls (g, *this);
    }
    drawScreenReadouts (g);
    drawLearnMarks (g, *this);
    drawValueBubbles (g, *this);
}

const juce::Image& QuarelPanel::faceplateImage (float scale)
{
    // The image is re-rendered when empty or when the scale differs by 0.001 or more, so
    // alternating between scales 1 and 2 renders it again at each switch.
    if (! faceplateCache.isValid() || std::abs (faceplateCacheScale - scale) >= 0.001f)
    {
        faceplateCacheScale = scale;
        faceplateCache = renderFaceplate (scale);
    }
    return faceplateCache;
}
}
