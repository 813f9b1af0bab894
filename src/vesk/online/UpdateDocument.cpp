#include "UpdateDocument.h"

namespace vesk::online
{
    namespace
    {
        bool isStructured (const juce::var& v) { return v.isObject() || v.isArray(); }
    }

    // Reads the document's members into a record. Texts may be given as numbers (they become their text); a
    // list or object where a text belongs makes the document unusable, as no text of it could be shown.
    bool readUpdateDocument (const juce::var& doc, UpdateInfo& info)
    {
        if (! doc.isObject() || doc["product"].toString() != "QUAREL")
            return false;

        const auto download = doc["download"];
        const auto link = download.getDynamicObject() != nullptr ? download["linux"] : juce::var();

        for (const auto& text : { doc["latest"], doc["released"], link })
            if (isStructured (text))
                return false;

        info.latest = doc["latest"].toString();
        info.released = doc["released"].toString();
        info.download = link.toString();
        info.critical = isStructured (doc["critical"]) ? false : (bool) doc["critical"];

        if (auto* notes = doc["notes"].getArray())
        {
            for (const auto& note : *notes)
            {
                if (isStructured (note))
                    return false;

                info.notes.add (note.toString());
            }
        }

        return true;
    }
}
