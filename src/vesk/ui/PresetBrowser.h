#pragma once

#include "GlassButton.h"
#include "PresetBrowserItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
/**
    The preset list: filter chips, a search field, the rows with favourite stars, category, iron chip and
    settings summary, and the FACTORY, USER, DELETE, SAVE AS..., LOAD and KEEP OPEN keys. It knows nothing
    of files or the processor: every preset comes from, and every change goes out through, its Callbacks.
    The selection is a preset key, never a row index, so it survives filtering and refreshing.
    Message thread only.
*/
class PresetBrowser : public juce::Component,
                      public juce::TooltipClient,
                      public juce::TextEditor::Listener
{
public:
    using Item = PresetBrowserItem;

    struct ChipLook
    {
        juce::Colour fill; // the chip's background
        juce::Colour text; // its label
    };

    /** Every function may be empty; the browser then does without (no rows, no menu item, no key...). */
    struct Callbacks
    {
        std::function<std::vector<Item>()> items;              // every row, in list order
        juce::StringArray categories;                           // the first category chips, in order
        bool hasQuickStart = false;                             // adds the "Quick Start" chip
        juce::String chipTitle;                                 // empty: no chip column
        std::function<ChipLook (const Item&)> chipLook;
        std::function<juce::StringArray()> favourites;
        std::function<void (const juce::String&, bool)> setFavourite; // one key on or off, the others untouched
        std::function<juce::String (const Item&, const juce::String&)> rename; // the stored name, empty on failure
        std::function<juce::String (const Item&, const juce::String&)> renameRefusal; // why rename refused that name
        std::function<bool (const Item&)> remove;
        std::function<void (const Item&)> reveal;
        std::function<juce::String()> currentKey;               // asked once, at construction
        std::function<void (const Item&)> load;
        std::function<void (const Item&)> editMeta;
        std::function<void (const Item&, bool)> setHidden;
        std::function<juce::StringArray()> recent;              // most recent first
        std::function<void()> saveAs;
        std::function<void()> close;
        std::function<bool()> keepOpen;
        std::function<void (bool)> setKeepOpen;                 // empty: no KEEP OPEN key
    };

    explicit PresetBrowser (Callbacks callbacks);
    ~PresetBrowser() override;

    //==============================================================================
    // Model

    /** Re-reads items and favourites, rebuilds the chips, falls back to "All" and clamps the scroll. */
    void refresh();

    static juce::StringArray filterNames (const std::vector<Item>& items, const juce::StringArray& categories, bool hasQuickStart);
    static std::vector<Item> visibleItems (const std::vector<Item>& items, const juce::String& chip, const juce::String& search,
                                           const juce::StringArray& favouriteKeys, const juce::StringArray& recentKeys);
    static juce::StringArray searchTokens (const juce::String& text);
    /** "#tag #tag": each non-blank tag trimmed and in lower case. */
    static juce::String tagText (const Item& item);

    /** The rows on screen: the chip's rows for the search text, without the origins switched off. */
    std::vector<Item> currentRows() const;
    /** Rows the chip shows with an empty search, whatever the origin switches. */
    int chipCount (const juce::String& chip) const;

    void select (const Item& item);
    void setSelectedKey (const juce::String& key);
    /** The item whose key is selected, or null while none has it. */
    const Item* selectedItem() const;
    void loadSelected();
    void selectAndLoad (const Item& item);

    void setFilter (const juce::String& chip);
    void setShowFactory (bool show);
    void setShowUser (bool show);

    const std::vector<Item>& getItems() const noexcept { return items; }
    const juce::StringArray& getFilters() const noexcept { return filters; }
    const juce::StringArray& getFavouriteKeys() const noexcept { return favouriteKeys; }
    const juce::String& getFilter() const noexcept { return filter; }
    const juce::String& getSelectedKey() const noexcept { return selectedKey; }
    bool showsFactory() const noexcept { return showFactory; }
    bool showsUser() const noexcept { return showUser; }
    int getScroll() const noexcept { return scroll; }

    //==============================================================================
    // Row actions

    juce::PopupMenu rowMenu (const Item& item);
    void toggleFavourite (const Item& item);
    /** Asks "Move ... to the trash?" and deletes the user preset on "Delete". */
    void remove (const Item& item);
    /** Asks for a new name and renames the user preset through the callbacks; a refused name keeps the old
        one and says why. */
    void rename (const Item& item);
    /** The notice after a refused rename: the callbacks' reason, or a plain one. */
    juce::String renameRefusalText (const Item& item, const juce::String& newName) const;

    //==============================================================================
    // View

    int visibleRowCount() const;
    /** The index in currentRows of the row under the point, or -1. */
    int rowAt (juce::Point<int> point) const;
    static juce::Rectangle<int> chipBounds (int chip);
    juce::Rectangle<int> rowBounds (int rowOnScreen) const;
    /** The favourite star's part of a row: pressing it toggles, never loads. */
    bool inStarZone (juce::Point<int> point) const;

    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    GlassButton& getFactoryButton() noexcept { return factoryButton; }
    GlassButton& getUserButton() noexcept { return userButton; }
    GlassButton& getDeleteButton() noexcept { return deleteButton; }
    GlassButton& getSaveAsButton() noexcept { return saveAsButton; }
    GlassButton& getLoadButton() noexcept { return loadButton; }
    GlassButton& getKeepOpenButton() noexcept { return keepOpenButton; }

    void updateButtons();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::String getTooltip() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    /** Closes the browser for a plain Escape: one with Shift, Ctrl or Alt is left alone, as in the list. */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    /** The search field; it remembers the modifiers of its last Escape, which it reports only later. */
    class SearchField : public juce::TextEditor
    {
    public:
        bool keyPressed (const juce::KeyPress& key) override;
        juce::ModifierKeys lastEscapeModifiers;
    };

    template <typename Visit>
    static void forEachRow (const std::vector<Item>& items, const juce::String& chip, const juce::StringArray& tokens,
                            const juce::StringArray& favouriteKeys, const juce::StringArray& recentKeys, Visit&& visit);

    /** A printable character without Ctrl, Alt or Cmd: typed into the search field from anywhere in the browser. */
    static bool startsSearch (const juce::KeyPress& key);
    /** The search field's plain Up, Down and Return, handled as in the list; false when the list has no rows. */
    bool searchFieldKey (const juce::KeyPress& key);
    bool keepOpenOn() const;
    void closeIfAsked();
    void clampScroll();
    int chipAt (juce::Point<int> point) const;
    juce::String emptyListText() const;
    void paintPanel (juce::Graphics& g) const;
    void paintChips (juce::Graphics& g) const;
    void paintHeadings (juce::Graphics& g) const;
    void paintRow (juce::Graphics& g, const Item& item, int rowOnScreen) const;
    void paintRowsAndThumb (juce::Graphics& g, const std::vector<Item>& rows) const;
    void paintFooter (juce::Graphics& g) const;

    /** Start and width of list column k (name, category, [chip,] settings). */
    juce::Range<float> column (int k) const;
    bool hasChipColumn() const { return callbacks.chipTitle.isNotEmpty(); }

    Callbacks callbacks;
    std::vector<Item> items;
    juce::StringArray filters;
    juce::StringArray favouriteKeys;
    juce::String filter { "All" };
    juce::String selectedKey;

    SearchField searchBox;
    GlassButton factoryButton { "FACTORY" }, userButton { "USER" }, deleteButton { "DELETE" },
                saveAsButton { "SAVE AS..." }, loadButton { "LOAD" }, keepOpenButton { "KEEP OPEN" };

    bool showFactory = true, showUser = true;
    bool scrolledToSelection = false;
    int scroll = 0;
    int hoverChip = -1, hoverRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
}
