/*
 * Tests the kit's glass pieces: how a glass key fills and labels itself for each flag, state and
 * accent, how glass opacity is clamped, how a glass overlay sizes its backdrop, centres its card
 * and closes, and how notice, question and update alerts answer keys. Key tests paint a key
 * straight into an image and compare single pixels with expected colours. Overlay and alert tests
 * run inside a GuiRig editor, because their clicks and modal callbacks are posted and need the
 * message loop. StyleGuard puts the accent and opacity back after tests that change them.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "vesk/ui/Dialogs.h"
#include "vesk/ui/GlassButton.h"
#include "vesk/ui/GlassOverlay.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/ui/MenuLook.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
/** Restores the kit's style values after a test changes them. */
struct StyleGuard
{
    // Takes the accent and opacity current at construction, through the member initialisers below,
    // and writes them back on destruction, so a changed style never reaches a later test.
    ~StyleGuard()
    {
        setAccentColour (accent);
        setGlassOpacity (opacity);
    }
    juce::Colour accent = accentColour();
    float opacity = glassOpacity();
};

// Paints the key into a cleared software ARGB image of the key's own size, with the hover and
// press states passed in rather than taken from the mouse.
juce::Image paintKey (GlassButton& key, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, key.getWidth(), key.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    key.paintButton (g, highlighted, down);
    return image;
}

void expectNear (juce::Colour actual, juce::uint32 expected, const juce::String& what)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getAlpha(), e.getAlpha(), 1) << what;
    // Colour channels are compared only for nearly opaque pixels. JUCE's ARGB images hold
    // premultiplied values, so at low alpha the colour read back is too coarse to stay within 2.
    if (e.getAlpha() > 200)
    {
        EXPECT_NEAR (actual.getRed(), e.getRed(), 2) << what;
        EXPECT_NEAR (actual.getGreen(), e.getGreen(), 2) << what;
        EXPECT_NEAR (actual.getBlue(), e.getBlue(), 2) << what;
    }
}

// An empty component that holds the key, so that disabling it disables the key through its parent.
struct Parent : juce::Component
{
};

struct Content : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::transparentBlack); }
};
}

TEST (GlassKey, FillsByFlagsStateAndEnabling)
{
    StyleGuard guard;
    setAccentColour (juce::Colour (0xffd6a445));

    // The expected alphas work out as follows: 0x66 is 102 of 255, the 40 % of the disabled
    // accent; plain glass 0x0f is 15, about 0.06 of 255; hovered 0x1a is 26, about 0.1; lit 0x29
    // is 41, about 0.16.
    const struct { bool primary, active, highlighted, down, parentEnabled; juce::uint32 fill; const char* what; } table[] = {
        { true, false, false, false, true, 0xffd6a445, "the accent" },
        { true, false, true, false, true, juce::Colour (0xffd6a445).brighter (0.12f).getARGB(), "brighter under the pointer" },
        { true, false, false, true, true, juce::Colour (0xffd6a445).darker (0.15f).getARGB(), "darker when down" },
        { true, false, false, false, false, 0x66d6a445, "a disabled parent dims it to 40 %" },
        { false, false, false, false, true, 0x0ff3dfae, "plain glass, 0.06" },
        { false, false, true, false, true, 0x1af3dfae, "hovered glass, 0.1" },
        { false, true, false, false, true, 0x29f3dfae, "lit glass, 0.16" },
        { false, true, false, false, false, 0x10f3dfae, "lit, disabled" },
    };
    for (const auto& row : table)
    {
        Parent parent;
        GlassButton key ("LOAD");
        parent.addAndMakeVisible (key);
        key.setBounds (0, 0, 80, 30);
        key.primary = row.primary;
        key.active = row.active;
        parent.setEnabled (row.parentEnabled);
        EXPECT_TRUE (key.isEnabled() == row.parentEnabled);

        const auto image = paintKey (key, row.highlighted, row.down);
        // Pixel 4 lies inside the key's body at mid-height, and pixel 0 lies in the transparent
        // margin around it.
        expectNear (image.getPixelAt (4, 15), row.fill, row.what);
        EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0) << "a one-pixel margin: " << row.what;
    }
}

TEST (GlassKey, LabelColourFollowsTheAccentAndTinyKeysPaint)
{
    StyleGuard guard;
    // Both light accents expect the dark label colour, and the dark blue accent expects white.
    const struct { juce::uint32 accent, text; } table[] = { { 0xffd6a445, 0xff1c1816 }, { 0xff203048, 0xffffffff }, { 0xffe4a43c, 0xff1c1816 } };
    for (const auto& row : table)
    {
        setAccentColour (juce::Colour (row.accent));
        EXPECT_EQ (accentTextColour().getARGB(), row.text) << juce::String::toHexString ((int) row.accent);

        GlassButton key ("OK");
        key.primary = true;
        key.setBounds (0, 0, 60, 30);
        const auto image = paintKey (key, false, false);
        bool labelInk = false; // some pixel of the label carries the label colour
        // Looks for an exact match with the label colour in the middle of the 60 by 30 key, x 20
        // to 39 and y 8 to 21.
        for (int y = 8; y < 22 && ! labelInk; ++y)
            for (int x = 20; x < 40 && ! labelInk; ++x)
                labelInk = image.getPixelAt (x, y).getARGB() == row.text;
        EXPECT_TRUE (labelInk) << juce::String::toHexString ((int) row.accent);
    }

    // Keys of 0, 1 and 2 pixels square, painted into a 4 by 4 image, have nothing checked on them;
    // the test passes as long as painting them returns.
    for (const auto size : { 0, 1, 2 })
    {
        GlassButton key ("SAVE AS...");
        key.setBounds (0, 0, size, size);
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        key.paintButton (g, true, true);
    }
}

TEST (GlassStyle, OpacityIsClamped)
{
    StyleGuard guard;
    // Out-of-range values are stored at the nearest end of 0 to 1, and NaN is stored as 0.
    const struct { float in, stored; } table[] = { { -0.5f, 0.0f }, { 1.7f, 1.0f }, { 0.86f, 0.86f }, { NAN, 0.0f } };
    for (const auto& row : table)
    {
        setGlassOpacity (row.in);
        EXPECT_FLOAT_EQ (glassOpacity(), row.stored) << row.in;
    }
}

TEST (GlassOverlay, FrostsItsParentAndCentresTheCard)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& view = editor.getView();
    int closes = 0;

    auto content = std::make_unique<Content>();
    auto* contentPtr = content.get();
    GlassOverlay overlay (view, std::move (content), { 600, 400 }, [&closes] { ++closes; });
    // The card bounds below put the view at 1100 by 670 (250 + 600 + 250 and 135 + 400 + 135). The
    // expected backdrop of 275 by 167 is a quarter of each side, rounded down.
    EXPECT_EQ (overlay.getBackdrop().getWidth(), 275);
    EXPECT_EQ (overlay.getBackdrop().getHeight(), 167);
    EXPECT_EQ (overlay.getBackdrop().getFormat(), juce::Image::ARGB);

    view.addAndMakeVisible (overlay);
    overlay.setBounds (view.getLocalBounds());
    // The 600 by 400 card sits centred. The close key is 28 pixels square and 14 pixels in from
    // the card's top-right corner: 850 - 14 - 28 = 808 and 135 + 14 = 149.
    EXPECT_EQ (overlay.getCardBounds(), juce::Rectangle<int> (250, 135, 600, 400));
    EXPECT_EQ (contentPtr->getBounds(), overlay.getCardBounds());
    EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (808, 149, 28, 28));
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    EXPECT_EQ (overlay.getCloseButton().getTooltip(), "Close");

    const auto shot = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    // The point (550, 300) lies on the card, and (100, 300) lies on the dimmed view beside it.
    EXPECT_NE (shot.getPixelAt (550, 300).getARGB(), shot.getPixelAt (100, 300).getARGB()) << "card and dimmed ground differ";

    // Only an unmodified Escape closes the overlay and reports the key as used. Escape with Shift,
    // Ctrl or Alt, and Return, are passed on.
    const struct { juce::KeyPress key; bool used; } keys[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
    };
    for (const auto& row : keys)
    {
        const auto before = closes;
        EXPECT_EQ (overlay.keyPressed (row.key), row.used) << row.key.getTextDescription();
        EXPECT_EQ (closes - before, row.used ? 1 : 0) << row.key.getTextDescription();
    }

    const auto before = closes;
    // The point (500, 300) is inside the card, which spans x 250 to 849, so it must not close the
    // overlay. The point (100, 300) is outside and must close it.
    overlay.mouseDown (mouseAt (overlay, { 500.0f, 300.0f }));
    EXPECT_EQ (closes, before) << "a press on the card";
    overlay.mouseDown (mouseAt (overlay, { 100.0f, 300.0f }));
    EXPECT_EQ (closes, before + 1) << "a press beside the card";
    overlay.getCloseButton().triggerClick(); // posted
    GuiRig::pumpUntil ([&] { return closes == before + 2; });
    EXPECT_EQ (closes, before + 2) << "the close key";

    // With no close callback, Escape is no longer used, and a press beside the card or on the
    // close key must go through without calling anything.
    overlay.onClose = nullptr;
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay.mouseDown (mouseAt (overlay, { 5.0f, 5.0f }));
    overlay.getCloseButton().triggerClick();
    GuiRig::pump (30);
    // The overlay is taken out of the view before it is destroyed at the end of the scope, which
    // comes ahead of the rig that owns the view.
    view.removeChildComponent (&overlay);
}

TEST (GlassOverlay, OddParentsAndCards)
{
    // The expected card positions are the half difference rounded down: (1 - 10) / 2 = -4.5 gives
    // -5, and (301 - 100) / 2 = 100.5 gives 100. A card larger than its parent gets negative
    // coordinates. Only the empty 0 by 0 parent yields no backdrop.
    const struct { int parentW, parentH; juce::Point<int> card; juce::Rectangle<int> expected; bool backdrop; } table[] = {
        { 0, 0, { 100, 50 }, { -50, -25, 100, 50 }, false },
        { 1, 1, { 10, 10 }, { -5, -5, 10, 10 }, true },
        { 300, 200, { 500, 400 }, { -100, -100, 500, 400 }, true },
        { 301, 201, { 100, 101 }, { 100, 50, 100, 101 }, true },
    };
    for (const auto& row : table)
    {
        Parent parent;
        parent.setSize (row.parentW, row.parentH);
        GlassOverlay overlay (parent, std::make_unique<Content>(), row.card, {});
        EXPECT_EQ (overlay.getBackdrop().isValid(), row.backdrop) << row.parentW;
        overlay.setBounds (parent.getLocalBounds());
        overlay.resized(); // an empty parent gives no size change to report
        EXPECT_EQ (overlay.getCardBounds(), row.expected) << row.parentW << "x" << row.parentH;
        // An image needs at least one pixel, hence the jmax for the empty parent. Painting only
        // has to return.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, row.parentW), juce::jmax (1, row.parentH), true);
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, false);
    }
}

namespace
{
/** Presses a key in the open alert. When the key closes it, waits until its button and modal callback have run
    (both posted); otherwise gives a wrong close time to show. */
void press (juce::AlertWindow& window, int keyCode, bool closes = true)
{
    // The safe pointer lets pumpUntilDeleted notice when the alert has been deleted.
    const juce::Component::SafePointer<juce::Component> alert (&window);
    // The call goes through a Component reference, and virtual dispatch still reaches the alert's
    // own key handling.
    static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (keyCode));
    if (closes)
        pumpUntilDeleted (alert);
    else
        GuiRig::pump (300);
}
}

TEST (Dialogs, KeysAnswerAsLabelled)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    juce::LookAndFeel_V4 look;

    // The notice: Return and Escape both press OK.
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        showNotice (&editor, &look, "QUAREL EQ", "That file could not be read as audio.");
        auto* window = modalAlert();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getDescription(), "QUAREL EQ. That file could not be read as audio.");
        EXPECT_EQ (alertButtons (*window), juce::StringArray ("OK"));
        EXPECT_EQ (&window->getLookAndFeel(), &look);
        press (*window, key);
        EXPECT_EQ (modalAlert(), nullptr) << key;
    }

    // The question: Return is yes, Escape is no; an empty action makes yes a no.
    const struct { int key; bool yes; bool withAction; } questions[] = {
        { juce::KeyPress::returnKey, true, true }, { juce::KeyPress::escapeKey, false, true }, { juce::KeyPress::returnKey, false, false },
    };
    for (const auto& q : questions)
    {
        int yes = 0;
        askYesNo (&editor, nullptr, "Replace preset", "Replace \"Bass\"?", "REPLACE", "CANCEL",
                  q.withAction ? std::function<void()> ([&yes] { ++yes; }) : std::function<void()>());
        auto* window = modalAlert();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (alertButtons (*window), juce::StringArray ("REPLACE", "CANCEL"));
        press (*window, q.key);
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_EQ (yes, q.yes ? 1 : 0) << q.key;
    }
}

TEST (Dialogs, UpdateAlertOffersOnlyHttpsDownloads)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    LaunchRecorder launches;

    const struct { const char* link; int key; bool offered, closes, launched; } table[] = {
        { "https://veskdsp.example/get", juce::KeyPress::returnKey, true, true, true },
        { "HTTPS://x.y", juce::KeyPress::returnKey, true, true, true },
        { "https://veskdsp.example/get", juce::KeyPress::escapeKey, true, true, false },
        { "http://veskdsp.example/get", juce::KeyPress::returnKey, false, false, false },
        { "https://", juce::KeyPress::returnKey, false, false, false },
        { "", juce::KeyPress::escapeKey, false, true, false },
    };
    for (const auto& row : table)
    {
        launches.requests.clear();
        online::UpdateInfo info;
        info.latest = "1.3.0";
        info.download = row.link;
        info.notes = { "Faster linear phase." };
        showUpdateAlert (&editor, nullptr, info);
        auto* window = modalAlert();
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->getDescription().startsWith ("Update available. QUAREL 1.3.0")) << window->getDescription();
        EXPECT_EQ (alertButtons (*window), row.offered ? juce::StringArray ("DOWNLOAD", "LATER") : juce::StringArray ("LATER")) << row.link;

        press (*window, row.key, row.closes);
        EXPECT_EQ (modalAlert() == nullptr, row.closes) << row.link;
        if (auto* still = modalAlert())
            press (*still, juce::KeyPress::escapeKey);
        ASSERT_EQ (modalAlert(), nullptr);

        ASSERT_EQ (launches.requests.size(), row.launched ? 1u : 0u) << row.link;
        if (row.launched)
        {
            EXPECT_EQ (launches.requests[0].kind, Launcher::Kind::webLink);
            EXPECT_EQ (launches.requests[0].target, row.link);
        }
    }
}
