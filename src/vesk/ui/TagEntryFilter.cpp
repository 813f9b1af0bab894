/*
 * Limits each comma-separated tag in the tag entry to maxLength characters as text is typed or
 * pasted, counting the characters around the selection, and tells the callback whether anything
 * was dropped.
 */
#include "TagEntryFilter.h"

namespace vesk
{
TagEntryFilter::TagEntryFilter (int maxLengthOfATag, std::function<void (bool)> onEachInput)
    : maxLength (maxLengthOfATag), onInput (std::move (onEachInput))
{
}

juce::String TagEntryFilter::filterNewText (juce::TextEditor& editor, const juce::String& input)
{
    // The input replaces the selection: its first tag continues the text before it, its last the text after it.
    const auto text = editor.getText();
    const auto selection = editor.getHighlightedRegion();
    const auto before = text.substring (0, selection.getStart());
    const auto after = text.substring (selection.getEnd());
    const auto afterComma = after.indexOfChar (',');
    // trail is the part of the current tag after the selection, up to the next comma. It counts
    // only against input after the input's last comma, since earlier pieces end in a comma of
    // their own. Example: maxLength 5, before "ab", after "cd,x", input "xyz": the limit is 5-2=3,
    // run starts at 2, only "x" fits, and the tag becomes "abxcd", with cut true.
    const auto trail = afterComma < 0 ? after.length() : afterComma;
    const auto lastComma = input.lastIndexOfChar (',');

    juce::String kept;
    kept.preallocateBytes (input.getNumBytesAsUTF8());
    bool cut = false;
    // run starts at the length of the tag the selection sits in, counted from the last comma
    // before it.
    int run = before.length() - (before.lastIndexOfChar (',') + 1);
    int index = 0;
    for (auto p = input.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();
        if (c == ',')
        {
            kept += c;
            run = 0;
        }
        else if (run < maxLength - (index > lastComma ? trail : 0))
        {
            kept += c;
            ++run;
        }
        else
        {
            cut = true;
        }
    }

    if (onInput)
        onInput (cut);
    return kept;
}
}
