#pragma once

#include "KitDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
/** The kit's own tag parser: comma-separated, trimmed, leading "#" dropped, lower case, each tag once. */
juce::StringArray defaultParseTags (const juce::String& text);

/**
    The form for naming and describing a preset: a 480 x 296 card with NAME, CATEGORY, TAGS and
    DESCRIPTION over a blurred, dimmed picture of the component it opens over. It covers that parent,
    takes every key and press while open, owns itself and deletes itself when closed or when the parent
    goes. Message thread only.
*/
class PresetMetaPlate : public juce::Component,
                        private juce::TextEditor::Listener,
                        private juce::ComponentListener
{
public:
    struct Values
    {
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String description;
    };

    /** The longest description the plate takes: far more than one line shows, and far less than would make
        a preset file larger than one may be. */
    static constexpr int maxDescriptionLength = 16384;

    /** The longest tag the tag entry takes. */
    static constexpr int maxTagLength = 32;

    struct Options
    {
        juce::StringArray categories;                                    // menu order; the first is the fallback
        std::function<juce::StringArray (const juce::String&)> tagParser; // empty: defaultParseTags
        juce::StringArray knownTags;                                     // completion candidates, in order
    };

    using SaveCallback = std::function<void (const Values&)>;

    /** A single-line field whose focus changes repaint its frame on the plate, so the focus ring follows the caret. */
    struct Box : public juce::TextEditor
    {
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;

        std::function<void()> onFocusChange;
    };

    /** Opens a plate over parent, drawn scale times larger than the parent's units (the editor passes
        11/9). The plate owns itself; the pointer is only for the caller's convenience. */
    static PresetMetaPlate* show (juce::Component& parent, const juce::String& title, bool newPreset,
                                  const Values& values, Options options, SaveCallback onSave, float scale);

    PresetMetaPlate (juce::Image backdrop, const juce::String& title, bool newPreset, const Values& values,
                     Options options, SaveCallback onSave);
    ~PresetMetaPlate() override;

    /** Hides at once and deletes on a later turn of the message loop; later calls do nothing. */
    void close();
    /** SAVE: hands the values to the callback and closes; a new preset needs a name. */
    void submit();
    Values collectValues() const;
    void showCategoryMenu();

    juce::StringArray parseTags (const juce::String& text) const;
    void commitTagEntry();
    /** The first known tag that extends the typed text and is not a tag yet, or empty. */
    juce::String tagSuggestion() const;
    void addTags (const juce::String& text);
    void removeTag (int index);
    void selectCategory (int index);

    // Layout in the plate's own units.
    juce::Rectangle<float> cardBounds() const;
    juce::Rectangle<float> nameBounds() const;
    juce::Rectangle<float> categoryBounds() const;
    juce::Rectangle<float> tagsBounds() const;
    juce::Rectangle<float> descriptionBounds() const;
    juce::Rectangle<float> saveBounds() const;
    juce::Rectangle<float> cancelBounds() const;
    /** The tag chips that fit, the overflow marker when some do not, then "+ ADD TAG" or the open entry. */
    std::vector<juce::Rectangle<float>> chipBounds (int& visibleChips) const;
    juce::Rectangle<float> addChipBounds() const;

    static juce::Font fieldFont();
    static juce::Font chipFont();
    static juce::Font buttonFont();
    static float textWidth (const juce::Font& font, const juce::String& text);

    // What the form shows, for the editor and for tests.
    const juce::StringArray& getTags() const noexcept { return tags; }
    /** Tag index as its chip shows it: in capitals where the chip font draws them. */
    juce::String chipText (int index) const;
    int getCategoryIndex() const noexcept { return categoryIndex; }
    bool isTagEntryOpen() const noexcept { return tagEntryOpen; }
    /** Whether the note that a tag holds at most maxTagLength characters shows: while the open entry is full, and
        after an input that was cut, until the next. */
    bool showsTagLimit() const;
    bool isClosing() const noexcept { return closing; }
    int getHover() const noexcept { return hover; }
    bool isNewPreset() const noexcept { return newPreset; }
    const Options& getOptions() const noexcept { return options; }
    const juce::Image& getBackdrop() const noexcept { return backdrop; }
    Box& getNameBox() noexcept { return nameBox; }
    Box& getTagBox() noexcept { return tagBox; }
    Box& getDescriptionBox() noexcept { return descriptionBox; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void componentBeingDeleted (juce::Component& component) override;

    void openTagEntry();
    /** Tab and Shift+Tab: the next or previous field that takes typing (NAME when it can change, the tag entry,
        DESCRIPTION), round the form. */
    void moveFocus (int step);
    void clearEntry();
    void acceptSuggestion();
    bool isPressRightOfEntry (juce::Point<float> p) const;
    /** What a change of the tags, the entry or its focus can change: the TAGS row, from its label to the card's edge. */
    juce::Rectangle<float> tagRowArea() const;
    void repaintTagRow();
    /** What a hover code's element covers, to repaint it alone; empty for 0. */
    juce::Rectangle<float> hoverArea (int code) const;
    void repaintArea (juce::Rectangle<float> area);
    juce::Rectangle<float> onCard (float x, float y, float w, float h) const;
    juce::Rectangle<float> fieldFrame (float x, float y, float w) const;
    bool focusIsIn (const juce::Component& box) const;

    void drawCard (juce::Graphics& g, const juce::Path& card, juce::Rectangle<float> c);
    void drawFieldContent (juce::Graphics& g);
    void drawChips (juce::Graphics& g);
    void drawFieldFrame (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted);
    void drawPlateButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool hovered, bool primary);
    void drawScrew (juce::Graphics& g, juce::Point<float> centre);
    static void styleBox (Box& box, const juce::Font& font, juce::Colour colour);

    juce::WeakReference<juce::Component> parentRef;
    juce::Image backdrop;
    juce::String title;
    bool newPreset = false;
    Options options;
    SaveCallback onSave;
    Box nameBox;
    Box descriptionBox;
    Box tagBox;
    juce::StringArray tags;
    int categoryIndex = 0;
    bool tagEntryOpen = false;
    bool tagInputCut = false;
    int hover = 0;
    bool closing = false;
    ShadowMask cardShadow;  // made at the first paint: each repaint would blur it again

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetaPlate)
};
}
