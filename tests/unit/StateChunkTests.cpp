/*
 * Tests the host state chunk: a 4-byte magic, a little-endian 32-bit length, the UTF-8 XML text
 * and a closing zero byte. The helpers build such blocks by hand, with an optional forced length
 * or magic, and pull the XML back out. They save through getStateInformation and restore through
 * Platform::restoreState so that its accept or reject result can be checked. The tests cover the
 * exact layout and byte-for-byte round trips, unknown PARAM entries carried on, rejected data
 * changing nothing, accepted data being cleaned, a restore from another thread, and bit-exact
 * round trips over many seeds.
 */
#include <gtest/gtest.h>

#include "PlatformTestSupport.h"
#include "ostival/platform/Platform.h"

#include <cstring>
#include <optional>
#include <random>

// The host state: one XML block holding every parameter, the preset name and origin, the interface scale
// and the MIDI map; what a host hands back is checked and cleaned before anything is applied.
namespace
{
// Writes the magic as exactly 4 bytes, then the length field, the text bytes and one zero byte, so
// "x" gives a 10-byte block. lengthField replaces only the stored length, not the text written,
// which is how the tests build headers that disagree with their content.
juce::MemoryBlock container (const juce::String& text, std::optional<int> lengthField = {}, const char* magic = "VC2!")
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write (magic, 4);
    const auto utf8 = text.toRawUTF8();
    // strlen counts UTF-8 bytes, not characters, so the length matches what the next write puts
    // out.
    const auto length = (int) std::strlen (utf8);
    out.writeInt (lengthField.value_or (length));
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    // For a stream writing into an external block, flush trims the block to the bytes written, so
    // the returned size is exact.
    out.flush();
    return block;
}

// Restarts the search one character past each hit, so overlapping matches are counted too.
int occurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++count;
    return count;
}

juce::String xmlOf (const juce::MemoryBlock& block)
{
    // Skips the 8-byte header and drops the closing zero, which is why 9 is subtracted. It expects
    // a block of at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::MemoryBlock save (QuarelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

bool restore (QuarelProcessor& p, const juce::MemoryBlock& block)
{
    // Goes straight to the platform so that the caller sees whether the chunk was accepted or
    // rejected.
    return p.getPlatform().restoreState (block.getData(), (int) block.getSize());
}

juce::Array<juce::RangedAudioParameter*> rangedParameters (QuarelProcessor& p)
{
    juce::Array<juce::RangedAudioParameter*> result;
    // Keeps only ranged parameters, in getParameters order, so that two value lists from different
    // processors line up index by index.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged);
    return result;
}

std::vector<float> values (QuarelProcessor& p)
{
    std::vector<float> result;
    // Normalised values, so an equality check on two of these vectors is an exact per-parameter
    // comparison.
    for (auto* parameter : rangedParameters (p))
        result.push_back (parameter->getValue());
    return result;
}

// Every parameter away from its default, a factory program, a map and a scale.
void makeStateA (QuarelProcessor& p, unsigned seed)
{
    // A fixed seed makes every state reproducible, and different seeds give different states.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : rangedParameters (p))
    {
        // A two-step or boolean parameter goes to the end opposite its default. A continuous one
        // whose snapped target lands within 1e-3 of the default is moved to 0.9 or 0.1 instead, so
        // no parameter ends up at its default.
        float target = unit (random);
        if (parameter->getNumSteps() <= 2 || parameter->isBoolean())
            target = parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
        else if (std::abs (parameter->convertTo0to1 (parameter->convertFrom0to1 (target)) - parameter->getDefaultValue()) < 1.0e-3f)
            target = target < 0.5f ? 0.9f : 0.1f;
        parameter->setValueNotifyingHost (target);
    }
    auto& platform = p.getPlatform();
    platform.setPresetIdentity ({ "Vocal Presence", ostival::PresetSource::factory, 0 }, false);
    // The two mappings are cc 7 then cc 64, the order the first test expects at the end of the
    // saved XML.
    platform.midiLearn.loadFromTree (juce::ValueTree::fromXml ("<MIDI><CC cc=\"7\" param=\"drive\"/><CC cc=\"64\" param=\"mix\"/></MIDI>"));
    platform.setUiSize (1.5f);
}

// The trailing space is part of what a save writes before the root element.
const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// By default the root carries the version, the preset name X and the factory bank. Passing an
// empty string gives a root with no attributes at all.
juce::MemoryBlock chunk (const juce::String& body, const juce::String& rootAttributes = "stateVersion=\"1\" version=\"1.0.1\" presetName=\"X\" presetBank=\"factory\"")
{
    return container (header + "<QUAREL " + rootAttributes + ">" + body + "</QUAREL>");
}

juce::String param (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}
}

TEST (StateChunk, TheBlockHoldsEverythingInOrderAndComesBackByteForByte)
{
    QuarelProcessor a;
    makeStateA (a, 1);
    const auto before = values (a);
    const auto s1 = save (a);

    const auto* bytes = static_cast<const juce::uint8*> (s1.getData());
    // Checked before any byte is read, so that the header and trailer reads below stay inside the
    // block.
    ASSERT_GT (s1.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The stored length equals the block size minus the 8 header bytes and the 1 closing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), s1.getSize() - 9);
    EXPECT_EQ (bytes[s1.getSize() - 1], 0);

    const auto xml = xmlOf (s1);
    // The root attributes come in a fixed order, with uiSize last, followed at once by the first
    // PARAM.
    EXPECT_TRUE (xml.startsWith (header + "<QUAREL stateVersion=\"1\" version=\"1.0.1\" presetName=\"Vocal Presence\" "
                                          "presetBank=\"factory\" uiSize=\"1.5\"><PARAM id=\"")) << xml;
    EXPECT_FALSE (xml.containsChar ('\n'));
    // The whole text sits on one line and holds exactly 61 PARAM elements.
    EXPECT_EQ (occurrences (xml, "<PARAM id="), 61);
    EXPECT_TRUE (xml.endsWith ("<MIDI><CC cc=\"7\" param=\"drive\"/><CC cc=\"64\" param=\"mix\"/></MIDI></QUAREL>")) << xml;

    // The used processor carries a different seeded state, an empty map, a user preset, an edited
    // gain and a selected slot, so the restore must overwrite or clear each of these.
    QuarelProcessor fresh, used;
    makeStateA (used, 2);
    used.getPlatform().midiLearn.loadFromTree ({});
    used.getPlatform().setPresetIdentity ({ "Mine", ostival::PresetSource::user, 0 }, false);
    setPlain (used, "a1Gain", 7.0f);
    used.getPlatform().selectSlot (1);

    for (auto* p : { &fresh, &used })
    {
        ASSERT_TRUE (restore (*p, s1));
        auto& platform = p->getPlatform();
        EXPECT_EQ (values (*p), before);
        EXPECT_EQ (platform.presetIdentity(), (ostival::Platform::PresetIdentity { "Vocal Presence", ostival::PresetSource::factory, 0 }));
        // The program number comes from the restored identity; a processor that held program 0
        // before the restore still reports 19.
        EXPECT_EQ (platform.getCurrentProgram(), 19);
        EXPECT_FLOAT_EQ (platform.uiSize(), 1.5f);
        EXPECT_EQ (platform.midiLearn.ccFor ("drive"), 7);
        EXPECT_EQ (platform.midiLearn.ccFor ("mix"), 64);
        // Restoring leaves both slots empty and the undo history empty.
        EXPECT_FALSE (platform.slot (0).filled || platform.slot (1).filled);
        EXPECT_FALSE (platform.canUndo());
        // Saving again must reproduce the original bytes exactly, including the attribute order
        // and the number text.
        EXPECT_EQ (save (*p), s1);
    }
}

TEST (StateChunk, RestoredTextIsWrittenBackWhileTheParameterSitsOnIt)
{
    QuarelProcessor p;
    // The gone entry has no matching parameter, and OTHER is an element the chunk does not know.
    ASSERT_TRUE (restore (p, chunk (param ("a1Gain", "2.50") + param ("gone", "1") + "<OTHER id=\"x\"/>")));
    EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), 2.5f);
    auto xml = xmlOf (save (p));
    // The original text 2.50 is written back as long as the value still equals it, followed by a
    // norm attribute.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"a1Gain\" value=\"2.50\" norm=")) << xml;
    // Unknown PARAM entries are kept and written after the known ones, just before the MIDI
    // element, which is written even when the map is empty.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"gone\" value=\"1\"/><MIDI/>")) << "unknown values travel on, after the known ones";
    EXPECT_FALSE (xml.contains ("OTHER"));

    // Once the value changes, the text is rewritten from the new value, here 3.0.
    setPlain (p, "a1Gain", 3.0f);
    xml = xmlOf (save (p));
    EXPECT_TRUE (xml.contains ("<PARAM id=\"a1Gain\" value=\"3.0\" norm=")) << xml;
}

TEST (StateChunk, RejectedDataChangesNothing)
{
    // A bare root with no attributes, so any rejection below comes from the framing or the XML,
    // not from this text.
    const auto good = header + "<QUAREL>" + param ("a1Gain", "5") + "</QUAREL>";
    juce::MemoryBlock randomBytes (300);
    juce::Random (7).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    // Only the 8-byte header is left, with no text and no closing zero.
    const juce::MemoryBlock eightBytes = [] { auto b = container ("x"); b.setSize (8); return b; }();
    const juce::MemoryBlock empty;

    // Each row is malformed in exactly one way: the framing, the header's length against the text,
    // a truncated root start tag, a non-XML text or a wrong root name.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> rows {
        { "empty", empty },
        { "8 bytes", eightBytes },
        { "reversed magic", container (good, {}, "!2CV") },
        { "length 0", container (good, 0) },
        { "negative length", container (good, -5) },
        { "cut mid-element", container (good.substring (0, good.length() - 14)) },
        // The header's length against the bytes present: JUCE's reader would take a text that ends inside
        // the root's start tag for a whole document, and the host would hear that its project loaded.
        { "length beyond the block", container (good, 100000) },
        { "cut inside the root's start tag", [&] { auto b = chunk (param ("a1Gain", "5")); b.setSize (8 + 64); return b; }() },
        { "cut, then padded with zeros to its length", [&] { auto b = chunk (param ("a1Gain", "5")); std::memset (static_cast<char*> (b.getData()) + 8 + 64, 0, b.getSize() - 8 - 64); return b; }() },
        { "length short of the text", container (good, good.length() - 10) },
        // Cut before the header was written, so the length matches: only the root's missing end can tell.
        { "text cut inside the root's start tag", container (header + "<QUAREL stateVersion=\"1\" presetBank=\"factory\"") },
        { "not XML", container ("hello there, not a state") },
        { "root FOO", container (header + "<FOO>" + param ("a1Gain", "5") + "</FOO>") },
        { "random", randomBytes },
    };

    // Each row gets a fresh processor in a seeded state, so a rejected restore must leave both its
    // values and its saved bytes identical to before.
    for (const auto& [name, block] : rows)
    {
        QuarelProcessor p;
        makeStateA (p, 3);
        const auto before = values (p);
        const auto saved = save (p);
        EXPECT_FALSE (p.getPlatform().restoreState (block.getData(), (int) block.getSize())) << name;
        EXPECT_EQ (values (p), before) << name;
        EXPECT_EQ (save (p), saved) << name;
    }
}

TEST (StateChunk, AcceptedDataIsCleanedBeforeItApplies)
{
    struct Row
    {
        const char* name;
        juce::MemoryBlock block;
        std::function<void (QuarelProcessor&)> check;
    };
    // Returns a check that reads a1Gain as a plain value.
    const auto a1 = [] (float expected) {
        return [expected] (QuarelProcessor& p) { EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), expected); };
    };
    // The prefix has no closing tag, so each row chooses what follows the root.
    const auto statePrefix = header + "<QUAREL presetName=\"X\">" + param ("a1Gain", "6");

    // Every row is accepted, but the restore cleans what it applies. Bytes after the root or after
    // the zero are ignored, and non-finite or non-numeric values give 0 here. Out-of-range values
    // are clamped, and the bank name must be exactly "user". The scale is limited to 0.75 to 2,
    // and a negative scale keeps the current one. Missing MIDI clears the map, and bad controllers
    // or unknown parameters are dropped.
    const std::vector<Row> rows {
        { "trailing garbage", container (statePrefix + "</QUAREL>\x01garbage<<"), a1 (6.0f) },
        { "the closing zero byte cut off", [&] { auto b = container (statePrefix + "</QUAREL>"); b.setSize (b.getSize() - 1); return b; }(), a1 (6.0f) },
        // JUCE's VST3 wrapper appends its own data after ours, and hands it on when a cut has damaged it.
        { "bytes after the closing zero", [&] { auto b = container (statePrefix + "</QUAREL>"); b.append ("\0\0\0\0JUCEPriv", 12); return b; }(), a1 (6.0f) },
        { "nan gives the default", chunk (param ("a1Gain", "nan")), a1 (0.0f) },
        { "inf gives the default", chunk (param ("a1Gain", "inf")), a1 (0.0f) },
        { "1e39 is infinite as a float", chunk (param ("a1Gain", "1e39")), a1 (0.0f) },
        { "text reads as 0", chunk (param ("a1Gain", "abc") + param ("drive", "abc")),
          [] (QuarelProcessor& p) { EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), 0.0f); EXPECT_FLOAT_EQ (plainOf (p, "drive"), 0.0f); } },
        { "clamped, not snapped", chunk (param ("a1Gain", "1e9") + param ("drive", "-1e9") + param ("hpfA", "3.4")),
          [] (QuarelProcessor& p) {
              // 1e9 clamps to the top of the a1Gain range, and the saved text is rewritten from
              // the clamped value rather than kept as 1e9.
              EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), 20.0f);
              EXPECT_FLOAT_EQ (plainOf (p, "drive"), 0.0f);
              EXPECT_FLOAT_EQ (plainOf (p, "hpfA"), 3.0f);
              EXPECT_TRUE (xmlOf (save (p)).contains ("<PARAM id=\"a1Gain\" value=\"20.0\" norm="));
          } },
        { "bank compared exactly", chunk ({}, "presetName=\"Mine\" presetBank=\"User\""),
          [] (QuarelProcessor& p) { EXPECT_EQ (p.getPlatform().presetSource(), ostival::PresetSource::factory); } },
        { "user bank", chunk ({}, "presetName=\"Mine\" presetBank=\"user\""),
          [] (QuarelProcessor& p) {
              EXPECT_EQ (p.getPlatform().presetSource(), ostival::PresetSource::user);
              EXPECT_EQ (p.getPlatform().getCurrentProgram(), 0);
          } },
        { "no name gives Init", chunk ({}, ""), [] (QuarelProcessor& p) { EXPECT_EQ (p.getPlatform().presetName(), "Init"); } },
        { "empty name stays empty", chunk ({}, "presetName=\"\""), [] (QuarelProcessor& p) { EXPECT_EQ (p.getPlatform().presetName(), ""); } },
        { "uiSize 0.5", chunk ({}, "uiSize=\"0.5\""), [] (QuarelProcessor& p) { EXPECT_FLOAT_EQ (p.getPlatform().uiSize(), 0.75f); } },
        { "uiSize 3", chunk ({}, "uiSize=\"3\""), [] (QuarelProcessor& p) { EXPECT_FLOAT_EQ (p.getPlatform().uiSize(), 2.0f); } },
        { "uiSize -1 keeps the scale", chunk ({}, "uiSize=\"-1\""), [] (QuarelProcessor& p) { EXPECT_FLOAT_EQ (p.getPlatform().uiSize(), 1.25f); } },
        { "no MIDI clears the map", chunk ({}), [] (QuarelProcessor& p) { EXPECT_TRUE (p.getPlatform().midiLearn.mappings().empty()); } },
        { "bad and duplicate controllers",
          chunk ("<MIDI><CC cc=\"120\" param=\"mix\"/><CC cc=\"-1\" param=\"level\"/><CC cc=\"5\" param=\"nope\"/>"
                 "<CC cc=\"9\" param=\"drive\"/><CC cc=\"9\" param=\"a1Gain\"/></MIDI>"),
          [] (QuarelProcessor& p) {
              // cc 120, cc -1 and the unknown parameter are dropped. Of the two entries on cc 9,
              // only the later one, a1Gain, remains.
              const auto m = p.getPlatform().midiLearn.mappings();
              ASSERT_EQ (m.size(), 1u);
              EXPECT_EQ (m[0], (ostival::MidiLearn::Mapping { 9, "a1Gain" }));
          } },
        { "an older chunk leaves the rest alone", container (header + "<QUAREL>" + param ("drive", "7") + "</QUAREL>"),
          [] (QuarelProcessor& p) {
              EXPECT_FLOAT_EQ (plainOf (p, "drive"), 7.0f);
              // The chunk has no a1Gain entry, so the value set before the restore stays, and a
              // missing name gives Init.
              EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), -3.0f);
              EXPECT_EQ (p.getPlatform().presetName(), "Init");
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        QuarelProcessor p;
        // A known baseline of gain, scale and a one-entry map, so each check can tell whether the
        // restore changed it.
        setPlain (p, "a1Gain", -3.0f);
        p.getPlatform().setUiSize (1.25f);
        p.getPlatform().midiLearn.loadFromTree (juce::ValueTree::fromXml ("<MIDI><CC cc=\"1\" param=\"level\"/></MIDI>"));
        ASSERT_TRUE (restore (p, row.block));
        row.check (p);
    }
}

TEST (StateChunk, OffTheMessageThreadARemovedValueGivesTheDefaultAtOnce)
{
    QuarelProcessor p;
    setPlain (p, "a1Gain", -3.0f);
    setPlain (p, "drive", 8.0f);
    ASSERT_TRUE (p.getPlatform().canUndo());
    // nan resets a1Gain to its default, mix is set, and drive has no entry.
    const auto block = chunk (param ("a1Gain", "nan") + param ("mix", "40"));
    bool accepted = false;
    // The restore runs on a thread other than the message thread. Parameters change at once, but
    // the undo history waits for a hand-off.
    std::thread host ([&] { accepted = restore (p, block); });
    host.join();

    EXPECT_TRUE (accepted);
    EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), 0.0f);
    EXPECT_FLOAT_EQ (plainOf (p, "mix"), 40.0f);
    EXPECT_FLOAT_EQ (plainOf (p, "drive"), 8.0f) << "no PARAM: unchanged";
    EXPECT_TRUE (p.getPlatform().canUndo()) << "the history belongs to the message thread";
    // Pumps the message loop until the hand-off completes. Only then is the history cleared, and
    // the restored values are still in place.
    ASSERT_TRUE (dispatchUntil ([&] { return ! p.getPlatform().isRestoreHandOffPending(); }));
    EXPECT_FALSE (p.getPlatform().canUndo());
    EXPECT_FLOAT_EQ (plainOf (p, "a1Gain"), 0.0f);
    EXPECT_FLOAT_EQ (plainOf (p, "drive"), 8.0f);
}

TEST (StateChunk, EveryValueComesBackBitForBit)
{
    // Thirty seeds. Each state is restored both into a fresh processor and back into its own
    // source, and both must match the saved normalised values exactly.
    for (unsigned seed = 10; seed < 40; ++seed)
    {
        QuarelProcessor source;
        makeStateA (source, seed);
        const auto before = values (source);
        const auto block = save (source);
        QuarelProcessor fresh;
        ASSERT_TRUE (restore (fresh, block));
        ASSERT_EQ (values (fresh), before) << "seed " << seed;
        ASSERT_TRUE (restore (source, block));
        ASSERT_EQ (values (source), before) << "seed " << seed;
    }
}
