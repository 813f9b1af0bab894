#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The tag entry's rule: a tag, the text between two commas, takes at most maxLength characters; what does not fit
    is dropped. A comma always passes, as it ends the tag before it, so a full tag can still be added with one.
    After each input it reports whether any of it was dropped. */
class TagEntryFilter : public juce::TextEditor::InputFilter
{
public:
    TagEntryFilter (int maxLength, std::function<void (bool cut)> onInput);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& input) override;

private:
    const int maxLength;
    const std::function<void (bool)> onInput;
};
}
