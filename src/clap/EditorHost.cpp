/*
 * Places the processor's editor in a window the host owns and reports its sizes in physical
 * pixels. create builds the editor and listens to it, setParent embeds it in an X11 window, show
 * and hide toggle it, and destroy undoes all of this. Size calls convert between host pixels and
 * editor pixels through scale(), and requested sizes go through the editor's constrainer. When the
 * editor resizes itself, componentMovedOrResized asks the host for the new size, except while
 * setSize is applying a size the host asked for.
 */
#include "EditorHost.h"

#include <cmath>
#include <cstring>

namespace quarel::clap
{
EditorHost::EditorHost (juce::AudioProcessor& p, const clap_host_t* h)
    : processor (p), host (h)
{
}

EditorHost::~EditorHost()
{
    destroy();
}

bool EditorHost::isApiSupported (const char* api, bool isFloating)
{
    // Only embedded X11 windows are accepted; floating windows are refused.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool EditorHost::create()
{
    // A repeated create keeps the existing editor and returns true. A processor without an editor
    // returns false.
    if (editor != nullptr || ! processor.hasEditor())
        return editor != nullptr;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    editor->addComponentListener (this);
    return true;
}

void EditorHost::destroy()
{
    if (editor == nullptr)
        return;
    // The listener is removed first, so teardown cannot send a resize request to the host.
    editor->removeComponentListener (this);
    editor->setVisible (false);
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor.reset();
}

// Physical pixels per editor pixel, as JUCE's window for the editor sees the screen.
double EditorHost::scale() const
{
    // Before setParent the editor has no peer and the scale is 1.0. The 0.25 floor keeps the
    // divisions in adjustSize and setSize away from zero.
    if (editor != nullptr)
        if (auto* peer = editor->getPeer())
            return juce::jmax (0.25, peer->getPlatformScaleFactor());
    return 1.0;
}

bool EditorHost::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    // For example, an editor 400 pixels wide at scale 1.5 reports 600.
    width = (uint32_t) std::lround (editor->getWidth() * scale());
    height = (uint32_t) std::lround (editor->getHeight() * scale());
    return true;
}

bool EditorHost::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool EditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;

    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = editor->isResizable();
    if (auto* constrainer = editor->getConstrainer())
    {
        const double ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            hints.preserve_aspect_ratio = true;
            // The ratio is sent as a fraction over 10000; for example, 1.5 becomes 15000 by 10000.
            hints.aspect_ratio_width = (uint32_t) std::lround (ratio * 10000.0);
            hints.aspect_ratio_height = 10000;
        }
    }
    return true;
}

juce::Rectangle<int> EditorHost::constrained (juce::Rectangle<int> wanted) const
{
    // A fixed-size editor keeps its current bounds whatever is asked. The editor must exist, which
    // every caller checks first.
    if (! editor->isResizable())
        return editor->getLocalBounds();

    if (auto* constrainer = editor->getConstrainer())
    {
        // checkBounds changes wanted in place, applying the constrainer's limits and aspect ratio
        // as if the bottom-right corner were dragged, within 32768 pixels a side.
        const auto limits = juce::Rectangle<int> (0, 0, 1 << 15, 1 << 15);
        constrainer->checkBounds (wanted, editor->getLocalBounds(), limits, false, false, true, true);
    }
    return wanted;
}

bool EditorHost::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    const double s = scale();
    // Host sizes are capped at 65536 before dividing, so the int conversion stays in range. For
    // example, 1200 physical pixels at scale 2 asks for 600 editor pixels.
    const auto wanted = juce::Rectangle<int> ((int) std::lround (juce::jmin (width, 1u << 16) / s),
                                              (int) std::lround (juce::jmin (height, 1u << 16) / s));
    const auto result = constrained (wanted);
    // The result is converted back to physical pixels, so rounding can move it by a pixel from
    // what was asked.
    width = (uint32_t) std::lround (result.getWidth() * s);
    height = (uint32_t) std::lround (result.getHeight() * s);
    return true;
}

bool EditorHost::setSize (uint32_t width, uint32_t height)
{
    uint32_t w = width, h = height;
    if (! adjustSize (w, h))
        return false;

    const double s = scale();
    // While this flag is set, the resize callback below does not send the host's own size back as
    // a request.
    const juce::ScopedValueSetter<bool> guard (resizingForHost, true);
    editor->setSize ((int) std::lround (w / s), (int) std::lround (h / s));
    // The editor is resized even when constraints changed the size, but false tells the host that
    // its size was not taken exactly.
    return w == width && h == height;
}

bool EditorHost::setParent (const clap_window_t& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;

    // Hidden while re-parented; it becomes visible only when show is called.
    editor->setVisible (false);
    // The X11 window id is passed as the native parent handle.
    editor->addToDesktop (0, reinterpret_cast<void*> ((juce::pointer_sized_uint) window.x11));
    return editor->isOnDesktop();
}

bool EditorHost::show()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (true);
    return true;
}

bool EditorHost::hide()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (false);
    return true;
}

void EditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored, and a host without request_resize gets nothing.
    if (! wasResized || resizingForHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;

    uint32_t width = 0, height = 0;
    if (getSize (width, height))
        hostGui->request_resize (host, width, height);
}
}
