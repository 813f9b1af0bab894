#pragma once

#include "HostileXml.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Settings files that no reader may hang, crash or give up on, each as it was found or could be left on a
// disk: the unit tests read them through every settings reader, the interface tests through an editor.
struct DamagedSettings
{
    const char* name;
    std::string bytes;
};

inline std::vector<DamagedSettings> damagedSettingsFiles()
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    const std::string good = declaration + "<PROPERTIES>\n  <VALUE name=\"tooltips\" val=\"0\"/>\n  <VALUE name=\"favourites\" val=\"F:Kick\"/>\n</PROPERTIES>\n";

    std::string deep = declaration + "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    std::string binary (4096, '\0');
    juce::Random random (7);
    for (auto& b : binary)
        b = (char) random.nextInt (256);

    std::vector<DamagedSettings> files {
        { "processing instruction in an element", declaration + "<PROPERTIES><?\?>x</PROPERTIES>" },  // JUCE's reader spins for ever
        { "deep nesting", deep },                                                                  // JUCE's reader recurses per level
        { "NUL bytes", good.substr (0, 60) + std::string (3, '\0') + good.substr (60) },
        { "not UTF-8", declaration + "<PROPERTIES><VALUE name=\"favourites\" val=\"F:Caf\xe9\"/></PROPERTIES>" },
        { "truncated", good.substr (0, good.size() / 2) },
        { "not XML", "tooltips=0\nfavourites=F:Kick" },
        { "another root", "<OTHER><VALUE name=\"tooltips\" val=\"0\"/></OTHER>" },
        { "binary", binary },
        // JUCE's writer of a value held as elements reads a null line end at an element after text.
        { "value of text and elements mixed", declaration + "<PROPERTIES><VALUE name=\"tooltips\"><a>text<b><c/></b></a></VALUE></PROPERTIES>" },
    };
    for (const auto& hostile : hostileXmlDocuments ("PROPERTIES", good.substr (declaration.size())))
        files.push_back ({ hostile.name, declaration + hostile.text });
    return files;
}
