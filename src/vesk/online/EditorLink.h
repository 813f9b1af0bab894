#pragma once

#include "UpdateChecker.h"

#include <functional>

namespace vesk::online
{
    /** Connects the update checker to one open editor: starts the automatic check when the editor opens, marks
        the checks the user asked for, and when a check ends tells the editor what to show (a refresh of the top
        bar, the update alert or a message). Also owns those texts. Message thread only. */
    class EditorLink : public juce::ChangeListener
    {
    public:
        explicit EditorLink (UpdateChecker& checkerToUse = UpdateChecker::instance());
        ~EditorLink() override;

        /** Called once the editor is built: the automatic check, when it is due. */
        void start();

        /** "Check now": a forced check whose result is answered with the alert or a message. */
        void checkNowFromUser();

        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        UpdateChecker& getChecker() const noexcept { return checker; }

        static juce::String badgeText (bool hasUpdate, const juce::String& latest);
        static juce::String resultText (UpdateState state);
        static juce::String alertTitle();
        static juce::String alertText (const UpdateInfo& info);

        std::function<void()> onRefresh;
        std::function<void (const UpdateInfo&)> onShowUpdate;
        std::function<void (const juce::String&)> onMessage;

        bool userAsked = false;

    private:
        UpdateChecker& checker;

        JUCE_DECLARE_NON_COPYABLE (EditorLink)
    };
}

namespace vesk
{
    /** True when the download link may be offered: it starts with "https://" (any case) and names something. */
    bool isHttpsUrl (const online::UpdateInfo& info);
}
