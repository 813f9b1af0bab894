/*
 * Gives each settings key its default and reads and writes values through file() and update(). A
 * list is stored as one text with an entry per line: splitList reads it and joinList writes it.
 * Calling listIn and setList inside an update() edit makes a read-modify-write.
 */
#include "SettingsKeys.h"

#include "Settings.h"

namespace vesk::settings
{
juce::String keys::criticalShown (const juce::String& version)
{
    return "criticalShown_" + version;
}

bool boolDefault (const juce::String& key)
{
    return key == keys::tooltips || key == keys::checkForUpdates;
}

juce::String textDefault (const juce::String& key)
{
    return key == keys::lastUpdateCheck ? "0" : "";
}

bool readBool (const juce::String& key)
{
    return file()->getBoolValue (key, boolDefault (key));
}

juce::String readText (const juce::String& key)
{
    return file()->getValue (key, textDefault (key));
}

juce::int64 readInt64 (const juce::String& key)
{
    const auto text = readText (key).trim();
    // Only an optional leading minus followed by digits passes: "-" alone, "+5", "1e3" and "12abc"
    // all read as 0, while " 42 " reads as 42 after the trim.
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return 0;

    return text.getLargeIntValue();
}

bool write (const juce::String& key, const juce::var& value)
{
    return update ([key, value] (juce::PropertySet& props) { props.setValue (key, value); });
}

juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray lines;
    // Every CR LF and lone CR becomes LF first, so all three line ends split alike.
    lines.addLines (text.replace ("\r\n", "\n").replace ("\r", "\n"));

    juce::StringArray entries;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            entries.add (line);

    return entries;
}

juce::String joinList (const juce::StringArray& entries)
{
    return entries.joinIntoString ("\n");
}

juce::StringArray readList (const juce::String& key)
{
    return listIn (*file(), key);
}

juce::StringArray listIn (const juce::PropertySet& props, const juce::String& key)
{
    return splitList (props.getValue (key));
}

void setList (juce::PropertySet& props, const juce::String& key, const juce::StringArray& entries)
{
    props.setValue (key, joinList (entries));
}
}
