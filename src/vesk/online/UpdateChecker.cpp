/*
 * Fetches a signed document describing the newest version on the shared job slot's thread and
 * records whether that version is newer than the running one. start queues runCheck and counts
 * answersOwed; each finished run posts answer to the message thread, which decrements the count
 * and broadcasts a change. The result lives under resultLock and the state in an atomic; the last
 * check time and options live in the settings.
 */
#include "UpdateChecker.h"

#include "JobSlot.h"
#include "ProductKey.h"
#include "SignedJson.h"
#include "UpdateDocument.h"
#include "Versions.h"
#include "vesk/log/LogFile.h"
#include "vesk/settings/Settings.h"
#include "vesk/settings/SettingsKeys.h"

namespace vesk::online
{
namespace
{
    namespace keys = vesk::settings::keys;

    // Picks the reason in order: a request error first, then a text that did not verify, and
    // otherwise a verified document that readUpdateDocument refused.
    juce::String failureReason (const RequestFailure& failure, const juce::var& verified)
    {
        if (failure.any())
            return failure.describe();
        if (verified.isVoid())
            return "the answer is not a document signed by Vesk DSP";
        return "the signed document does not describe a version of this product";
    }

}

UpdateChecker::UpdateChecker() : UpdateChecker (loadVerificationKey())
{
}

// A null transport falls back to httpRequest.
UpdateChecker::UpdateChecker (const juce::RSAKey& verificationKey, Transport transportToUse)
    : transport (transportToUse != nullptr
                     ? std::move (transportToUse)
                     : static_cast<juce::String (*) (const juce::URL&, const juce::String&, int, RequestFailure&)> (httpRequest)),
      key (verificationKey)
{
}

UpdateChecker::~UpdateChecker()
{
    // Also waits for set-aside jobs, because a running task captures this and would otherwise
    // outlive the checker.
    stopAllJobsAndWait();
}

UpdateChecker& UpdateChecker::instance()
{
    static UpdateChecker checker;
    return checker;
}

void UpdateChecker::checkIfDue()
{
    if (! checkForUpdates())
        return;

    // exchange lets only the first call start the automatic check; later calls do nothing, even
    // when a busy slot refused that first start.
    if (automaticStarted.exchange (true))
        return;

    start (false);
}

void UpdateChecker::checkNow()
{
    // The answer still to come answers this request as well.
    if (answersOwed > 0)
        return;

    start (true);
}

bool UpdateChecker::start (bool forced)
{
    // The posted callback calls answer only while target.get() gives a checker.
    auto task = [this, forced, target = self]
    {
        runCheck (forced);

        juce::MessageManager::callAsync ([target]
        {
            if (auto* checker = target.get())
                checker->answer();
        });
    };

    // The automatic check gives way to a busy slot; the user's is never dropped.
    const auto started = forced ? runInSlotWhenFree (std::move (task)) : runInSlot (std::move (task));

    if (started)
        ++answersOwed;

    return started;
}

void UpdateChecker::answer()
{
    // checkNow ignores new requests while this count stays above zero.
    --answersOwed;
    sendChangeMessage();
}

bool UpdateChecker::runCheck (bool forced)
{
    // A run that is not forced returns the stored answer without a request when the last check
    // lies less than checkIntervalMs before now.
    const auto now = juce::Time::currentTimeMillis();

    // Signed difference: a time in the future counts as recent.
    if (! forced && now - vesk::settings::readInt64 (keys::lastUpdateCheck) < checkIntervalMs)
        return hasUpdate();

    // Written before the request, so that a failed request also counts as the day's check.
    vesk::settings::write (keys::lastUpdateCheck, juce::String (now));

    const auto address = updateUrl();
    RequestFailure failure;
    const auto text = transport (juce::URL (address), {}, requestTimeoutMs, failure);
    const auto doc = parseSignedJson (text, key);
    UpdateInfo found;

    // A failure leaves updateFound and stored as the last good check left them; only the state
    // changes, to failed.
    if (! readUpdateDocument (doc, found))
    {
        vesk::log::append ("Update check failed: " + failureReason (failure, doc) + " (" + address + ")");
        finish (UpdateState::failed);
        return hasUpdate();
    }

    // An empty latest version counts as not newer, so stored is cleared.
    const auto newer = found.latest.isNotEmpty() && compareVersions (found.latest, currentVersion) > 0;

    {
        const std::lock_guard<std::mutex> lock (resultLock);
        updateFound = newer;
        stored = newer ? found : UpdateInfo();
    }

    finish (newer ? UpdateState::updateAvailable : UpdateState::upToDate);
    return newer;
}

void UpdateChecker::finish (UpdateState newState)
{
    currentState.exchange ((int) newState);
}

UpdateInfo UpdateChecker::info() const
{
    const std::lock_guard<std::mutex> lock (resultLock);
    return stored;
}

bool UpdateChecker::hasUpdate() const
{
    const std::lock_guard<std::mutex> lock (resultLock);
    return updateFound;
}

bool UpdateChecker::checkForUpdates()
{
    return vesk::settings::readBool (keys::checkForUpdates);
}

void UpdateChecker::setCheckForUpdates (bool on)
{
    vesk::settings::write (keys::checkForUpdates, on);
}

bool UpdateChecker::takeCriticalAlert()
{
    const auto record = info();

    // The flag is keyed by version text, so each critical version alerts once and a later critical
    // release alerts again.
    if (! hasUpdate() || ! record.critical)
        return false;

    const auto shownKey = keys::criticalShown (record.latest);

    if (vesk::settings::readBool (shownKey))
        return false;

    vesk::settings::write (shownKey, true);
    return true;
}

juce::String UpdateChecker::updateUrl()
{
    // An updateUrl entry in the settings file overrides the built-in address.
    if (auto* file = vesk::settings::file(); file->containsKey (keys::updateUrl))
        return file->getValue (keys::updateUrl);

    return builtInUpdateUrl;
}

juce::RSAKey UpdateChecker::loadVerificationKey()
{
    return productVerificationKey();
}
}
