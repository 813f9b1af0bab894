/*
 * Implements the preset browser's model: reading items and favourites through the callbacks,
 * building the filter chips, filtering rows by chip, search tokens and the factory/user switches,
 * and tracking the selection by key. `refresh` re-reads everything and re-validates the chosen
 * chip and the scroll. `currentRows` recomputes the visible rows on every call rather than caching
 * them. Changes go out through the callbacks, and `updateButtons` repaints the keys to match the
 * selection and the switches.
 */
#include "PresetBrowser.h"

#include "Fonts.h"
#include "GlassStyle.h"

#include <algorithm>
#include <unordered_set>

namespace vesk
{
namespace
{
// The fixed chip names, which the filter logic compares against the current chip.
const juce::String allChip ("All"), favouritesChip ("Favourites"), recentChip ("Recent"),
                   quickStartChip ("Quick Start"), userChip ("User");

const juce::String searchPlaceholder ("Search presets, tags, descriptions...");
}

PresetBrowser::PresetBrowser (Callbacks toUse) : callbacks (std::move (toUse))
{
    setWantsKeyboardFocus (true);

    // The same text serves as the placeholder for both styling and empty-field display.
    styleTextField (searchBox, searchPlaceholder, true);
    searchBox.applyFontToAllText (uiFont (1, 17.0f, 0.02f));
    searchBox.setTextToShowWhenEmpty (searchPlaceholder, juce::Colour (0xbfcec0aa));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    // Each key's tooltip and click action in one table. The tips hold UTF-8 bytes, hence the
    // CharPointer_UTF8 conversion below.
    const struct { GlassButton& key; const char* tip; std::function<void()> click; } keys[] = {
        { factoryButton, "FACTORY \xc2\xb7 Show the factory presets.",
          [this] { showFactory = ! (showFactory && showUser); scroll = 0; updateButtons(); } },
        { userButton, "USER \xc2\xb7 Show your own presets.",
          [this] { showUser = ! (showUser && showFactory); scroll = 0; updateButtons(); } },
        { deleteButton, "DELETE \xc2\xb7 Move the selected user preset to the trash.",
          [this] { if (const auto* item = selectedItem(); item != nullptr && item->isUser) remove (*item); } },
        { saveAsButton, "SAVE AS \xc2\xb7 Save the current settings as a new user preset.",
          [this] { if (callbacks.saveAs) callbacks.saveAs(); } },
        { loadButton, "LOAD \xc2\xb7 Load the selected preset and close the list.",
          [this] { loadSelected(); if (callbacks.close) callbacks.close(); } },
        { keepOpenButton, "KEEP OPEN \xc2\xb7 On: a click loads the preset and the list stays open, the arrow keys "
                          "load as you go. Off: a click loads it and closes the list.",
          [this]
          {
              // The toggle goes through the callback, then the lamp reads the state back, so it
              // shows what the store reports.
              if (callbacks.setKeepOpen)
                  callbacks.setKeepOpen (! keepOpenOn());
              keepOpenButton.active = keepOpenOn();
              keepOpenButton.repaint();
          } },
    };
    for (const auto& k : keys)
    {
        k.key.setTooltip (juce::CharPointer_UTF8 (k.tip));
        k.key.onClick = k.click;
        addAndMakeVisible (k.key);
    }
    loadButton.primary = true;
    factoryButton.lamp = userButton.lamp = keepOpenButton.lamp = true;
    // Without a setKeepOpen callback the key is hidden, and keepOpenOn stays false while keepOpen
    // is also absent.
    keepOpenButton.setVisible ((bool) callbacks.setKeepOpen);
    keepOpenButton.active = keepOpenOn();

    // Read before refresh so that refresh's updateButtons already sees the selection.
    if (callbacks.currentKey)
        selectedKey = callbacks.currentKey();
    refresh();
}

PresetBrowser::~PresetBrowser()
{
    searchBox.removeListener (this);
}

//==============================================================================
void PresetBrowser::refresh()
{
    // A missing callback yields an empty list.
    items = callbacks.items ? callbacks.items() : std::vector<Item>();
    favouriteKeys = callbacks.favourites ? callbacks.favourites() : juce::StringArray();
    filters = filterNames (items, callbacks.categories, callbacks.hasQuickStart);
    // The chosen chip may vanish when categories change, so the browser falls back to All. This
    // must happen before clampScroll, which counts the current chip's rows.
    if (! filters.contains (filter))
        filter = allChip;
    clampScroll();
    updateButtons();
}

juce::StringArray PresetBrowser::filterNames (const std::vector<Item>& items, const juce::StringArray& categories, bool hasQuickStart)
{
    // Order: All, Favourites, Recent, optionally Quick Start, the given categories, then
    // categories found on factory items, each added only once.
    juce::StringArray names { allChip, favouritesChip, recentChip };
    if (hasQuickStart)
        names.add (quickStartChip);
    for (const auto& c : categories)
        names.addIfNotAlreadyThere (c);
    // A user's own category names stay out: they would crowd the chips with one-off words.
    for (const auto& item : items)
        if (! item.isUser && item.category != "Init" && item.category.isNotEmpty())
            names.addIfNotAlreadyThere (item.category);
    // User is removed and then appended, so it is always the last chip, even when a category of
    // that name was added earlier.
    names.removeString (userChip);
    names.add (userChip);
    return names;
}

juce::StringArray PresetBrowser::searchTokens (const juce::String& text)
{
    juce::StringArray tokens;
    // Example: "#bass  ##warm" gives "bass" and "warm"; every leading '#' is stripped, and pieces
    // left empty are dropped.
    for (auto piece : juce::StringArray::fromTokens (text.trim(), " ", ""))
    {
        while (piece.startsWithChar ('#'))
            piece = piece.substring (1);
        piece = piece.trim();
        if (piece.isNotEmpty())
            tokens.add (piece);
    }
    return tokens;
}

template <typename Visit>
void PresetBrowser::forEachRow (const std::vector<Item>& items, const juce::String& chip, const juce::StringArray& tokens,
                                const juce::StringArray& favouriteKeys, const juce::StringArray& recentKeys, Visit&& visit)
{
    // Recent visits items in the order of recentKeys, so the first recent key's item comes first.
    if (chip == recentChip)
    {
        // The recent list's order, not the items'.
        for (const auto& key : recentKeys)
            for (const auto& item : items)
                if (item.hasKey (key) && item.matches (tokens))
                    visit (item);
        return;
    }

    // A set, since a long favourites list would be scanned once per item.
    std::unordered_set<juce::String> favourite;
    // The set is filled only for the Favourites chip; other chips never consult it.
    if (chip == favouritesChip)
        favourite.insert (favouriteKeys.begin(), favouriteKeys.end());

    const auto passes = [&] (const Item& item)
    {
        if (chip == allChip)        return true;
        if (chip == favouritesChip) return favourite.count (item.key()) > 0;
        if (chip == quickStartChip) return item.quickStart >= 0;
        if (chip == userChip)       return item.isUser;
        // Any other chip is a category name, compared exactly.
        return item.category == chip;
    };
    for (const auto& item : items)
        if (passes (item) && item.matches (tokens))
            visit (item);
}

std::vector<PresetBrowser::Item> PresetBrowser::visibleItems (const std::vector<Item>& items, const juce::String& chip,
                                                              const juce::String& search, const juce::StringArray& favouriteKeys,
                                                              const juce::StringArray& recentKeys)
{
    std::vector<Item> rows;
    forEachRow (items, chip, searchTokens (search), favouriteKeys, recentKeys, [&] (const Item& item) { rows.push_back (item); });
    // A stable sort keeps list order among equal quickStart values. Example: quickStart 2, 0, 1
    // yields rows 0, 1, 2.
    if (chip == quickStartChip)
        std::stable_sort (rows.begin(), rows.end(), [] (const Item& a, const Item& b) { return a.quickStart < b.quickStart; });
    return rows;
}

juce::String PresetBrowser::tagText (const Item& item)
{
    juce::StringArray parts;
    for (const auto& tag : item.tags)
        if (const auto t = tag.trim(); t.isNotEmpty())
            parts.add ("#" + t.toLowerCase());
    return parts.joinIntoString (" ");
}

std::vector<PresetBrowser::Item> PresetBrowser::currentRows() const
{
    // The recent callback is asked on every call, and a missing one means no recent rows.
    auto rows = visibleItems (items, filter, searchBox.getText(), favouriteKeys,
                              callbacks.recent ? callbacks.recent() : juce::StringArray());
    // The origin switches are applied after the chip and search filters.
    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [this] (const Item& item) { return item.isUser ? ! showUser : ! showFactory; }),
                rows.end());
    return rows;
}

int PresetBrowser::chipCount (const juce::String& chip) const
{
    // Counted in place: every paint counts every chip.
    int count = 0;
    // Empty tokens mean no search filter, and the origin switches are not applied here.
    forEachRow (items, chip, {}, favouriteKeys, callbacks.recent ? callbacks.recent() : juce::StringArray(),
                [&count] (const Item&) { ++count; });
    return count;
}

//==============================================================================
void PresetBrowser::select (const Item& item) { setSelectedKey (item.key()); }

void PresetBrowser::setSelectedKey (const juce::String& key)
{
    selectedKey = key;
    updateButtons();
}

const PresetBrowser::Item* PresetBrowser::selectedItem() const
{
    // A linear search by key. The pointer points into items, which the next refresh replaces.
    for (const auto& item : items)
        if (item.hasKey (selectedKey))
            return &item;
    return nullptr;
}

void PresetBrowser::loadSelected()
{
    const auto* item = selectedItem();
    if (item == nullptr || ! callbacks.load)
        return;
    const auto copy = *item; // the load may refresh the list under the pointer
    callbacks.load (copy);
    repaint();
}

void PresetBrowser::selectAndLoad (const Item& item)
{
    select (item);
    loadSelected();
    // With KEEP OPEN off or absent, the browser closes after loading.
    if (! keepOpenOn())
        closeIfAsked();
}

void PresetBrowser::setFilter (const juce::String& chip)
{
    // Unknown chips are ignored; a new chip starts from the top.
    if (! filters.contains (chip))
        return;
    filter = chip;
    scroll = 0;
    repaint();
}

void PresetBrowser::setShowFactory (bool show)
{
    // At least one origin stays shown: hiding factory while user is already hidden leaves factory
    // on.
    showFactory = show || ! showUser;
    scroll = 0;
    updateButtons();
}

void PresetBrowser::setShowUser (bool show)
{
    showUser = show || ! showFactory;
    scroll = 0;
    updateButtons();
}

// False when the callback is missing.
bool PresetBrowser::keepOpenOn() const { return callbacks.keepOpen && callbacks.keepOpen(); }

void PresetBrowser::closeIfAsked()
{
    if (callbacks.close)
        callbacks.close();
}

void PresetBrowser::clampScroll()
{
    // Example: 30 rows with 12 visible give a limit of 18, so scroll 25 becomes 18 and scroll -3
    // becomes 0.
    const int limit = juce::jmax (0, (int) currentRows().size() - visibleRowCount());
    scroll = scroll < 0 ? 0 : juce::jmin (scroll, limit);
}

void PresetBrowser::updateButtons()
{
    factoryButton.active = showFactory;
    userButton.active = showUser;
    const auto* item = selectedItem();
    // Only user presets can be deleted, so DELETE is disabled for factory rows and with no
    // selection.
    deleteButton.setEnabled (item != nullptr && item->isUser);
    loadButton.setEnabled (item != nullptr);
    factoryButton.repaint();
    userButton.repaint();
    repaint();
}
}
