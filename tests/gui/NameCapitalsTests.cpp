#include "GuiRig.h"
#include "KitTestSupport.h"
#include "PeerInput.h"
#include "dsp/match/MatchAnalyser.h"
#include "ostival/ui/ScreenPainter.h"
#include "vesk/ui/PresetMetaPlate.h"
#include "vesk/ui/SymbolText.h"

#include <gtest/gtest.h>

using ostival::ui::ScreenPainter;
using vesk::PresetMetaPlate;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct Name
{
    const char* what;
    const char* typed;
    const char* shown;          // where no installed font has Georgian capitals
    const char* shownMtavruli;  // where one has them
};

// A reference file and a tag of each name, as a user names them.
const Name names[] = {
    { "georgian", "თბილისი მიქსი", "თბილისი მიქსი", "ᲗᲑᲘᲚᲘᲡᲘ ᲛᲘᲥᲡᲘ" },
    { "armenian", "Երևան", "ԵՐԵՒԱՆ", "ԵՐԵՒԱՆ" },
    { "mixed", "Köln თბილისი Москва", "KÖLN თბილისი МОСКВА", "KÖLN ᲗᲑᲘᲚᲘᲡᲘ МОСКВА" },
};

/** A reference spectrum, learnt once for every installation under any file name. */
struct Reference
{
    std::vector<double> spectrum;
    int frames = 0;

    static const Reference& get()
    {
        static const Reference reference = []
        {
            Reference r;
            juce::AudioBuffer<float> noise (2, 96000);
            juce::Random random (5);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (ch, i, random.nextFloat() - 0.5f);
            r.frames = quarel::MatchAnalyser::learnBuffer (noise, r.spectrum);
            return r;
        }();
        return reference;
    }
};

/** The editor at a size, ready to install the reference under any file name. */
class NameCapitals
{
public:
    explicit NameCapitals (float uiSize) : rig (uiSize), editor (rig.openEditor())
    {
        GuiRig::pump (100);
    }

    juce::String statusLineFor (const juce::String& fileName)
    {
        const auto& reference = Reference::get();
        EXPECT_TRUE (rig.processor.installReferenceSpectrum (reference.spectrum, reference.frames, GuiRig::sampleRate, fileName).wasOk());
        return ScreenPainter (editor.getPanel()).matchStatusLine();
    }

    /** The SAVE AS plate, opened once at this size, with name pasted as the preset's name and into the tag entry,
        committed with a comma; the chip of the name before is taken off first, as a user does. */
    PresetMetaPlate& plateNaming (const juce::String& name)
    {
        if (plate() == nullptr)
        {
            editor.showSaveAs();
            GuiRig::pumpUntil ([this] { return plate() != nullptr; });
        }
        auto& p = *plate();
        for (auto left = p.getTags().size(); --left >= 0;)
        {
            int visible = 0;
            const auto chips = p.chipBounds (visible);
            if (visible > 0)
                peerinput::press (p, chips.front().getCentre());
        }
        p.getNameBox().selectAll();
        p.getNameBox().insertTextAtCaret (name);
        peerinput::press (p, p.addChipBounds().getCentre());
        p.getTagBox().insertTextAtCaret (name);
        peerinput::type (p, ",");
        return p;
    }

    PresetMetaPlate* plate() const
    {
        for (auto* child : editor.getView().getChildren())
            if (auto* p = dynamic_cast<PresetMetaPlate*> (child); p != nullptr && ! p->isClosing())
                return p;
        return nullptr;
    }

    /** Saves the part of the editor that area of component covers, as shown. */
    void snapshot (juce::Component& component, juce::Rectangle<float> area, const juce::String& name)
    {
        const auto shown = editor.getLocalArea (&component, area).getSmallestIntegerContainer();
        GuiRig::saveScreenshot (editor.createComponentSnapshot (shown, true, 1.0f), name);
    }

    GuiRig rig;
    QuarelEditor& editor;
};
}

// A name whose capitals no installed font draws stays as typed; a capital that is two letters is written as two.
// Screenshots at 100 and 200 %: name-capitals-<status|plate>-<name>-<size>.
TEST (NameCapitals, NamesInTheStatusLineAndOnTheSaveAsPlateAreNeverBoxes)
{
    const auto mtavruli = ! vesk::lacksGlyph (ScreenPainter::statusFont(), 0x1c91);
    const auto shown = [mtavruli] (const Name& name) { return utf8 (mtavruli ? name.shownMtavruli : name.shown); };
    for (const auto size : { 1.0f, 2.0f })
    {
        NameCapitals at (size);
        const auto percent = juce::String (juce::roundToInt (size * 100.0f));
        SCOPED_TRACE (percent + " %");
        const auto statusStrip = ScreenPainter::readGeometry().rect.withHeight (24.0f);
        for (const auto& name : names)
        {
            const auto line = at.statusLineFor (utf8 (name.typed) + ".wav");
            EXPECT_EQ (line, "MATCH  REF " + shown (name));
            EXPECT_EQ (boxedLetters (ScreenPainter::statusFont(), line), juce::String());
            at.snapshot (at.editor.getPanel(), statusStrip, "name-capitals-status-" + juce::String (name.what) + "-" + percent);

            // The plate's NAME field shows the name as typed, its tag chip in capitals.
            auto& p = at.plateNaming (utf8 (name.typed));
            ASSERT_EQ (p.getTags().size(), 1);
            EXPECT_EQ (p.chipText (0), shown (name));
            EXPECT_EQ (boxedLetters (PresetMetaPlate::chipFont(), p.chipText (0)), juce::String());
            EXPECT_EQ (p.getNameBox().getText(), utf8 (name.typed));
            at.snapshot (p, p.cardBounds(), "name-capitals-plate-" + juce::String (name.what) + "-" + percent);
        }
        if (auto* p = at.plate())
            p->close();
        GuiRig::pumpUntil ([&at] { return at.plate() == nullptr; });
    }
}
