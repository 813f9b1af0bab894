/*
 * Builds, on first use, one table of one-line help texts keyed by parameter ID or panel action
 * key, and looks keys up in it. Fixed rows come from a list of key, label and text triples. Band
 * rows are generated for each of the four bands under both prefixes "a" and "b", giving keys such
 * as "a1Gain". Every value is formatted by helpLine, and the table lives in a function-local
 * static, so only the first controlHelp call builds it and later calls just read it.
 */
#include "ControlHelp.h"

#include <map>

namespace
{
// A null pointer becomes an empty string, which is how helpLine treats a null label or text as
// empty.
juce::String utf8 (const char* text) { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }

using HelpTable = std::map<juce::String, juce::String>;

void addFixedEntries (HelpTable& table)
{
    // Shared by the A and B filters, so both keys get the same wording.
    static constexpr const char* hpf = "high-pass: off or 12 to 220 Hz, a gentle passive slope";
    static constexpr const char* lpf = "low-pass: off or 40 kHz down to 6 kHz, a gentle passive slope";
    // Each row is key, label, text; the key must match the parameter ID or action key exactly,
    // since lookup is case-sensitive.
    static constexpr const char* entries[][3] = {
        { "hpfA", "HPF", hpf },
        { "hpfB", "HPF", hpf },
        { "lpfA", "LPF", lpf },
        { "lpfB", "LPF", lpf },
        { "mode", "CHANNEL", "LINK: one setting for both sides. L / R or M / S: two sets, the tab picks the one you edit" },
        { "eqIn", "EQ IN", "lit: the four bands and the filters are in. Off: DRIVE and IRON stay in the path" },
        { "bypass", "BYPASS", "QUAREL EQ out of the path, delay compensated" },
        { "drive", "DRIVE", "the tube stage before the EQ: 0 is clean, more is warmer" },
        { "level", "LEVEL", "output level, -12 to +12 dB" },
        { "iron", "IRON", "the output transformer: CLEAN (none), IRON, HOT (more low-end weight and grit)" },
        { "autoGain", "AUTO", "measured auto gain: the output keeps the input loudness, so you judge the tone (fair A/B)" },
        { "delta", "DELTA", "listen to only what QUAREL EQ adds and takes away" },
        { "mix", "MIX", "blend the dry signal back in, time aligned (in LINEAR in phase too)" },
        { "step", "STEP", "frequency steps: HW = the panel's 11 steps, HALF = in-between steps too, FREE = any frequency" },
        { "gainStep", "GAIN STEP", "the GAIN knobs move freely or in 0.5, 1 or 2 dB steps" },
        { "phase", "PHASE", "NATURAL: the analog phase, little latency. LINEAR: the same curve to 20 kHz in linear phase (adds latency)" },
        { "trueGain", "TRUE GAIN", "the GAIN dial sets the band's real peak in the audio band (off: the classic dial)" },
        { "solo", "SOLO", "hear only this band's region, each side through its own channel's band" },
        { "listen", "LISTEN", "hear one side alone on both outputs: L or R, M or S" },
        { "matchAmt", "AMOUNT", "how much of the MATCH curve is applied; a change re-solves the match" },
        { "os", "OS", "oversampling for DRIVE and IRON: cleaner top end, more CPU" },
        { "channel", "CHANNEL", "LINK: both sides. L / R or M / S: the tab sets the mode and the set the band panel edits" },
        { "learnRef", "LEARN REF", "play the reference through QUAREL EQ while lit (or drop an audio file on the screen)" },
        { "learnSrc", "LEARN SRC", "play your track while lit: the spectrum MATCH starts from" },
        { "matchRun", "MATCH", "set the bands so the track's tone moves toward the reference (into the set you edit)" },
        { "matchUndo", "UNDO", "back to the setting before MATCH" },
    };
    // emplace never overwrites, so if a key appeared twice in the list the first row would stay.
    for (const auto& entry : entries)
        table.emplace (entry[0], helpLine (entry[1], entry[2]));
}

void addBandEntries (HelpTable& table)
{
    // names and ranges are indexed by the same band number 0..3 and must stay in the same order.
    static constexpr const char* names[] = { "LOW", "WARMTH", "PRESENCE", "AIR" };
    static constexpr const char* ranges[] = { "22 Hz to 1 kHz", "82 Hz to 3.9 kHz", "220 Hz to 10 kHz", "560 Hz to 27 kHz" };

    for (int band = 0; band < 4; ++band)
    {
        const juce::String name (names[band]);
        // The temporary from name + suffix lives until the end of the full expression, so its raw
        // UTF-8 pointer is still valid while helpLine copies it; for example "LOW" + " GAIN" gives
        // the label "LOW GAIN".
        const auto line = [&] (const char* suffix, const juce::String& text)
        { return helpLine ((name + suffix).toRawUTF8(), text.toRawUTF8()); };

        for (const char* prefix : { "a", "b" })
        {
            // Band index 0 maps to key number 1, so band 2 under prefix "b" gives the key "b3".
            const auto key = prefix + juce::String (band + 1);
            // operator[] overwrites, and band rows are added after the fixed rows, so a band key
            // would replace a fixed row with the same key.
            table[key + "On"] = line (" IN", "lit: the band is in");
            // Bands 0 and 1 offer a low shelf and bands 2 and 3 a high shelf; for example
            // "b3Shelf" gets "a peak, or a high shelf".
            table[key + "Shelf"] = line (" BELL / SHELF", band < 2 ? "a peak, or a low shelf" : "a peak, or a high shelf");
            table[key + "Gain"] = line (" GAIN", "boost or cut, -20 to +20 (a passive band: wider BW, more effect)");
            table[key + "Bw"] = line (" BANDWIDTH", "0 wide ... 10 narrow; on a shelf, the opposite dip");
            table[key + "Freq"] = line (" FREQ", juce::String (ranges[band]) + ", stepped by STEP");
        }
    }
}

const HelpTable& helpTable()
{
    // The lambda runs once; C++ guarantees thread-safe initialisation of a function-local static.
    static const HelpTable table = []
    {
        HelpTable t;
        addFixedEntries (t);
        addBandEntries (t);
        return t;
    }();
    return table;
}
}

juce::String helpLine (const char* label, const char* text)
{
    // The middle byte string is the UTF-8 form of a spaced middle dot, decoded explicitly so it is
    // not read as Latin-1.
    return utf8 (label) + juce::String::fromUTF8 (" \xc2\xb7 ") + utf8 (text);
}

juce::String controlHelp (const juce::String& key)
{
    const auto& table = helpTable();
    const auto it = table.find (key);
    // An unknown key yields an empty string, which callers test with isNotEmpty.
    return it != table.end() ? it->second : juce::String();
}
