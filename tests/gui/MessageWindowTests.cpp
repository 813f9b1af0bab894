#include "GuiRig.h"
#include "KitTestSupport.h"
#include "presets/PresetFolder.h"
#include "vesk/ui/PresetBrowser.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/** Every alert window on the desktop, whoever opened it. */
std::vector<juce::AlertWindow*> alertsOnTheDesktop()
{
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alerts.push_back (alert);
    return alerts;
}

/** A file in this test's home that does not exist: dropped, it is refused, and the refusal names it. */
juce::File missing (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
}

bool waitForAlerts (size_t count)
{
    return GuiRig::pumpUntil ([count] { return alertsOnTheDesktop().size() == count; });
}

const vesk::PresetBrowser::Item* userItem (vesk::PresetBrowser& browser, const juce::String& name)
{
    for (const auto& item : browser.getItems())
        if (item.isUser && item.name == name)
            return &item;
    return nullptr;
}

/** The alert's text-field, typed over as a user would before answering. */
void typeInto (juce::AlertWindow& alert, const juce::String& text)
{
    auto* field = alert.getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    field->setText (text);
}
}

// Closing the window closes what it shows, and answers none of it: a question closed so is its cancel.
TEST (MessagesFollowTheWindow, EveryMessageAndQuestionGoesWithItsWindowUnanswered)
{
    const auto song = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Song.quarel");
    int answers = 0;
    const auto answered = [&answers] { ++answers; };

    const struct
    {
        const char* name;
        int alerts;
        std::function<void (QuarelEditor&)> open;
    } table[] = {
        { "a notice", 1, [&] (QuarelEditor& e) { e.showMessage (&e, "The preset file could not be written.", answered); } },
        { "the question before a preset file is replaced", 1, [&] (QuarelEditor& e) { e.saveChosenPresetFile (song.withFileExtension ("")); } },
        { "the update alert", 1, [] (QuarelEditor& e)
          {
              vesk::online::UpdateInfo info;
              info.latest = "9.0.0";
              info.download = "https://veskdsp.example/get";
              e.getLink().onShowUpdate (info);
          } },
        { "the browser's delete question", 1, [] (QuarelEditor& e)
          {
              e.showPresetBrowser (true);
              e.getBrowser()->remove (*userItem (*e.getBrowser(), "Mine"));
          } },
        { "the browser's rename question, a new name typed", 1, [] (QuarelEditor& e)
          {
              e.showPresetBrowser (true);
              e.getBrowser()->rename (*userItem (*e.getBrowser(), "Mine"));
              typeInto (*modalAlert(), "Yours");
          } },
        { "the browser's notice of a refused name", 1, [] (QuarelEditor& e)
          {
              e.showPresetBrowser (true);
              e.getBrowser()->rename (*userItem (*e.getBrowser(), "Mine"));
              typeInto (*modalAlert(), "Taken");
              answerAlert (*modalAlert(), juce::KeyPress::returnKey);
          } },
        { "a notice over a question", 2, [&] (QuarelEditor& e)
          {
              e.saveChosenPresetFile (song.withFileExtension (""));
              e.showMessage (&e, "The preset file could not be written.", answered);
          } },
    };
    for (const auto& row : table)
    {
        song.replaceWithText ("the user's own bytes");
        {
            GuiRig rig;
            auto& platform = rig.processor.getPlatform();
            for (const auto* name : { "Mine", "Taken" })
                ASSERT_EQ (platform.saveUserPreset (name, {}, false), ostival::presets::SaveStatus::saved);
            auto& editor = rig.openEditor();
            row.open (editor);
            ASSERT_TRUE (waitForAlerts ((size_t) row.alerts)) << row.name;

            rig.closeEditor();
            EXPECT_TRUE (alertsOnTheDesktop().empty()) << row.name << ": gone with the window, at once";
        }
        // What JUCE posted for the alerts runs now, after the processor too has gone.
        GuiRig::pump (200);
        EXPECT_TRUE (alertsOnTheDesktop().empty()) << row.name;
        EXPECT_EQ (answers, 0) << row.name;
        EXPECT_EQ (song.loadFileAsString(), "the user's own bytes") << row.name << ": nothing replaced";
        EXPECT_TRUE (ostival::presets::userPresetFile ("Mine").existsAsFile()) << row.name << ": nothing deleted or renamed";
        EXPECT_FALSE (ostival::presets::userPresetFile ("Yours").existsAsFile()) << row.name;
        ostival::presets::presetsFolder().deleteRecursively();
    }
}

// A refusal is read when its OK is pressed: until then every window that opens shows it, once.
TEST (MessagesFollowTheWindow, ARefusalClosedUnreadIsShownAgainWhenTheWindowOpens)
{
    GuiRig rig;
    auto& match = rig.processor.getMatchControl();
    rig.openEditor().filesDropped ({ missing ("gone.wav").getFullPathName() }, 0, 0);
    ASSERT_TRUE (waitForAlerts (1));
    const auto said = alertsOnTheDesktop()[0]->getDescription();
    EXPECT_TRUE (said.contains ("\"gone.wav\"")) << said;

    for (int opening = 0; opening < 2; ++opening)
    {
        rig.closeEditor();
        EXPECT_TRUE (alertsOnTheDesktop().empty()) << opening;
        GuiRig::pump (100);
        rig.openEditor();
        ASSERT_TRUE (waitForAlerts (1)) << opening;
        GuiRig::pump (200);
        ASSERT_EQ (alertsOnTheDesktop().size(), 1u) << opening << ": shown once";
        EXPECT_EQ (alertsOnTheDesktop()[0]->getDescription(), said) << opening;
    }
    ASSERT_TRUE (answerAlert (*modalAlert(), juce::KeyPress::returnKey));
    rig.closeEditor();
    rig.openEditor();
    GuiRig::pump (200);
    EXPECT_TRUE (alertsOnTheDesktop().empty()) << "read: not shown again";

    // Two refusals unread when the window closes come back together, in the order they were made.
    auto& editor = *rig.editor();
    for (const auto* file : { "first.wav", "second.wav" })
    {
        editor.filesDropped ({ missing (file).getFullPathName() }, 0, 0);
        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return ! match.isReadingReferenceFile(); }));
    }
    ASSERT_TRUE (waitForAlerts (2));
    rig.closeEditor();
    rig.openEditor();
    ASSERT_TRUE (waitForAlerts (1));
    const auto both = modalAlert()->getDescription();
    EXPECT_TRUE (both.contains ("\"first.wav\"") && both.indexOf ("\"first.wav\"") < both.indexOf ("\"second.wav\"")) << both;
}

// A message is never wider than its window, at any interface size; a long name wraps inside it, whole.
TEST (MessagesFollowTheWindow, ALongFileNameWrapsInsideTheWindow)
{
    const auto name = juce::String::repeatedString ("Reference_Master_Final_", 9).substring (0, 196) + ".wav";
    ASSERT_EQ (name.length(), 200);
    for (const auto size : { 0.75f, 1.0f, 2.0f })
    {
        GuiRig rig (size);
        auto& editor = rig.openEditor();
        ASSERT_FLOAT_EQ (editor.getUiScale(), size);
        editor.filesDropped ({ missing (name).getFullPathName() }, 0, 0);
        ASSERT_TRUE (waitForAlerts (1));
        GuiRig::pump (100);
        auto& alert = *alertsOnTheDesktop()[0];
        const auto window = rig.window().getScreenBounds();
        const auto shown = alert.getScreenBounds();
        EXPECT_LE (shown.getWidth(), window.getWidth()) << size;
        EXPECT_TRUE (shown.getX() >= window.getX() && shown.getRight() <= window.getRight()) << size << ": over the window";

        // Nothing runs out of the box: its margins beside the text hold no ink.
        const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
        const auto paper = image.getPixelAt (image.getWidth() / 2, 6);
        int inked = 0;
        for (int y = 30; y < image.getHeight() - 60; ++y)
            for (const auto x : { 4, 8, image.getWidth() - 9, image.getWidth() - 5 })
                inked += image.getPixelAt (x, y) != paper ? 1 : 0;
        EXPECT_EQ (inked, 0) << size;

        // The window as the user sees it, with the message over it.
        auto view = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        {
            juce::Graphics g (view);
            g.drawImageAt (alert.createComponentSnapshot (alert.getLocalBounds(), true, size), shown.getX() - window.getX(),
                           shown.getY() - window.getY());
        }
        EXPECT_TRUE (GuiRig::saveScreenshot (view, "message-long-name-" + juce::String (juce::roundToInt (size * 100))).existsAsFile());
        answerAlert (alert, juce::KeyPress::returnKey);
    }
}

// Messages and questions, the editor's and the preset browser's, are laid out alike at every interface size and
// drawn at that size, within the window.
TEST (MessagesFollowTheWindow, MessagesAndQuestionsAreDrawnAtTheInterfaceSize)
{
    const auto song = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Song.quarel");
    const auto onlyANotice = [] { return alertsOnTheDesktop().size() == 1 && alertButtons (*modalAlert()) == juce::StringArray ("OK"); };
    const struct { const char* name; std::function<bool (QuarelEditor&)> open; } table[] = {
        { "notice", [] (QuarelEditor& e)
          {
              e.filesDropped ({ missing ("Reference mix, second master.wav").getFullPathName() }, 0, 0);
              return waitForAlerts (1);
          } },
        { "question", [&] (QuarelEditor& e)
          {
              song.replaceWithText ("the user's own bytes");
              e.saveChosenPresetFile (song.withFileExtension (""));
              return waitForAlerts (1);
          } },
        { "browser-notice", [&] (QuarelEditor& e)
          {
              e.showPresetBrowser (true);
              e.getBrowser()->rename (*userItem (*e.getBrowser(), "Mine"));
              typeInto (*modalAlert(), "Taken");
              answerAlert (*modalAlert(), juce::KeyPress::returnKey);
              return GuiRig::pumpUntil (onlyANotice);
          } },
    };
    // One window per size, each message in turn in it; the first size lays out what the others are held to.
    std::vector<juce::Rectangle<int>> laidOut (std::size (table));
    for (const auto size : { 1.0f, 0.75f, 2.0f })
    {
        GuiRig rig (size);
        auto& editor = rig.openEditor();
        for (size_t i = 0; i < std::size (table); ++i)
        {
            const auto& row = table[i];
            SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (size));
            for (const auto* name : { "Mine", "Taken" })
                ASSERT_EQ (rig.processor.getPlatform().saveUserPreset (name, {}, false), ostival::presets::SaveStatus::saved);
            ASSERT_TRUE (row.open (editor));
            GuiRig::pump (100);
            auto& alert = *modalAlert();
            if (laidOut[i].isEmpty())
                laidOut[i] = alert.getLocalBounds();
            // Laid out as at 100 %, but for the unit that the alert's pixel bounds may round away.
            EXPECT_NEAR (alert.getWidth(), laidOut[i].getWidth(), 1);
            EXPECT_NEAR (alert.getHeight(), laidOut[i].getHeight(), 1);

            const auto shown = alert.getScreenBounds();
            const auto window = rig.window().getScreenBounds();
            std::printf ("%s at %.0f %%: %d x %d px\n", row.name, size * 100.0f, shown.getWidth(), shown.getHeight());
            EXPECT_NEAR (shown.getWidth(), laidOut[i].getWidth() * size, 2.0);
            EXPECT_NEAR (shown.getHeight(), laidOut[i].getHeight() * size, 2.0);
            EXPECT_TRUE (shown.getX() >= window.getX() && shown.getRight() <= window.getRight());

            // The window as the user sees it, with the alert over it, both at their size on the screen.
            auto view = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            {
                juce::Graphics g (view);
                g.drawImageAt (alert.createComponentSnapshot (alert.getLocalBounds(), true, size), shown.getX() - window.getX(),
                               shown.getY() - window.getY());
            }
            GuiRig::saveScreenshot (view, "message-" + juce::String (row.name) + "-" + juce::String (juce::roundToInt (size * 100)));

            // Answered (Escape: OK, or the question's cancel), and the browser closed, for the next message.
            ASSERT_TRUE (answerAlert (alert, juce::KeyPress::escapeKey));
            editor.closeOverlay();
            GuiRig::runPosted();
            EXPECT_TRUE (alertsOnTheDesktop().empty());
            ostival::presets::presetsFolder().deleteRecursively();
        }
    }
}
