#pragma once

#include "HttpRequest.h"
#include "UpdateInfo.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vesk::online
{
    /** Asks the maker's server, at most once a day when an editor opens or whenever the user asks, whether a newer
        version exists. The check runs in the online job slot; the answer is a signed document. Every started check,
        a skipped one too, ends with a change message on the message thread. One per process: instance(). */
    class UpdateChecker : public juce::ChangeBroadcaster
    {
    public:
        using Transport = std::function<juce::String (const juce::URL&, const juce::String&, int, RequestFailure&)>;

        static constexpr const char* builtInUpdateUrl = "https://veskdsp.example/updates/quarel.json";
        static constexpr int requestTimeoutMs = 5000;
        static constexpr juce::int64 checkIntervalMs = 86400000;

        /** The product's checker: the built-in key, the HTTP transport. */
        UpdateChecker();

        /** A checker that verifies with the given key (tests sign with a key pair of their own), and asks through
            the given transport (by default the HTTP transport). */
        explicit UpdateChecker (const juce::RSAKey& verificationKey, Transport transportToUse = {});

        /** Stops the slot's job (and waits for it) first: the check must not outlive its checker. */
        ~UpdateChecker() override;

        static UpdateChecker& instance();

        /** Starts the automatic check, at most once per process, when the setting allows it. Message thread. */
        void checkIfDue();

        /** Starts a check that ignores the once-a-day rule. Never dropped unanswered: while a check still owes its
            answer, that answer is this request's too; while the online slot is busy otherwise (a job that has
            answered and is ending), the check runs right after it. Message thread. */
        void checkNow();

        /** The check itself, on the job thread; gives the resulting hasUpdate. */
        bool runCheck (bool forced);

        UpdateInfo info() const;
        bool hasUpdate() const;
        UpdateState state() const noexcept { return (UpdateState) currentState.load(); }

        static bool checkForUpdates();
        static void setCheckForUpdates (bool on);

        /** True once per critical version found: the alert for it is due. Remembered in the settings. */
        bool takeCriticalAlert();

        /** The setting updateUrl, or the built-in address when it is missing. */
        static juce::String updateUrl();

        /** The product key, unmasked from the program's own material. */
        static juce::RSAKey loadVerificationKey();

    private:
        bool start (bool forced);
        void finish (UpdateState newState);
        void answer();

        Transport transport;
        const juce::RSAKey key;
        const juce::String currentVersion { QUAREL_VERSION_STRING };

        mutable std::mutex resultLock;
        UpdateInfo stored;
        bool updateFound = false;

        std::atomic<bool> automaticStarted { false };
        int answersOwed = 0;  // started checks whose change message has not been delivered; message thread only
        std::atomic<int> currentState { (int) UpdateState::none };

        JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
        const juce::WeakReference<UpdateChecker> self { this };

        JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
    };
}
