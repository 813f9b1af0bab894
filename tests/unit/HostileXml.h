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

/** Documents far beyond ours in size or count, each built to cost a reader time: with the given root tag,
    in the order the table is run. Each must be refused or read within a few seconds. */
inline std::vector<HostileXml> largeXmlDocuments (const std::string& root)
{
    const auto repeated = [] (const std::string& piece, size_t times) {
        std::string s;
        s.reserve (piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    const auto shortName = [] (size_t i) {
        std::string name = "a";
        for (; i > 0; i /= 36)
            name += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
        return name;
    };
    const auto element = [&] (const std::string& attributes, const std::string& children) {
        return "<" + root + attributes + (children.empty() ? "/>" : ">" + children + "</" + root + ">");
    };

    std::string manyAttributes;
    for (size_t i = 0; i < 100000; ++i)
        manyAttributes += " " + shortName (i) + "=\"\"";

    std::string longValues;
    for (size_t i = 0; i < 1000; ++i)
        longValues += " " + shortName (i) + "=\"" + std::string (1000, 'v') + "\"";

    std::string unknownValues;
    for (size_t i = 0; i < 4090; ++i)
        unknownValues += "<PARAM id=\"future" + std::to_string (i) + "\" value=\"0.5\"/>";

    return {
        { "100,000 attributes on one element", element (manyAttributes, {}) },
        { "a million elements", element ({}, repeated ("<a/>", 1000000)) },
        { "64 MiB", element (" presetName=\"" + std::string ((size_t) 64 << 20, 'x') + "\"", {}) },
        { "250,000 elements in a megabyte", element ({}, repeated ("<a/>", 250000)) },
        { "a megabyte of references in one value", element (" presetName=\"" + repeated ("&#10;", 200000) + "\"", {}) },
        { "a thousand values of a thousand characters", element (longValues, {}) },
        { "4,090 values of parameters we do not have", element (" presetName=\"Future\"", unknownValues) },
    };
}
