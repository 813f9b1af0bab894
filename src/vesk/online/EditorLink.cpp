/*
 * Ties one editor to the shared UpdateChecker as a change listener. start() asks for a check when
 * one is due, and checkNowFromUser() forces one and sets userAsked. On each broadcast,
 * changeListenerCallback() decides between a refresh only, the update alert or a message, using
 * the three std::function hooks. The static helpers build the badge, result and alert texts the
 * editor shows.
 */
#include "EditorLink.h"

namespace vesk::online
{
EditorLink::EditorLink (UpdateChecker& checkerToUse) : checker (checkerToUse)
{
    // A message still pending from an earlier check belongs to the listeners already there, not to this link.
    checker.dispatchPendingMessages();
    checker.addChangeListener (this);
}

EditorLink::~EditorLink()
{
    // Removing the listener here stops the checker from calling back into a destroyed link.
    checker.removeChangeListener (this);
}

void EditorLink::start()
{
    checker.checkIfDue();
}

void EditorLink::checkNowFromUser()
{
    userAsked = true;
    checker.checkNow();
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &checker)
        return;

    // The top bar is refreshed on every broadcast, whatever the outcome.
    if (onRefresh != nullptr)
        onRefresh();

    // userAsked is read and cleared before acting, so only the broadcast that ends the user's
    // check is answered as asked.
    const auto asked = userAsked;
    userAsked = false;

    // A critical update is announced once per version, asked or not.
    if (! checker.takeCriticalAlert())
    {
        // An automatic check with no critical alert ends with the refresh.
        if (! asked)
            return;

        // A user-asked check that found no update (up to date, failed or none) gets a message
        // instead of the alert.
        if (checker.state() != UpdateState::updateAvailable)
        {
            if (onMessage != nullptr)
                onMessage (resultText (checker.state()));

            return;
        }
    }

    // Reached for a critical alert, or for a user-asked check that found an update.
    if (onShowUpdate != nullptr)
        onShowUpdate (checker.info());
}

juce::String EditorLink::badgeText (bool hasUpdate, const juce::String& latest)
{
    // Empty when there is no update or no version text; true with "2.1" gives "UPDATE 2.1".
    return hasUpdate && latest.isNotEmpty() ? "UPDATE " + latest : juce::String();
}

juce::String EditorLink::resultText (UpdateState state)
{
    switch (state)
    {
        case UpdateState::upToDate:        return juce::String ("You're up to date: QUAREL ") + QUAREL_VERSION_STRING + " is the latest version.";
        // No text here, since this state is answered with the alert.
        case UpdateState::updateAvailable: return {};
        case UpdateState::none:
        case UpdateState::failed:
        // none and failed share the same failure text.
        default:                           return "Could not check for updates. Check the connection and try again later.";
    }
}

juce::String EditorLink::alertTitle()
{
    return "Update available";
}

juce::String EditorLink::alertText (const UpdateInfo& info)
{
    // The release date goes in brackets only when it is known, then each note follows on its own
    // line behind a fixed prefix.
    auto text = "QUAREL " + info.latest;

    if (info.released.isNotEmpty())
        text << " (" << info.released << ")";

    text << " is available.";

    for (const auto& note : info.notes)
        text << "\n" << juce::String::fromUTF8 ("\xc2\xb7 ") << note;

    return text;
}
}

namespace vesk
{
bool isHttpsUrl (const online::UpdateInfo& info)
{
    return info.download.startsWithIgnoreCase ("https://") && info.download.length() > 8;
}
}
