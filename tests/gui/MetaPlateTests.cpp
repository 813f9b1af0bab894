/*
 * Tests the preset details card (name, category, tags, description) by driving it with real window
 * events over the open editor. The MetaPlate fixture opens the editor in SetUp and then, per test
 * or per table row, shows a plate over the editor's view or over an opaque plain parent. Each save
 * the plate reports is copied into saves, and a SafePointer tracks the plate so that deletion by a
 * posted call or by the parent going can be observed. open() deletes any earlier plate and clears
 * saves before showing the next, so every row starts from one plate and no saves.
 */
#include "GuiRig.h"
#include "PeerInput.h"

#include "vesk/ui/PresetMetaPlate.h"

#include <gtest/gtest.h>

using vesk::PresetMetaPlate;

namespace
{
// The scale given to every plate the fixture opens. At 1100 x 670 for scale 1, this scale gives
// 1100 * 9 / 11 = 900 by 670 * 9 / 11 = 548.2, which truncates to the 900 x 548 that
// CoversTheParentAtItsScale expects.
constexpr float editorScale = 11.0f / 9.0f;

// Drops the visible count and keeps only the rectangles; index 0 is the first chip, which tests
// use as a press or hover target.
std::vector<juce::Rectangle<float>> chips (const PresetMetaPlate& p)
{
    int visible = 0;
    return p.chipBounds (visible);
}

/** An opaque stand-in for the editor's view, as large, over it in the same window. Plates opened over it take the
    same events through the same window, and opening or closing one repaints a flat colour, not the faceplate: the
    tables of event sequences open a plate per row. */
struct PlainParent : public juce::Component
{
    // Being opaque means no part of the view behind needs painting when this component repaints.
    PlainParent() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2520)); }
};

/** The real editor in its window, and plates opened over its view as the editor opens them, or over a plain
    stand-in for it in the same window. */
class MetaPlate : public ::testing::Test
{
protected:
    // The editor is laid out and settled before any plate is shown over its view, because view()
    // and plate sizes depend on it.
    void SetUp() override
    {
        rig.openEditor();
        GuiRig::pump (100);
    }

    // The plate may already be gone, by a posted deletion or with its parent; only a live one is
    // deleted. The pump lets posted calls run before the fixture's members, the rig last, are
    // destroyed.
    void TearDown() override
    {
        if (plate != nullptr)
            delete plate.getComponent();
        GuiRig::pump (20);
    }

    // The category list here has three entries, so index 2 is the highest one selectCategory can
    // reach. The returned reference is valid only while plate is non-null; a step that closes the
    // plate leaves it dangling once the posted deletion runs.
    PresetMetaPlate& open (const PresetMetaPlate::Values& values, bool newPreset = false,
                           juce::StringArray knownTags = suggestedTags, juce::Component* parent = nullptr)
    {
        if (plate != nullptr)
            delete plate.getComponent();
        saves.clear();
        PresetMetaPlate::Options options { { "User", "Drums", "Vocals" }, {}, knownTags };
        // show receives a raw parent and returns the new plate; the save callback copies each
        // Values into saves, so a test counts saves and reads what was saved.
        plate = PresetMetaPlate::show (parent != nullptr ? *parent : view(), newPreset ? "Save preset" : "Edit preset", newPreset, values,
                                       std::move (options), [this] (const PresetMetaPlate::Values& v) { saves.push_back (v); },
                                       editorScale);
        // Gives the plate's layout and first focus time to settle before the test reads them.
        GuiRig::pump (50);
        return *plate;
    }

    // Valid only after SetUp opened the editor, since editor() is dereferenced without a check.
    juce::Component& view() { return rig.editor()->getView(); }

    /** The plain stand-in over the view, made at the first call. */
    juce::Component& plain()
    {
        if (plainParent == nullptr)
        {
            plainParent = std::make_unique<PlainParent>();
            plainParent->setBounds (view().getLocalBounds());
            view().addAndMakeVisible (*plainParent);
        }
        return *plainParent;
    }

    // Each helper sends its event through the plate's window via peerinput. pressOn presses the
    // centre of a rectangle in plate coordinates, openEntry presses the add-tag chip, and key
    // reports whether the plate took the key.
    void pressOn (juce::Rectangle<float> r) { peerinput::press (*plate, r.getCentre()); }
    void openEntry() { pressOn (plate->addChipBounds()); }
    bool key (const juce::KeyPress& k) { return peerinput::key (*plate, k); }
    void type (const juce::String& text) { peerinput::type (*plate, text); }

    // The suggestions the tag entry completes from: typed "b" then Tab gives "bass", "B" with bass
    // already present gives "bright", and "bu" with a press beside the entry gives "bus".
    static inline const juce::StringArray suggestedTags { "bass", "bright", "bus" };

    GuiRig rig;
    // Declared after rig, so it is destroyed first, while the editor's view it was added to still
    // exists.
    std::unique_ptr<PlainParent> plainParent;
    // Turns null whenever the plate is deleted by any path, which is how tests see a posted
    // deletion or a parent taking the plate along.
    juce::Component::SafePointer<PresetMetaPlate> plate;
    std::vector<PresetMetaPlate::Values> saves;
};
}

// The card is 480 x 296, centred: (1100 - 480) / 2 = 310 and (670 - 296) / 2 = 187 at scale 1, and
// (900 - 480) / 2 = 210 and (548 - 296) / 2 = 126 at editorScale. The name and description boxes
// sit at fixed offsets from the card. These plates are not tracked by the fixture, so each row
// deletes its own.
TEST_F (MetaPlate, CoversTheParentAtItsScale)
{
    const struct { float scale; int width, height; float cardX, cardY; } table[] = {
        { editorScale, 900, 548, 210.0f, 126.0f },
        { 1.0f, 1100, 670, 310.0f, 187.0f },
        { 0.0f, 1100, 670, 310.0f, 187.0f }, // no usable scale: drawn at 1
    };
    for (const auto& row : table)
    {
        auto* p = PresetMetaPlate::show (view(), "Edit preset", false, {}, {}, {}, row.scale);
        GuiRig::pump (30);
        EXPECT_EQ (p->getWidth(), row.width) << row.scale;
        EXPECT_EQ (p->getHeight(), row.height);
        EXPECT_EQ (p->cardBounds(), juce::Rectangle<float> (row.cardX, row.cardY, 480.0f, 296.0f));
        EXPECT_EQ (p->getNameBox().getBounds(), juce::Rectangle<int> ((int) row.cardX + 35, (int) row.cardY + 82, 248, 28));
        EXPECT_EQ (p->getDescriptionBox().getBounds(), juce::Rectangle<int> ((int) row.cardX + 35, (int) row.cardY + 198, 410, 28));
        EXPECT_EQ (view().getChildren().getLast(), p) << "the top child";
        EXPECT_TRUE (p->getDescriptionBox().hasKeyboardFocus (false)) << "an edit starts in DESCRIPTION";
        delete p;
    }
}

// The backdrop is half the plate's 1100 x 670, giving 550 x 335, and full alpha at its centre
// shows the blur wrote there.
TEST_F (MetaPlate, BackdropIsABlurredHalfSizeCopy)
{
    auto& p = open ({ "Name", "User", {}, {} });
    const auto& backdrop = p.getBackdrop();
    ASSERT_TRUE (backdrop.isValid());
    EXPECT_EQ (backdrop.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (550, 335));
    EXPECT_EQ (backdrop.getPixelAt (275, 167).getAlpha(), 255) << "the blur wrote every pixel";

    // The view is opaque, so its snapshot is RGB: compare the sharp picture with the blurred one.
    p.setVisible (false);
    // The plate is hidden first so that the half-scale snapshot, sized like the backdrop, holds
    // only the view.
    const auto sharp = view().createComponentSnapshot (view().getLocalBounds(), true, 0.5f);
    int changed = 0;
    // Every third pixel both ways gives 184 x 112 samples. The bar, 550 * 335 / 9 / 4 = 5118, asks
    // that roughly a quarter of them differ from the sharp picture.
    for (int y = 0; y < 335; y += 3)
        for (int x = 0; x < 550; x += 3)
            changed += sharp.getPixelAt (x, y).getARGB() != backdrop.getPixelAt (x, y).getARGB() ? 1 : 0;
    EXPECT_GT (changed, 550 * 335 / 9 / 4) << "the backdrop is smoothed, not a copy";
}

// For a new preset the name has the focus with all its text selected, so typing replaces it.
TEST_F (MetaPlate, NewPresetStartsOnTheSelectedName)
{
    auto& p = open ({ "My Sound", "User", {}, {} }, true);
    EXPECT_TRUE (p.getNameBox().hasKeyboardFocus (false));
    EXPECT_EQ (p.getNameBox().getHighlightedText(), "My Sound");

    // An all-space name is refused: the plate stays and NAME takes the focus back.
    p.getNameBox().setText ("   ", false);
    p.getDescriptionBox().grabKeyboardFocus();
    // Saving while DESCRIPTION has the focus checks that the refusal moves the focus back to NAME.
    pressOn (p.saveBounds());
    EXPECT_TRUE (saves.empty());
    EXPECT_TRUE (p.isVisible());
    EXPECT_TRUE (p.getNameBox().hasKeyboardFocus (false));

    // The trailing and leading spaces are trimmed from the saved name, and the plate closes after
    // a save.
    p.getNameBox().setText ("  Punch  ", false);
    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].name, "Punch");
    GuiRig::pumpUntil ([this] { return plate == nullptr; }); // deleted by a posted call
    EXPECT_EQ (plate, nullptr) << "closed and deleted";
}

// In an edit the name is read-only, shows no caret and is drawn dimmed, with a text colour alpha
// of 140.
TEST_F (MetaPlate, EditKeepsTheNameAndTakesEveryKey)
{
    auto& p = open ({ "Factory-ish", "User", {}, "old" });
    EXPECT_TRUE (p.getNameBox().isReadOnly());
    EXPECT_FALSE (p.getNameBox().isCaretVisible());
    EXPECT_EQ (p.getNameBox().findColour (juce::TextEditor::textColourId).getAlpha(), 140);

    // Keys that would reach the editor behind (undo, arrows, letters) stop at the plate.
    p.grabKeyboardFocus();
    // key returning true for each of these means the plate's window consumed it, and the focus
    // stays on the plate.
    for (const auto& k : { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress (juce::KeyPress::leftKey),
                           juce::KeyPress ('q', {}, 'q') })
        EXPECT_TRUE (key (k)) << k.getTextDescription();
    EXPECT_TRUE (p.hasKeyboardFocus (false));

    p.getDescriptionBox().grabKeyboardFocus();
    p.getDescriptionBox().setText ("  new line  ", false);
    // Return in DESCRIPTION saves; the description is trimmed and the read-only name is saved
    // unchanged.
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (saves.size(), 1u);
    EXPECT_EQ (saves[0].name, "Factory-ish");
    EXPECT_EQ (saves[0].description, "new line");
}

// A pasted text longer than any description is cut, so that the preset file it goes into always reads back.
TEST_F (MetaPlate, APastedDescriptionIsCutToTheLongestOneTaken)
{
    auto& p = open ({ "Mine", "User", {}, {} });
    p.getDescriptionBox().grabKeyboardFocus();
    // The repeated unit ends in a space, and the text is many times longer than
    // maxDescriptionLength.
    p.getDescriptionBox().insertTextAtCaret (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x92\"\xe5\xa3\xb0 "), 8000));
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (saves.size(), 1u);
    // The cut text ends in a space that the trim removes, hence one less than the limit.
    EXPECT_EQ (saves[0].description.length(), PresetMetaPlate::maxDescriptionLength - 1) << "the last space trimmed";
}

TEST_F (MetaPlate, TabAndShiftTabWalkTheFieldsThatTakeTyping)
{
    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    const auto backTab = juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // For a new preset, Tab cycles name, tags, description, then back to name, and Shift+Tab walks
    // backwards. In an edit the read-only name is left out, so the cycle is description and tags
    // only.
    const struct { bool newPreset; std::vector<juce::KeyPress> keys; const char* focus; } table[] = {
        { true, {}, "name" },
        { true, { tab }, "tags" },
        { true, { tab, tab }, "description" },
        { true, { tab, tab, tab }, "name" },
        { true, { backTab }, "description" },
        { true, { tab, backTab }, "name" },
        { false, {}, "description" },
        { false, { tab }, "tags" },          // the read-only name is passed over
        { false, { tab, tab }, "description" },
        { false, { backTab, backTab }, "description" },
    };
    for (const auto& row : table)
    {
        // A plate over the plain parent per row, so the many opens and closes repaint a flat
        // colour only.
        auto& p = open ({ "Punch", "Drums", {}, {} }, row.newPreset, suggestedTags, &plain());
        for (const auto& k : row.keys)
            EXPECT_TRUE (key (k));
        GuiRig::pump (30);
        // hasKeyboardFocus (true) also counts a focused child of each box. "none" means the focus
        // left all three fields.
        const juce::String focus = p.getNameBox().hasKeyboardFocus (true)          ? "name"
                                   : p.getTagBox().hasKeyboardFocus (true)         ? "tags"
                                   : p.getDescriptionBox().hasKeyboardFocus (true) ? "description"
                                                                                   : "none";
        EXPECT_EQ (focus, row.focus) << (row.newPreset ? "new, " : "edit, ") << row.keys.size() << " keys";
        // The tag entry is open exactly while the tags field has the focus.
        EXPECT_EQ (p.isTagEntryOpen(), focus == "tags");
    }

    // Text typed into the tag entry is kept when Tab moves on.
    auto& p = open ({ "Punch", "Drums", {}, {} }, true, suggestedTags, &plain());
    // Text typed in the entry becomes a tag when Tab leaves it; the entry closes on focus loss,
    // which is why the wait follows.
    key (tab);
    type ("snare");
    key (tab);
    GuiRig::pumpUntil ([&] { return ! p.isTagEntryOpen(); });
    EXPECT_EQ (p.getTags(), juce::StringArray ("snare"));
    EXPECT_TRUE (p.getDescriptionBox().hasKeyboardFocus (true));
}

TEST_F (MetaPlate, InitialValuesFromAFile)
{
    juce::StringArray many;
    for (int i = 0; i < 300; ++i)
        many.add ("tag" + juce::String (i));

    // Row by row: line breaks in a name become single spaces; a category matched case-sensitively
    // falls back to "User"; tags are lower-cased, stripped of '#', split at commas, emptied pieces
    // dropped and duplicates kept once; all 300 distinct tags are kept.
    const struct { PresetMetaPlate::Values values; juce::String name, category; juce::StringArray tags; } table[] = {
        { { "Line\r\nbroken\nname", "Drums", { "Drums", "#Punchy", "drums" }, "two\nlines" }, "Line broken name", "Drums", { "drums", "punchy" } },
        { { juce::String::repeatedString ("Long", 100), "drums", {}, {} }, juce::String::repeatedString ("Long", 100), "User", {} },
        { { "Many", "Nope", many, {} }, "Many", "User", many },
        { { "Commas", "Vocals", { " , ,#, A,b ", "  " }, {} }, "Commas", "Vocals", { "a", "b" } },
    };
    for (const auto& row : table)
    {
        auto& p = open (row.values);
        EXPECT_EQ (p.getNameBox().getText(), row.name);
        const auto values = p.collectValues();
        EXPECT_EQ (values.category, row.category) << "a category not in the list shows and saves the first";
        EXPECT_EQ (values.tags, row.tags);
    }

    // Hundreds of tags: the chips stop inside the field and the marker counts the rest.
    auto& p = open ({ "Many", "User", many, {} });
    int visible = 0;
    const auto rects = p.chipBounds (visible);
    EXPECT_GT (visible, 2);
    EXPECT_LT (visible, 300);
    EXPECT_EQ (rects.size(), (size_t) visible + 2) << "chips, the marker, + ADD TAG";
    EXPECT_LE (rects.back().getRight(), p.tagsBounds().getRight() - 5.0f);
    EXPECT_EQ (rects[(size_t) visible].getWidth(), 34.0f);
    EXPECT_EQ (p.getDescriptionBox().getText(), "");
}

// Recomputes the stop rule. Chips start 5 px in and are the ceiling of the upper-cased text width
// plus 26, with gaps of 6. A chip is shown only if the add chip, its text width plus 16, still
// fits after it, plus 40 px for a marker unless this is the last tag.
TEST_F (MetaPlate, ChipStopRuleReservesTheMarkerExceptForTheLastTag)
{
    // Tags that exactly fill the row: the last one needs no room for a marker, the others do.
    auto& p = open ({ "x", "User", { "aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd" }, {} });
    int visible = 0;
    const auto rects = p.chipBounds (visible);
    const auto field = p.tagsBounds();
    auto x = field.getX() + 5.0f;
    const auto addWidth = std::ceil (PresetMetaPlate::textWidth (PresetMetaPlate::chipFont(), "+ ADD TAG")) + 16.0f;
    int expected = 0;
    for (int i = 0; i < p.getTags().size(); ++i)
    {
        const auto w = std::ceil (PresetMetaPlate::textWidth (PresetMetaPlate::chipFont(), p.getTags()[i].toUpperCase())) + 26.0f;
        if (x + w + 6.0f + addWidth + (i == p.getTags().size() - 1 ? 0.0f : 40.0f) > field.getRight() - 5.0f)
            break;
        x += w + 6.0f;
        ++expected;
    }
    EXPECT_EQ (visible, expected);
    EXPECT_EQ (rects.back().getWidth(), addWidth);
    // The first chip sits 5 px inside the field's top-left corner and is 20 px tall.
    EXPECT_EQ (rects.front(), juce::Rectangle<float> (field.getX() + 5.0f, field.getY() + 5.0f, rects.front().getWidth(), 20.0f));
}

namespace
{
// The steps one table row may take; Action's text is read only by type and paste.
enum class Step { openEntry, type, paste, returnKey, escapeKey, tabKey, pressChip0, pressRightOfEntry, pressSave };
struct Action
{
    Step step;
    juce::String text {};
};
}

// Each row lists the starting tags, the steps, then what must hold afterwards. Trailing fields
// default to not closing, no saves and no limit note, so most rows give only the first six. For
// example, "loud," commits loud and leaves "soft" in the entry, and SAVE then saves a, loud and
// soft together.
TEST_F (MetaPlate, TagEntryEventSequences)
{
    const struct Row
    {
        const char* what;
        juce::StringArray initial;
        std::vector<Action> actions;
        juce::StringArray tags;
        bool entryOpen;
        juce::String entryText;
        bool closes = false;
        int saves = 0;
        juce::StringArray savedTags {};
        bool limitShown = false;
    } table[] = {
        { "comma commits", {}, { { Step::openEntry }, { Step::type, "warm," } }, { "warm" }, true, "" },
        { "two at once", {}, { { Step::openEntry }, { Step::type, "Dark, #Wide," } }, { "dark", "wide" }, true, "" },
        { "empty tokens", {}, { { Step::openEntry }, { Step::type, ",,# ,   ," } }, {}, true, "" },
        { "Return commits", {}, { { Step::openEntry }, { Step::type, "air" }, { Step::returnKey } }, { "air" }, true, "" },
        { "Return on nothing saves", { "x" }, { { Step::openEntry }, { Step::returnKey } }, { "x" }, true, "", true, 1, { "x" } },
        { "Escape clears spaces", {}, { { Step::openEntry }, { Step::type, "  " }, { Step::escapeKey } }, {}, true, "" },
        { "Escape on nothing closes", {}, { { Step::openEntry }, { Step::escapeKey } }, {}, true, "", true },
        { "Tab takes bass", {}, { { Step::openEntry }, { Step::type, "b" }, { Step::tabKey } }, { "bass" }, true, "" },
        { "bass present: bright", { "bass" }, { { Step::openEntry }, { Step::type, "B" }, { Step::tabKey } }, { "bass", "bright" }, true, "" },
        { "no suggestion: Tab moves on and keeps the text", {}, { { Step::openEntry }, { Step::type, "bright" }, { Step::tabKey } },
          { "bright" }, false, "" },
        { "press right of the entry", {}, { { Step::openEntry }, { Step::type, "bu" }, { Step::pressRightOfEntry } }, { "bus" }, false, "" },
        { "press on a chip", { "drums", "punchy" }, { { Step::openEntry }, { Step::type, "kick" }, { Step::pressChip0 } }, { "punchy", "kick" }, false, "" },
        { "SAVE takes the entry's text", { "a" }, { { Step::openEntry }, { Step::type, "loud," }, { Step::type, "soft" }, { Step::pressSave } },
          { "a", "loud" }, true, "soft", true, 1, { "a", "loud", "soft" } },
        { "32 characters at most", {}, { { Step::openEntry }, { Step::type, juce::String::repeatedString ("x", 40) } }, {}, true,
          juce::String::repeatedString ("x", 32), false, 0, {}, true },
        { "a comma after a full tag adds it", {}, { { Step::openEntry }, { Step::type, juce::String::repeatedString ("x", 40) + "," } },
          { juce::String::repeatedString ("x", 32) }, true, "" },
        { "a pasted tag is cut, and says so", {}, { { Step::openEntry }, { Step::paste, juce::String::repeatedString ("y", 38) } }, {}, true,
          juce::String::repeatedString ("y", 32), false, 0, {}, true },
        { "then a comma adds it", {}, { { Step::openEntry }, { Step::paste, juce::String::repeatedString ("y", 38) }, { Step::type, "," } },
          { juce::String::repeatedString ("y", 32) }, true, "" },
        { "a pasted list is cut tag by tag", {}, { { Step::openEntry }, { Step::paste, juce::String::repeatedString ("z", 40) + ", Bass," } },
          { juce::String::repeatedString ("z", 32), "bass" }, true, "", false, 0, {}, true },
        { "up to 32 is taken whole", {}, { { Step::openEntry }, { Step::paste, juce::String::repeatedString ("w", 31) }, { Step::type, "v" } }, {},
          true, juce::String::repeatedString ("w", 31) + "v", false, 0, {}, true },
        { "a short tag says nothing", {}, { { Step::openEntry }, { Step::type, "warm" } }, {}, true, "warm" },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        auto& p = open ({ "Name", "User", row.initial, {} }, false, suggestedTags, &plain());
        for (const auto& a : row.actions)
        {
            // A step may close the plate, for example Escape or Return on an empty entry; later
            // steps would then reach a deleted plate, so they are skipped.
            if (plate == nullptr)
                break;
            switch (a.step)
            {
                // The entry must be open and focused, or later typed keys would go elsewhere.
                case Step::openEntry:         openEntry(); ASSERT_TRUE (p.isTagEntryOpen()); ASSERT_TRUE (p.getTagBox().hasKeyboardFocus (false)); break;
                case Step::type:              type (a.text); break;
                // A paste inserts at the caret without key events; the pump lets the plate react,
                // including the 32-character cut, before the next step.
                case Step::paste:             p.getTagBox().insertTextAtCaret (a.text); GuiRig::pump (30); break;
                case Step::returnKey:         key (juce::KeyPress (juce::KeyPress::returnKey)); break;
                case Step::escapeKey:         key (juce::KeyPress (juce::KeyPress::escapeKey)); break;
                case Step::tabKey:            key (juce::KeyPress (juce::KeyPress::tabKey)); break;
                case Step::pressChip0:        pressOn (chips (p)[0]); break;
                // A press 20 px right of the entry, on its vertical centre, outside the tag box.
                case Step::pressRightOfEntry: peerinput::press (p, { p.getTagBox().getRight() + 20.0f, p.getTagBox().getBounds().toFloat().getCentreY() }); break;
                case Step::pressSave:         pressOn (p.saveBounds()); break;
            }
        }
        ASSERT_EQ ((int) saves.size(), row.saves);
        // Only the first save's tags are compared; no row expects more than one save.
        if (row.saves > 0)
        {
            EXPECT_EQ (saves[0].tags, row.savedTags);
        }
        // A closing row checks only that the plate went; its tags and entry are not read, since
        // the plate is deleted.
        if (row.closes)
        {
            GuiRig::pumpUntil ([this] { return plate == nullptr; });
            EXPECT_EQ (plate, nullptr) << "closed and deleted";
            continue;
        }
        ASSERT_NE (plate, nullptr);
        GuiRig::pumpUntil ([&] { return p.isTagEntryOpen() == row.entryOpen; }, 2000); // focus loss is reported later
        EXPECT_EQ (p.getTags(), row.tags);
        EXPECT_EQ (p.isTagEntryOpen(), row.entryOpen);
        // The tag box is visible exactly while the entry is open.
        EXPECT_EQ (p.getTagBox().isVisible(), row.entryOpen);
        EXPECT_EQ (p.getTagBox().getText(), row.entryText) << p.getTags().joinIntoString ("|");
        EXPECT_EQ (p.showsTagLimit(), row.limitShown);
    }
}

// After close, submit and a second close are no-ops: no save is reported and the typed text never
// becomes a tag, yet the plate is still deleted by its posted call.
TEST_F (MetaPlate, NothingRunsOnceClosing)
{
    // Hiding moves the focus out of an open entry: its text is neither committed nor saved.
    auto& p = open ({ "Name", "User", {}, {} });
    openEntry();
    type ("late");
    p.close();
    EXPECT_FALSE (p.isVisible());
    p.submit();
    p.close();
    EXPECT_TRUE (saves.empty());
    EXPECT_TRUE (p.getTags().isEmpty());
    GuiRig::pumpUntil ([this] { return plate == nullptr; });
    EXPECT_EQ (plate, nullptr);
}

TEST_F (MetaPlate, PressesOnTheCard)
{
    // "Nope" is not in the category list. The hover values below are the plate's own codes for the
    // category, add chip and a chip.
    auto& p = open ({ "Name", "Nope", { "one", "two" }, {} });

    peerinput::hover (p, p.categoryBounds().getCentre());
    EXPECT_EQ (p.getHover(), 4);
    peerinput::hover (p, p.addChipBounds().getCentre());
    EXPECT_EQ (p.getHover(), 3);
    peerinput::hover (p, chips (p)[1].getCentre());
    EXPECT_EQ (p.getHover(), 11);

    // A press beside the card does nothing; a press on free room in the tags field opens the entry.
    peerinput::press (p, { 5.0f, 5.0f });
    EXPECT_FALSE (p.isTagEntryOpen());
    // 3 px inside the tags field's right edge is free room past the chips, so the entry opens
    // there.
    peerinput::press (p, { p.tagsBounds().getRight() - 3.0f, p.tagsBounds().getCentreY() });
    EXPECT_TRUE (p.isTagEntryOpen());

    // The cross removes its chip.
    const auto chip = chips (p)[0];
    // A point 9 px in from a chip's right edge hits its cross, removing that chip, "one".
    peerinput::press (p, { chip.getRight() - 9.0f, chip.getCentreY() });
    EXPECT_EQ (p.getTags(), juce::StringArray ("two"));

    // The category menu opens inside the plate, scaled with it, and its item sets the category.
    p.selectCategory (99);
    EXPECT_EQ (p.getCategoryIndex(), 2);
    p.selectCategory (-4);
    EXPECT_EQ (p.getCategoryIndex(), 0);
    pressOn (p.categoryBounds());
    // The category menu window is added as a child of the plate, raising its child count above 3.
    GuiRig::pumpUntil ([&] { return p.getNumChildComponents() > 3; });
    EXPECT_GT (p.getNumChildComponents(), 3) << "the menu window is a child of the plate";

    // Cancel closes and deletes the plate without reporting a save.
    pressOn (p.cancelBounds());
    GuiRig::pumpUntil ([this] { return plate == nullptr; });
    EXPECT_EQ (plate, nullptr);
    EXPECT_TRUE (saves.empty());
}

// Destroying the parent deletes an open plate at once, and its save callback never runs.
TEST_F (MetaPlate, ParentGoneTakesThePlateAlong)
{
    // While open: deleted at once, nothing saved.
    auto parent = std::make_unique<juce::Component>();
    parent->setBounds (0, 0, 600, 400);
    view().addAndMakeVisible (*parent);
    bool saved = false;
    plate = PresetMetaPlate::show (*parent, "Edit preset", false, { "n", "User", {}, {} }, {},
                                   [&saved] (const PresetMetaPlate::Values&) { saved = true; }, 1.0f);
    parent.reset();
    EXPECT_EQ (plate, nullptr);
    EXPECT_FALSE (saved);

    // Closed, with its deletion still posted, when the parent goes: the posted call finds nothing.
    parent = std::make_unique<juce::Component>();
    parent->setBounds (0, 0, 600, 400);
    view().addAndMakeVisible (*parent);
    plate = PresetMetaPlate::show (*parent, "Edit preset", false, {}, {}, {}, 1.0f);
    // With the category menu open and close called twice, the parent goes before the posted
    // deletion runs; that call must then find nothing to delete. The menus are dismissed
    // afterwards so no popup outlives the test.
    plate->showCategoryMenu();
    plate->close();
    plate->close();
    parent.reset();
    EXPECT_EQ (plate, nullptr);
    GuiRig::pump (80);
    juce::PopupMenu::dismissAllActiveMenus();
    GuiRig::pump (30);
}

TEST_F (MetaPlate, Screenshot)
{
    // Eleven tags overflow the field, so the screenshot includes the marker; "ta" completes to
    // "tape" from the suggested tags, and the hover over SAVE is part of the picture.
    juce::StringArray tags { "drums", "punchy", "parallel", "room", "vintage", "glue", "bright", "snare", "kick", "wide", "warm" };
    auto& p = open ({ "Crushed Room", "Drums", tags, "Parallel smash for room mics, tucked under the close kit." }, false,
                    { "bass", "bright", "bus", "tape" });
    openEntry();
    type ("ta");
    int visible = 0;
    p.chipBounds (visible);
    EXPECT_LT (visible, tags.size()) << "the screenshot shows the overflow marker";
    EXPECT_EQ (p.tagSuggestion(), "tape");
    peerinput::hover (p, p.saveBounds().getCentre());

    const auto file = rig.snapshot ("meta-plate");
    EXPECT_TRUE (file.existsAsFile());
}

// A tag that reaches its 32 characters, typed or pasted, shows the limit above the field; a comma still adds it. The
// plate repaints only what each step changes, and the window shows what a fresh paint of it shows at every step.
// Screenshots of the window as shown, at 100 and 200 %: meta-plate-tag-limit-<size>, meta-plate-tag-limit-added-<size>.
TEST (MetaPlateTagLimit, TheFullEntrySaysSoAtEverySize)
{
    // Each size gets its own rig, so every step below is checked at 100 % and 200 %.
    for (const auto size : { 1.0f, 2.0f })
    {
        const auto percent = juce::String (juce::roundToInt (size * 100.0f));
        SCOPED_TRACE (percent + " %");
        GuiRig rig (size);
        auto& editor = rig.openEditor();
        editor.showSaveAs();
        PresetMetaPlate* p = nullptr;
        // The plate is looked for among the view's children until the save-as plate appears there.
        GuiRig::pumpUntil ([&]
        {
            for (auto* child : editor.getView().getChildren())
                if (auto* plate = dynamic_cast<PresetMetaPlate*> (child))
                    p = plate;
            return p != nullptr;
        });
        ASSERT_NE (p, nullptr);
        peerinput::press (*p, p->addChipBounds().getCentre());
        ASSERT_TRUE (p->isTagEntryOpen());
        // staleOnScreen is checked after each step; 0 is required each time.
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the entry opened";

        p->getTagBox().insertTextAtCaret ("a-long-tag-name-pasted-from-a-track-list");
        GuiRig::pump (50);
        // The 40-character paste keeps only its first 32 characters, and the limit note appears.
        EXPECT_EQ (p->getTagBox().getText(), "a-long-tag-name-pasted-from-a-tr");
        EXPECT_TRUE (p->showsTagLimit());
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the note shown";
        GuiRig::saveScreenshot (rig.onScreen(), "meta-plate-tag-limit-" + percent);

        // The comma commits the full tag and the entry starts empty, so the note goes.
        peerinput::type (*p, ",");
        EXPECT_EQ (p->getTags(), juce::StringArray ("a-long-tag-name-pasted-from-a-tr"));
        EXPECT_FALSE (p->showsTagLimit()) << "the next tag starts empty";
        peerinput::hover (*p, chips (*p)[0].getCentre());
        EXPECT_EQ (p->getHover(), 10);
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the chip added, the note gone, the chip lit";
        GuiRig::saveScreenshot (rig.onScreen(), "meta-plate-tag-limit-added-" + percent);

        peerinput::hover (*p, p->saveBounds().getCentre());
        // A press on a chip's centre removes it, as the pressChip0 row also shows, leaving no tags
        // while SAVE is hovered.
        peerinput::press (*p, chips (*p)[0].getCentre());
        EXPECT_TRUE (p->getTags().isEmpty());
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the chip removed, SAVE lit";

        // The rest of what the plate repaints in parts: a suggestion, Escape, the entry closing, the category lit.
        peerinput::press (*p, p->addChipBounds().getCentre());
        // "sn" has a suggestion here because a tag starting with it was added while the plate was
        // open, and none of the fixture's suggested tags exist in this rig.
        peerinput::type (*p, "sn");
        ASSERT_TRUE (p->tagSuggestion().isNotEmpty());
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the suggestion shown";
        peerinput::key (*p, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the entry cleared";
        // Pressing DESCRIPTION takes the focus from the entry, which closes only once the focus
        // loss arrives, hence the wait.
        peerinput::press (*p, p->getDescriptionBox().getBounds().toFloat().getCentre());
        GuiRig::pumpUntil ([p] { return ! p->isTagEntryOpen(); });
        peerinput::hover (*p, p->categoryBounds().getCentre());
        EXPECT_EQ (p->getHover(), 4);
        EXPECT_EQ (rig.staleOnScreen(), 0) << "the entry closed, DESCRIPTION focused, CATEGORY lit";
    }
}
