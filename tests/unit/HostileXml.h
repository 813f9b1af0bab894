#pragma once

#include <string>
#include <vector>

// XML that JUCE's reader, handed it whole, crashes on: entities it expands without end (recursion per
// expansion) and an unclosed quote in front of deep nesting (recursion per element). Every reader of
// outside XML (settings, preset files, host states) must refuse each, and survive.
struct HostileXml
{
    const char* name;
    std::string text;
};

/** The cases for documents with the given root tag; `whole` is a complete document of that kind, which
    one case puts a document type in front of. */
inline std::vector<HostileXml> hostileXmlDocuments (const std::string& root, const std::string& whole)
{
    const std::string selfNamingEntity = "<!DOCTYPE r [<!ENTITY e \"x&e;\">]>";
    const auto usingTheEntity = "<" + root + " presetName=\"&e;\"/>";

    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
    for (int level = 1; level <= 10; ++level)
    {
        laughs += "<!ENTITY l" + std::to_string (level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&l" + std::to_string (level - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><" + root + " presetName=\"&l10;\"/>";

    std::string unclosedQuote = "<" + root + "><ETR.0setTags=\"#a; >";
    for (int i = 0; i < 150000; ++i)
        unclosedQuote += "<a>";

    return {
        { "self-naming entity", selfNamingEntity + usingTheEntity },
        { "self-naming entity, the end of the document type hidden in a comment",
          "<!DOCTYPE r [<!ENTITY e \"x&e;\" ><!-- ]> -->" + usingTheEntity },
        { "external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + usingTheEntity },
        { "parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x&e;'>\"> %p;]>" + usingTheEntity },
        { "document type in front of a whole document", selfNamingEntity + whole },
        { "billion laughs", laughs },
        { "unclosed attribute quote before deep nesting", unclosedQuote },
    };
}
