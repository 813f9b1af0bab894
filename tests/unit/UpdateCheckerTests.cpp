/*
 * Tests the update checker against a local HTTP server that serves documents signed with a test
 * key. The fixture points the stored update address at a route, runs a check and reads back the
 * checker's state, its update record, the server's request log and the log lines. The failure
 * tests depend on the checker keeping its last good result, writing exactly one log line per
 * failed check and sending nothing to refused addresses. The OnceADay fixture drives checkIfDue
 * and checkNow, counting change messages by pumping the message loop.
 */
#include "SettingsSandbox.h"
#include "LogSandbox.h"
#include "UpdateTestServer.h"

#include "vesk/online/EditorLink.h"
#include "vesk/online/JobSlot.h"
#include "vesk/online/UpdateChecker.h"
#include "vesk/settings/SettingsKeys.h"

#include <atomic>
#include <regex>

using namespace vesk::online;
namespace keys = vesk::settings::keys;
using updatetest::pumpFor;
using updatetest::pumpUntil;

namespace
{
// Counts the checker's change messages, delivered on this (the message) thread.
struct MessageCounter : public juce::ChangeListener
{
    // Registers on construction and unregisters on destruction, so the listener never outlives its
    // registration with the checker.
    explicit MessageCounter (UpdateChecker& c) : checker (c) { checker.addChangeListener (this); }
    ~MessageCounter() override { checker.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    UpdateChecker& checker;
    int count = 0;
};

// A juce::var copy refers to the same DynamicObject, so setProperty also changes the document the
// caller passed in; doc must hold an object, because getDynamicObject gives null otherwise.
juce::var withMember (juce::var doc, const juce::String& name, const juce::var& value)
{
    doc.getDynamicObject()->setProperty (name, value);
    return doc;
}

class UpdateCheck : public ::testing::Test
{
protected:
    SettingsSandbox sandbox;
    updatetest::TestServer server;
    // Built with the test public key, so only documents signed by updatetest::sign can verify.
    std::unique_ptr<UpdateChecker> checker = std::make_unique<UpdateChecker> (updatetest::testPublicKey());

    juce::String okText;

    void SetUp() override
    {
        // Every test talks to this server; without it the rest would only report connection
        // failures.
        ASSERT_TRUE (server.isRunning());
        // Version 1.0.2 is newer than the running version, 1.0.1 as the User-Agent check shows, so
        // "/ok" always yields an update.
        okText = updatetest::sign (updatetest::updateDocument ("1.0.2"));
        server.serve ("ok", okText);
    }

    // Serves the named documents of the route table (signing costs time, so each test asks for its own).
    void serveRoutes (const juce::StringArray& names)
    {
        using updatetest::sign;
        using updatetest::updateDocument;

        for (const auto& name : names)
        {
            if (name == "same")         server.serve (name, sign (updateDocument ("1.0.1")));
            if (name == "older")        server.serve (name, sign (updateDocument ("1.0.0")));
            if (name == "critical")     server.serve (name, sign (updateDocument ("1.0.3", true)));
            // Changing the text after signing leaves a signature that no longer matches the
            // content.
            if (name == "tampered")     server.serve (name, okText.replace ("1.0.2", "1.0.9"));
            // Truncated JSON that cannot be parsed.
            if (name == "garbled")      server.serve (name, "{\"product\": \"QUAREL\", \"latest\": ");
            // The product field differs only in letter case or a trailing space; the checker
            // rejects both, so the product match is exact.
            if (name == "lowercase")    server.serve (name, sign (updateDocument ("1.0.2", false, "quarel")));
            if (name == "spaced")       server.serve (name, sign (updateDocument ("1.0.2", false, "QUAREL ")));
            // An empty latest version with critical set must count as nothing newer and raise no
            // critical alert.
            if (name == "emptylatest")  server.serve (name, sign (withMember (updateDocument (""), "critical", true)));
            // About 70000 bytes of padding takes the answer past the checker's 64 KiB limit.
            if (name == "big")          server.serve (name, sign (withMember (updateDocument ("1.0.2"), "padding",
                                                                              juce::String::repeatedString ("x", 70000))));
            if (name == "pretty")
            {
                // "sig" first, pretty-printed over several lines.
                const auto doc = juce::JSON::parse (okText);
                auto* reordered = new juce::DynamicObject();
                reordered->setProperty ("sig", doc["sig"]);

                for (const auto& m : doc.getDynamicObject()->getProperties())
                    if (m.name.toString() != "sig")
                        reordered->setProperty (m.name, m.value);

                // The checker accepts this reordered, multi-line text, so verification does not
                // depend on member order or layout.
                server.serve (name, juce::JSON::toString (juce::var (reordered), false));
            }

            if (name == "nonutf8")
            {
                // The 0xff byte is never valid in UTF-8; the size minus one leaves out the
                // terminating zero.
                const char bytes[] = "{\"product\": \"QUAREL\", \"latest\": \"1.0.2\xff\", \"sig\": \"00\"}";
                server.serveBytes (name, juce::MemoryBlock (bytes, sizeof (bytes) - 1));
            }
        }
    }

    // Waits for background jobs started by checkIfDue or checkNow, so none still runs when the
    // checker and server are destroyed.
    void TearDown() override { stopAllJobsAndWait(); }

    void aimAt (const juce::String& path) { vesk::settings::write (keys::updateUrl, server.url (path)); }

    UpdateState checkAt (const juce::String& path)
    {
        aimAt (path);
        // runCheck (true) has finished when it returns, since the state is read straight after it.
        checker->runCheck (true);
        return checker->state();
    }

    // The last check time is stored as text in milliseconds; lastCheck parses it back with
    // getLargeIntValue.
    void setLastCheck (juce::int64 ms) { vesk::settings::write (keys::lastUpdateCheck, juce::String (ms)); }
    juce::int64 lastCheck() { return vesk::settings::readText (keys::lastUpdateCheck).getLargeIntValue(); }
};

TEST_F (UpdateCheck, NewerVersionIsAnUpdate)
{
    EXPECT_EQ (checkAt ("/ok"), UpdateState::updateAvailable);
    EXPECT_TRUE (checker->hasUpdate());

    const auto info = checker->info();
    EXPECT_EQ (info.latest, "1.0.2");
    EXPECT_EQ (info.released, "2025-03-01");
    EXPECT_EQ (info.download, "https://veskdsp.example/download/quarel-linux.tar.gz");
    EXPECT_EQ (info.notes, juce::StringArray (juce::String::fromUTF8 ("Smoother drive \xc2\xb7 less aliasing"), "Faster preset browser"));
    EXPECT_FALSE (info.critical);
    EXPECT_EQ (EditorLink::badgeText (checker->hasUpdate(), info.latest), "UPDATE 1.0.2");

    // A single GET: the check neither retries nor sends a preliminary request.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "GET");
    EXPECT_EQ (updatetest::TestServer::header (requests[0], "User-Agent"), juce::StringArray ("QUAREL/1.0.1 (Linux)"));

    serveRoutes ({ "pretty" });
    EXPECT_EQ (checkAt ("/pretty"), UpdateState::updateAvailable);
    // A single redirect is followed to the signed document.
    EXPECT_EQ (checkAt ("/redirect/1/ok"), UpdateState::updateAvailable);
}

TEST_F (UpdateCheck, NothingNewerEmptiesTheRecord)
{
    serveRoutes ({ "same", "older", "emptylatest" });

    for (auto* path : { "/same", "/older", "/emptylatest" })
    {
        // Each pass first records an update, so the following check shows that "nothing newer"
        // clears the record rather than merely leaving it empty.
        ASSERT_EQ (checkAt ("/ok"), UpdateState::updateAvailable);
        EXPECT_EQ (checkAt (path), UpdateState::upToDate) << path;
        EXPECT_FALSE (checker->hasUpdate());
        EXPECT_EQ (checker->info().latest, "");
        EXPECT_TRUE (checker->info().notes.isEmpty());
        EXPECT_FALSE (checker->takeCriticalAlert());
    }
}

TEST_F (UpdateCheck, EveryFailureKeepsTheLastResult)
{
    // Covers bad signatures, bad product names, error statuses, oversize and non-UTF-8 answers,
    // too many redirects, a missing route and a redirect to a non-HTTP scheme.
    const juce::StringArray failing { "/tampered", "/garbled", "/lowercase", "/spaced", "/status/404/ok", "/big",
                                      "/nonutf8", "/redirect/6/ok", "/missing", "/redirect-to?ftp://127.0.0.1/ok" };
    serveRoutes ({ "tampered", "garbled", "lowercase", "spaced", "big", "nonutf8" });

    for (const auto& path : failing)
    {
        ASSERT_EQ (checkAt ("/ok"), UpdateState::updateAvailable);
        EXPECT_EQ (checkAt (path), UpdateState::failed) << path;
        // A failed check leaves the update found by the previous "/ok" check in place.
        EXPECT_TRUE (checker->hasUpdate()) << path;
        EXPECT_EQ (checker->info().latest, "1.0.2") << path;
    }

    // A port with no listener fails before any answer arrives.
    vesk::settings::write (keys::updateUrl, "http://127.0.0.1:" + juce::String (updatetest::closedPort()) + "/ok");
    checker->runCheck (true);
    EXPECT_EQ (checker->state(), UpdateState::failed);
}

// The log line with its figure of seconds as "#", and that figure.
std::pair<juce::String, double> withoutSeconds (const juce::String& line)
{
    std::smatch found;
    const auto text = line.toStdString();

    if (! std::regex_search (text, found, std::regex ("after ([0-9]+\\.[0-9]) s")))
        return { line, -1.0 };

    // For example "no answer from the server after 1.0 s" gives "no answer from the server after #
    // s" and 1.0; a line without the pattern comes back unchanged with -1.
    return { juce::String (found.prefix().str() + "after # s" + found.suffix().str()), std::stod (found[1].str()) };
}

TEST_F (UpdateCheck, EachFailureLeavesOneLineSayingWhy)
{
    serveRoutes ({ "tampered", "garbled", "lowercase", "big", "nonutf8" });
    const LogSandbox log;
    // The time-outs come from the real transport with a short time-out; the other rows have the product's, so that
    // a busy machine cannot make them time-outs.
    UpdateChecker quick (updatetest::testPublicKey(), [] (const juce::URL& url, const juce::String& body, int, RequestFailure& failure)
    {
        // The int argument (the product's time-out) is ignored and 1000 ms is used, which keeps
        // the time-out rows short.
        return httpRequest (url, body, 1000, failure);
    });
    // Addresses the address rule refuses, on the server's port: no request may reach it.
    const auto elsewhere = server.url ("/ok").replace ("127.0.0.1", "localhost");
    const auto otherLoopback = server.url ("/ok").replace ("127.0.0.1", "127.0.0.2");
    const auto closed = "http://127.0.0.1:" + juce::String (updatetest::closedPort()) + "/ok";
    const juce::String refused ("the address is refused, nothing was sent");
    const juce::String noConnection ("no connection: the server could not be reached, or closed the connection without answering");

    // requests is the number the server must log; a non-zero leastSeconds marks a time-out row,
    // which runs on the quick checker and checks the logged seconds.
    struct Case { juce::String address; juce::String reason; int requests; double leastSeconds = 0; };
    const Case failing[] = {
        { server.url ("/redirect/6/ok"), "too many redirects: the server redirected more than 5 times", 6 },
        { server.url ("/status/404/ok"), "the server answered with HTTP status 404", 1 },
        { server.url ("/missing"), "the server answered with HTTP status 404", 1 },
        { server.url ("/status/500/ok"), "the server answered with HTTP status 500", 1 },
        { server.url ("/status/302/ok"), "the server redirected (HTTP status 302) without an address to go to", 1 },
        { server.url ("/slow"), "a time-out: no answer from the server after # s", 1, 1.0 },
        { server.url ("/drip"), "a time-out: the answer was still incomplete after # s", 1, 2.0 },
        { server.url ("/cut"), "the connection closed before the answer was complete", 1 },
        { closed, noConnection, 0 },
        { server.url ("/big"), "the answer is larger than 64 KiB", 1 },
        { server.url ("/nonutf8"), "the answer is not UTF-8 text", 1 },
        { server.url ("/tampered"), "the answer is not a document signed by Vesk DSP", 1 },
        { server.url ("/garbled"), "the answer is not a document signed by Vesk DSP", 1 },
        { server.url ("/lowercase"), "the signed document does not describe a version of this product", 1 },
        { elsewhere, refused, 0 },
        { otherLoopback, refused, 0 },
        { server.url ("/redirect-to?" + elsewhere), "the server redirected to an address that is refused, " + elsewhere, 1 },
    };

    for (const auto& c : failing)
    {
        vesk::settings::write (keys::updateUrl, c.address);
        // Clearing the log first makes each request count belong to this row only.
        server.clearLog();
        auto& asking = c.leastSeconds > 0 ? quick : *checker;
        const auto start = juce::Time::getMillisecondCounter();
        asking.runCheck (true);
        const auto waited = (juce::Time::getMillisecondCounter() - start) / 1000.0;
        ASSERT_EQ (asking.state(), UpdateState::failed) << c.address;
        EXPECT_EQ (server.requests().size(), c.requests) << c.address;

        const auto lines = log.messages();
        ASSERT_FALSE (lines.isEmpty()) << c.address;
        // Only the newest log line is compared, with its seconds replaced by "#".
        const auto [line, seconds] = withoutSeconds (lines[lines.size() - 1]);
        EXPECT_EQ (line, "Update check failed: " + c.reason + " (" + c.address + ")");

        if (c.leastSeconds > 0)
        {
            EXPECT_GE (seconds, c.leastSeconds) << c.address;
            // The logged figure is rounded to a tenth, so it may exceed the measured wait by up to
            // 0.05 s.
            EXPECT_LE (seconds, waited + 0.05) << c.address;  // the seconds of this check, rounded to a tenth
        }
    }

    ASSERT_EQ (checkAt ("/ok"), UpdateState::updateAvailable);
    // One more successful check adds no line, so the count still equals the number of failing
    // rows.
    EXPECT_EQ (log.messages().size(), (int) std::size (failing)) << "one line per failed check, none for a good one";
}

// A server that answers, but over no secure connection the check accepts: the line says so, not that there was no
// connection. The certificate is verified as always, so nothing is asked of a server that fails it.
TEST_F (UpdateCheck, AFailedSecureConnectionIsLoggedAsOne)
{
    // true starts the server over TLS with a self-signed certificate.
    const updatetest::TestServer selfSigned (true);
    ASSERT_TRUE (selfSigned.isRunning()) << "openssl makes the certificate";
    selfSigned.serve ("ok", okText);
    const LogSandbox log;

    struct Case { juce::String address; const updatetest::TestServer& server; juce::String reason; };
    const Case cases[] = {
        { selfSigned.url ("/ok"), selfSigned, "no secure connection could be made with the server: its certificate could not be verified (" },
        { server.url ("/ok").replace ("http:", "https:"), server, "no secure connection could be made with the server: the secure handshake failed (" },
    };
    for (const auto& c : cases)
    {
        vesk::settings::write (keys::updateUrl, c.address);
        c.server.clearLog();
        checker->runCheck (true);
        EXPECT_EQ (checker->state(), UpdateState::failed) << c.address;
        // Both failures happen during the handshake, so the server's log stays empty.
        EXPECT_TRUE (c.server.requests().isEmpty()) << c.address << ": nothing is asked without a secure connection";
        const auto lines = log.messages();
        ASSERT_FALSE (lines.isEmpty());
        const auto line = lines[lines.size() - 1];
        EXPECT_TRUE (line.startsWith ("Update check failed: " + c.reason)) << line;
        EXPECT_TRUE (line.endsWith (") (" + c.address + ")")) << line << ": the transport's own words in brackets, then the address";
    }
}

TEST_F (UpdateCheck, AnyUpdateUrlFailsCleanly)
{
    // None of these addresses points at the test server; they cover an empty value, no scheme,
    // plain HTTP, other schemes and a non-ASCII host.
    const juce::StringArray urls { "", "garbage", "http://veskdsp.example/updates/quarel.json", "file:///etc/passwd",
                                   "https://veskdsp.example/updates/quarel.json", "javascript:alert(1)",
                                   juce::String::fromUTF8 ("https://v\xc3\xa9sk.example/\xc2\xb7") };

    for (const auto& url : urls)
    {
        vesk::settings::write (keys::updateUrl, url);
        // The stored value is returned as written, even when it is empty.
        EXPECT_EQ (checker->updateUrl(), url);
        checker->runCheck (true);
        EXPECT_EQ (checker->state(), UpdateState::failed) << url;
    }

    EXPECT_TRUE (server.requests().isEmpty());
}

TEST_F (UpdateCheck, BuiltInAddressAndProductKey)
{
    // With no address written to the settings, updateUrl gives the built-in default.
    EXPECT_EQ (UpdateChecker::updateUrl(), "https://veskdsp.example/updates/quarel.json");

    // The product's own key never accepts a document signed with the test key.
    UpdateChecker product;
    aimAt ("/ok");
    product.runCheck (true);
    EXPECT_EQ (product.state(), UpdateState::failed);
}

TEST_F (UpdateCheck, OddMemberKinds)
{
    using updatetest::sign;
    using updatetest::updateDocument;
    const auto base = updateDocument ("1.0.2");

    // Converted as the format allows: a number as the version, no notes, no link.
    server.serve ("numberlatest", sign (withMember (base, "latest", 2)));
    EXPECT_EQ (checkAt ("/numberlatest"), UpdateState::updateAvailable);
    EXPECT_EQ (checker->info().latest, "2");

    // notes as a single string and download as a string instead of an object give empty notes and
    // an empty link, yet the check still succeeds.
    server.serve ("odd", sign (withMember (withMember (base, "notes", "one note"), "download", "https://x")));
    EXPECT_EQ (checkAt ("/odd"), UpdateState::updateAvailable);
    EXPECT_TRUE (checker->info().notes.isEmpty());
    EXPECT_EQ (checker->info().download, "");

    // A list or object where a text belongs: not a document we can show.
    server.serve ("objectlatest", sign (withMember (base, "latest", updatetest::object ({ { "v", "9.0" } }))));
    server.serve ("arraynote", sign (withMember (base, "notes", updatetest::array ({ "a", updatetest::array ({ "b" }) }))));
    server.serve ("arrayproduct", sign (withMember (base, "product", updatetest::array ({ "QUAREL" }))));

    // The last good document was "odd", which carries latest 2 because withMember changed the
    // shared base object, so every failure must leave "2" in place.
    for (auto* path : { "/objectlatest", "/arraynote", "/arrayproduct" })
    {
        EXPECT_EQ (checkAt (path), UpdateState::failed) << path;
        EXPECT_EQ (checker->info().latest, "2");
    }
}

TEST_F (UpdateCheck, CriticalAlertOncePerVersionAcrossLoads)
{
    serveRoutes ({ "critical" });
    EXPECT_EQ (checkAt ("/critical"), UpdateState::updateAvailable);
    EXPECT_TRUE (checker->takeCriticalAlert());
    // The alert is handed out only once.
    EXPECT_FALSE (checker->takeCriticalAlert());
    // A settings flag keyed by version records that the alert was shown; it outlives the checker.
    EXPECT_TRUE (vesk::settings::readBool (keys::criticalShown ("1.0.3")));

    // The plug-in loaded again: a new checker on the same settings.
    checker = std::make_unique<UpdateChecker> (updatetest::testPublicKey());
    EXPECT_EQ (checkAt ("/critical"), UpdateState::updateAvailable);
    EXPECT_FALSE (checker->takeCriticalAlert());
}

TEST_F (UpdateCheck, SlowAndDrippingServersFailByTheDeadline)
{
    const LogSandbox log;

    // The product's time-out: no answer within 5 s, or no whole answer within twice that.
    for (auto [path, least] : { std::pair ("/slow", 5.0), std::pair ("/drip", 10.0) })
    {
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (checkAt (path), UpdateState::failed) << path;
        // The upper bound allows two 5000 ms time-outs plus one polling interval.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 12500u) << path;  // 2 x 5000 ms, plus a poll
        const auto lines = log.messages();
        ASSERT_FALSE (lines.isEmpty());
        // /slow must report at least 5 s and /drip at least 10 s.
        EXPECT_GE (withoutSeconds (lines[lines.size() - 1]).second, least) << lines[lines.size() - 1];
    }
}

// Once a day: the automatic check through checkIfDue, with its change message.
class OnceADay : public UpdateCheck
{
protected:
    // Created after the base members, so it listens to the checker from its first message.
    MessageCounter messages { *checker };
    // Taken when the fixture is built, before any check, so a recorded time at or after it proves
    // the check stored a fresh time.
    const juce::int64 now = juce::Time::currentTimeMillis();
    static constexpr juce::int64 hour = 3600000;

    void SetUp() override
    {
        UpdateCheck::SetUp();
        aimAt ("/ok");
    }

    void runAutomaticCheck()
    {
        checker->checkIfDue();
        // The automatic check ends with exactly one change message, whether or not it sent a
        // request.
        ASSERT_TRUE (pumpUntil ([this] { return messages.count == 1; }));
    }
};

TEST_F (OnceADay, WithinADaySkipsTheRequestButStillTells)
{
    setLastCheck (now - hour);
    runAutomaticCheck();
    // The last check was an hour ago, so nothing is sent and the state stays none while the stored
    // time is unchanged.
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_EQ (checker->state(), UpdateState::none);
    EXPECT_EQ (lastCheck(), now - hour);

    // Only one automatic check per process.
    checker->checkIfDue();
    pumpFor (300);
    EXPECT_EQ (messages.count, 1);
}

TEST_F (OnceADay, AfterADayAsksAndRecordsTheTime)
{
    // A record older than 24 hours, an unreadable one and an empty one all count as due.
    for (const auto& stored : { juce::String (now - 25 * hour), juce::String ("12abc"), juce::String() })
    {
        // A fresh checker each time, because one checker runs at most one automatic check.
        UpdateChecker fresh (updatetest::testPublicKey());  // a new process each time
        MessageCounter counter (fresh);
        vesk::settings::write (keys::lastUpdateCheck, stored);
        server.clearLog();

        fresh.checkIfDue();
        ASSERT_TRUE (pumpUntil ([&] { return counter.count == 1; })) << stored;
        EXPECT_EQ (server.requests().size(), 1) << stored;
        EXPECT_EQ (fresh.state(), UpdateState::updateAvailable);
        EXPECT_GE (lastCheck(), now);
    }
}

TEST_F (OnceADay, ATimeInTheFutureCountsAsRecent)
{
    // A recorded time ten hours ahead counts as recent, so nothing is asked.
    setLastCheck (now + 10 * hour);
    runAutomaticCheck();
    EXPECT_TRUE (server.requests().isEmpty());
    EXPECT_EQ (checker->state(), UpdateState::none);
}

TEST_F (OnceADay, SettingOffStartsNothingUntilTurnedOn)
{
    setLastCheck (0);
    // With the setting off, checkIfDue sends neither a request nor a change message.
    UpdateChecker::setCheckForUpdates (false);
    EXPECT_FALSE (UpdateChecker::checkForUpdates());
    checker->checkIfDue();
    pumpFor (300);
    EXPECT_EQ (messages.count, 0);
    EXPECT_TRUE (server.requests().isEmpty());

    // Turning the setting back on lets the same checker run its automatic check.
    UpdateChecker::setCheckForUpdates (true);
    runAutomaticCheck();
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (OnceADay, ForcedCheckIgnoresTheDayAndRecordsTheTimeFirst)
{
    setLastCheck (now - hour);
    aimAt ("/status/404/ok");
    // checkNow ignores the hour-old time and asks at once.
    checker->checkNow();
    ASSERT_TRUE (pumpUntil ([this] { return messages.count == 1; }));
    EXPECT_EQ (server.requests().size(), 1);
    EXPECT_EQ (checker->state(), UpdateState::failed);
    EXPECT_GE (lastCheck(), now);  // a failed request counts as the day's check too
}

TEST_F (OnceADay, ADroppedAutomaticCheckIsNotRetried)
{
    setLastCheck (0);
    std::atomic<bool> release { false };
    // runInSlot takes the single job slot and keeps it until release is set, so the next check
    // finds the slot busy.
    ASSERT_TRUE (runInSlot ([&] { while (! release) juce::Thread::sleep (2); }));

    checker->checkIfDue();  // dropped: the slot is busy
    release = true;
    // Waits for the blocking job to end before trying again.
    stopAllJobsAndWait();

    // The dropped attempt used up this checker's one automatic check, so this call sends nothing.
    checker->checkIfDue();
    pumpFor (300);
    EXPECT_EQ (messages.count, 0);
    EXPECT_TRUE (server.requests().isEmpty());
}
}
