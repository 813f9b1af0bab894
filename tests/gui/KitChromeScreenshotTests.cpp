/*
 * Paints the editor with a top bar state and an update badge, a glass overlay holding a card of
 * glass keys, and a control's popup menu, then saves them as one screenshot. The menu lives in its
 * own desktop window, so the test finds it among the desktop's components and draws its snapshot
 * onto the editor's, at the offset between their screen positions. The process is brought to the
 * front first, because the menu stays open only then. The menu, the MIDI learn and the overlay are
 * undone at the end.
 */
#include "GuiRig.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/GlassButton.h"
#include "vesk/ui/GlassOverlay.h"
#include "vesk/ui/MenuItems.h"
#include "vesk/ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
/** A card of glass keys in each of their looks. */
struct KeyCard : juce::Component
{
    KeyCard()
    {
        for (auto* key : { &load, &browse, &factory, &user, &remove })
            addAndMakeVisible (*key);
        load.primary = true;
        factory.active = true;
        remove.setEnabled (false);
    }

    void resized() override
    {
        auto row = getLocalBounds().reduced (40).removeFromBottom (34);
        // Lays the keys left to right in a 34-pixel strip at the bottom of the area inset by 40.
        // In the 700-wide card that area is 620 pixels, and five 110-wide keys with 12-pixel gaps
        // take 598 (610 with the last gap), so all of them fit.
        for (auto* key : { &factory, &user, &remove, &browse, &load })
        {
            key->setBounds (row.removeFromLeft (110));
            row.removeFromLeft (12);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (vesk::palette::warmPaper);
        g.setFont (vesk::uiFont (2, 20.0f, 0.08f));
        g.drawText ("GLASS KEYS", getLocalBounds().reduced (40).removeFromTop (40), juce::Justification::centredLeft);
    }

    vesk::GlassButton load { "LOAD" }, browse { "BROWSE ALL" }, factory { "FACTORY" }, user { "USER" }, remove { "DELETE" };
};

/** The open popup menu's window, or null. */
juce::Component* openMenuWindow (juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();
    // Returns the first showing desktop window that is neither besides nor a tooltip window, taken
    // as the menu. It returns null while no menu is open.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != &besides && c->isShowing()
                                                 && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            return c;
    return nullptr;
}
}

TEST (KitChrome, Screenshot)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    editor.getTopBar().setState ("Mix Bus Sheen", "FACTORY");
    editor.getTopBar().setBadge ("UPDATE 1.3.0");

    auto& view = editor.getView();
    vesk::GlassOverlay overlay (view, std::make_unique<KeyCard>(), { 700, 200 }, [] {});
    view.addAndMakeVisible (overlay);
    overlay.setBounds (view.getLocalBounds());

    // A menu stays open only while this process is in front.
    ASSERT_TRUE (GuiRig::bringToFront (rig.window()));

    const auto at = view.getScreenPosition().translated (430, 45);
    juce::Desktop::setMousePosition (at);
    // The menu opens while a MIDI learn of "iron" is running; cancelLearn at the end stops it
    // again.
    rig.processor.getPlatform().midiLearn.startLearn ("iron");
    editor.showControlMenu ("iron");
    GuiRig::pump (300);
    GuiRig::pumpUntil ([&] { return openMenuWindow (rig.window()) != nullptr; });

    auto* menuWindow = openMenuWindow (rig.window());
    ASSERT_NE (menuWindow, nullptr);
    auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (shot);
        const auto menuShot = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 1.0f);
        const auto origin = menuWindow->getScreenPosition() - editor.getScreenPosition();
        g.drawImageAt (menuShot, origin.x, origin.y);
    }
    const auto file = GuiRig::saveScreenshot (shot, "kit-chrome");

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GE (menuWindow->getScreenBounds().getWidth(), 150);

    juce::PopupMenu::dismissAllActiveMenus();
    GuiRig::pump (100);
    rig.processor.getPlatform().midiLearn.cancelLearn();
    view.removeChildComponent (&overlay);
}
