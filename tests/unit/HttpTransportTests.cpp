/*
 * Tests the online transport end to end: the address rule that decides which URLs may be fetched,
 * how redirect locations resolve, and httpRequest against local test servers. The requests check
 * methods, headers, status codes, redirect limits, body size and encoding, time-outs and refused
 * connections. Each case checks either the returned body or a RequestFailure filled in by the
 * overload that takes one; its kind, status, address and elapsed time say how the request ended.
 * The HttpTransport fixture gives each test a fresh TestServer whose request log is read after the
 * call. The redirect-head test uses RawHttpServer instead, so that each response head is sent
 * exactly as written.
 */
#include "RawHttpServer.h"
#include "UpdateTestServer.h"

#include "vesk/online/HttpRequest.h"
#include "vesk/online/WebAddress.h"

using namespace vesk::online;

namespace
{
// Sends no body and uses the 5000 ms time-out the tests use throughout; the GET test shows that an
// empty body goes out as a GET.
juce::String get (const juce::String& url, int timeoutMs = 5000) { return httpRequest (juce::URL (url), {}, timeoutMs); }

using Kind = RequestFailure::Kind;

// The request's failure, with the text it gave (always empty on a failure).
RequestFailure failureOf (const juce::String& url, int timeoutMs = 5000)
{
    RequestFailure failure;
    // Every failure case also checks that no body came back; the URL is streamed into the message
    // so that a failing call is named.
    EXPECT_EQ (httpRequest (juce::URL (url), {}, timeoutMs, failure), "") << url;
    return failure;
}

// Each test gets its own server, so request logs never carry over. SetUp stops the test at once if
// the server did not start, then registers /ok with a body holding a non-ASCII character, so that
// the body's UTF-8 decoding is checked on every success.
class HttpTransport : public ::testing::Test
{
protected:
    updatetest::TestServer server;

    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        server.serve ("ok", juce::String::fromUTF8 ("{\"hello\": \"w\xc3\xb6rld\"}"));
    }
};

TEST (AddressRule, HttpsOrLoopbackHttpOnly)
{
    struct Case { const char* address; bool loopbackHttpAllowed; bool allowed; };

    const Case cases[] = {
        { "https://veskdsp.example/updates/quarel.json", false, true },
        { "HTTPS://VESKDSP.EXAMPLE/updates/quarel.json", false, true },
        { "https://veskdsp.example:8443/x", false, true },
        { "http://veskdsp.example/updates/quarel.json", true, false },
        { "http://127.0.0.1:8080/ok", true, true },
        { "http://127.0.0.1/ok", true, true },
        { "http://[::1]:8080/ok", true, true },
        { "http://127.0.0.1:8080/ok", false, false },     // a redirect from a start that was not loopback
        { "http://localhost:8080/ok", true, false },
        { "http://127.0.0.2/ok", true, false },
        { "http://127.1/ok", true, false },
        { "http://127.0.0.1.veskdsp.example/ok", true, false },
        { "http://127.0.0.1@veskdsp.example/ok", true, false },
        { "https://user@veskdsp.example/", false, false },
        { "http://127.0.0.1:0/ok", true, false },
        { "http://127.0.0.1:99999/ok", true, false },
        { "http://127.0.0.1:80x/ok", true, false },
        { "ftp://veskdsp.example/x", true, false },
        { "file:///etc/passwd", true, false },
        { "https:///nohost", false, false },
        { "https://veskdsp.example/a b", false, false },
        { "https://veskdsp.example\\@127.0.0.1/", false, false },
        { "veskdsp.example/updates/quarel.json", true, false },
        { "", true, false },
    };

    // The address is streamed into the message so that a failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ (addressRuleAllows (c.address, c.loopbackHttpAllowed), c.allowed) << c.address;
}

TEST (AddressRule, RedirectLocationsResolveAgainstTheAddress)
{
    const auto a = WebAddress::parse ("http://127.0.0.1:8080/updates/quarel.json?x=1#top");
    ASSERT_TRUE (a.valid);
    EXPECT_EQ (a.port, 8080);
    EXPECT_EQ (a.path, "/updates/quarel.json?x=1");
    EXPECT_EQ (a.resolve ("https://veskdsp.example/a"), "https://veskdsp.example/a");
    EXPECT_EQ (a.resolve ("//veskdsp.example/a"), "http://veskdsp.example/a");
    EXPECT_EQ (a.resolve ("/b.json"), "http://127.0.0.1:8080/b.json");
    EXPECT_EQ (a.resolve ("b.json"), "http://127.0.0.1:8080/updates/b.json");
    EXPECT_EQ (a.resolve (""), "");
}

TEST (AddressRule, TestProgramsReachOnlyLoopback)
{
    // The test main restricts the transport: an outside address fails without a connection being tried.
    EXPECT_FALSE (isAllowedAddress ("https://veskdsp.example/updates/quarel.json", true));
    EXPECT_TRUE (isAllowedAddress ("https://127.0.0.1:8443/updates/quarel.json", true));
    // The refused address is reported back unchanged in failure.address.
    const auto failure = failureOf ("https://veskdsp.example/updates/quarel.json");
    EXPECT_EQ (failure.kind, Kind::refusedAddress);
    EXPECT_EQ (failure.address, "https://veskdsp.example/updates/quarel.json");
}

// header() gives every value sent under a name, so comparing with a one-element array proves that
// exactly one User-Agent line was sent. The body-less request must carry no Content-Type, and
// userAgent() must match the string the server received.
TEST_F (HttpTransport, GetSendsOneUserAgentLineAndGivesTheBody)
{
    EXPECT_EQ (get (server.url ("/ok")), juce::String::fromUTF8 ("{\"hello\": \"w\xc3\xb6rld\"}"));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "GET");
    EXPECT_EQ (updatetest::TestServer::header (requests[0], "User-Agent"), juce::StringArray ("QUAREL/1.0.1 (Linux)"));
    EXPECT_TRUE (updatetest::TestServer::header (requests[0], "Content-Type").isEmpty());
    EXPECT_EQ (userAgent(), "QUAREL/1.0.1 (Linux)");
}

// A non-empty body makes the request a POST; the server must receive the body unchanged, with
// application/json as its only Content-Type value.
TEST_F (HttpTransport, PostAddsTheJsonContentType)
{
    const juce::String body ("{\"serial\": \"Q-1\"}");
    EXPECT_NE (httpRequest (juce::URL (server.url ("/ok")), body, 5000), "");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (requests[0]["body"].toString(), body);
    EXPECT_EQ (updatetest::TestServer::header (requests[0], "User-Agent"), juce::StringArray ("QUAREL/1.0.1 (Linux)"));
    EXPECT_EQ (updatetest::TestServer::header (requests[0], "Content-Type"), juce::StringArray ("application/json"));
}

// The /status/N/ok route answers with status N. Every code in the list is a httpStatus failure
// that carries the code, including the other 2xx codes and 304; only 200 returns a body with
// nothing recorded in the failure.
TEST_F (HttpTransport, OnlyStatus200Succeeds)
{
    for (auto status : { 404, 500, 204, 201, 304 })
    {
        const auto failure = failureOf (server.url ("/status/" + juce::String (status) + "/ok"));
        EXPECT_EQ (failure.kind, Kind::httpStatus) << status;
        EXPECT_EQ (failure.status, status);
    }

    RequestFailure failure;
    EXPECT_NE (httpRequest (juce::URL (server.url ("/status/200/ok")), {}, 5000, failure), "");
    EXPECT_FALSE (failure.any());
}

TEST_F (HttpTransport, FollowsAtMostFiveRedirectsItself)
{
    EXPECT_NE (get (server.url ("/redirect/1/ok")), "");
    EXPECT_NE (get (server.url ("/redirect/5/ok")), "");
    EXPECT_NE (get (server.url ("/relative/ok")), "");
    EXPECT_NE (get (server.url ("/redirect-to?" + server.url ("/ok"))), "");

    // Clearing the log makes the count below cover only the six-hop chain.
    server.clearLog();
    // /redirect/6 answers six times with a redirect. The first request plus five followed hops
    // makes six logged requests, and the sixth redirect ends the call with tooManyRedirects
    // instead of a seventh request.
    EXPECT_EQ (failureOf (server.url ("/redirect/6/ok")).kind, Kind::tooManyRedirects);
    EXPECT_EQ (server.requests().size(), 6);  // the sixth redirect is not followed

    // Refused before connecting: plain http away from loopback, an outside host, an address without a host.
    for (auto* to : { "http://10.255.255.1/ok", "https://veskdsp.example/ok", "ftp://127.0.0.1/ok" })
    {
        // Each target comes back in failure.address exactly as the Location named it, and the
        // failure kind is refusedRedirect.
        const auto failure = failureOf (server.url ("/redirect-to?") + to);
        EXPECT_EQ (failure.kind, Kind::refusedRedirect) << to;
        EXPECT_EQ (failure.address, to);
    }

    // /status/302 sends a redirect status with no Location; the failure still carries the 302.
    const auto missing = failureOf (server.url ("/status/302/ok"));
    EXPECT_EQ (missing.kind, Kind::redirectWithoutAddress);
    EXPECT_EQ (missing.status, 302);
}

// Servers, proxies and content networks send a redirect's headers in any order, letter case and number: the
// answers here are written byte for byte, so that the order is the test's, not a server library's.
TEST (HttpTransportRedirects, LocationIsFoundWhereverItStandsInTheHead)
{
    // This server answers each path with the bytes it was given, and its requests() lists the
    // requested paths in order.
    updatetest::RawHttpServer server;
    ASSERT_TRUE (server.isRunning());
    // /next is the common destination; its 14-byte JSON body is what every case must end with.
    server.answer ("/next", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n{\"next\": true}");
    // Forty extra header lines, X-Header-0 to X-Header-39, whose values grow from zero to 39
    // letters, so that Location can sit behind or ahead of a long head.
    juce::String manyHeaders;
    for (int i = 0; i < 40; ++i)
        manyHeaders << "X-Header-" << i << ": " << juce::String::repeatedString ("v", i) << "\r\n";

    struct Case { const char* what; juce::String head; };
    // The cases place Location first, last, alone and twice, in any letter case, with or without a
    // space and with trailing spaces. Some add a body of known length, or one read until the
    // connection closes. Relative values resolve against /moved, and when Location appears twice
    // only the first is used.
    const Case cases[] = {
        { "first", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{PORT}/next\r\nContent-Length: 0\r\n\r\n" },
        { "last", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nServer: raw\r\nDate: Thu, 01 Jan 2026 00:00:00 GMT\r\nLocation: /next\r\n\r\n" },
        { "alone, HTTP/1.0, no length", "HTTP/1.0 301 Moved Permanently\r\nLocation: /next\r\n\r\n" },
        { "lower case, relative", "HTTP/1.1 307 Temporary Redirect\r\nlocation: next\r\ncontent-length: 0\r\n\r\n" },
        { "capitals, no space, spaces after", "HTTP/1.1 302 Found\r\nLOCATION:/next   \r\nContent-Length: 0\r\n\r\n" },
        { "first, with a body", "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Type: text/html\r\nContent-Length: 22\r\n\r\n<a href=/next>next</a>" },
        { "first, HTTP/1.0 with a body to the close", "HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\nMoved to /next." },
        { "after forty headers", "HTTP/1.1 302 Found\r\n" + manyHeaders + "Location: /next\r\nContent-Length: 0\r\n\r\n" },
        { "before forty headers", "HTTP/1.1 301 Moved Permanently\r\nLocation: /next\r\n" + manyHeaders + "Content-Length: 0\r\n\r\n" },
        { "twice: the first counts", "HTTP/1.1 302 Found\r\nLocation: /next\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n" },
    };

    for (const auto& c : cases)
    {
        // The same path is re-answered and the log cleared for each case, so that each case must
        // show exactly /moved followed by /next.
        server.answer ("/moved", c.head.toStdString());
        server.clearRequests();
        RequestFailure failure;
        EXPECT_EQ (httpRequest (juce::URL (server.url ("/moved")), {}, 5000, failure), "{\"next\": true}") << c.what;
        // An empty describe() means nothing was recorded as a failure, even though a redirect was
        // followed.
        EXPECT_EQ (failure.describe(), "") << c.what;
        EXPECT_EQ (server.requests(), juce::StringArray ({ "/moved", "/next" })) << c.what;
    }

    // Only a redirect that names no address, or names it empty, is one without an address.
    for (const auto* head : { "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 301 Moved\r\nLocation:\r\nContent-Length: 0\r\n\r\n",
                              "HTTP/1.1 307 Temporary Redirect\r\nLocation: \r\n\r\n" })
    {
        // A missing Location, an empty one and one holding only a space all count as no address,
        // and describe() puts the status into its message.
        server.answer ("/moved", head);
        const auto failure = failureOf (server.url ("/moved"));
        EXPECT_EQ (failure.kind, Kind::redirectWithoutAddress) << head;
        EXPECT_EQ (failure.describe(), "the server redirected (HTTP status " + juce::String (failure.status) + ") without an address to go to");
    }
}

// The size limit is inclusive: a body of exactly maxResponseBytes comes back whole, and one more
// byte makes it tooLarge.
TEST_F (HttpTransport, RefusesBodiesOverTheLimitOrNotUtf8)
{
    server.serve ("limit", juce::String::repeatedString ("x", maxResponseBytes));
    server.serve ("over", juce::String::repeatedString ("x", maxResponseBytes + 1));
    EXPECT_EQ (get (server.url ("/limit")).length(), maxResponseBytes);
    EXPECT_EQ (failureOf (server.url ("/over")).kind, Kind::tooLarge);

    const char* bad[] = { "{\"a\": \"\xff\"}", "{\"a\": \"\xc3\"}", "{\"a\": \"\xc0\xaf\"}", "{\"a\": \"\xed\xa0\x80\"}" };

    // Each of these byte sequences must be refused as notUtf8 rather than passed on.
    for (auto* bytes : bad)
    {
        server.serveBytes ("bad", juce::MemoryBlock (bytes, strlen (bytes)));
        EXPECT_EQ (failureOf (server.url ("/bad")).kind, Kind::notUtf8) << bytes;
    }

    // The length 11 is given explicitly because strlen would stop at the embedded NUL, which must
    // also make the body notUtf8.
    server.serveBytes ("nul", juce::MemoryBlock ("{\"a\": 1}\0{}", 11));
    EXPECT_EQ (failureOf (server.url ("/nul")).kind, Kind::notUtf8);
}

// Each route fails in its own way. /slow gives no answer in time, /drip and /trickle start an
// answer but do not finish it in time, and /cut ends the answer early.
TEST_F (HttpTransport, SlowDrippingAndCutAnswersSayWhichEndedThem)
{
    struct Case { const char* path; Kind kind; int timeoutMs; };

    // The drip lasts 500 s: the deadline (2 x 1000 ms) ends it. The trickle, under 100 bytes a second, ends sooner.
    // The cut ends at once: it has the product's time-out, so that a busy machine cannot make it one.
    for (const auto& c : { Case { "/slow", Kind::noAnswerInTime, 1000 }, Case { "/drip", Kind::answerNotCompleteInTime, 1000 },
                           Case { "/trickle", Kind::answerNotCompleteInTime, 1000 }, Case { "/cut", Kind::cutShort, 5000 } })
    {
        const auto start = juce::Time::getMillisecondCounter();
        const auto failure = failureOf (server.url (c.path), c.timeoutMs);
        // The unsigned millisecond difference is cast to int so that it compares with the int
        // bounds.
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        EXPECT_LT (elapsed, 4000) << c.path;  // plus a poll of the transfer
        EXPECT_EQ (failure.kind, c.kind) << c.path;

        // For the time-out cases the failure's own elapsedMs must be at least the time-out and no
        // more than the time measured around the call. The cut case is skipped because it does not
        // wait for a time-out.
        if (c.kind != Kind::cutShort)
        {
            EXPECT_GE (failure.elapsedMs, c.timeoutMs) << c.path;
            EXPECT_LE (failure.elapsedMs, elapsed);
        }
    }
}

// closedPort() gives a loopback port with nothing listening, so the failure must be noConnection
// and arrive well inside 3000 ms rather than after a time-out.
TEST (HttpTransportClosed, ClosedPortFailsAtOnce)
{
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (failureOf ("http://127.0.0.1:" + juce::String (updatetest::closedPort()) + "/ok").kind, Kind::noConnection);
    // The bound is unsigned because the millisecond counter is unsigned.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
}
}
