/*
 * Drives the editor's overlays through a GuiRig and simulated peer input: the preset browser, the
 * save and edit plate, the quick start, the about card, and the update results. Each test opens an
 * editor on the rig's processor and acts through clicks, keys, menu rows or direct calls. It then
 * pumps the message loop until the posted outcome appears, since several outcomes arrive only on
 * later turns of the loop. The helpers find tiles, browser items and menu rows by their text, and
 * drain posted calls. The EditorUpdates fixture points the update URL setting at a local test
 * server that serves two signed documents, one newer and one at the same version. Its TearDown
 * closes the editor, dismisses any alert and stops online jobs, so no check outlives the test.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "PeerInput.h"
#include "../unit/UpdateTestServer.h"

#include "editor/MainMenu.h"
#include "ostival/ui/AboutInformation.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "vesk/online/JobSlot.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/PresetMetaPlate.h"

#include <gtest/gtest.h>

namespace
{
namespace keys = vesk::settings::keys;

// Sanitizer builds are slow: conditions get a generous deadline.
bool pumpUntil (const std::function<bool()>& done) { return GuiRig::pumpUntil (done, 30000); }

/** Runs the message loop until every call posted before this one has run. */
void drainPosted()
{
    // The flag lives in a shared_ptr that the posted lambda also holds. If pumpUntil gives up and
    // this function returns, the call that runs later still writes to live memory. Posted calls
    // run in order, so once the flag is true every earlier call has run.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    pumpUntil ([ran] { return *ran; });
}

void clickNameField (QuarelEditor& editor)
{
    // Presses the centre of the top bar's name field. The same press opens the browser when it is
    // closed and closes it when it is open, as the first test relies on.
    peerinput::press (editor.getTopBar(), vesk::TopBar::nameFieldBounds().getCentre());
}

// Returns the index of the quick-start tile whose preset name matches exactly, or -1 when no tile
// has that name. Callers assert the result is not negative before using it.
int tileIndexOf (const juce::String& presetName)
{
    const auto& tiles = ostival::presets::quickStartTiles();
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tiles[(size_t) i].presetName == presetName)
            return i;
    return -1;
}

// True when any browser item has this key. The tests build keys as "U:" plus the name for presets
// saved with saveUserPreset, and "F:" plus the name for factory presets.
bool lists (const vesk::PresetBrowser& browser, const juce::String& key)
{
    for (const auto& item : browser.getItems())
        if (item.key() == key)
            return true;
    return false;
}

// The iterator's second argument makes it descend into submenus, so rows under headings are found
// too. The first row with matching text wins, and nullptr means none matched. The pointer refers
// to an item inside menu, so it is only usable while that menu lives.
const juce::PopupMenu::Item* rowOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Runs a row's action as if it had been picked, without showing the menu. ASSERT_NE in a void
// helper returns from the helper on failure, so a missing row fails the test and nothing is
// called.
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    auto* row = rowOf (menu, text);
    ASSERT_NE (row, nullptr) << text;
    row->action();
}

// Without the recursive flag the iterator stays at the top level. An empty menu yields an empty
// string.
juce::String firstRow (const juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    return it.next() ? it.getItem().text : juce::String();
}

// Escape goes straight to the alert's keyPressed, then the loop is pumped until no modal alert is
// left. With no alert open, the wait ends at once.
void dismissAlert()
{
    if (auto* alert = modalAlert())
        static_cast<juce::Component&> (*alert).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([] { return modalAlert() == nullptr; });
}
}

TEST (EditorOverlays, NameFieldOpensAndClosesAFreshBrowser)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();

    // First click: the browser becomes the overlay's content and takes keyboard focus. Nothing
    // named Late exists yet.
    clickNameField (editor);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (editor.getOverlay()->getContent(), browser);
    EXPECT_TRUE (browser->hasKeyboardFocus (true)) << "arrows and typing work at once";
    EXPECT_FALSE (lists (*browser, "U:Late"));

    // The second click closes the browser. The overlay goes away on a later loop turn, hence the
    // wait.
    clickNameField (editor);
    EXPECT_TRUE (pumpUntil ([&] { return editor.getOverlay() == nullptr; }));
    EXPECT_EQ (editor.getBrowser(), nullptr);

    // The preset is saved only while the browser is closed, so the next browser must build its
    // list again to show U:Late.
    ASSERT_EQ (platform.saveUserPreset ("Late", {}, false), ostival::presets::SaveStatus::saved);
    clickNameField (editor);
    ASSERT_NE (editor.getBrowser(), nullptr);
    EXPECT_TRUE (lists (*editor.getBrowser(), "U:Late")) << "a new browser reads the list anew";
    editor.getTopBar().onPresets(); // the bar's own toggle, with nothing over the field
    EXPECT_EQ (editor.getOverlay(), nullptr);

    // Loading from the list closes it (keep open is off); the load reaches the Platform.
    for (const auto* name : { "Vocal Presence", "Late" })
    {
        if (editor.getBrowser() == nullptr)
            clickNameField (editor);
        ASSERT_NE (editor.getBrowser(), nullptr);
        for (const auto& item : editor.getBrowser()->getItems())
            if (item.name == name)
                editor.getBrowser()->selectAndLoad (item);
        EXPECT_TRUE (pumpUntil ([&] { return platform.presetName() == name && editor.getOverlay() == nullptr; })) << name;
    }
    EXPECT_EQ (platform.presetSource(), ostival::PresetSource::user);

    clickNameField (editor);
    ASSERT_NE (editor.getBrowser(), nullptr);
    // With keep open on, later loads would leave the browser up. The click only has to reach the
    // stored setting, which is read back through keepPresetListOpen.
    editor.getBrowser()->getKeepOpenButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([] { return keepPresetListOpen(); })) << "the browser's switch writes the setting";
}

TEST (EditorOverlays, BrowserSaveAsAndEditOpenThePlateAndTheListFollows)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    // Finds the plate among the view's children. It skips a plate that is closing, so one fading
    // out does not count as the open one.
    const auto plate = [&editor]() -> vesk::PresetMetaPlate*
    {
        for (auto* child : editor.getView().getChildren())
            if (auto* p = dynamic_cast<vesk::PresetMetaPlate*> (child); p != nullptr && ! p->isClosing())
                return p;
        return nullptr;
    };

    editor.showPresetBrowser (true);
    auto* browser = editor.getBrowser();
    ASSERT_NE (browser, nullptr);
    // Save As opens the plate titled Save preset. Typing a name and pressing Return saves it, and
    // the browser, which stays open and is not replaced, lists the new user preset.
    browser->getSaveAsButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return plate() != nullptr; }));
    EXPECT_EQ (plate()->getTitle(), "Save preset");
    EXPECT_EQ (editor.getView().getChildren().getLast(), plate()) << "over the browser";
    peerinput::type (*plate(), "Bright Bus");
    peerinput::key (*plate(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return lists (*browser, "U:Bright Bus"); })) << "the open browser re-reads its list";
    EXPECT_EQ (editor.getBrowser(), browser);

    // The row menu's Edit entry reopens the plate in edit mode, filled with that preset's name.
    for (const auto& item : browser->getItems())
        if (item.key() == "U:Bright Bus")
            choose (browser->rowMenu (item), "Edit category / tags...");
    ASSERT_TRUE (pumpUntil ([&] { return plate() != nullptr; }));
    EXPECT_EQ (plate()->getTitle(), "Edit preset");
    EXPECT_EQ (plate()->getNameBox().getText(), "Bright Bus");
}

TEST (EditorOverlays, OneOverlayAtATime)
{
    GuiRig rig;
    auto& editor = rig.openEditor();

    // The faceplate logo opens the quick start; its BROWSE ALL replaces it once the click is over.
    peerinput::press (editor.getPanel(), ostival::ui::QuarelPanel::logoArea.getCentre().toFloat());
    // onClick is called directly. The quick start must still exist right afterwards, and the
    // browser appears only once the loop runs the posted swap.
    auto* quickStart = editor.getQuickStart();
    ASSERT_NE (quickStart, nullptr);
    quickStart->getBrowseKey().onClick();
    EXPECT_EQ (editor.getQuickStart(), quickStart) << "not deleted inside its own handler";
    EXPECT_EQ (editor.getBrowser(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return editor.getBrowser() != nullptr; }));
    EXPECT_EQ (editor.getQuickStart(), nullptr);

    // A real click on the key, as the window system delivers it.
    editor.showQuickStart (true);
    ASSERT_NE (editor.getQuickStart(), nullptr);
    auto& browse = editor.getQuickStart()->getBrowseKey();
    peerinput::press (browse, browse.getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (pumpUntil ([&] { return editor.getBrowser() != nullptr && editor.getQuickStart() == nullptr; }));

    // About from the menu replaces the quick start; a second About keeps the open card.
    editor.showQuickStart (true);
    // A second About while the card is open keeps both the card and its overlay, instead of
    // building new ones.
    choose (editor.buildMainMenu(), "About QUAREL EQ");
    auto* card = editor.getAboutCard();
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (editor.getQuickStart(), nullptr);
    auto* overlay = editor.getOverlay();
    choose (editor.buildMainMenu(), "About QUAREL EQ");
    EXPECT_EQ (editor.getAboutCard(), card);
    EXPECT_EQ (editor.getOverlay(), overlay);

    // Asking to hide what is not open leaves the card.
    editor.showPresetBrowser (false);
    editor.showQuickStart (false);
    EXPECT_EQ (editor.getAboutCard(), card);

    // Escape closes it, and the editor takes the keys back.
    EXPECT_TRUE (peerinput::key (editor, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpUntil ([&] { return editor.getOverlay() == nullptr; }));
    EXPECT_EQ (editor.getAboutCard(), nullptr);
    EXPECT_TRUE (editor.hasKeyboardFocus (false));
}

TEST (EditorOverlays, EachCoversTheViewAtItsScale)
{
    EXPECT_FLOAT_EQ (QuarelEditor::overlayScale ({ 1400, 560 }), 1076.0f / 1400.0f);
    EXPECT_FLOAT_EQ (QuarelEditor::overlayScale ({ 800, 800 }), 658.0f / 800.0f);

    // At a stored scale of 1.25 the view is drawn at 1.25. Each overlay is 1337 x 814, scaled by
    // 0.8228571: 1337 x 0.8228571 is about 1100.2 and 814 x 0.8228571 is about 669.8. That is
    // within 0.5 of the 1100 x 670 view, starting at its origin.
    GuiRig rig (1.25f);
    auto& editor = rig.openEditor();
    const struct { const char* name; std::function<void()> open; juce::Point<int> size; } table[] = {
        { "browser", [&] { editor.showPresetBrowser (true); }, { 1180, 560 } },
        { "quick start", [&] { editor.showQuickStart (true); }, { 1100, 470 } },
        { "about card", [&] { editor.showAbout(); }, { 960, 420 } },
    };
    for (const auto& row : table)
    {
        row.open();
        auto* overlay = editor.getOverlay();
        ASSERT_NE (overlay, nullptr) << row.name;
        EXPECT_EQ (overlay->getParentComponent(), &editor.getView()) << row.name;
        EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 1337, 814)) << row.name;
        EXPECT_EQ (overlay->getTransform(), juce::AffineTransform::scale (0.8228571f)) << row.name;
        const auto covered = overlay->getLocalBounds().toFloat().transformedBy (overlay->getTransform());
        EXPECT_NEAR (covered.getWidth(), 1100.0f, 0.5f) << row.name;
        EXPECT_NEAR (covered.getHeight(), 670.0f, 0.5f) << row.name;
        EXPECT_EQ (covered.getPosition(), juce::Point<float>()) << row.name;
        const auto* content = overlay->getContent();
        // The content keeps its own size for each kind of overlay and is centred in the overlay.
        EXPECT_EQ (content->getBounds().getCentre(), overlay->getLocalBounds().getCentre()) << row.name;
        EXPECT_EQ (content->getWidth(), row.size.x) << row.name;
        EXPECT_EQ (content->getHeight(), row.size.y) << row.name;
        EXPECT_EQ (editor.getView().getChildren().getLast(), overlay) << row.name << ": above the top bar and the panel";
    }
    // The three children are the top bar, the panel and one overlay, because each open in the
    // table replaced the previous overlay.
    EXPECT_EQ (editor.getView().getNumChildComponents(), 3) << "opening one closed the one before";
}

TEST (EditorOverlays, QuickStartSelectsTheTileOfTheCurrentPresetByName)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    // This user preset has the same name as a factory tile. The tile is chosen by name, whatever
    // the preset's source.
    ASSERT_EQ (platform.saveUserPreset ("Drum Bus Punch", {}, false), ostival::presets::SaveStatus::saved);

    // Init is expected to select tile 0.
    const struct { const char* preset; bool user; int tile; } table[] = {
        { "Mix Bus Sheen", false, tileIndexOf ("Mix Bus Sheen") },
        { "Vocal Presence", false, tileIndexOf ("Vocal Presence") },
        { "Init", false, 0 },
        { "Drum Bus Punch", true, tileIndexOf ("Drum Bus Punch") },
    };
    for (const auto& row : table)
    {
        ASSERT_GE (row.tile, 0) << row.preset;
        // Loads finish on the message loop, so the quick start is opened only after the platform
        // reports the new name.
        row.user ? platform.loadUserPreset (row.preset) : platform.loadFactoryPresetNamed (row.preset);
        ASSERT_TRUE (pumpUntil ([&] { return platform.presetName() == row.preset; })) << row.preset;
        editor.showQuickStart (true);
        ASSERT_NE (editor.getQuickStart(), nullptr);
        EXPECT_EQ (editor.getQuickStart()->getSelected(), row.tile) << row.preset;
        editor.showQuickStart (false);
        EXPECT_EQ (editor.getOverlay(), nullptr);
    }
    EXPECT_NE (tileIndexOf ("Vocal Presence"), 0) << "a tile other than the first is told apart";

    // START loads the selected tile's factory preset, even over the user preset of that name, then closes.
    editor.showQuickStart (true);
    editor.getQuickStart()->startSelected();
    EXPECT_TRUE (pumpUntil ([&] { return platform.presetSource() == ostival::PresetSource::factory && editor.getOverlay() == nullptr; }));
    EXPECT_EQ (platform.presetName(), "Drum Bus Punch");
}

TEST (EditorOverlays, FirstStartPostsTheQuickStartOnce)
{
    // A quick start never seen is shown whatever the startup setting. Once seen, it shows only
    // when at-startup is on. Opening an editor always marks it seen.
    const struct { bool seen, atStartup, shown; } table[] = {
        { false, false, true }, { true, false, false }, { true, true, true },
    };
    GuiRig rig;
    for (const auto& row : table)
    {
        vesk::settings::write (keys::quickStartSeen, row.seen);
        vesk::settings::write (keys::quickStartAtStartup, row.atStartup);
        auto& platform = rig.processor.getPlatform();
        platform.loadFactoryPresetNamed ("Vocal Presence");
        ASSERT_TRUE (pumpUntil ([&] { return platform.presetName() == "Vocal Presence"; }));
        // Opening posts the quick start, so drainPosted runs that call before the check.
        auto& editor = rig.openEditor();
        drainPosted();
        EXPECT_EQ (editor.getQuickStart() != nullptr, row.shown) << row.seen << row.atStartup;
        EXPECT_TRUE (vesk::settings::readBool (keys::quickStartSeen));
        if (row.shown)
        {
            EXPECT_EQ (editor.getQuickStart()->getSelected(), tileIndexOf ("Vocal Presence"));
        }
    }

    // An overlay opened before the posted call runs is left alone; an editor closed at once drops it.
    vesk::settings::write (keys::quickStartAtStartup, true);
    rig.closeEditor();
    std::unique_ptr<QuarelEditor> direct (new QuarelEditor (rig.processor));
    direct->showAbout();
    drainPosted();
    EXPECT_NE (direct->getAboutCard(), nullptr);
    direct.reset (new QuarelEditor (rig.processor));
    direct.reset();
    drainPosted();
}

TEST (EditorOverlays, HiddenPresetsRowRefreshesAnOpenBrowser)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    // Vocal Presence is hidden before the browser opens, so the first list leaves it out. Each
    // pick of the menu row flips whether hidden presets show, and the open browser rebuilds at
    // once, without pumping.
    ostival::presets::setHidden ("Vocal Presence", true);
    editor.showPresetBrowser (true);
    ASSERT_NE (editor.getBrowser(), nullptr);
    EXPECT_FALSE (lists (*editor.getBrowser(), "F:Vocal Presence"));

    choose (editor.buildMainMenu(), "Show hidden presets");
    EXPECT_TRUE (lists (*editor.getBrowser(), "F:Vocal Presence"));
    choose (editor.buildMainMenu(), "Show hidden presets");
    EXPECT_FALSE (lists (*editor.getBrowser(), "F:Vocal Presence"));
}

TEST (EditorOverlays, HelpRowsOpenTheManualAndTheAboutCard)
{
    // LaunchRecorder collects launch requests instead of opening anything. The manual request here
    // is a web link to manualUrl.
    LaunchRecorder launches;
    GuiRig rig;
    auto& editor = rig.openEditor();
    const auto menu = editor.buildMainMenu();

    choose (menu, "User manual");
    ASSERT_EQ (launches.requests.size(), 1u);
    EXPECT_EQ (launches.requests[0].kind, vesk::Launcher::Kind::webLink) << "no manual installed here";
    EXPECT_EQ (launches.requests[0].target, ostival::ui::manualUrl);

    // The About row carries the version in its shortcut text. Reading the menu does not open the
    // card.
    auto* about = rowOf (menu, "About QUAREL EQ");
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->shortcutKeyDescription, "v1.0.1");
    EXPECT_EQ (editor.getAboutCard(), nullptr);
}

// Members are built in order, so the server and checker exist before the rig and outlive it on
// destruction.
class EditorUpdates : public ::testing::Test
{
protected:
    updatetest::TestServer server;
    vesk::online::UpdateChecker checker { updatetest::testPublicKey() };
    GuiRig rig;

    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        // Two signed update documents: one offering 1.2.0, and one naming the build's own version.
        server.serve ("newer", updatetest::sign (updatetest::updateDocument ("1.2.0")));
        server.serve ("same", updatetest::sign (updatetest::updateDocument (QUAREL_VERSION_STRING)));
    }

    void TearDown() override
    {
        rig.closeEditor();
        dismissAlert();
        vesk::online::stopAllJobsAndWait();
    }

    // Points the update URL setting at a path on the local server.
    void aimAt (const juce::String& path) { vesk::settings::write (keys::updateUrl, server.url (path)); }

    /** Opens the about card and presses its check key. */
    vesk::AboutCard& checkFromTheCard (QuarelEditor& editor)
    {
        editor.showAbout();
        auto& card = *editor.getAboutCard();
        // Presses the check key through its handler. The card stays open while the check runs.
        card.getCheckKey().onClick();
        return card;
    }
};

TEST_F (EditorUpdates, BadgeAndMenuShowTheNewerVersion)
{
    auto& editor = rig.openEditor (checker);
    // Before any check there is no badge, the menu starts with Init preset, and the card reads Not
    // checked.
    EXPECT_EQ (editor.getTopBar().getBadge(), "");
    EXPECT_EQ (firstRow (editor.buildMainMenu()), "Init preset");

    editor.showAbout();
    auto& card = *editor.getAboutCard();
    EXPECT_EQ (card.getLines()[1].value, "Not checked");

    aimAt ("/newer");
    // checkNow is a check the user did not ask for, so the badge and an open card change but no
    // alert appears. Clicking the badge then opens the Update available alert.
    checker.checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return editor.getTopBar().getBadge() == "UPDATE 1.2.0"; }));
    EXPECT_EQ (card.getLines()[1].value, "Version 1.2.0 available") << "an open card follows the checker";
    EXPECT_EQ (modalAlert(), nullptr) << "a check nobody asked for shows no alert";

    EXPECT_EQ (firstRow (editor.buildMainMenu()), "Update available: 1.2.0" + juce::String::fromUTF8 ("\xe2\x80\xa6"));

    editor.badgeClicked();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Update available");
}

TEST_F (EditorUpdates, TheCardsCheckReportsToTheCardAndTheMenusToAMessage)
{
    auto& editor = rig.openEditor (checker);

    aimAt ("/same");
    auto& card = checkFromTheCard (editor);
    // The card's own check sets updateReply, shows progress on the card, and clears the reply once
    // answered. A same-version answer reports Up to date with no message box.
    EXPECT_TRUE (card.isChecking());
    ASSERT_TRUE (pumpUntil ([&] { return ! card.isChecking(); }));
    EXPECT_EQ (card.getLines()[1].value, "Up to date");
    EXPECT_FALSE ((bool) editor.updateReply) << "one reply only";
    EXPECT_EQ (modalAlert(), nullptr) << "the card's check shows no message box";

    aimAt ("/newer");
    // A newer version both updates the card line and opens the alert, which is dismissed before
    // the next step.
    card.getCheckKey().onClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! card.isChecking(); }));
    EXPECT_EQ (card.getLines()[1].value, "Version 1.2.0 available");
    ASSERT_NE (modalAlert(), nullptr) << "an offered update shows the alert as well";
    EXPECT_EQ (modalAlert()->getName(), "Update available");
    dismissAlert();

    // The texts the reply receives.
    juce::StringArray replies;
    // Sets a reply, asks through the link as a user check, then waits until the editor clears
    // updateReply after handing it the text.
    const auto ask = [&] (const char* path)
    {
        aimAt (path);
        editor.updateReply = [&replies] (const juce::String& text) { replies.add (text); };
        editor.getLink().checkNowFromUser();
        return pumpUntil ([&] { return ! editor.updateReply; });
    };
    ASSERT_TRUE (ask ("/same"));
    ASSERT_TRUE (ask ("/newer"));
    EXPECT_EQ (replies, (juce::StringArray { vesk::online::EditorLink::resultText (vesk::online::UpdateState::upToDate),
                                             "Version 1.2.0 is available." }));
    dismissAlert();

    // The menu's check: the same answer in a message box.
    editor.closeOverlay();
    aimAt ("/same");
    choose (editor.buildMainMenu(), "Check now");
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    EXPECT_EQ (modalAlert()->getDescription(), "QUAREL EQ. " + vesk::online::EditorLink::resultText (vesk::online::UpdateState::upToDate));
}

TEST_F (EditorUpdates, ClosingTheCardDropsItsReply)
{
    auto& editor = rig.openEditor (checker);
    // The check is still running when Escape closes the card. Closing clears updateReply, and the
    // late answer arrives as the menu's alert.
    aimAt ("/delay/1500/same");
    checkFromTheCard (editor);
    ASSERT_TRUE ((bool) editor.updateReply);

    EXPECT_TRUE (peerinput::key (editor, juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([&] { return editor.getOverlay() == nullptr; }));
    EXPECT_FALSE ((bool) editor.updateReply);

    // The result goes where the menu's would.
    ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
    EXPECT_EQ (modalAlert()->getDescription(), "QUAREL EQ. " + vesk::online::EditorLink::resultText (vesk::online::UpdateState::upToDate));
}

TEST (EditorOverlayScreenshots, QuickStartAndAboutCard)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    // A snapshot of the editor with no overlay. Each saved screenshot must load and differ from
    // it.
    const auto plain = editor.createComponentSnapshot (editor.getLocalBounds());

    editor.showQuickStart (true);
    const auto quickStart = rig.snapshot ("editor-quick-start");
    editor.showAbout();
    const auto about = rig.snapshot ("editor-about-card");

    for (const auto& file : { quickStart, about })
    {
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (shot.isValid()) << file.getFullPathName();
        EXPECT_FALSE (sameImage (shot, plain)) << file.getFileName();
    }
}
