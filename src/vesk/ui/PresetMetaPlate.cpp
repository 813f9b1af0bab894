/*
 * Shows a modal card over a blurred snapshot of its parent for editing a preset's name, category,
 * tags and description, and hands the result to a save callback. show() builds, sizes, scales and
 * installs the plate; it then owns itself and is deleted either by close(), asynchronously, or at
 * once when the parent is deleted. All layout is fixed offsets from cardBounds(); chipBounds()
 * lays out the tag chips, a "+N" overflow box and a last slot that is either the add-tag button or
 * the open tag entry, and resized, painting, hover and clicks all use that one layout. Typed tag
 * text is committed into tags on a comma, on Return, on an accepted suggestion and on focus loss.
 * hover is an int code: 0 for nothing, 1 for save, 2 for cancel, 3 for the add slot, 4 for
 * category and 10 + i for chip i.
 */
#include "PresetMetaPlate.h"

#include "Fonts.h"
#include "KitDrawing.h"
#include "Palette.h"
#include "SymbolText.h"
#include "TagEntryFilter.h"

#include <cmath>

namespace vesk
{
namespace
{
constexpr float cardWidth = 480.0f, cardHeight = 296.0f;
// The overflow box is 34 px wide and advances 40 px, the 6 px extra being the same gap as between
// chips.
constexpr float chipHeight = 20.0f, chipGap = 6.0f, overflowWidth = 34.0f, overflowAdvance = 40.0f;
constexpr float openEntryWidth = 120.0f;
const juce::String addTagText { "+ ADD TAG" };
// Built once from maxTagLength when the file's statics are initialised.
const juce::String tagLimitText { juce::String (PresetMetaPlate::maxTagLength) + " CHARACTERS AT MOST" };

juce::Colour alpha (juce::Colour c, juce::uint8 a) { return c.withAlpha (a); }

// A text that arrives from a file may hold line breaks; a single-line field must not.
juce::String singleLine (const juce::String& text)
{
    // A CRLF pair becomes one space, and each lone CR or LF becomes a space too: "a\r\nb" gives "a
    // b".
    return text.replace ("\r\n", " ").replaceCharacters ("\r\n", "  ");
}

juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

juce::Font titleFont() { return uiFont (2, 15.0f, 0.16f); }
juce::Font labelFont() { return uiFont (1, 9.0f, 0.3f); }
juce::Font descriptionFont() { return uiFont (4, 13.0f, 0.0f); }
juce::Font crossFont() { return uiFont (4, 12.0f, 0.0f); }

bool plainKey (const juce::KeyPress& key, int code)
{
    const auto mods = key.getModifiers();
    // Only Shift, Ctrl and Alt count as modifiers here.
    return key.isKeyCode (code) && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}
}

// Splits on commas, trims each piece, strips leading '#' and trims again, lowercases, and drops
// empty pieces and duplicates while keeping first-seen order: " #Warm, warm ,, Bass" gives "warm"
// and "bass".
juce::StringArray defaultParseTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "");

    juce::StringArray result;
    for (const auto& token : tokens)
    {
        const auto tag = token.trim().trimCharactersAtStart ("#").trim().toLowerCase();
        if (tag.isNotEmpty() && ! result.contains (tag))
            result.add (tag);
    }
    return result;
}

//==============================================================================
void PresetMetaPlate::Box::focusGained (FocusChangeType cause)
{
    // The base class runs first, so its focus state is already updated when the plate repaints the
    // focus ring.
    juce::TextEditor::focusGained (cause);
    if (onFocusChange)
        onFocusChange();
}

void PresetMetaPlate::Box::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (onFocusChange)
        onFocusChange();
}

//==============================================================================
PresetMetaPlate* PresetMetaPlate::show (juce::Component& parent, const juce::String& title, bool newPreset,
                                        const Values& values, Options options, SaveCallback onSave, float scale)
{
    // Zero, negative, NaN and infinite scales all fall back to 1, since NaN fails the first test.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        scale = 1.0f;

    // JUCE snapshots an opaque parent as RGB, and the convolution quietly does nothing unless source and
    // destination share a format: blur an ARGB copy.
    juce::Image backdrop;
    // The snapshot is taken at half scale, which makes the blur cheaper; paint stretches it back
    // over the whole plate.
    const auto snapshot = parent.createComponentSnapshot (parent.getLocalBounds(), true, 0.5f);
    if (snapshot.isValid())
    {
        juce::Image argb (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (argb);
            g.drawImageAt (snapshot, 0, 0);
        }
        backdrop = juce::Image (juce::Image::ARGB, argb.getWidth(), argb.getHeight(), true, juce::SoftwareImageType());
        juce::ImageConvolutionKernel kernel (13);
        kernel.createGaussianBlur (6.0f);
        // Kernel size 13 with a blur radius of 6, written from the ARGB copy into a separate ARGB
        // image.
        kernel.applyToImage (backdrop, argb, argb.getBounds());
    }

    auto* plate = new PresetMetaPlate (std::move (backdrop), title, newPreset, values, std::move (options), std::move (onSave));
    // The plate is sized in unscaled units and then scaled up, so it still covers the parent: a
    // 960 x 600 parent at scale 1.5 gives a 640 x 400 plate drawn over 960 x 600.
    plate->setBounds (0, 0, (int) std::nearbyint ((float) parent.getWidth() / scale),
                      (int) std::nearbyint ((float) parent.getHeight() / scale));
    plate->setTransform (juce::AffineTransform::scale (scale));
    parent.addAndMakeVisible (plate);
    plate->parentRef = &parent;
    // Listening to the parent lets componentBeingDeleted delete the plate when the parent goes.
    parent.addComponentListener (plate);
    // Takes keyboard focus only if the plate is actually on screen.
    plate->toFront (plate->isShowing());

    // A new preset starts with its name selected and focused; an existing preset's name is
    // read-only, so the description gets focus.
    if (newPreset)
        plate->nameBox.selectAll();
    if (plate->isShowing())
        (newPreset ? plate->nameBox : plate->descriptionBox).grabKeyboardFocus();
    return plate;
}

PresetMetaPlate::PresetMetaPlate (juce::Image backdropImage, const juce::String& titleText, bool isNewPreset,
                                  const Values& values, Options opts, SaveCallback callback)
    : backdrop (std::move (backdropImage)), title (titleText), newPreset (isNewPreset), options (std::move (opts)),
      onSave (std::move (callback))
{
    setWantsKeyboardFocus (true);
    setTitle (title); // what a screen reader announces
    // Guarantees categories[categoryIndex] always has an entry to read.
    if (options.categories.isEmpty())
        options.categories.add ("User");

    // An existing preset's name is dimmed, read-only and shows no caret.
    styleBox (nameBox, fieldFont(), newPreset ? palette::warmPaper : alpha (palette::warmPaper, 140));
    nameBox.setText (singleLine (values.name), false);
    nameBox.setReadOnly (! newPreset);
    nameBox.setCaretVisible (newPreset);

    styleBox (descriptionBox, descriptionFont(), palette::warmSlate9);
    descriptionBox.setText (singleLine (values.description), false);
    descriptionBox.setTextToShowWhenEmpty ("One line, optional", alpha (palette::warmSlate8, 0x99));
    descriptionBox.setInputRestrictions (maxDescriptionLength);

    styleBox (tagBox, chipFont(), palette::warmSlate9);
    tagBox.setIndents (6, 0);
    tagBox.setTextToShowWhenEmpty ("tag", alpha (palette::warmSlate8, 0x99));
    // The filter caps a tag at maxTagLength; when it cuts input it sets tagInputCut, which
    // showsTagLimit reads to show the limit note. The editor takes ownership of the filter.
    tagBox.setInputFilter (new TagEntryFilter (maxTagLength, [this] (bool cut)
                                               {
                                                   tagInputCut = cut;
                                                   repaintTagRow();
                                               }),
                           true);

    // A field's focus ring is all that its focus changes on the plate.
    nameBox.onFocusChange = [this] { repaintArea (nameBounds().expanded (3.0f)); };
    descriptionBox.onFocusChange = [this] { repaintArea (descriptionBounds().expanded (3.0f)); };
    tagBox.onFocusChange = [this] { repaintTagRow(); };

    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
    {
        box->addListener (this);
        // Added hidden: the tag entry appears only while it is open.
        addChildComponent (box);
    }
    nameBox.setVisible (true);
    descriptionBox.setVisible (true);

    // Existing tags go through the same parser as typed ones, so they are normalised and
    // deduplicated the same way.
    tags = parseTags (values.tags.joinIntoString (","));
    // An unknown category has index -1, which becomes the first category.
    categoryIndex = juce::jmax (0, options.categories.indexOf (values.category));
}

PresetMetaPlate::~PresetMetaPlate()
{
    // parentRef is null here when the parent's deletion started this destruction.
    if (auto* parent = parentRef.get())
        parent->removeComponentListener (this);
    for (auto* box : { &nameBox, &descriptionBox, &tagBox })
        box->removeListener (this);
}

void PresetMetaPlate::styleBox (Box& box, const juce::Font& font, juce::Colour colour)
{
    box.setFont (font);
    box.applyFontToAllText (font);
    box.setJustification (juce::Justification::centredLeft);
    box.setIndents (10, 0);
    box.setBorder ({});
    // The editors draw no background or outline of their own; the plate draws every field frame
    // itself.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        box.setColour (id, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::textColourId, colour);
    box.setColour (juce::TextEditor::highlightedTextColourId, colour);
    box.setColour (juce::TextEditor::highlightColourId, alpha (palette::gold, 0x4c));
    box.setColour (juce::CaretComponent::caretColourId, palette::straw);
}

//==============================================================================
void PresetMetaPlate::close()
{
    // A second close, or a submit during closing, does nothing.
    if (closing)
        return;
    closing = true;
    setVisible (false);
    // Hidden at once but deleted later on the message thread; the SafePointer makes that a no-op
    // if the parent's deletion already took the plate.
    juce::MessageManager::callAsync ([plate = SafePointer<PresetMetaPlate> (this)] { delete plate.getComponent(); });
}

void PresetMetaPlate::submit()
{
    if (closing)
        return;

    const auto values = collectValues();
    // A new preset needs a name: an empty one keeps the plate open with the name field focused.
    if (newPreset && values.name.isEmpty())
    {
        nameBox.grabKeyboardFocus();
        return;
    }

    // The callback may take the parent, and with it this plate, away.
    SafePointer<PresetMetaPlate> self (this);
    if (onSave)
        onSave (values);
    if (self != nullptr)
        close();
}

PresetMetaPlate::Values PresetMetaPlate::collectValues() const
{
    Values values;
    values.name = nameBox.getText().trim();
    // Always a valid entry, since categories is never empty and categoryIndex is clamped.
    values.category = options.categories[categoryIndex];
    values.tags = tags;
    // Text still in the tag entry is included without being committed, so Save keeps a tag the
    // user has not confirmed.
    if (tagBox.getText().trim().isNotEmpty())
        for (const auto& tag : parseTags (tagBox.getText()))
            values.tags.addIfNotAlreadyThere (tag);
    values.description = descriptionBox.getText().trim();
    return values;
}

void PresetMetaPlate::showCategoryMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The current category is ticked; each item's action checks the SafePointer because the plate
    // may be deleted before a choice is made.
    for (int i = 0; i < options.categories.size(); ++i)
        menu.addItem (options.categories[i], true, i == categoryIndex,
                      [plate = SafePointer<PresetMetaPlate> (this), i]
                      {
                          if (plate != nullptr)
                              plate->selectCategory (i);
                      });

    const auto field = categoryBounds().toNearestInt();
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withParentComponent (this)
                            .withTargetScreenArea (localAreaToGlobal (field))
                            .withMinimumWidth (148)
                            .withDeletionCheck (*this));
}

juce::StringArray PresetMetaPlate::parseTags (const juce::String& text) const
{
    // A custom tagParser replaces the default parsing rules completely.
    return options.tagParser ? options.tagParser (text) : defaultParseTags (text);
}

void PresetMetaPlate::commitTagEntry()
{
    // Each parsed tag is passed through addTags, which parses it once more before adding it.
    for (const auto& tag : parseTags (tagBox.getText()))
        addTags (tag);
    clearEntry();
    // resized moves the entry to its new place after the chips.
    resized();
    repaintTagRow();
}

juce::String PresetMetaPlate::tagSuggestion() const
{
    const auto typed = tagBox.getText().trim().toLowerCase();
    if (typed.isEmpty())
        return {};
    // Returns the first known tag, in knownTags order, that extends the lowercased typed text and
    // is not already a tag: "Wa" suggests "warm" but never "wa" itself. startsWith is case
    // sensitive, so only lowercase known tags can match.
    for (const auto& known : options.knownTags)
        if (known.startsWith (typed) && known != typed && ! tags.contains (known))
            return known;
    return {};
}

void PresetMetaPlate::addTags (const juce::String& text)
{
    for (const auto& tag : parseTags (text))
        tags.addIfNotAlreadyThere (tag);
    resized();
    repaintTagRow();
}

void PresetMetaPlate::removeTag (int index)
{
    if (juce::isPositiveAndBelow (index, tags.size()))
        tags.remove (index);
    // The chips shift after a removal, so the hover code would point at the wrong one.
    hover = 0;
    resized();
    repaintTagRow();
}

void PresetMetaPlate::selectCategory (int index)
{
    // Clamped so an out-of-range index still lands on a real category.
    categoryIndex = juce::jlimit (0, options.categories.size() - 1, index);
    repaintArea (categoryBounds().expanded (3.0f));
}

void PresetMetaPlate::clearEntry()
{
    tagBox.clear();
    // At focus loss JUCE copies the text into the editor's Value and, a turn later, sets the text back
    // from it: bring the Value along, or a committed tag would reappear in the closed entry.
    tagBox.getTextValue();
}

void PresetMetaPlate::openTagEntry()
{
    // tagEntryOpen is set before resized, so the entry gets the wider openEntryWidth slot before
    // it is shown and focused.
    tagEntryOpen = true;
    tagInputCut = false;
    resized();
    tagBox.setVisible (true);
    tagBox.grabKeyboardFocus();
    repaintTagRow();
}

void PresetMetaPlate::acceptSuggestion()
{
    const auto suggestion = tagSuggestion();
    if (suggestion.isEmpty())
        return;
    // The typed text is replaced by the suggestion and committed as one tag.
    tagBox.setText (suggestion, false);
    commitTagEntry();
}

bool PresetMetaPlate::isPressRightOfEntry (juce::Point<float> p) const
{
    const auto entry = tagBox.getBounds().toFloat();
    // Only presses level with the entry, to its right where the suggestion is drawn, count.
    return p.x > entry.getRight() && p.y >= entry.getY() && p.y <= entry.getBottom();
}

bool PresetMetaPlate::showsTagLimit() const
{
    if (! tagEntryOpen)
        return false;
    const auto text = tagBox.getText();
    // Measures only the text after the last comma, since each comma starts a new tag: "ab,cdef"
    // gives 7 - 3 = 4; with no comma the index is -1 and the whole text counts.
    return tagInputCut || text.length() - (text.lastIndexOfChar (',') + 1) >= maxTagLength;
}

juce::Rectangle<float> PresetMetaPlate::tagRowArea() const
{
    // The label row above the field (the limit's note), the field with its focus ring, and room to the card's right
    // edge for the suggestion beside the entry.
    return onCard (31.0f, 120.0f, cardWidth - 31.0f, 52.0f);
}

void PresetMetaPlate::repaintTagRow() { repaintArea (tagRowArea()); }

juce::Rectangle<float> PresetMetaPlate::hoverArea (int code) const
{
    // Chip codes above the visible count fall back to repainting the whole tag row.
    int visible = 0;
    const auto rects = chipBounds (visible);
    switch (code)
    {
        case 0: return {};
        case 1: return saveBounds().expanded (1.0f);
        case 2: return cancelBounds().expanded (1.0f);
        case 3: return rects.back().expanded (1.0f);
        case 4: return categoryBounds().expanded (3.0f);
        default: return juce::isPositiveAndBelow (code - 10, visible) ? rects[(size_t) (code - 10)].expanded (1.0f) : tagRowArea();
    }
}

void PresetMetaPlate::repaintArea (juce::Rectangle<float> area)
{
    // Code 0 gives an empty area, so nothing is repainted for it.
    if (! area.isEmpty())
        repaint (area.getSmallestIntegerContainer());
}

//==============================================================================
juce::Rectangle<float> PresetMetaPlate::cardBounds() const
{
    // Rounded half away from zero, as the card's corner always lands on a whole unit.
    const auto x = std::round ((float) getWidth() * 0.5f - cardWidth * 0.5f);
    // An 800 px wide plate puts the card's left edge at 400 - 240 = 160.
    const auto y = std::round ((float) getHeight() * 0.5f - cardHeight * 0.5f);
    return { x, y, cardWidth, cardHeight };
}

juce::Rectangle<float> PresetMetaPlate::onCard (float x, float y, float w, float h) const
{
    return juce::Rectangle<float> (x, y, w, h) + cardBounds().getPosition();
}

juce::Rectangle<float> PresetMetaPlate::fieldFrame (float x, float y, float w) const { return onCard (x, y, w, 30.0f); }

juce::Rectangle<float> PresetMetaPlate::nameBounds() const { return fieldFrame (34.0f, 81.0f, 250.0f); }
juce::Rectangle<float> PresetMetaPlate::categoryBounds() const { return fieldFrame (298.0f, 81.0f, 148.0f); }
juce::Rectangle<float> PresetMetaPlate::tagsBounds() const { return fieldFrame (34.0f, 139.0f, 412.0f); }
juce::Rectangle<float> PresetMetaPlate::descriptionBounds() const { return fieldFrame (34.0f, 197.0f, 412.0f); }

juce::Rectangle<float> PresetMetaPlate::saveBounds() const
{
    // SAVE is right-aligned to card x 446, as wide as its text plus 28 px of padding; CANCEL sits
    // 8 px to its left.
    const auto w = std::ceil (textWidth (buttonFont(), "SAVE")) + 28.0f;
    return onCard (446.0f - w, 248.0f, w, 26.0f);
}

juce::Rectangle<float> PresetMetaPlate::cancelBounds() const
{
    const auto v = std::ceil (textWidth (buttonFont(), "CANCEL")) + 28.0f;
    return { saveBounds().getX() - v - 8.0f, saveBounds().getY(), v, 26.0f };
}

std::vector<juce::Rectangle<float>> PresetMetaPlate::chipBounds (int& visibleChips) const
{
    const auto font = chipFont();
    const auto field = tagsBounds();
    const auto y = field.getY() + 5.0f;
    // The last slot is the open entry at a fixed 120 px, or else the add-tag button sized to its
    // label plus 16 px.
    const auto lastWidth = tagEntryOpen ? openEntryWidth : std::ceil (textWidth (font, addTagText)) + 16.0f;
    const auto limit = field.getX() + field.getWidth() - 5.0f;
    auto x = field.getX() + 5.0f;

    std::vector<juce::Rectangle<float>> rects;
    visibleChips = 0;
    for (int i = 0; i < tags.size(); ++i)
    {
        // Each chip is its text plus 26 px: 8 px on the left and 18 px for the remove cross.
        const auto w = std::ceil (textWidth (font, chipText (i))) + 26.0f;
        // Every chip except the last tag must leave room for the overflow box too, so "+N" always
        // fits when it is needed.
        const auto reserve = i == tags.size() - 1 ? 0.0f : overflowAdvance;
        // With the entry open and a 412 px field at card x 34, chips start at 39 and the limit is
        // 441; a 60 px first chip needs 39 + 60 + 6 + 120 + 40 = 265, so it fits.
        if (x + w + chipGap + lastWidth + reserve > limit)
            break;
        rects.emplace_back (x, y, w, chipHeight);
        ++visibleChips;
        x += w + chipGap;
    }

    if (visibleChips < tags.size())
    {
        rects.emplace_back (x, y, overflowWidth, chipHeight);
        x += overflowAdvance;
    }
    // The vector holds the visible chips, then the overflow box if any tags are hidden, then the
    // last slot, so back() is always the add or entry slot and index visibleChips is the overflow
    // box.
    rects.emplace_back (x, y, lastWidth, chipHeight);
    return rects;
}

juce::Rectangle<float> PresetMetaPlate::addChipBounds() const
{
    int visible = 0;
    return chipBounds (visible).back();
}

juce::Font PresetMetaPlate::fieldFont() { return uiFont (2, 15.0f, 0.02f); }
juce::Font PresetMetaPlate::chipFont() { return uiFont (1, 11.0f, 0.12f); }
juce::Font PresetMetaPlate::buttonFont() { return uiFont (2, 10.0f, 0.2f); }
float PresetMetaPlate::textWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

void PresetMetaPlate::resized()
{
    nameBox.setBounds (nameBounds().reduced (1.0f).toNearestInt());
    descriptionBox.setBounds (descriptionBounds().reduced (1.0f).toNearestInt());
    // The tag entry takes the last slot even while hidden, so showing it needs no layout change.
    tagBox.setBounds (addChipBounds().toNearestInt());
}

//==============================================================================
bool PresetMetaPlate::keyPressed (const juce::KeyPress& key)
{
    if (plainKey (key, juce::KeyPress::returnKey))
        submit();
    else if (plainKey (key, juce::KeyPress::escapeKey))
        close();
    else if (key.isKeyCode (juce::KeyPress::tabKey) && ! (key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown()))
    {
        const bool back = key.getModifiers().isShiftDown();
        if (! back && tagEntryOpen && tagSuggestion().isNotEmpty())
            acceptSuggestion();
        else
            moveFocus (back ? -1 : 1);
    }

    // Nothing passes from an open plate to what lies behind it.
    return true;
}

// The focus order wraps around: with a new preset's three fields and focus in the description, a
// forward step gives (2 + 1 + 3) % 3 = 0, the name.
void PresetMetaPlate::moveFocus (int step)
{
    // The fields that take typing, in reading order; a read-only name is passed over.
    enum Field { name, tagEntry, description };
    std::vector<Field> order;
    if (newPreset)
        order.push_back (name);
    order.insert (order.end(), { tagEntry, description });

    const auto n = (int) order.size();
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (focusIsIn (order[(size_t) i] == name ? nameBox : order[(size_t) i] == tagEntry ? tagBox : descriptionBox))
            current = i;

    // With no field focused, forward goes to the first field and back to the last.
    const auto next = current < 0 ? (step > 0 ? 0 : n - 1) : (current + step + n) % n;
    switch (order[(size_t) next])
    {
        case name:
            nameBox.grabKeyboardFocus();
            nameBox.selectAll();
            break;
        case tagEntry:
            // The tag entry is hidden until opened, so focusing it must go through openTagEntry.
            openTagEntry();
            break;
        case description:
            descriptionBox.grabKeyboardFocus();
            break;
    }
}

void PresetMetaPlate::textEditorTextChanged (juce::TextEditor& editor)
{
    // NAME and DESCRIPTION draw their own text; the tag entry's text moves the suggestion and the limit's note.
    if (&editor != &tagBox)
        return;
    repaintTagRow();
    // Typing a comma commits at once: "warm," becomes the tag "warm" and the entry empties.
    if (tagBox.getText().containsChar (','))
        commitTagEntry();
}

void PresetMetaPlate::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return in a non-empty tag entry commits the tag; an empty entry and the other fields save
    // the plate.
    if (&editor == &tagBox && tagBox.getText().trim().isNotEmpty())
        commitTagEntry();
    else
        submit();
}

void PresetMetaPlate::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Escape first clears a non-empty tag entry, and only a second Escape closes the plate.
    if (&editor == &tagBox && tagBox.getText().isNotEmpty())
    {
        clearEntry();
        tagBox.repaint();
        repaintTagRow();
        return;
    }
    close();
}

void PresetMetaPlate::textEditorFocusLost (juce::TextEditor& editor)
{
    // While closing, nothing is committed or laid out again.
    if (&editor != &tagBox || closing)
        return;
    if (tagBox.getText().trim().isNotEmpty())
        commitTagEntry();
    tagEntryOpen = false;
    tagBox.setVisible (false);
    resized();
    repaintTagRow();
}

void PresetMetaPlate::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    parentRef = nullptr;
    // The listener is only ever attached to the parent, so the plate goes with it.
    delete this;
}

//==============================================================================
void PresetMetaPlate::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (saveBounds().contains (p))
        return submit();
    if (cancelBounds().contains (p))
        return close();
    if (categoryBounds().contains (p))
        return showCategoryMenu();

    int visible = 0;
    const auto rects = chipBounds (visible);
    for (int i = 0; i < visible; ++i)
        if (rects[(size_t) i].contains (p))
            return removeTag (i);

    // While the entry is open, only a press to its right does anything: it accepts the suggestion.
    if (tagEntryOpen)
    {
        if (isPressRightOfEntry (p))
            acceptSuggestion();
        return;
    }
    // With the entry closed, a click on the add slot or anywhere in the tags field opens it.
    if (rects.back().contains (p) || tagsBounds().contains (p))
        openTagEntry();
}

void PresetMetaPlate::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    int code = 0;
    int visible = 0;
    const auto rects = chipBounds (visible);

    if (saveBounds().contains (p))
        code = 1;
    else if (cancelBounds().contains (p))
        code = 2;
    else if (categoryBounds().contains (p))
        code = 4;
    else if (! tagEntryOpen && rects.back().contains (p))
        code = 3;
    else
        for (int i = 0; i < visible; ++i)
            if (rects[(size_t) i].contains (p))
            {
                code = 10 + i;
                break;
            }

    if (code != hover)
    {
        // Only the old and new hover areas are repainted.
        repaintArea (hoverArea (hover));
        hover = code;
        repaintArea (hoverArea (hover));
    }
}

//==============================================================================
void PresetMetaPlate::paint (juce::Graphics& g)
{
    const auto whole = getLocalBounds().toFloat();
    if (backdrop.isValid())
        g.drawImage (backdrop, whole, juce::RectanglePlacement::stretchToFit);
    // A translucent overlay darkens the whole backdrop under the card.
    g.fillAll (alpha (palette::warmSlate1, 0x99));

    const auto c = cardBounds();
    const auto card = roundedRect (c, 10.0f);
    // The shadow mask is cached and rebuilt only when the card's path bounds change, such as after
    // a resize moves the card.
    if (cardShadow.pathBounds != card.getBounds())
        cardShadow = makePathShadowMask (card, 0.0f, 18.0f, 40.0f);
    drawShadowMask (g, cardShadow, juce::Colour (0xba000000));

    drawCard (g, card, c);
    drawFieldContent (g);
    drawChips (g);
    if (showsTagLimit())
        drawTextAt (g, tagLimitText, c.getX() + 446.0f, c.getY() + 122.0f, 12.0f, 2, labelFont(), palette::gold);
    drawPlateButton (g, cancelBounds(), "CANCEL", hover == 2, false);
    drawPlateButton (g, saveBounds(), "SAVE", hover == 1, true);
}

void PresetMetaPlate::drawCard (juce::Graphics& g, const juce::Path& card, juce::Rectangle<float> c)
{
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (card);
        if (backdrop.isValid())
            g.drawImage (backdrop, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

        g.setGradientFill (juce::ColourGradient::vertical (alpha (palette::warmSlate3, 0xb8), c.getY(),
                                                           alpha (palette::warmSlate1, 0xd1), c.getBottom()));
        g.fillRect (c);
        g.setGradientFill (juce::ColourGradient (alpha (palette::cream, 0x1a), c.getTopLeft(),
                                                 alpha (palette::cream, 0x00), c.getTopLeft().translated (62.016f, 105.7312f), false));
        g.fillRect (c);
        g.setColour (alpha (palette::cream, 0x04));
        // Faint 1 px vertical lines every 3 px give the card a texture.
        for (float x = 0.0f; x < cardWidth; x += 3.0f)
            g.fillRect (c.getX() + x, c.getY(), 1.0f, cardHeight);
    }

    drawInnerShadow (g, card, alpha (palette::cream, 0x47), 0.0f, 1.0f, 0.0f);

    g.setColour (alpha (palette::cream, 0x1f));
    g.drawRoundedRectangle (c.reduced (1.5f), 9.0f, 1.0f);
    g.setColour (juce::Colour (0x99000000));
    g.drawRoundedRectangle (c.reduced (0.5f), 10.0f, 1.0f);

    // One screw 17 px in from each corner: 463 is 480 - 17 and 279 is 296 - 17.
    for (auto [x, y] : { std::pair { 17.0f, 17.0f }, { 463.0f, 17.0f }, { 17.0f, 279.0f }, { 463.0f, 279.0f } })
        drawScrew (g, c.getTopLeft().translated (x, y));

    g.setFont (titleFont());
    g.setColour (palette::warmPaper);
    g.drawText (capitalsIn (titleFont(), title), onCard (34.0f, 24.0f, 412.0f, 18.0f), juce::Justification::centredLeft, false);

    const auto divider = onCard (34.0f, 50.0f, 412.0f, 1.0f);
    // The divider is transparent at both ends and peaks at its middle.
    juce::ColourGradient fade (alpha (palette::cream, 0), divider.getX(), 0.0f, alpha (palette::cream, 0), divider.getRight(), 0.0f, false);
    fade.addColour (0.5, alpha (palette::cream, 0x38));
    g.setGradientFill (fade);
    g.fillRect (divider);

    for (auto [label, x, y] : { std::tuple { "NAME", 34.0f, 64.0f }, { "CATEGORY", 298.0f, 64.0f },
                                { "TAGS", 34.0f, 122.0f }, { "DESCRIPTION", 34.0f, 180.0f } })
        drawTextAt (g, label, c.getX() + x, c.getY() + y, 12.0f, 0, labelFont(), palette::warmSlate8);
}

// Counts focus held by any child of the box as well.
bool PresetMetaPlate::focusIsIn (const juce::Component& box) const { return box.hasKeyboardFocus (true); }

void PresetMetaPlate::drawFieldContent (juce::Graphics& g)
{
    // The name is highlighted on focus only when it can be edited; the category has no editor, so
    // hover highlights it.
    drawFieldFrame (g, nameBounds(), newPreset && focusIsIn (nameBox));
    drawFieldFrame (g, categoryBounds(), hover == 4);
    drawFieldFrame (g, tagsBounds(), focusIsIn (tagBox));
    drawFieldFrame (g, descriptionBounds(), focusIsIn (descriptionBox));

    const auto field = categoryBounds();
    g.setFont (fieldFont());
    g.setColour (palette::warmPaper);
    // The name is trimmed 24 px on the right, which leaves room for the menu arrow drawn from
    // field x 128 to 144.
    g.drawText (options.categories[categoryIndex], field.withTrimmedLeft (10.0f).withTrimmedRight (24.0f),
                juce::Justification::centredLeft, true);
    drawSymbol (g, { field.getX() + 136.0f - 8.0f, field.getY(), 16.0f, field.getHeight() }, palette::straw,
                "\xe2\x96\xbe", 13.0f);
}

juce::String PresetMetaPlate::chipText (int index) const
{
    return capitalsIn (chipFont(), tags[index]);
}

void PresetMetaPlate::drawChips (juce::Graphics& g)
{
    const auto font = chipFont();
    int visible = 0;
    const auto rects = chipBounds (visible);

    for (int i = 0; i < visible; ++i)
    {
        const auto chip = rects[(size_t) i];
        const bool hot = hover == 10 + i;
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (chip, 4.0f);
        g.setColour (alpha (palette::cream, hot ? 0x3d : 0x1f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 4.0f, 1.0f);
        g.setFont (font);
        g.setColour (palette::warmSlate9);
        // The text leaves 8 px on the left and the 18 px on the right where the cross is drawn.
        g.drawText (chipText (i), chip.withTrimmedLeft (8.0f).withTrimmedRight (18.0f), juce::Justification::centredLeft, true);
        g.setFont (crossFont());
        g.setColour (hot ? palette::straw : palette::warmSlate8);
        g.drawText (juce::String::fromUTF8 ("\xc3\x97"), juce::Rectangle<float> (chip.getRight() - 18.0f, chip.getY(), 18.0f, chip.getHeight()),
                    juce::Justification::centred, false);
    }

    if (visible < tags.size())
    {
        g.setFont (font);
        g.setColour (palette::warmSlate8);
        // Shows how many tags did not fit, in the overflow box.
        g.drawText ("+" + juce::String (tags.size() - visible), rects[(size_t) visible], juce::Justification::centred, false);
    }

    const auto last = rects.back();
    // An open entry is framed in gold, with any suggestion drawn beside it.
    if (tagEntryOpen)
    {
        g.setColour (juce::Colour (0x4c000000));
        g.fillRoundedRectangle (last, 4.0f);
        g.setColour (alpha (palette::gold, 0x73));
        g.drawRoundedRectangle (last.reduced (0.5f), 4.0f, 1.0f);

        const auto suggestion = tagSuggestion();
        if (suggestion.isNotEmpty())
        {
            const auto text = juce::String::fromUTF8 ("\xe2\x87\xa5 ") + capitalsIn (font, suggestion);
            // Kept on the card: a long suggestion beside a full row ends in an ellipsis at the card's edge.
            const auto x = last.getRight() + 8.0f;
            const auto room = cardBounds().getRight() - 8.0f - x;
            g.setColour (palette::warmSlate8);
            const juce::Rectangle<float> area (x, last.getY(), juce::jmin (font.getStringWidthFloat (text) + 4.0f, room), last.getHeight());
            g.setFont (font);
            g.drawText (text, area, juce::Justification::centredLeft, true);
        }
        return;
    }

    const bool hot = hover == 3;
    juce::Path dashed;
    const float dashes[] = { 3.0f, 2.0f };
    // A closed entry is drawn as a dashed outline, brighter on hover.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, roundedRect (last.reduced (0.5f), 4.0f), dashes, 2);
    g.setColour (alpha (palette::cream, hot ? 0x59 : 0x33));
    g.fillPath (dashed);
    g.setFont (font);
    g.setColour (hot ? palette::warmSlate9 : palette::warmSlate8);
    g.drawText (addTagText, last, juce::Justification::centred, false);
}

void PresetMetaPlate::drawFieldFrame (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted)
{
    const auto shape = roundedRect (r, 5.0f);
    g.setColour (alpha (palette::warmSlate1, 0x8c));
    g.fillPath (shape);
    drawInnerShadow (g, shape, juce::Colour (0x73000000), 0.0f, 1.0f, 3.0f);

    auto outline = alpha (palette::cream, 0x17);
    // Highlighting adds a soft 2 px ring outside the field and turns the outline gold.
    if (highlighted)
    {
        g.setColour (alpha (palette::gold, 0x1f));
        g.drawRoundedRectangle (r.expanded (1.0f), 6.0f, 2.0f);
        outline = alpha (palette::gold, 0x8c);
    }
    g.setColour (outline);
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
}

void PresetMetaPlate::drawPlateButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool hovered, bool primary)
{
    const auto shape = roundedRect (r, 5.0f);
    drawPathShadow (g, shape, juce::Colour (0x73000000), 0.0f, 2.0f, 6.0f);

    g.setGradientFill (juce::ColourGradient::vertical (alpha (palette::cream, hovered ? 0x38 : 0x29), r.getY(),
                                                       alpha (palette::cream, hovered ? 0x19 : 0x0a), r.getBottom()));
    g.fillPath (shape);
    drawInnerShadow (g, shape, alpha (palette::cream, 0x40), 0.0f, 1.0f, 0.0f);

    // The primary button gets a gold border and straw text.
    g.setColour (primary ? alpha (palette::gold, 0x73) : alpha (palette::cream, 0x2e));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);

    g.setFont (buttonFont());
    g.setColour (primary ? palette::straw : palette::warmPaper);
    g.drawText (label, r, juce::Justification::centred, false);
}

void PresetMetaPlate::drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    g.setColour (alpha (palette::cream, 0x0f));
    g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (c));
    g.setColour (juce::Colour (0x99000000));
    // The dark ellipse is centred 2 px below the screw, as its shadow.
    g.fillEllipse (c.x - 6.5f, c.y - 4.5f, 13.0f, 13.0f);

    // A radial gradient centred up and left of the screw, with a 9.6 px radius, lights the head
    // from that corner.
    juce::ColourGradient head (palette::warmSlate10, c.translated (-1.8f, -2.4f), palette::warmSlate5,
                               c.translated (-1.8f + 9.6f, -2.4f), true);
    head.addColour (0.5625, palette::warmSlate8);
    g.setGradientFill (head);
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (c));

    g.setColour (juce::Colour (0x73000000));
    g.drawEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c), 1.0f);
}
}
