#pragma once

#include "vesk/ui/PresetBrowser.h"

class QuarelProcessor;

namespace ostival::ui
{
/**
    The preset browser's record filled with what reaches the preset store: rows, categories, chip colours,
    favourites, recent, rename, delete, reveal, hide and the current key. load, editMeta, saveAs, close,
    keepOpen and setKeepOpen stay empty for the editor to fill. The record must not outlive the processor.
*/
vesk::PresetBrowser::Callbacks presetCallbacks (QuarelProcessor& processor);

/** The colours of a row's iron chip by its exact label: CLEAN dark, HOT red, anything else amber. */
vesk::PresetBrowser::ChipLook ironChipLook (const vesk::PresetBrowser::Item& item);
}
