#include "../host/HostStateSupport.h"
#include "HostileXml.h"
#include "LogSandbox.h"
#include "SettingsSandbox.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetRows.h"
#include "processor/QuarelProcessor.h"
#include "vesk/settings/SettingsDocument.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

#include <chrono>

// What the product writes (settings, user presets, host states) reads back as the same values, in every
// script and however long the lists grow; what earlier versions wrote still reads; and a file from elsewhere,
// however large or costly to read, is taken or refused within seconds.
namespace
{
namespace keys = vesk::settings::keys;
using namespace ostival::presets;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Words in Cyrillic, Greek and CJK, and ASCII with the characters XML writes as references.
const juce::String words[] = {
    utf8 ("\xd0\x92\xd0\xbe\xd0\xba\xd0\xb0\xd0\xbb \xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd0\xb9"),   // Вокал мягкий
    utf8 ("\xce\xa6\xcf\x89\xce\xbd\xce\xae \xce\xb6\xce\xb5\xcf\x83\xcf\x84\xce\xae"),                 // Φωνή ζεστή
    utf8 ("\xe6\xb8\xa9\xe3\x81\x8b\xe3\x81\x84\xe5\xa3\xb0"),                                         // 温かい声
    "Drums & \"Bass\" <Bus>",
};

juce::StringArray manyNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (prefix + words[(size_t) i % std::size (words)] + " " + juce::String (i));
    return names;
}

double secondsFor (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
}

TEST (WrittenFiles, PresetListsOfThousandsOfNamesInEveryScriptReadBack)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    const auto favourites = manyNames ("U:", 2000);
    const auto hidden = manyNames ("", 2000);
    const auto recent = manyNames ("F:", 2000);
    saveList (keys::favourites, favourites);
    saveList (keys::hiddenPresets, hidden);
    saveList (keys::recentPresets, recent);

    // The file itself, as the next start reads it.
    const auto disk = vesk::settings::readSettingsFile (sandbox.settingsFile());
    ASSERT_EQ (disk.state, vesk::settings::DiskSettings::State::read) << disk.problem;
    EXPECT_EQ (disk.values[keys::favourites], favourites.joinIntoString ("\n"));

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (ostival::presets::favourites(), favourites);
    EXPECT_EQ (hiddenPresets(), hidden);
    EXPECT_EQ (recentPresets(), recent);
    EXPECT_FALSE (sandbox.folder.getChildFile ("settings.damaged.xml").exists());
}

// Earlier versions wrote every character beyond ASCII as a reference (&#1042;): such a file with a thousand
// favourites is read, not set aside.
TEST (WrittenFiles, SettingsAnEarlierVersionWroteWithAThousandFavouritesAreRead)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    juce::StringArray favourites;
    for (int i = 0; i < 1100; ++i)
        favourites.add ("U:" + words[0] + " " + juce::String (i));

    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", keys::favourites);
    value->setAttribute ("val", favourites.joinIntoString ("\n"));
    ASSERT_TRUE (root.writeTo (sandbox.settingsFile()));
    ASSERT_TRUE (sandbox.settingsFile().loadFileAsString().contains ("&#1042;")) << "the form earlier versions wrote";

    EXPECT_EQ (ostival::presets::favourites(), favourites);
    EXPECT_FALSE (sandbox.folder.getChildFile ("settings.damaged.xml").exists());
    EXPECT_FALSE (log.messages().joinIntoString ("\n").contains ("damaged")) << log.messages().joinIntoString ("\n");
}

TEST (WrittenFiles, AUserPresetWithALongDescriptionAndTagsInEveryScriptReadsBack)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    QuarelProcessor processor;
    auto& platform = processor.getPlatform();

    PresetMeta meta;
    meta.category = words[1];
    while (meta.description.length() < 10000)
        meta.description << words[meta.description.length() % 4] << " ";
    meta.description = meta.description.substring (0, 10000).trim();
    for (int i = 0; i < 300; ++i)
        meta.tags.add ((words[(size_t) i % 3] + juce::String (i)).toLowerCase());

    const auto name = words[0] + " & " + words[2];
    ASSERT_EQ (platform.saveUserPreset (name, meta, false), SaveStatus::saved);

    const auto record = readPresetFile (userPresetFile (name));
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->name, name);
    EXPECT_EQ (record->meta.category, meta.category);
    EXPECT_EQ (record->meta.description, meta.description);
    EXPECT_EQ (record->meta.tags, meta.tags);

    // The browser lists it as it is, and it loads.
    const auto entries = presetEntries (processor.parameters);
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const PresetEntry& e) { return e.isUser && e.name == name; });
    ASSERT_NE (found, entries.end());
    EXPECT_EQ (found->description, meta.description);
    EXPECT_TRUE (platform.loadUserPreset (name));
    EXPECT_FALSE (log.messages().joinIntoString ("\n").contains ("skipped")) << log.messages().joinIntoString ("\n");
}

// Every parameter learned to a controller of its own and a preset name beyond ASCII: the state saved comes
// back whole in a new instance, and saves again as the same bytes.
TEST (WrittenFiles, AHostStateAfterMidiLearnOfEveryControllerReadsBack)
{
    const SettingsSandbox sandbox;
    QuarelProcessor first;
    auto& learn = first.getPlatform().midiLearn;
    const auto parameters = first.getParameters();
    for (int cc = 0; cc < ostival::MidiLearn::firstModeController; ++cc)
    {
        const auto index = cc % parameters.size();
        learn.startLearn (learn.parameterIdAt (index));
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::controllerEvent (1 + cc % 16, cc, 64), 0);
        learn.handleMidi (buffer);
    }
    learn.applyPending();
    const auto mappings = learn.mappings();
    ASSERT_EQ ((int) mappings.size(), parameters.size()) << "each parameter keeps the last controller it learned";
    first.getPlatform().setPresetIdentity ({ words[2] + " & " + words[0], ostival::PresetSource::user, 0 }, false);

    juce::MemoryBlock saved;
    first.getStateInformation (saved);

    QuarelProcessor second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (second.getPlatform().midiLearn.mappings(), mappings);
    EXPECT_EQ (second.getPlatform().presetName(), words[2] + " & " + words[0]);
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (second.getParameters()[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (64);

    juce::MemoryBlock again;
    second.getStateInformation (again);
    EXPECT_EQ (again, saved);
}

// Preset and settings files from elsewhere as large, or as costly to read, as the host states the host tests
// load: each is read or refused within seconds, and what is read writes back as a file that reads.
TEST (WrittenFiles, LargePresetAndSettingsFilesAreReadOrRefusedWithinSeconds)
{
    const SettingsSandbox sandbox;
    const auto file = sandbox.folder.getChildFile ("large.xml");
    const auto write = [&] (const std::string& text) { ASSERT_TRUE (file.replaceWithData (text.data(), text.size())); };

    for (const auto& large : largeXmlDocuments ("QUARELPRESET"))
    {
        write (large.text);
        std::optional<PresetRecord> record;
        const auto seconds = secondsFor ([&] { record = readPresetFile (file); });
        std::printf ("preset file, %s: %.3f s, %s\n", large.name, seconds, record.has_value() ? "read" : "refused");
        EXPECT_LT (seconds, 5.0) << large.name;
        EXPECT_TRUE (! record.has_value() || presetFileBytes (*record).has_value()) << large.name;
    }

    for (const auto& large : largeXmlDocuments ("PROPERTIES"))
    {
        write (large.text);
        vesk::settings::DiskSettings settings;
        const auto seconds = secondsFor ([&] { settings = vesk::settings::readSettingsFile (file); });
        std::printf ("settings file, %s: %.3f s, %s\n", large.name, seconds, settings.problem.isEmpty() ? "read" : settings.problem.toRawUTF8());
        EXPECT_LT (seconds, 5.0) << large.name;
        EXPECT_TRUE (settings.state != vesk::settings::DiskSettings::State::read
                     || vesk::settings::settingsFileBytes (settings.values).has_value()) << large.name;
    }
}

// A state that brings more values of parameters we do not have than a state may hold beside ours: they would
// make the next save unreadable, so it is saved without them, said once in the log, and reads back.
TEST (WrittenFiles, AStateThatWouldNotReadBackWithWhatARestoreBroughtIsSavedWithoutIt)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    const auto large = largeXmlDocuments ("QUAREL");
    const auto unknown = std::find_if (large.begin(), large.end(), [] (const HostileXml& d) { return juce::String (d.name).contains ("do not have"); });
    ASSERT_NE (unknown, large.end());

    QuarelProcessor processor;
    processor.getParameters()[3]->setValueNotifyingHost (0.25f);
    const auto block = xmlBlock (unknown->text);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.getStateInformation (second);
    EXPECT_EQ (first, second);
    EXPECT_FALSE (first.toString().contains ("future"));
    EXPECT_EQ (log.messages().joinIntoString ("\n").indexOf ("Host state saved without"), log.messages().joinIntoString ("\n").lastIndexOf ("Host state saved without"));
    EXPECT_TRUE (log.messages().joinIntoString ("\n").contains ("Host state saved without")) << log.messages().joinIntoString ("\n");

    QuarelProcessor fresh;
    fresh.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (fresh.getParameters()[3]->getValue(), 0.25f);
    EXPECT_FALSE (log.messages().joinIntoString ("\n").contains ("refused")) << log.messages().joinIntoString ("\n");
}

// A change that would make the settings file larger than one may be is not saved (it would not read back):
// the file keeps what it held, the values in memory follow it, and the log says so.
TEST (WrittenFiles, ASettingsChangeThatWouldPassTheLimitIsNotSavedAndSaysSo)
{
    const SettingsSandbox sandbox;
    const LogSandbox log;
    const auto favourites = manyNames ("U:", 100);
    saveList (keys::favourites, favourites);

    saveList (keys::hiddenPresets, manyNames (juce::String::repeatedString ("x", 200), 6000));   // about 1.3 MB

    EXPECT_EQ (ostival::presets::favourites(), favourites);
    EXPECT_TRUE (hiddenPresets().isEmpty());
    const auto disk = vesk::settings::readSettingsFile (sandbox.settingsFile());
    ASSERT_EQ (disk.state, vesk::settings::DiskSettings::State::read) << disk.problem;
    EXPECT_FALSE (disk.values.containsKey (keys::hiddenPresets));
    EXPECT_TRUE (log.messages().joinIntoString ("\n").contains ("Settings not saved: 1 change(s) would make settings.xml larger"))
        << log.messages().joinIntoString ("\n");
}
