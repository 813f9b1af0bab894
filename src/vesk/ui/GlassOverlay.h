#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk
{
/**
    Shows one piece of content as a frosted glass card over its parent: the parent dimmed, the card filled
    with a blurred copy of what lies behind it, tinted, with a round close key in its corner. A press beside
    the card, the close key or plain Escape call onClose; the owner adds the overlay to the parent, sizes it
    and deletes it. The backdrop is taken once, when the overlay is built.
*/
class GlassOverlay : public juce::Component
{
public:
    GlassOverlay (juce::Component& parent, std::unique_ptr<juce::Component> content, juce::Point<int> cardSize,
                  std::function<void()> onClose);
    ~GlassOverlay() override;

    /** The frosted backdrop of a snapshot: a quarter of each side, blurred three times; null stays null. */
    static juce::Image blurSnapshot (const juce::Image& snapshot);

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    const juce::Image& getBackdrop() const noexcept { return backdrop; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    std::function<void()> onClose;

    /** The round close key with its cross. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

private:
    juce::Image backdrop;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> cardSize;
    juce::Rectangle<int> cardBounds;
    CloseButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassOverlay)
};
}
