#include <gtest/gtest.h>

#include "../unit/SettingsSandbox.h"
#include "processor/QuarelProcessor.h"
#include "vesk/log/LogFile.h"
#include "vesk/settings/SettingsKeys.h"
#include "TestPaths.h"

// The manual's table of the settings folder names what the product keeps there. Here the product is made to write
// everything it writes there (a damaged settings file set aside, a settings change, a user preset, the log), and
// every file it leaves must be named in the manual, and no half-written temporary file may stay.
TEST (ManualSettingsFolder, EveryFileTheProductLeavesThereIsNamedInTheManual)
{
    const auto manual = juce::File (testpaths::manualSource()).loadFileAsString();
    ASSERT_TRUE (manual.isNotEmpty()) << testpaths::manualSource();

    const SettingsSandbox sandbox;
    ASSERT_TRUE (sandbox.settingsFile().replaceWithText ("not settings"));
    {
        QuarelProcessor processor;
        EXPECT_EQ (processor.getPlatform().saveUserPreset ("Kept", {}, false), ostival::presets::SaveStatus::saved);
        vesk::settings::update ([] (juce::PropertySet& p) { p.setValue (vesk::settings::keys::tooltips, false); });
        EXPECT_TRUE (vesk::settings::flush (5000));
        vesk::log::append ("a line");
        EXPECT_TRUE (vesk::log::flush (5000));
    }

    const auto files = sandbox.folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true);
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getRelativePathFrom (sandbox.folder));
    for (const char* expected : { "settings.xml", "settings.lock", "settings.damaged.xml", "Presets/Kept.quarel", "logs/quarel.log" })
        EXPECT_TRUE (names.contains (expected)) << expected << " was not written: " << names.joinIntoString (", ");

    for (const auto& file : files)
    {
        const auto path = file.getRelativePathFrom (sandbox.folder);
        if (file.getParentDirectory().getFileName() == "Presets")
            EXPECT_TRUE (manual.contains ("QUAREL EQ/Presets/") && file.hasFileExtension (".quarel")) << path;
        else
            EXPECT_TRUE (manual.contains ("`" + file.getFileName() + "`") || manual.contains ("/" + path + "`")) << path << " is not in the manual";
    }
    EXPECT_TRUE (sandbox.folder.findChildFiles (juce::File::findFiles, true, ".quarel-*").isEmpty()) << "a temporary file stayed";
}
