/*
 * Tests the about card. A helper builds each card at the 960 by 420 overlay size, and another
 * reads a row's text. The tests cover the layout at that size and shrunk, the version row, the
 * update check driven through the card's callbacks, and where the MANUAL and web keys send their
 * links. They also check that the accent key's text contrasts with the accent by counting pixels,
 * then save a screenshot of the card inside a glass overlay on an open editor.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"

#include "ostival/ui/AboutInformation.h"
#include "vesk/ui/AboutCard.h"
#include "vesk/ui/GlassOverlay.h"

#include <gtest/gtest.h>

using vesk::AboutCard;

namespace
{
// Every card starts at 960 by 420, the size the Screenshot test gives the overlay, so the layout
// numbers in the first test hold only at this size.
std::unique_ptr<AboutCard> cardOf (vesk::AboutInfo info)
{
    auto card = std::make_unique<AboutCard> (std::move (info));
    card->setSize (960, 420);
    return card;
}

// at() throws when the row is missing, so a card with too few lines fails the test instead of
// reading past the end.
juce::String row (const AboutCard& card, size_t i) { return card.getLines().at (i).value; }
}

TEST (AboutCard, LayoutAtTheOverlaySize)
{
    auto card = cardOf (ostival::ui::aboutInfo());
    ASSERT_EQ (card->getLines().size(), 2u);
    EXPECT_EQ (card->rightColumnWidth(), 544);
    EXPECT_EQ (card->rowsTop(), 117) << "rows at 117 and 153";
    for (auto* key : { &card->getCheckKey(), &card->getManualKey(), &card->getWebKey() })
        EXPECT_EQ (key->getY(), 217);
    // The rule's bounds in the same test start at this x and run 544 wide: 380 + 544 = 924, which
    // leaves 36 to the right edge of 960.
    EXPECT_EQ (card->getCheckKey().getX(), 380);
    EXPECT_EQ (card->getManualKey().getX(), card->getCheckKey().getRight() + 10);
    EXPECT_EQ (card->getWebKey().getButtonText(), "VESKDSP.EXAMPLE");
    EXPECT_EQ (card->getWebKey().getTooltip(), "Open veskdsp.example in your browser");
    EXPECT_EQ (card->footerLineBounds (0).getY(), 336.0f);
    EXPECT_EQ (card->footerRuleBounds(), juce::Rectangle<float> (380.0f, 324.0f, 544.0f, 1.0f));
    EXPECT_EQ (card->footerLines(), juce::StringArray ("Designed and made by Vesk DSP.", "QUAREL and Vesk DSP are trademarks of Vesk DSP.",
                                                       "All other trademarks are the property of their owners."));

    // Too small for the rows: they keep their top of 52, and nothing goes negative.
    card->setSize (200, 100);
    // The rows are laid out again for the new size before rowsTop and rightColumnWidth are read.
    card->refreshLines();
    EXPECT_EQ (card->rowsTop(), 52);
    EXPECT_EQ (card->rightColumnWidth(), 0);
}

TEST (AboutCard, VersionRow)
{
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    vesk::AboutInfo info;
    info.version = "1.0.1";
    EXPECT_EQ (row (*cardOf (info), 0), "1.0.1" + dot + "64-bit");
    // Once a build number is set, it shows in brackets after the version, ahead of the separator.
    info.build = 37;
    EXPECT_EQ (row (*cardOf (info), 0), "1.0.1 (build 37)" + dot + "64-bit");

    const auto product = ostival::ui::aboutInfo();
    EXPECT_EQ (product.version, QUAREL_VERSION_STRING);
    EXPECT_EQ (product.build, 37);
    EXPECT_EQ (product.webUrl, "https://veskdsp.example");
    EXPECT_EQ (product.manualUrl, "https://veskdsp.example/quarel/manual");
    EXPECT_EQ (product.monogram, nullptr) << "no logo files ship: the name stands in";
    EXPECT_EQ (product.wordmark, nullptr);
    EXPECT_EQ (product.makerLogo, nullptr);
    EXPECT_FALSE (product.checkNow) << "the editor fills it";
}

TEST (AboutCard, CheckRunsUntilItsAnswer)
{
    int checks = 0;
    int status = 0;
    // This holds the reply the card passes to checkNow, so the test chooses when each check ends
    // and with what text.
    std::function<void (const juce::String&)> answer;
    vesk::AboutInfo info;
    // The card asks for this status once the answer comes in. Status 0 shows the answer text, and
    // the table below covers 1 to 3. Only status 2 carries a version.
    info.updateStatus = [&status] { return vesk::AboutUpdate { status, status == 2 ? "1.2.0" : "" }; };
    info.checkNow = [&] (std::function<void (const juce::String&)> reply)
    {
        ++checks;
        answer = std::move (reply);
    };
    auto card = cardOf (info);
    EXPECT_EQ (row (*card, 1), "Not checked");

    card->getCheckKey().triggerClick(); // posted
    // The click is delivered through the message loop. The test waits until checkNow has run, then
    // pumps 20 more so that any second call could show up.
    GuiRig::pumpUntil ([&] { return checks > 0; });
    GuiRig::pump (20);
    EXPECT_EQ (checks, 1);
    EXPECT_EQ (row (*card, 1), "Checking...");
    EXPECT_FALSE (card->getCheckKey().isEnabled());
    card->getCheckKey().onClick(); // a second click while checking, even one that slips past the disabled key
    EXPECT_EQ (checks, 1);

    // The checker's state stayed 0: the answer text shows.
    answer ("Could not reach the server.");
    EXPECT_EQ (row (*card, 1), "Could not reach the server.");
    EXPECT_TRUE (card->getCheckKey().isEnabled());

    // Each status has its row text and whether the row is highlighted. Only the version on offer
    // is highlighted.
    const struct { int status; const char* text; bool highlight; } table[] = {
        { 1, "Up to date", false }, { 2, "Version 1.2.0 available", true }, { 3, "Could not check", false },
    };
    for (const auto& r : table)
    {
        status = r.status;
        // onClick is called directly here, so checkNow runs at once and the row can be checked
        // straight away.
        card->getCheckKey().onClick();
        EXPECT_EQ (row (*card, 1), "Checking...");
        answer ("whatever");
        EXPECT_EQ (row (*card, 1), r.text);
        EXPECT_EQ (card->getLines()[1].highlight, r.highlight);
    }

    // An answer after the card has gone is dropped.
    card->getCheckKey().onClick();
    card.reset();
    // The card is gone, so the test passes only if this late answer returns without touching it.
    answer ("late");
}

TEST (AboutCard, ManualAndWebKeys)
{
    // Every link request sent through the launcher during the test collects in requests, where it
    // can be counted and read.
    LaunchRecorder recorder;
    vesk::AboutInfo info;
    cardOf (info)->getManualKey().onClick();
    EXPECT_TRUE (recorder.requests.empty()) << "MANUAL with nothing set does nothing";

    info.manualUrl = "https://veskdsp.example/quarel/manual";
    info.webUrl = "https://veskdsp.example";
    auto card = cardOf (info);
    card->getManualKey().onClick();
    card->getWebKey().onClick();
    ASSERT_EQ (recorder.requests.size(), 2u);
    EXPECT_EQ (recorder.requests[0].target, info.manualUrl);
    EXPECT_EQ (recorder.requests[1].target, info.webUrl);
    EXPECT_EQ (recorder.requests[1].kind, vesk::Launcher::Kind::webLink);

    int opened = 0;
    // With openManual set, MANUAL calls it instead of sending the manual link to the launcher.
    info.openManual = [&opened] { ++opened; };
    cardOf (info)->getManualKey().onClick();
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (recorder.requests.size(), 2u) << "the product's own manual opener wins";
}

TEST (AboutCard, AccentKeyTextFollowsTheAccent)
{
    // A bright accent takes dark text, a dark one white: look at the label's pixels.
    const struct Row
    {
        juce::uint32 accent;
        bool darkText;
        float accentBrightness() const { return juce::Colour (accent).getPerceivedBrightness(); }
    } table[] = { { 0xffd6a445, true }, { 0xff203040, false } };
    for (const auto& r : table)
    {
        vesk::AboutInfo info;
        info.accent = juce::Colour (r.accent);
        auto card = cardOf (info);
        auto& key = card->getCheckKey();
        const auto image = key.createComponentSnapshot (key.getLocalBounds(), true, 1.0f);
        int dark = 0, white = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts as dark when it is at least 0.3 below the accent's brightness,
                // and as white above 0.95. More than 20 such pixels decide which text colour was
                // drawn.
                dark += c.getPerceivedBrightness() < r.accentBrightness() - 0.3f ? 1 : 0;
                white += c.getPerceivedBrightness() > 0.95f ? 1 : 0;
            }
        EXPECT_EQ (dark > 20, r.darkText) << juce::String::toHexString ((int) r.accent);
        EXPECT_EQ (white > 20, ! r.darkText);
    }
}

TEST (AboutCard, Screenshot)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto info = ostival::ui::aboutInfo();
    // Status 2 puts the highlighted version row into the screenshot.
    info.updateStatus = [] { return vesk::AboutUpdate { 2, "1.2.0" }; };
    info.checkNow = [] (auto) {};
    auto overlay = std::make_unique<vesk::GlassOverlay> (editor.getView(), cardOf (info), juce::Point<int> { 960, 420 },
                                                         std::function<void()> {});
    editor.getView().addAndMakeVisible (*overlay);
    overlay->setBounds (editor.getView().getLocalBounds());
    // This pumps messages so the overlay and card get painted before the snapshot is taken.
    GuiRig::pump (100);
    EXPECT_TRUE (rig.snapshot ("about-card").existsAsFile());
}
