#include "QuarelEditor.h"

#include "ControlHelp.h"
#include "ControlMenu.h"
#include "UiScale.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/GlassStyle.h"

namespace
{
constexpr int topBarHeight = 40;
constexpr int timerIntervalMs = 33;
constexpr int tooltipDelayMs = 700;

/** Sets a flag for a scope and restores its previous value. */
struct ScopedFlag
{
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    const bool previous;
};
}

std::function<void()> act (QuarelEditor& editor, std::function<void (QuarelEditor&)> action)
{
    return [safe = juce::Component::SafePointer<QuarelEditor> (&editor), action = std::move (action)]
    {
        if (auto* e = safe.getComponent())
            action (*e);
    };
}

bool tooltipsEnabled()
{
    return vesk::settings::readBool (vesk::settings::keys::tooltips);
}

QuarelEditor::QuarelEditor (QuarelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      panel (p, [] (const juce::String& key) { return controlHelp (key); })
{
    vesk::setAccentColour (juce::Colour (0xffd6a445));
    vesk::setGlassOpacity (0.86f);

    setLookAndFeel (&menuLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    setTooltipsEnabled (tooltipsEnabled());

    panel.onControlMenu = [this] (const juce::String& id) { showControlMenu (id); };

    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (panel);
    addAndMakeVisible (view);

    processor.getPlatform().midiLearn.changes.addChangeListener (this);

    setWantsKeyboardFocus (true);
    setResizable (true, true);
    layoutChildren();
    setUiScale (processor.getPlatform().uiSize(), true);
    refreshMidiLearn();

    startTimer (timerIntervalMs);
}

QuarelEditor::~QuarelEditor()
{
    stopTimer();
    processor.clearAuditions();
    processor.getPlatform().midiLearn.changes.removeChangeListener (this);

    dropTooltipWindows();

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void QuarelEditor::layoutChildren()
{
    view.setBounds (0, 0, uiScale::designWidth, uiScale::designHeight);
    topBar.setBounds (0, 0, uiScale::designWidth, topBarHeight);
    panel.setBounds (0, topBarHeight, uiScale::designWidth, uiScale::designHeight - topBarHeight);

    // JUCE resizes the editor to the new limits at once; that is no size the user chose.
    const ScopedFlag applying (applyingScale);
    setResizeLimits (juce::roundToInt (uiScale::designWidth * uiScale::minimum),
                     juce::roundToInt (uiScale::designHeight * uiScale::minimum),
                     juce::roundToInt (uiScale::designWidth * uiScale::maximum),
                     juce::roundToInt (uiScale::designHeight * uiScale::maximum));
    getConstrainer()->setFixedAspectRatio ((double) uiScale::designWidth / uiScale::designHeight);
}

void QuarelEditor::setUiScale (float requested, bool fitToDisplay)
{
    auto s = uiScale::fromStoredSize (requested);

    if (fitToDisplay && s > 1.0f)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
        s = uiScale::fitToDisplay (s, display != nullptr ? std::optional (display->userArea) : std::nullopt);
    }

    scale = s;
    applyViewScale (s);

    {
        const ScopedFlag applying (applyingScale);
        setBounds (getX(), getY(), juce::roundToInt (uiScale::designWidth * s), juce::roundToInt (uiScale::designHeight * s));
    }
    view.repaint();
}

void QuarelEditor::applyViewScale (float s)
{
    view.setTransform (juce::AffineTransform::scale (s));
}

void QuarelEditor::resized()
{
    const auto width = getWidth();
    if (width <= 0)
        return;

    const auto s = (float) width / (float) uiScale::designWidth;
    applyViewScale (s);

    if (! applyingScale && std::abs (s - scale) > uiScale::tolerance)
    {
        scale = s;
        processor.getPlatform().setUiSize (s);
    }
}

void QuarelEditor::parentHierarchyChanged()
{
    if (scalePosted || getPeer() == nullptr)
        return;

    // The first moment the editor can see its display: a stored size too big for it is lowered there.
    scalePosted = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<QuarelEditor> (this)]
    {
        if (auto* editor = safe.getComponent(); editor != nullptr && editor->isShowing())
            editor->setUiScale (editor->scale, true);
    });
}

void QuarelEditor::paint (juce::Graphics& g)
{
    g.fillAll (menuLook.findColour (juce::ResizableWindow::backgroundColourId));
}

void QuarelEditor::View::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void QuarelEditor::setTooltipsEnabled (bool enabled)
{
    if (enabled == (tooltipWindow != nullptr))
        return;

    if (! enabled)
    {
        dropTooltipWindows();
        return;
    }

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    menuTipWindow = std::make_unique<vesk::MenuTipWindow> (tooltipDelayMs);
    for (juce::TooltipWindow* window : { tooltipWindow.get(), static_cast<juce::TooltipWindow*> (menuTipWindow.get()) })
    {
        if (&window->getLookAndFeel() != &tooltipLook)
            window->setLookAndFeel (&tooltipLook);
        window->setAlwaysOnTop (true);
    }
}

void QuarelEditor::dropTooltipWindows()
{
    for (juce::TooltipWindow* window : { tooltipWindow.get(), static_cast<juce::TooltipWindow*> (menuTipWindow.get()) })
        if (window != nullptr)
            window->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    menuTipWindow.reset();
}

void QuarelEditor::refreshMidiLearn()
{
    const auto& midi = processor.getPlatform().midiLearn;
    std::vector<ostival::ui::QuarelPanel::MidiMark> marks;
    for (const auto& mapping : midi.mappings())
        marks.push_back ({ mapping.cc, mapping.paramId });
    panel.setMidiLearnState (midi.learnTargetId(), std::move (marks));
}

void QuarelEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.getPlatform().midiLearn.changes)
        refreshMidiLearn();
}

void QuarelEditor::timerCallback()
{
    ++tickCount;
}

juce::PopupMenu QuarelEditor::buildControlMenu (const juce::String& parameterId)
{
    return ::buildControlMenu (*this, parameterId);
}

void QuarelEditor::showControlMenu (const juce::String& parameterId)
{
    auto menu = buildControlMenu (parameterId);
    if (! hasRows (menu))
        return;

    const auto mouse = juce::Desktop::getMousePosition();
    menu.setLookAndFeel (&menuLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 }));
}
