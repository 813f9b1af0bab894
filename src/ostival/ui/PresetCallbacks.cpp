/*
 * Fills the preset browser's callback record with closures over the processor's parameters, its
 * platform and the presets module: rows built from the parameter state, factory categories, chip
 * colours, favourites, hiding, recents, and renaming, deleting and revealing user presets. The
 * processor and platform are captured by reference, and the favourites, hiding and recent closures
 * go straight to the presets module.
 */
#include "PresetCallbacks.h"

#include "ostival/platform/Platform.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFolder.h"
#include "presets/PresetLists.h"
#include "presets/PresetNames.h"
#include "presets/PresetRows.h"
#include "processor/QuarelProcessor.h"
#include "vesk/ui/Launcher.h"

namespace ostival::ui
{
vesk::PresetBrowser::ChipLook ironChipLook (const vesk::PresetBrowser::Item& item)
{
    if (item.chip == "CLEAN")
        return { juce::Colour (0xff4a3a24), juce::Colour (0xfff3e7cc) };
    if (item.chip == "HOT")
        return { juce::Colour (0xff8e2a1c), juce::Colour (0xfff7ece6) };
    return { juce::Colour (0xffca983b), juce::Colour (0xff120b04) };
}

vesk::PresetBrowser::Callbacks presetCallbacks (QuarelProcessor& processor)
{
    using Item = vesk::PresetBrowser::Item;
    auto& platform = processor.getPlatform();

    vesk::PresetBrowser::Callbacks c;
    // The rows are rebuilt on each call from the current parameter state, not captured once.
    c.items = [&processor] { return presets::browserItems (presets::presetEntries (processor.parameters)); };
    c.categories = presets::factoryCategories();
    // Quick start is offered only when there are factory quick-start tiles.
    c.hasQuickStart = ! presets::quickStartTiles().empty();
    c.chipTitle = "IRON";
    c.chipLook = ironChipLook;
    c.favourites = [] { return presets::favourites(); };
    c.setFavourite = [] (const juce::String& key, bool favourite) { presets::setFavourite (key, favourite); };
    c.rename = [&platform] (const Item& item, const juce::String& newName)
    {
        // On success the browser gets the sanitised form of the new name; an empty string signals
        // a failed rename.
        return platform.renameUserPreset (item.name, newName) ? presets::sanitisePresetName (newName) : juce::String();
    };
    c.renameRefusal = [] (const Item& item, const juce::String& newName)
    {
        // The reasons are checked in order: a name that yields no file, a different existing file
        // of that name, and otherwise an unwritable folder; a target that is the preset's own file
        // does not count as taken.
        const auto name = presets::sanitisePresetName (newName);
        const auto target = presets::userPresetFile (name);
        if (target == juce::File())
            return juce::String ("Please give the preset a name a file can have.");
        if (target.exists() && target != presets::userPresetFile (item.name))
            return "A preset named \"" + name + "\" exists.";
        return juce::String ("The preset could not be renamed: the presets folder is not writable.");
    };
    c.remove = [&platform] (const Item& item) { return platform.deleteUserPreset (item.name); };
    c.reveal = [] (const Item& item)
    {
        // A name that maps to no file, given as a default File, reveals nothing.
        if (const auto file = presets::userPresetFile (item.name); file != juce::File())
            vesk::Launcher::reveal (file);
    };
    c.currentKey = [&platform]
    {
        // One read of the identity, so that name and origin belong together.
        const auto identity = platform.presetIdentity();
        // A preset loaded from a file has no browser key and gives an empty string; otherwise the
        // key is built from the name, as a user preset or a factory one.
        return identity.source == PresetSource::file ? juce::String()
                                                     : presets::presetKey (identity.source == PresetSource::user, identity.name);
    };
    c.setHidden = [] (const Item& item, bool hidden) { presets::setHidden (item.name, hidden); };
    c.recent = [] { return presets::recentPresets(); };
    return c;
}
}
