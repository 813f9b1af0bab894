/*
 * Tests MenuLook, the popup menu look: the sizes it asks for, the pixels of plain, ticked,
 * disabled and separator rows, the frosted background, and the arrow glyph that Barlow lacks but
 * the kit's fallback draws. Most checks draw one row with drawItem into a software image and read
 * single pixels or the brightest value in an area. The TipRow tests compare a help row's painting
 * with its plain item and check that only those rows give MenuTipWindow a tip. Tests that open a
 * real menu bring the rig's window to the front first and dismiss every menu at the end.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "vesk/ui/FallbackTypeface.h"
#include "vesk/ui/Fonts.h"
#include "vesk/ui/MenuItems.h"
#include "vesk/ui/MenuLook.h"
#include "vesk/ui/MenuTipWindow.h"
#include "vesk/ui/Palette.h"
#include "vesk/ui/SymbolText.h"
#include "vesk/ui/TipRow.h"
#include "vesk/ui/TopBar.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// Draws one item through the look into a cleared software image, 200 by 21 unless other sizes are
// given, with no menu options.
juce::Image drawItem (MenuLook& look, const juce::PopupMenu::Item& item, bool highlighted, int w = 200, int h = 21)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    look.drawPopupMenuItemWithOptions (g, { 0, 0, w, h }, highlighted, item, {});
    return image;
}

/** The brightest premultiplied red in area: bright text shows high, dim or translucent text low. */
int maxLightIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getPixelARGB().getRed());
    return most;
}

// Returns the highest alpha in area, which counts any ink whatever its colour.
int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
    return most;
}
}

TEST (MenuLook, ItemSizesAndBorder)
{
    MenuLook look;
    const auto font = menuFont();
    for (const auto* text : { "Tooltips", "window size", "MIDI learn (now CC 7)", "" })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSizeWithOptions (text, false, 24, w, h, {});
        // The width is the upper-case text's width plus 90, and every row, the empty one too, is
        // 21 high.
        EXPECT_EQ (w, juce::roundToInt (font.getStringWidthFloat (juce::String (text).toUpperCase())) + 90) << text;
        EXPECT_EQ (h, 21) << text;
    }
    int sw = 0, sh = 0;
    // A separator ignores its text and asks for 50 by 9.
    look.getIdealPopupMenuItemSizeWithOptions ("ignored", true, 24, sw, sh, {});
    EXPECT_EQ (sw, 50);
    EXPECT_EQ (sh, 9);
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), uiFont (2, 11.5f, 0.12f).getHeight());

    juce::Component parent, target;
    // The border stays 10 with no options, with a parent, and with both a target and a parent.
    const juce::PopupMenu::Options forms[] = { {}, juce::PopupMenu::Options().withParentComponent (&parent),
                                               juce::PopupMenu::Options().withTargetComponent (&target).withParentComponent (&parent) };
    for (const auto& options : forms)
        EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions (options), 10);
}

TEST (MenuLook, RowPixels)
{
    MenuLook look;
    const auto plain = makeItem ("Tooltips", "OFF", {});
    const auto ticked = makeItem ("Iron", {}, {}, true, true);
    const auto disabled = makeItem ("Nothing to undo", {}, {}, false, false);

    const auto tickedImage = drawItem (look, ticked, false);
    // Pixels 0 and 1 of a ticked row are the gold bar, and x 195 on the top edge carries the dark
    // fill.
    EXPECT_EQ (tickedImage.getPixelAt (0, 10).getARGB(), palette::gold.getARGB()) << "the amber bar";
    EXPECT_EQ (tickedImage.getPixelAt (1, 10).getARGB(), palette::gold.getARGB());
    EXPECT_EQ (tickedImage.getPixelAt (195, 1).getAlpha(), 0x38) << "the dark fill";
    EXPECT_TRUE (sameImage (tickedImage, drawItem (look, ticked, true))) << "a ticked row gets no highlight";

    // At x 120 on the top row, a plain row stays transparent until it is highlighted.
    EXPECT_EQ (drawItem (look, plain, false).getPixelAt (120, 1).getAlpha(), 0);
    EXPECT_EQ (drawItem (look, plain, true).getPixelAt (120, 1).getAlpha(), 0x0d) << "the faint highlight";
    EXPECT_TRUE (sameImage (drawItem (look, disabled, false), drawItem (look, disabled, true))) << "never highlighted when disabled";
    EXPECT_LT (maxLightIn (drawItem (look, disabled, false), { 9, 0, 100, 21 }), 100) << "disabled text at alpha 102";
    EXPECT_GT (maxLightIn (drawItem (look, plain, false), { 9, 0, 100, 21 }), 200);

    // Only the exact "ON" is bright at the right.
    const juce::Rectangle<int> right (150, 4, 41, 15);
    // The right-hand area spans x 150 to 190. Lower-case "on" and a submenu's "ON" must stay dim
    // there, below 130.
    const struct { juce::PopupMenu::Item item; bool bright; } rightTexts[] = {
        { makeItem ("Tooltips", onOff (true), {}), true },
        { makeItem ("Tooltips", onOff (false), {}), false },
        { makeItem ("Tooltips", "on", {}), false },
        { makeSubMenu ("Size", juce::PopupMenu(), "ON"), false },
    };
    for (const auto& row : rightTexts)
    {
        const auto most = maxLightIn (drawItem (look, row.item, false), right);
        if (row.bright)
            EXPECT_GT (most, 200) << row.item.shortcutKeyDescription;
        else
            EXPECT_LT (most, 130) << row.item.shortcutKeyDescription;
    }

    // An item that is not a separator, drawn at separator size, leaves row 3 empty. The real
    // separator draws a dark line on row 4 with a faint one under it.
    const auto separator = drawItem (look, juce::PopupMenu::Item().setEnabled (true), false, 80, 9);
    juce::PopupMenu::Item sep;
    sep.isSeparator = true;
    const auto line = drawItem (look, sep, false, 80, 9);
    EXPECT_EQ (line.getPixelAt (10, 4).getARGB(), 0x87000000u);
    EXPECT_EQ (line.getPixelAt (10, 5).getAlpha(), 0x12);
    EXPECT_EQ (line.getPixelAt (3, 4).getAlpha(), 0) << "6 in from the sides";
    EXPECT_EQ (line.getPixelAt (76, 4).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (10, 3).getAlpha(), 0);
}

TEST (MenuLook, SubMenuArrowIsASymbolNotABox)
{
    const auto arrow = juce::String::fromUTF8 ("\xe2\x96\xb8");
    const auto barlow = uiFont (2, 10.0f, 0.12f);
    const auto ownFace = typeface ("BarlowCondensed-Bold.ttf");
    // Barlow's own face draws the not-defined box for the arrow, which is the premise of this
    // test; the kit's font and the symbol font must still cover it through a fallback.
    ASSERT_TRUE (FallbackTypeface::drawsNotdef (*ownFace, arrow[0])) << "Barlow has no arrow: it would draw its empty box";
    EXPECT_FALSE (lacksGlyph (barlow, arrow[0])) << "the kit's face draws it from an installed font";
    EXPECT_FALSE (lacksGlyph (symbolFont (10.0f), arrow[0]));
    EXPECT_FALSE (lacksGlyph (barlow, 'A'));
    EXPECT_FALSE (FallbackTypeface::drawsNotdef (*ownFace, (juce::juce_wchar) 0x00b7)) << "the middle dot is Barlow's own";

    const auto paint = [&] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (barlow);
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 20.0f), juce::Justification::centred, false);
        return image;
    };
    const auto symbol = paint (arrow);
    EXPECT_GT (maxAlphaIn (symbol, symbol.getBounds()), 200) << "something is drawn";
    // The arrow is compared with the drawing of a private-use code point, so it must not look like
    // that drawing.
    EXPECT_FALSE (sameImage (symbol, paint (juce::String::charToString ((juce::juce_wchar) 0x10fffd)))) << "and it is not the box";

    // The arrow adds width between A and B beyond the two spaces, so it is measured rather than
    // dropped.
    EXPECT_GT (barlow.getStringWidthFloat ("A " + arrow + " B"), barlow.getStringWidthFloat ("A  B"));
}

TEST (MenuLook, TipRowsDrawAsTheirItemAndOnlyTheyHaveMenuTips)
{
    MenuLook look;
    const auto help = juce::String::fromUTF8 ("TOOLTIPS \xc2\xb7 show or hide these help balloons");
    auto item = withTip (makeItem ("Tooltips", onOff (true), [] {}), help);
    // withTip puts a TipRow in the item's custom component. The row keeps a copy of the item
    // without that component, with the action still set.
    auto* row = dynamic_cast<TipRow*> (item.customComponent.get());
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isTriggeredAutomatically());
    EXPECT_EQ (row->getItem().customComponent, nullptr);
    EXPECT_TRUE ((bool) row->getItem().action);
    row->setLookAndFeel (&look);

    int w = 0, h = 0, pw = 0, ph = 0;
    // The row asks for the same size as a plain item with the same text.
    row->getIdealSize (w, h);
    look.getIdealPopupMenuItemSizeWithOptions ("Tooltips", false, -1, pw, ph, {});
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (pw, ph));

    row->setSize (200, 21);
    juce::Image image (juce::Image::ARGB, 200, 21, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        row->paint (g);
    }
    // Painted at 200 by 21, the row matches drawItem's plain item pixel for pixel.
    EXPECT_TRUE (sameImage (image, drawItem (look, makeItem ("Tooltips", onOff (true), {}), false)));

    // Tips show only while this process is in front: a focused window of ours.
    juce::Component window;
    window.setBounds (10, 10, 300, 60);
    // A bare component on the desktop serves as the process's window for the focus that the tip
    // check needs.
    window.addToDesktop (0);
    window.setVisible (true);
    window.addAndMakeVisible (*row);
    ASSERT_TRUE (GuiRig::bringToFront (window));

    MenuTipWindow tips (700);
    EXPECT_EQ (tips.getTipFor (*row), help);
    juce::TextButton other ("other");
    other.setTooltip ("a key's own tip");
    window.addAndMakeVisible (other);
    EXPECT_EQ (juce::TooltipWindow().getTipFor (other), "a key's own tip");
    EXPECT_EQ (tips.getTipFor (other), "") << "keys are served by the editor's own tooltip window";
    window.removeAllChildren();
    // Resets the look so the row holds no pointer to the local look when that look is destroyed.
    row->setLookAndFeel (nullptr);
}

TEST (MenuLook, FrostedPanelStaysInsideItsRoundedEdge)
{
    juce::Image image (juce::Image::ARGB, 120, 80, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        MenuLook().drawPopupMenuBackgroundWithOptions (g, 120, 80, {});
    }
    // Which corner colour is expected depends on whether the platform allows semi-transparent
    // windows.
    if (juce::Desktop::canUseSemiTransparentWindows())
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "corners stay transparent";
    else
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), palette::warmSlate1.getARGB()) << "opaque menu windows get dark corners, not white";
    EXPECT_GT (image.getPixelAt (60, 40).getAlpha(), 0xd0);
    EXPECT_EQ (image.getPixelAt (60, 0).getARGB(), palette::warmSlate1.getARGB()) << "the dark outline";
}

TEST (MenuLook, HelpRowsLineUpWithPlainRowsInAnOpenMenu)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    ASSERT_TRUE (GuiRig::bringToFront (rig.window()));

    juce::PopupMenu menu;
    menu.addItem (makeItem ("Plain row", onOff (false), [] {}));
    menu.addItem (withTip (makeItem ("Help row", onOff (true), [] {}), "HELP ROW \xc2\xb7 a test"));
    MenuLook look;
    menu.setLookAndFeel (&look);
    // The menu opens asynchronously in its own window, so its rows are found by searching the tree
    // of every desktop component until a TipRow turns up.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor.getPanel()));
    GuiRig::pump (200);

    TipRow* row = nullptr;
    const auto findRow = [&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents() && row == nullptr; ++i)
        {
            std::function<void (juce::Component&)> search = [&] (juce::Component& c)
            {
                if (auto* r = dynamic_cast<TipRow*> (&c))
                    row = r;
                for (auto* child : c.getChildren())
                    search (*child);
            };
            search (*desktop.getComponent (i));
        }
        return row != nullptr;
    };
    GuiRig::pumpUntil (findRow);
    ASSERT_NE (row, nullptr) << "the menu opened";
    ASSERT_NE (row->getParentComponent(), nullptr);
    EXPECT_EQ (row->getBounds(), row->getParentComponent()->getLocalBounds()) << "the whole item, not inset by the border";
    EXPECT_GT (row->getWidth(), 100);

    juce::PopupMenu::dismissAllActiveMenus();
    GuiRig::pump (100);
}

TEST (MenuLook, LongTextsAreCutWithAnEllipsis)
{
    const auto arrow = juce::String::fromUTF8 ("\xe2\x96\xb8");
    juce::String longText;
    for (int i = 0; i < 200; ++i)
        longText << "Warm air " << arrow << " ";

    juce::Image image (juce::Image::ARGB, 120, 21, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    const auto font = uiFont (2, 11.5f, 0.12f);
    g.setFont (font);
    // The long, short and zero-width cases only have to draw without failing; nothing is checked
    // on them.
    for (const auto& text : { longText, arrow + arrow + arrow, juce::String (arrow) })
        for (const auto width : { 120.0f, 8.0f, 0.0f })
            g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, width, 21.0f), juce::Justification::centredLeft, true);

    MenuLook look;
    const auto item = makeItem (longText, longText, [] {});
    const auto drawn = drawItem (look, item, true, 120, 21);
    // x 119 shows only the highlight's 0x0d alpha, so the text was cut before it got there.
    EXPECT_EQ (drawn.getPixelAt (119, 10).getAlpha(), 0x0d) << "nothing spills into the right margin";

    vesk::TopBar bar ("QUAREL EQ");
    bar.setSize (1100, 40);
    bar.setState (longText, "FACTORY");
    bar.setBadge ("UPDATE " + longText.substring (0, 60));
    // The top bar snapshots, at full size and at 2 by 2, with an overlong preset name and badge,
    // are checked only for returning.
    bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    bar.setSize (2, 2);
    bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
}
