#include "Vst3HostName.h"

// Steinberg's headers are not written for our warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wextra",
                                     "-Wpedantic", "-Wunused-parameter", "-Wcast-align", "-Wredundant-decls")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

juce::String vst3HostName (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return {};
    // The interface's id from its header, so that nothing of the VST3 wrapper needs linking here.
    void* found = nullptr;
    if (hostContext->queryInterface (Steinberg::Vst::IHostApplication_iid, &found) != Steinberg::kResultOk || found == nullptr)
        return {};
    auto* application = static_cast<Steinberg::Vst::IHostApplication*> (found);
    Steinberg::Vst::String128 name {};
    const bool named = application->getName (name) == Steinberg::kResultOk;
    application->release();
    if (! named)
        return {};
    name[127] = 0;
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
}
