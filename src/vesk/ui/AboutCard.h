#pragma once

#include "vesk/text/Capitals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
/** The update state the about card shows: 0 no check yet, 1 up to date, 2 update available, 3 check failed. */
struct AboutUpdate
{
    int status = 0;
    juce::String version; // the newer version when status is 2
};

/** Everything product-specific the about card shows and does. */
struct AboutInfo
{
    juce::String name;
    juce::String tagline;
    std::shared_ptr<juce::Drawable> monogram;
    std::shared_ptr<juce::Drawable> wordmark;
    std::shared_ptr<juce::Drawable> makerLogo;
    juce::String version;
    int build = 0;             // 0 or less: no build shown
    juce::String credit;       // the product's trademark line in the footer
    juce::String manualUrl;    // opened when openManual is empty
    juce::String webUrl;
    juce::Colour accent;       // fill of CHECK FOR UPDATES
    std::function<AboutUpdate()> updateStatus;
    std::function<void()> openManual;
    /** Starts a check and later calls the given function once, on the message thread, with a result text. */
    std::function<void (std::function<void (const juce::String&)>)> checkNow;
};

/**
    The kit's about page: monogram, wordmark and tagline on a dark left panel; version and update rows,
    the keys CHECK FOR UPDATES, MANUAL and the maker's web site, and the footer credits on the right.
    The owner sizes it (the editor shows it at 960 x 420) and calls refreshLines when the update state
    changes. Message thread only.
*/
class AboutCard : public juce::Component
{
public:
    struct Line
    {
        juce::String key;
        juce::String value;
        bool highlight = false;
    };

    /** A key of the card: glass, or filled with *accent when that is set. */
    class Key : public juce::Button
    {
    public:
        explicit Key (const juce::String& label) : juce::Button (label) {}
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        const juce::Colour* accent = nullptr;
    };

    static constexpr const char* webDomain = "veskdsp.example";
    static constexpr const char* makerLine = "Designed and made by Vesk DSP.";
    static constexpr const char* otherTrademarks = "All other trademarks are the property of their owners.";

    explicit AboutCard (AboutInfo info);
    ~AboutCard() override;

    /** Rebuilds the rows from the update state, enables the check key, lays out and repaints. */
    void refreshLines();

    const std::vector<Line>& getLines() const noexcept { return lines; }
    bool isChecking() const noexcept { return checking; }
    Key& getCheckKey() noexcept { return checkKey; }
    Key& getManualKey() noexcept { return manualKey; }
    Key& getWebKey() noexcept { return webKey; }

    /** Top of the first row: 52, plus half the room the rows and keys leave. */
    int rowsTop() const;
    int rightColumnWidth() const;
    /** The three footer text lines, top to bottom. */
    juce::StringArray footerLines() const;
    /** Where footer line i is drawn, and the footer's separator. */
    juce::Rectangle<float> footerLineBounds (int line) const;
    juce::Rectangle<float> footerRuleBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void startCheck();
    void openManualPage();
    void paintBrand (juce::Graphics& g);
    void paintRows (juce::Graphics& g);
    void paintFooter (juce::Graphics& g);

    AboutInfo info;
    AboutUpdate update;
    bool checking = false;
    juce::String checkMessage;
    std::vector<Line> lines;
    Key checkKey { "CHECK FOR UPDATES" };
    Key manualKey { "MANUAL" };
    Key webKey { text::capitals (webDomain) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutCard)
};
}
