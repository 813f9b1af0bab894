#pragma once

#include "UpdateInfo.h"

namespace vesk::online
{
    /** Reads a verified update document for this product into a record; false for another product's document
        or one whose members can't be shown. */
    bool readUpdateDocument (const juce::var& doc, UpdateInfo& info);
}
