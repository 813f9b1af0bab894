/*
 * Checks how an EditorLink turns an UpdateChecker's results into what one editor shows: fixed
 * texts for the badge, alert and messages, and callbacks counted by a Shown recorder. LinkTest
 * gives each test a settings sandbox, a local server serving signed update documents under several
 * paths, a checker built with the test key, and one link attached to a Shown and aimed at the
 * newer-version path. Tests start an automatic check or a user request, pump the message loop
 * until the recorded callbacks reach a count, then pump a little longer so that any extra callback
 * would show up in the asserts.
 */
#include "SettingsSandbox.h"
#include "UpdateTestServer.h"

#include "vesk/online/EditorLink.h"
#include "vesk/online/JobSlot.h"
#include "vesk/settings/SettingsKeys.h"

#include <atomic>

using namespace vesk::online;
namespace keys = vesk::settings::keys;
using updatetest::pumpFor;
using updatetest::pumpUntil;

namespace
{
// Expected both for the none and failed states and for a user request answered by a skipped or
// failed check.
const juce::String couldNotCheck ("Could not check for updates. Check the connection and try again later.");

TEST (EditorLinkTexts, MessagesBadgeAndAlert)
{
    EXPECT_EQ (EditorLink::resultText (UpdateState::upToDate), "You're up to date: QUAREL 1.0.1 is the latest version.");
    // An available update gives no message text: that answer reaches the user as an alert instead.
    EXPECT_EQ (EditorLink::resultText (UpdateState::updateAvailable), "");
    EXPECT_EQ (EditorLink::resultText (UpdateState::none), couldNotCheck);
    EXPECT_EQ (EditorLink::resultText (UpdateState::failed), couldNotCheck);

    EXPECT_EQ (EditorLink::badgeText (true, "1.0.2"), "UPDATE 1.0.2");
    // A badge needs both an available update and a non-empty version.
    EXPECT_EQ (EditorLink::badgeText (true, ""), "");
    EXPECT_EQ (EditorLink::badgeText (false, "1.0.2"), "");

    EXPECT_EQ (EditorLink::alertTitle(), "Update available");

    // With a release date and notes, the date follows the version in parentheses and each note
    // gets a line of its own; with both empty, only the availability sentence remains.
    UpdateInfo info;
    info.latest = "1.0.2";
    info.released = "2025-03-01";
    info.notes = { "Smoother drive", "Faster browser" };
    EXPECT_EQ (EditorLink::alertText (info),
               juce::String::fromUTF8 ("QUAREL 1.0.2 (2025-03-01) is available.\n\xc2\xb7 Smoother drive\n\xc2\xb7 Faster browser"));

    info.released = {};
    info.notes = {};
    EXPECT_EQ (EditorLink::alertText (info), "QUAREL 1.0.2 is available.");
}

TEST (EditorLinkTexts, DownloadOfferedOnlyForHttpsLinks)
{
    struct Case { const char* link; bool offered; };

    // Accepted: an https scheme in any letter case followed by at least one character. Refused:
    // the bare scheme, other schemes, an empty link and a leading space.
    const Case cases[] = { { "https://veskdsp.example/d.tar.gz", true }, { "HTTPS://veskdsp.example/", true },
                           { "https://x", true }, { "https://", false }, { "http://veskdsp.example/d", false },
                           { "", false }, { "ftp://veskdsp.example/d", false }, { " https://veskdsp.example", false } };

    for (const auto& c : cases)
    {
        UpdateInfo info;
        info.download = c.link;
        EXPECT_EQ (vesk::isHttpsUrl (info), c.offered) << c.link;
    }
}

// What one link was told to show.
struct Shown
{
    int refreshes = 0;
    juce::Array<UpdateInfo> alerts;
    juce::StringArray messages;

    // Replaces whatever callbacks the link had; each lambda holds this, so the callbacks point
    // into this Shown.
    void attach (EditorLink& link)
    {
        link.onRefresh = [this] { ++refreshes; };
        link.onShowUpdate = [this] (const UpdateInfo& i) { alerts.add (i); };
        link.onMessage = [this] (const juce::String& m) { messages.add (m); };
    }
};

class LinkTest : public ::testing::Test
{
protected:
    // Members are built in declaration order: the sandbox comes before anything that touches
    // settings, and the checker before the link that takes it.
    SettingsSandbox sandbox;
    updatetest::TestServer server;
    UpdateChecker checker { updatetest::testPublicKey() };
    Shown shown;
    EditorLink link { checker };

    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        // A newer version, the current one, and a newer one whose second argument marks it
        // critical.
        server.serve ("ok", updatetest::sign (updatetest::updateDocument ("1.0.2")));
        server.serve ("same", updatetest::sign (updatetest::updateDocument ("1.0.1")));
        server.serve ("critical", updatetest::sign (updatetest::updateDocument ("1.0.3", true)));
        shown.attach (link);
        // The update URL is read from settings, so aimAt just rewrites that key; every test starts
        // on /ok unless it aims again.
        aimAt ("/ok");
    }

    // Called so that no job a test started is still running while the members are destroyed.
    void TearDown() override { stopAllJobsAndWait(); }

    void aimAt (const juce::String& path) { vesk::settings::write (keys::updateUrl, server.url (path)); }
};

TEST_F (LinkTest, AutomaticUpdateOnlyRefreshesTheBadge)
{
    // The automatic check refreshes the badge once and leaves alerts and messages alone; userAsked
    // stays false.
    link.start();
    ASSERT_TRUE (pumpUntil ([this] { return shown.refreshes == 1; }));
    pumpFor (100);
    EXPECT_EQ (checker.state(), UpdateState::updateAvailable);
    EXPECT_TRUE (shown.alerts.isEmpty());
    EXPECT_TRUE (shown.messages.isEmpty());
    EXPECT_FALSE (link.userAsked);
}

TEST_F (LinkTest, UserAskingDuringTheAutomaticCheckGetsItsAnswer)
{
    // The server holds this answer for 1500 ms, so the user can ask while the request is known to
    // be in flight.
    aimAt ("/delay/1500/ok");
    link.start();
    ASSERT_TRUE (pumpUntil ([this] { return server.requests().size() == 1; }));

    link.checkNowFromUser();  // dropped by the busy slot, but the running check answers it
    ASSERT_TRUE (pumpUntil ([this] { return shown.refreshes == 1; }));
    pumpFor (100);
    ASSERT_EQ (shown.alerts.size(), 1);
    EXPECT_EQ (shown.alerts[0].latest, "1.0.2");
    EXPECT_EQ (shown.alerts[0].download, "https://veskdsp.example/download/quarel-linux.tar.gz");
    EXPECT_TRUE (shown.messages.isEmpty());
    // Still one request: the user's ask started no check of its own.
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (LinkTest, UserAskingGetsUpToDateOrCouldNotCheck)
{
    aimAt ("/same");
    link.checkNowFromUser();
    ASSERT_TRUE (pumpUntil ([this] { return shown.messages.size() == 1; }));
    EXPECT_EQ (shown.messages[0], "You're up to date: QUAREL 1.0.1 is the latest version.");

    // A 404 makes the check fail; each answer also refreshes the badge, hence two refreshes.
    aimAt ("/status/404/ok");
    link.checkNowFromUser();
    ASSERT_TRUE (pumpUntil ([this] { return shown.messages.size() == 2; }));
    EXPECT_EQ (shown.messages[1], couldNotCheck);
    EXPECT_TRUE (shown.alerts.isEmpty());
    EXPECT_EQ (shown.refreshes, 2);
}

TEST_F (LinkTest, UserAskingDuringASkippedCheckGetsCouldNotCheck)
{
    // A last check stamped now makes the automatic check not due, so nothing reaches the server.
    vesk::settings::write (keys::lastUpdateCheck, juce::String (juce::Time::currentTimeMillis()));
    link.start();             // the automatic check, skipped as not due; its answer is still to come
    link.checkNowFromUser();  // answered by it

    ASSERT_TRUE (pumpUntil ([this] { return shown.messages.size() == 1; }));
    pumpFor (300);
    EXPECT_EQ (shown.messages, juce::StringArray (couldNotCheck));
    EXPECT_EQ (checker.state(), UpdateState::none);
    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (LinkTest, UserAskingRightAfterAnAnswerGetsACheckOfItsOwn)
{
    aimAt ("/same");
    link.checkNowFromUser();
    ASSERT_TRUE (pumpUntil ([this] { return shown.messages.size() == 1; }));

    // The slot still busy after that answer, as the answering check's thread is while it ends; held here until
    // the user has asked again.
    std::atomic<bool> release { false };
    // Retried until runInSlot takes the job, which then spins until release so the slot stays
    // occupied.
    ASSERT_TRUE (pumpUntil ([&] { return runInSlot ([&] { while (! release) juce::Thread::sleep (2); }); }));

    aimAt ("/status/404/ok");
    link.checkNowFromUser();
    pumpFor (100);
    EXPECT_EQ (server.requests().size(), 1) << "it waits for the slot";

    release = true;
    ASSERT_TRUE (pumpUntil ([this] { return shown.messages.size() == 2; }));
    EXPECT_EQ (shown.messages[1], couldNotCheck);
    EXPECT_EQ (server.requests().size(), 2);
    // The own check went to the 404 path, so the checker ends in the failed state.
    EXPECT_EQ (checker.state(), UpdateState::failed);
}

TEST_F (LinkTest, CriticalAlertShownOnceByOneOfTwoLinks)
{
    EditorLink second { checker };
    Shown secondShown;
    secondShown.attach (second);

    aimAt ("/critical");
    link.start();
    // Two links share one checker: both refresh, but between them the critical alert appears
    // exactly once.
    ASSERT_TRUE (pumpUntil ([&] { return shown.refreshes == 1 && secondShown.refreshes == 1; }));
    pumpFor (100);
    EXPECT_EQ (shown.alerts.size() + secondShown.alerts.size(), 1);
    EXPECT_TRUE (shown.messages.isEmpty() && secondShown.messages.isEmpty());

    // A later check of the same version: badge only.
    checker.checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return shown.refreshes == 2 && secondShown.refreshes == 2; }));
    pumpFor (100);
    EXPECT_EQ (shown.alerts.size() + secondShown.alerts.size(), 1);
}

TEST_F (LinkTest, OnlyTheAskingLinkShowsTheAnswer)
{
    EditorLink second { checker };
    Shown secondShown;
    secondShown.attach (second);

    second.checkNowFromUser();
    ASSERT_TRUE (pumpUntil ([&] { return shown.refreshes == 1 && secondShown.refreshes == 1; }));
    pumpFor (100);
    EXPECT_EQ (secondShown.alerts.size(), 1);
    EXPECT_TRUE (shown.alerts.isEmpty());
    EXPECT_TRUE (shown.messages.isEmpty());
}

TEST_F (LinkTest, APendingMessageMissesANewLink)
{
    // Queued only; constructing the next link delivers it at once to the links already registered,
    // so the late one never sees it.
    checker.sendChangeMessage();  // a check's completion, not yet delivered

    EditorLink late { checker };
    Shown lateShown;
    lateShown.attach (late);

    EXPECT_EQ (shown.refreshes, 1);  // delivered by the new link's construction, to the links already there
    pumpFor (100);
    EXPECT_EQ (shown.refreshes, 1);
    EXPECT_EQ (lateShown.refreshes, 0);
}

TEST_F (LinkTest, OtherBroadcastersAreIgnored)
{
    juce::ChangeBroadcaster other;
    // A callback from any broadcaster other than the checker changes nothing.
    link.changeListenerCallback (&other);
    EXPECT_EQ (shown.refreshes, 0);
}
}
