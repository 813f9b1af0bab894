#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quarel::clap
{
/**
    The processor's editor inside the host's X11 window. Sizes cross the interface in physical
    pixels; a resizable editor keeps its own limits and aspect ratio, and a size the editor takes by
    itself is asked of the host. Main thread only.
*/
class EditorHost : private juce::ComponentListener
{
public:
    EditorHost (juce::AudioProcessor& processor, const clap_host_t* host);
    ~EditorHost() override;

    /** The host's side of the editor, known once the plug-in is initialised (may be null). */
    void setHostGui (const clap_host_gui_t* gui) noexcept { hostGui = gui; }

    static bool isApiSupported (const char* api, bool isFloating);

    bool create();
    bool exists() const noexcept { return editor != nullptr; }
    void destroy();

    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    double scale() const;
    juce::Rectangle<int> constrained (juce::Rectangle<int> wanted) const;

    juce::AudioProcessor& processor;
    const clap_host_t* host;
    const clap_host_gui_t* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
}
