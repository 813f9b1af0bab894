#include "GuiRig.h"
#include "../unit/DamagedSettings.h"
#include "../unit/SettingsSandbox.h"

#include "vesk/settings/SettingsDocument.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

// A host opening the editor over a damaged settings file: the editor comes up with the defaults at once
// (a first start: the quick start shows), the damaged file is kept aside and logged, and the editor's own
// first write lands in a fresh file.
TEST (DamagedSettings, EditorOpensWithTheDefaultsAndKeepsTheFileAside)
{
    const auto files = damagedSettingsFiles();
    for (const auto& damaged : files)
    {
        SCOPED_TRACE (damaged.name);
        const SettingsSandbox sandbox;
        ASSERT_TRUE (sandbox.settingsFile().replaceWithData (damaged.bytes.data(), damaged.bytes.size()));

        GuiRig rig;
        auto& editor = rig.openEditor();
        EXPECT_TRUE (editor.isShowing());
        if (&damaged == &files.front())
            rig.snapshot ("damaged-settings-editor");

        ASSERT_TRUE (vesk::settings::flush (20000));
        juce::MemoryBlock kept;
        ASSERT_TRUE (sandbox.folder.getChildFile ("settings.damaged.xml").loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (damaged.bytes.data(), damaged.bytes.size()));
        EXPECT_TRUE (sandbox.folder.getChildFile ("logs/quarel.log").loadFileAsString().contains ("Settings file damaged"));

        const auto onDisk = vesk::settings::readSettingsFile (sandbox.settingsFile());
        EXPECT_EQ (onDisk.state, vesk::settings::DiskSettings::State::read);
        EXPECT_EQ (onDisk.values[vesk::settings::keys::quickStartSeen], "1") << "the first start was recorded";
        EXPECT_TRUE (vesk::settings::readBool (vesk::settings::keys::tooltips)) << "defaults";
    }
}
