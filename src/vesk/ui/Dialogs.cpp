/*
 * Builds the editor's KitAlerts: makeAlert creates each window in the chosen look. The three
 * dialog functions add their buttons, with return codes and keys, and pass show a callback that
 * maps the code to the caller's action. Each callback owns, by move or copy, everything it needs,
 * since it runs after the function has returned.
 */
#include "Dialogs.h"

#include "Launcher.h"
#include "vesk/online/EditorLink.h"

namespace vesk
{
namespace
{
const juce::KeyPress returnKey { juce::KeyPress::returnKey };
const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };
}

KitAlert* makeAlert (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message)
{
    auto* window = new KitAlert (title, message, parent);
    // The look is set only when it differs from the one the window already has.
    if (look != nullptr && &window->getLookAndFeel() != look)
        window->setLookAndFeel (look);
    return window;
}

void showNotice (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
                 std::function<void()> onDismissed)
{
    auto* window = makeAlert (parent, look, title, message);
    // One button answers both keys with code 0, so any dismissal takes the same path.
    window->addButton ("OK", 0, returnKey, escapeKey);
    window->show ([onDismissed = std::move (onDismissed)] (int)
    {
        if (onDismissed)
            onDismissed();
    });
}

void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title, const juce::String& message,
               const juce::String& yesText, const juce::String& noText, std::function<void()> onYes, std::function<void()> onNo)
{
    auto* window = makeAlert (parent, look, title, message);
    window->addButton (yesText, 1, returnKey);
    window->addButton (noText, 0, escapeKey);
    window->show ([onYes = std::move (onYes), onNo = std::move (onNo)] (int result)
    {
        // Any result other than 1 counts as no.
        const auto& answer = result == 1 ? onYes : onNo;
        if (answer)
            answer();
    });
}

void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const online::UpdateInfo& info)
{
    auto* window = makeAlert (parent, look, online::EditorLink::alertTitle(), online::EditorLink::alertText (info));
    // DOWNLOAD is added only when isHttpsUrl accepts info; the callback checks the same flag
    // again.
    const auto offered = isHttpsUrl (info);
    if (offered)
        window->addButton ("DOWNLOAD", 1, returnKey);
    window->addButton ("LATER", 0, escapeKey);
    // The link is copied into the callback because info need not outlive this call.
    window->show ([link = info.download, offered] (int result)
    {
        if (result == 1 && offered)
            Launcher::openWebLink (link);
    });
}
}
