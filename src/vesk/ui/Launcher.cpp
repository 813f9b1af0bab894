/*
 * Routes every desktop hand-off through one static handler slot: each request goes to the handler
 * while one is set, and otherwise to the platform through JUCE's URL and File calls. The show
 * paths answer through a callback. With a handler set or an empty target, they answer at once;
 * otherwise DesktopOpener answers.
 */
#include "Launcher.h"

#include "DesktopOpener.h"

namespace vesk
{
namespace
{
Launcher::Handler& handlerSlot()
{
    // A function-local static, so the slot exists on first use whatever the order of static
    // initialisation.
    static Launcher::Handler handler;
    return handler;
}

bool launchOnDesktop (const Launcher::Request& request)
{
    switch (request.kind)
    {
        case Launcher::Kind::webLink: return juce::URL (request.target).launchInDefaultBrowser();
        case Launcher::Kind::file:
        case Launcher::Kind::folder: return juce::File (request.target).startAsProcess();
        // revealToUser returns nothing, so a reveal always counts as handled.
        case Launcher::Kind::reveal: juce::File (request.target).revealToUser(); return true;
    }
    return false;
}
}

bool Launcher::openWebLink (const juce::String& link) { return launch ({ Kind::webLink, link }); }
bool Launcher::openFile (const juce::File& file) { return launch ({ Kind::file, file.getFullPathName() }); }
bool Launcher::openFolder (const juce::File& folder) { return launch ({ Kind::folder, folder.getFullPathName() }); }
bool Launcher::reveal (const juce::File& file) { return launch ({ Kind::reveal, file.getFullPathName() }); }

void Launcher::showFile (const juce::File& file, const juce::String& mimeType, Shown shown)
{
    show ({ Kind::file, file.getFullPathName() }, mimeType, std::move (shown));
}

void Launcher::showWebLink (const juce::String& link, Shown shown) { show ({ Kind::webLink, link }, {}, std::move (shown)); }

void Launcher::show (const Request& request, const juce::String& mimeType, Shown shown)
{
    // An empty target also goes through launch, which answers false at once, so DesktopOpener only
    // ever sees a non-empty target.
    if (handlerSlot() || request.target.isEmpty())
        shown (launch (request));
    else
        DesktopOpener::open (request.target, mimeType, std::move (shown));
}

void Launcher::setHandler (Handler handler) { handlerSlot() = std::move (handler); }

bool Launcher::launch (const Request& request)
{
    // An empty target never reaches the handler or the desktop.
    if (request.target.isEmpty())
        return false;
    if (auto& handler = handlerSlot())
        return handler (request);
    return launchOnDesktop (request);
}
}
