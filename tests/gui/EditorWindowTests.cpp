/*
 * Checks the editor window: its scale, size limits and aspect ratio, how scale is stored in the
 * Platform, screenshots at 1x and 2x, look-and-feel and tooltip set-up, the UI timer, and cleanup
 * on close. Opening reads the scale from the rig's stored size, and a host resize writes it back.
 * setUiScale and the constructor's own sizing leave the store alone. Tests pump the message loop
 * because the first rescale after the editor gets a peer is posted. The last test checks that such
 * posted calls do nothing once the editor is gone.
 */
#include "GestureLog.h"
#include "GuiRig.h"
#include "vesk/ui/GlassStyle.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/MenuLook.h"

#include <gtest/gtest.h>

namespace
{
// Returns the parameter index, the key under which the GestureLog counts begins and ends.
int indexOf (GuiRig& rig, const char* id) { return rig.parameter (id).getParameterIndex(); }
}

TEST (EditorWindow, OpensAtTheStoredScale)
{
    // A stored 0, negative or NaN opens at 1.0, and other values are clamped to 0.75..2. For
    // example, 5 gives 2200 x 1340 and 0.1 gives 825 x roundToInt(502.5). The platform then
    // reports 0 for the 0, negative and NaN rows, and the clamped scale otherwise.
    const struct { float stored; int width, height; float scale; } table[] = {
        { 0.0f, 1100, 670, 1.0f }, { 2.0f, 2200, 1340, 2.0f }, { 0.8f, 880, 536, 0.8f },
        { -3.0f, 1100, 670, 1.0f }, { 5.0f, 2200, 1340, 2.0f }, { 0.1f, 825, juce::roundToInt (670 * 0.75f), 0.75f }, { NAN, 1100, 670, 1.0f },
    };
    for (const auto& row : table)
    {
        GuiRig rig (row.stored);
        auto& editor = rig.openEditor();
        GuiRig::pump (100); // the first-peer rescale: 2200 x 1340 fits the 2560 x 1600 screen
        // Waits until both the editor and the host window reach the expected width.
        GuiRig::pumpUntil ([&] { return editor.getWidth() == row.width && rig.window().getWidth() == row.width; });
        EXPECT_EQ (editor.getWidth(), row.width) << row.stored;
        EXPECT_EQ (editor.getHeight(), row.height) << row.stored;
        EXPECT_FLOAT_EQ (editor.getUiScale(), row.scale);
        EXPECT_EQ (editor.getView().getTransform(), juce::AffineTransform::scale (row.scale));
        EXPECT_EQ (rig.window().getWidth(), row.width);
        EXPECT_TRUE (editor.isShowing());
        const float expectedStore = std::isnan (row.stored) || row.stored <= 0.0f ? 0.0f : juce::jlimit (0.75f, 2.0f, row.stored);
        EXPECT_EQ (rig.processor.getPlatform().uiSize(), expectedStore) << "opening stores nothing";
    }
}

TEST (EditorWindow, ScreenshotsAtOneAndTwoTimes)
{
    for (const float stored : { 1.0f, 2.0f })
    {
        // Audio is played through the processor, and the shot waits until more than five blocks
        // have gone by.
        GuiRig rig (stored);
        SignalPlayer player (rig.processor);
        player.start();
        auto& editor = rig.openEditor();
        GuiRig::pump (300);
        GuiRig::pumpUntil ([&] { return player.blocksPlayed() > 5; });
        // The file name carries the scale in percent, giving editor-100 and editor-200.
        const auto file = rig.snapshot ("editor-" + juce::String (juce::roundToInt (stored * 100)));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFullPathName();
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1100 * stored));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (670 * stored));
        // Bounds are in view coordinates, so the bar is 1100 x 40 at both scales. The sampled
        // pixel at x 700, y 20, times the scale, lies half-way down the bar.
        EXPECT_EQ (editor.getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 1100, 40)) << "the top bar above the panel";
        const auto bar = image.getPixelAt (juce::roundToInt (700 * stored), juce::roundToInt (20 * stored));
        EXPECT_NEAR (bar.getRed(), 0x24, 6) << "the bar's warm ground, half-way down its gradient";
        EXPECT_NEAR (bar.getBlue(), 0x1b, 6);
        player.stop();
        EXPECT_GT (player.blocksPlayed(), 5);
    }
}

TEST (EditorWindow, HostResizeStoresTheScale)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    ASSERT_EQ (platform.uiSize(), 0.0f);

    // 1650 / 1100 gives 1.5. The host resize stores it in the platform and applies it as the view
    // transform.
    editor.setSize (1650, 1005);
    EXPECT_FLOAT_EQ (editor.getUiScale(), 1.5f);
    EXPECT_FLOAT_EQ (platform.uiSize(), 1.5f);
    EXPECT_EQ (editor.getView().getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_EQ (rig.window().getWidth(), 1650);

    platform.setUiSize (0.8f);
    editor.resized(); // the same width again: a change of 0.0001 or less stores nothing
    EXPECT_FLOAT_EQ (platform.uiSize(), 0.8f);

    // 1100 x 1.25 = 1375, and 670 x 1.25 = 837.5, which rounds to 838. The store keeps 0.8.
    editor.setUiScale (1.25f, false);
    EXPECT_EQ (editor.getWidth(), 1375);
    EXPECT_EQ (editor.getHeight(), 838);
    EXPECT_FLOAT_EQ (platform.uiSize(), 0.8f) << "setUiScale never stores";

    // 1210 / 1100 = 1.1, which is stored because it comes through setSize.
    editor.setSize (1210, 737);
    EXPECT_FLOAT_EQ (platform.uiSize(), 1.1f);
}

TEST (EditorWindow, LimitsAndRatioHold)
{
    GuiRig rig (1.3f);
    auto& editor = rig.openEditor();
    EXPECT_FLOAT_EQ (rig.processor.getPlatform().uiSize(), 1.3f) << "the constructor's own sizes store nothing";
    EXPECT_EQ (editor.getWidth(), 1430);

    // The minimum 825 x 502 and maximum 2200 x 1340 are 0.75 and 2 times 1100 x 670, with the
    // aspect ratio fixed to 1100 x 670.
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 825);
    EXPECT_EQ (constrainer->getMinimumHeight(), 502);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1340);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 670.0);
    EXPECT_TRUE (editor.isResizable());

    editor.setBoundsConstrained ({ 0, 0, 5000, 5000 });
    EXPECT_EQ (editor.getWidth(), 2200);
    EXPECT_EQ (editor.getHeight(), 1340);
    // 10 x 10 is raised to the minimum width. 825 x 670 / 1100 = 502.5, hence the one-pixel
    // tolerance, and 825 / 1100 = 0.75 is stored.
    editor.setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_EQ (editor.getWidth(), 825);
    EXPECT_NEAR (editor.getHeight(), 502, 1);
    EXPECT_FLOAT_EQ (rig.processor.getPlatform().uiSize(), 0.75f);
}

TEST (EditorWindow, StyleTooltipsAndTimer)
{
    // Values set before opening are overridden by the editor's own accent colour and glass
    // opacity.
    vesk::setAccentColour (juce::Colour (0xff112233));
    vesk::setGlassOpacity (0.2f);
    GuiRig rig;
    auto& editor = rig.openEditor();
    EXPECT_EQ (vesk::accentColour().getARGB(), 0xffd6a445u);
    EXPECT_FLOAT_EQ (vesk::glassOpacity(), 0.86f);
    EXPECT_NE (dynamic_cast<vesk::MenuLook*> (&editor.getLookAndFeel()), nullptr);

    auto* tips = editor.getTooltipWindow();
    ASSERT_NE (tips, nullptr) << "tooltips are on by default";
    EXPECT_TRUE (tips->isAlwaysOnTop());
    EXPECT_EQ (tips->getParentComponent(), &editor);
    EXPECT_EQ (tips->getLookAndFeel().findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xfff3ead3u);

    auto* menuTips = editor.getMenuTipWindow();
    ASSERT_NE (menuTips, nullptr) << "popup menus are windows of their own: their help rows need a tip window without a parent";
    EXPECT_EQ (menuTips->getParentComponent(), nullptr);
    EXPECT_EQ (menuTips->getLookAndFeel().findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xfff3ead3u);

    // Disabling twice leaves both tip windows absent, and enabling once brings both back.
    editor.setTooltipsEnabled (false);
    EXPECT_EQ (editor.getTooltipWindow(), nullptr);
    EXPECT_EQ (editor.getMenuTipWindow(), nullptr);
    editor.setTooltipsEnabled (false);
    editor.setTooltipsEnabled (true);
    ASSERT_NE (editor.getTooltipWindow(), nullptr);
    EXPECT_NE (editor.getMenuTipWindow(), nullptr);

    // A new editor reads the tooltip setting when it is built. The setting is restored after the
    // inner scope.
    ASSERT_TRUE (vesk::settings::write (vesk::settings::keys::tooltips, false));
    {
        GuiRig quiet;
        EXPECT_EQ (quiet.openEditor().getTooltipWindow(), nullptr) << "the setting turns tooltips off";
    }
    ASSERT_TRUE (vesk::settings::write (vesk::settings::keys::tooltips, true));

    // A loaded machine (or a sanitizer build) paints slowly: wait for the ticks rather than a fixed time.
    const auto ticks = editor.getTickCount();
    GuiRig::pumpUntil ([&] { return editor.getTickCount() - ticks >= 3; });
    EXPECT_GE (editor.getTickCount() - ticks, 3) << "the 33 ms timer runs";
}

TEST (EditorWindow, DefaultLookResetsOnlyFromTheEditorThatSetIt)
{
    const auto isMenuLook = [] (juce::LookAndFeel& look) { return dynamic_cast<vesk::MenuLook*> (&look) != nullptr; };

    {
        // Opening b last makes its look the default. Closing a leaves it, and closing b resets the
        // default to a look that is not MenuLook.
        GuiRig first, second;
        auto& a = first.openEditor();
        auto& b = second.openEditor();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b.getLookAndFeel());
        first.closeEditor();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b.getLookAndFeel()) << "the other editor's look stays";
        (void) a;
        second.closeEditor();
        EXPECT_FALSE (isMenuLook (juce::LookAndFeel::getDefaultLookAndFeel()));
    }
    {
        // Here the last editor opened closes first and resets the default even though the first is
        // still open. Closing the first does not set it back.
        GuiRig first, second;
        first.openEditor();
        second.openEditor();
        second.closeEditor();
        EXPECT_FALSE (isMenuLook (juce::LookAndFeel::getDefaultLookAndFeel())) << "the last one to open resets";
        first.closeEditor();
        EXPECT_FALSE (isMenuLook (juce::LookAndFeel::getDefaultLookAndFeel()));
    }
}

TEST (EditorWindow, ClosingTurnsAuditionsOffOneGestureEach)
{
    GuiRig rig;
    rig.openEditor();
    // delta and solo are turned on before the log starts, so only the gestures from closing are
    // counted.
    rig.set ("delta", 1.0f);
    rig.set ("solo", 3.0f);
    GestureLog log (rig.processor);

    // Closing sets each active audition back to 0 in one begin/end pair and leaves listen, already
    // off, untouched. The processor then has no active editor.
    rig.closeEditor();
    EXPECT_EQ (rig.parameter ("delta").getValue(), 0.0f);
    EXPECT_EQ (rig.parameter ("solo").getValue(), 0.0f);
    for (const char* id : { "delta", "solo" })
    {
        EXPECT_EQ (log.begins[indexOf (rig, id)], 1) << id;
        EXPECT_EQ (log.ends[indexOf (rig, id)], 1) << id;
    }
    EXPECT_EQ (log.begins.count (indexOf (rig, "listen")), 0u) << "a parameter already off is not touched";
    EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);
}

TEST (EditorWindow, PostedCallsAfterDestructionDoNothing)
{
    GuiRig rig (2.0f);
    bool ran = false;
    std::function<void()> bound;
    {
        auto& editor = rig.openEditor();
        // act binds a call to the editor. It runs while the editor lives, and the flag is reset
        // for the check after closing.
        bound = act (editor, [&] (QuarelEditor&) { ran = true; });
        bound();
        EXPECT_TRUE (ran);
        ran = false;
    }

    // The first-peer rescale is posted while the editor goes on screen; close it before the loop runs.
    rig.closeEditor();
    // An editor built straight from the processor is put on screen, which posts the first-peer
    // rescale. It is deleted before the loop runs that call, and pumping must then do nothing with
    // the deleted editor.
    auto* editor = dynamic_cast<QuarelEditor*> (rig.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    rig.window().addAndMakeVisible (editor);
    delete editor;
    GuiRig::pump (300);

    // The editor bound above was closed with the rig, so the call is dropped.
    bound();
    EXPECT_FALSE (ran) << "an action bound to a closed editor is dropped";
}
