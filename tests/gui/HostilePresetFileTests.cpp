#include "GuiRig.h"
#include "KitTestSupport.h"
#include "../unit/HostileXml.h"
#include "../unit/SettingsSandbox.h"

#include "presets/PresetFolder.h"

#include <gtest/gtest.h>

// A preset someone shared, holding XML that crashes JUCE's reader, lies in the presets folder: the editor
// opens over it, and loading it through "Load preset file..." is refused with the usual message and a line
// in the log.
TEST (HostilePresetFiles, TheEditorOpensOverThemAndRefusesToLoadThem)
{
    const std::string whole = "<QUARELPRESET presetName=\"Shared\" a1Gain=\"1.0\"/>";
    const auto cases = hostileXmlDocuments ("QUARELPRESET", whole);
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE (hostile.name);
        const SettingsSandbox sandbox;
        const auto shared = ostival::presets::presetsFolder().getChildFile ("Shared.quarel");
        ASSERT_TRUE (shared.getParentDirectory().createDirectory());
        ASSERT_TRUE (shared.replaceWithData (hostile.text.data(), hostile.text.size()));

        GuiRig rig;
        auto& editor = rig.openEditor();
        EXPECT_TRUE (editor.isShowing());
        if (&hostile == &cases.front())
            rig.snapshot ("hostile-preset-editor");

        editor.loadChosenPresetFile (shared);
        auto* alert = modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getDescription(), "QUAREL EQ. This is not a QUAREL EQ preset file.");
        EXPECT_TRUE (answerAlert (*alert, juce::KeyPress::escapeKey));

        EXPECT_EQ (rig.processor.getPlatform().presetName(), "Init");
        EXPECT_TRUE (sandbox.folder.getChildFile ("logs/quarel.log").loadFileAsString().contains ("Preset file refused: "));
    }
}
