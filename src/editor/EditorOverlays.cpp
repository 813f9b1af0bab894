// The editor's overlays: the preset browser, the quick start panel and the about card, one at a time,
// each in a frosted glass layer over the whole view.

#include "MainMenu.h"
#include "QuarelEditor.h"
#include "SkinImages.h"
#include "UiScale.h"
#include "ostival/ui/AboutInformation.h"
#include "ostival/ui/PresetCallbacks.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFolder.h"
#include "presets/PresetRows.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsKeys.h"

namespace
{
// Content sizes, in the content's own units.
const juce::Point<int> browserSize { 1180, 560 };
// Each overlay content has its own size; openOverlay fits the layer to it through overlayScale.
const juce::Point<int> quickStartSize { 1100, 470 };
const juce::Point<int> aboutCardSize { 960, 420 };

// Content fits the view less its margins, and is never shown above this share of its own size.
constexpr float roomWidth = 1076.0f;
constexpr float roomHeight = 658.0f;
constexpr float largestScale = 0.8228571f;

/** The quick start's tiles, each with the summary of its factory preset when that preset is listed. */
std::vector<ostival::ui::QuickStartPanel::Tile> quickStartTiles (const std::vector<ostival::presets::PresetEntry>& entries)
{
    std::vector<ostival::ui::QuickStartPanel::Tile> tiles;
    // Tiles keep the order of the quick start list; a tile's summary stays empty when no factory
    // entry has its preset name, and the last matching entry wins.
    for (const auto& row : ostival::presets::quickStartTiles())
    {
        juce::String summary;
        for (const auto& entry : entries)
            if (! entry.isUser && entry.name == row.presetName)
                summary = ostival::presets::presetSummary (entry);
        tiles.push_back ({ row.title, row.description, summary, row.presetName });
    }
    return tiles;
}

/** The last tile that names the current preset, whatever its source; the first tile when none does. */
int tileOfPreset (const std::vector<ostival::ui::QuickStartPanel::Tile>& tiles, const juce::String& presetName)
{
    // Later matches overwrite index, so the last matching tile is chosen, and 0 is returned when
    // none match.
    int index = 0;
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tiles[(size_t) i].presetName == presetName)
            index = i;
    return index;
}
}

float QuarelEditor::overlayScale (juce::Point<int> size)
{
    // The smallest of the width fit, the height fit and the cap, so the content both fits the room
    // and never exceeds the cap.
    return juce::jmin (roomWidth / (float) size.x, roomHeight / (float) size.y, largestScale);
}

void QuarelEditor::openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> size)
{
    closeOverlay();
    // The overlay's close callback only posts the close, so the overlay is destroyed after its own
    // callback has returned; keyboard focus goes back to the editor if it is still showing.
    overlay = std::make_unique<vesk::GlassOverlay> (view, std::move (content), size, [this]
    {
        closeLater ([] (QuarelEditor& e)
        {
            e.closeOverlay();
            if (e.isShowing())
                e.grabKeyboardFocus();
        });
    });
    view.addAndMakeVisible (*overlay);

    // A layer of the view's size over e, shown at e: it covers the view, the content keeps its own size.
    const auto e = overlayScale (size);
    // The layer is the design size divided by e, and the transform scales it by e, so it covers
    // exactly the design-size view while the content keeps its own units.
    overlay->setBounds (0, 0, juce::roundToInt ((float) uiScale::designWidth / e), juce::roundToInt ((float) uiScale::designHeight / e));
    overlay->setTransform (juce::AffineTransform::scale (e));
    // Focus is taken only when the overlay is actually showing.
    overlay->toFront (overlay->isShowing());
}

void QuarelEditor::closeOverlay()
{
    // The content pointers below point into the overlay's content, which dies with it, so all of
    // them are cleared together.
    if (overlay != nullptr)
    {
        view.removeChildComponent (overlay.get());
        overlay.reset();
    }
    browser = nullptr;
    aboutCard = nullptr;
    quickStart = nullptr;
    updateReply = nullptr;
}

void QuarelEditor::closeLater (std::function<void (QuarelEditor&)> action)
{
    // Posts the action to the message thread, so it runs after the current callback has finished.
    juce::MessageManager::callAsync (act (*this, std::move (action)));
}

void QuarelEditor::showPresetBrowser (bool show)
{
    // Hiding closes only when the browser is the open overlay, leaving any other overlay alone.
    if (! show)
    {
        if (browser != nullptr)
            closeOverlay();
        return;
    }
    if (browser != nullptr)
        return;

    auto& platform = processor.getPlatform();
    auto callbacks = ostival::ui::presetCallbacks (processor);
    callbacks.load = [&platform] (const vesk::PresetBrowser::Item& item)
    {
        // Factory items load by their index in the factory list; a user item loads from its file
        // only when it has a name.
        if (! item.isUser)
            platform.loadFactoryPreset (ostival::presets::factoryIndexOf (item.name), true);
        else if (item.name.isNotEmpty())
            platform.loadPresetFile (ostival::presets::userPresetFile (item.name));
    };
    callbacks.editMeta = [this] (const vesk::PresetBrowser::Item& item) { showEditMeta (item.name); };
    callbacks.saveAs = [this] { showSaveAs(); };
    callbacks.close = [this]
    {
        // Checked again when the deferred close runs, since another overlay may have replaced the
        // browser by then.
        closeLater ([] (QuarelEditor& e)
        {
            if (e.browser != nullptr)
                e.closeOverlay();
        });
    };
    callbacks.keepOpen = [] { return keepPresetListOpen(); };
    callbacks.setKeepOpen = [] (bool keepOpen) { setKeepPresetListOpen (keepOpen); };

    auto content = std::make_unique<vesk::PresetBrowser> (std::move (callbacks));
    // The raw pointer is taken before ownership moves to the overlay.
    auto* shown = content.get();
    openOverlay (std::move (content), browserSize);
    // Set after openOverlay, because openOverlay calls closeOverlay, which clears browser.
    browser = shown;
    if (browser->isShowing())
        browser->grabKeyboardFocus();
}

void QuarelEditor::showQuickStart (bool show)
{
    if (! show)
    {
        if (quickStart != nullptr)
            closeOverlay();
        return;
    }
    if (quickStart != nullptr)
        return;

    auto& platform = processor.getPlatform();
    auto tiles = quickStartTiles (ostival::presets::presetEntries (processor.parameters));
    const auto selected = tileOfPreset (tiles, platform.presetName());

    ostival::ui::QuickStartPanel::Callbacks callbacks;
    callbacks.start = [&platform] (const juce::String& name)
    {
        platform.loadFactoryPreset (ostival::presets::factoryIndexOf (name), true);
    };
    callbacks.browseAll = [this]
    {
        // Deferred so the quick start panel is closed outside its own callback before the browser
        // opens.
        closeLater ([] (QuarelEditor& e)
        {
            e.closeOverlay();
            e.showPresetBrowser (true);
        });
    };
    callbacks.close = [this]
    {
        closeLater ([] (QuarelEditor& e)
        {
            if (e.quickStart != nullptr)
                e.closeOverlay();
        });
    };
    ostival::ui::QuickStartPanel::bindStartupSetting (callbacks);

    auto content = std::make_unique<ostival::ui::QuickStartPanel> (std::move (tiles), selected, std::move (callbacks),
                                                                   loadSvg ("wordmark-cream.svg"));
    auto* shown = content.get();
    openOverlay (std::move (content), quickStartSize);
    quickStart = shown;
    if (quickStart->isShowing())
        quickStart->grabKeyboardFocus();
}

void QuarelEditor::refreshBrowser()
{
    if (browser != nullptr)
        browser->refresh();
}

void QuarelEditor::showAbout()
{
    if (aboutCard != nullptr)
        return;

    auto info = ostival::ui::aboutInfo();
    auto& checker = link.getChecker();
    info.updateStatus = [&checker] { return ostival::ui::updateStatusOf (checker); };
    // The reply is kept until the update check answers; closeOverlay clears it, so an answer that
    // comes after the card has closed has no reply to call.
    info.checkNow = [this] (std::function<void (const juce::String&)> reply)
    {
        updateReply = std::move (reply);
        link.checkNowFromUser();
    };

    info.openManual = [this] { openManual(); };

    auto content = std::make_unique<vesk::AboutCard> (std::move (info));
    auto* shown = content.get();
    openOverlay (std::move (content), aboutCardSize);
    aboutCard = shown;
}

void QuarelEditor::openManual()
{
    // The SafePointer makes the message appear only if the editor still exists when the manual's
    // callback runs.
    ostival::ui::openManual ([safe = juce::Component::SafePointer<QuarelEditor> (this)] (const juce::String& text)
    {
        if (auto* editor = safe.getComponent())
            editor->showMessage (editor, text);
    });
}

void QuarelEditor::postFirstQuickStart()
{
    namespace keys = vesk::settings::keys;
    auto show = vesk::settings::readBool (keys::quickStartAtStartup);
    // The first time ever, the seen flag is written and the quick start shows even if the startup
    // setting is off.
    if (! vesk::settings::readBool (keys::quickStartSeen))
    {
        vesk::settings::write (keys::quickStartSeen, true);
        show = true;
    }
    if (show)
        juce::MessageManager::callAsync (act (*this, [] (QuarelEditor& e)
        {
            // By the time the posted call runs another overlay may be open; the quick start is
            // then not shown.
            if (e.overlay == nullptr)
                e.showQuickStart (true);
        }));
}
