/*
 * Runs one HTTP exchange on libcurl's multi interface so it can be interrupted. The constructor
 * makes an easy and a multi handle; run() sets the options, drives the transfer in a poll loop and
 * maps libcurl's result to a RequestFailure. Two static callbacks feed the answer into the object:
 * receiveHead() parses each head line into the status and the header list, and receiveBody()
 * appends to the body up to the limit. A short count returned from either callback makes libcurl
 * stop with a write error, which failureFor() reads together with headComplete and overLimit to
 * tell a deliberate stop from a failure.
 */
#include "HttpExchange.h"

#include <curl/curl.h>

namespace vesk::online
{
namespace
{
    // Once per process, before the first handle; never cleaned up, as the host may use libcurl too.
    bool curlReady()
    {
        // A function-local static runs the init once, thread-safely; a failed init is remembered,
        // and every later exchange leaves its handles null.
        static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ready;
    }

    CURL* easyOf (void* handle) { return static_cast<CURL*> (handle); }
    CURLM* multiOf (void* handle) { return static_cast<CURLM*> (handle); }

    // Header bytes are Latin-1 at most; a byte is a character, so no text the server sends can fail to convert.
    juce::String fromBytes (const char* data, size_t size)
    {
        juce::String text;
        text.preallocateBytes (size + 1);
        for (size_t i = 0; i < size; ++i)
            text += (juce::juce_wchar) (unsigned char) data[i];
        return text;
    }

    // 1xx answers are provisional, and the real status line follows them.
    bool isInterim (int status) { return status >= 100 && status < 200; }
}

HttpExchange::HttpExchange()
{
    // When init failed, easy and multi stay null and run() reports CURLE_FAILED_INIT.
    if (curlReady())
    {
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
}

HttpExchange::~HttpExchange()
{
    // The easy handle is taken off the multi before either one is freed.
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (multiOf (multi), easyOf (easy));
    if (easy != nullptr)
        curl_easy_cleanup (easyOf (easy));
    if (multi != nullptr)
        curl_multi_cleanup (multiOf (multi));
    // requestHeaders stays null for a GET, and curl_slist_free_all accepts null.
    curl_slist_free_all (static_cast<curl_slist*> (requestHeaders));
}

void HttpExchange::cancel()
{
    // cancel() touches only the atomic flag and the multi wakeup, as it may come from another
    // thread. A flag set before run() makes the next perform() return at once.
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup (multiOf (multi));
}

void HttpExchange::setOptions (const Request& request)
{
    auto* e = easyOf (easy);
    // The stall time is in whole seconds, rounded up and at least 1: 5000 ms gives 5, 1500 gives
    // 2, 0 gives 1.
    const auto stallSeconds = (long) juce::jmax (1, (request.timeoutMs + 999) / 1000);

    curl_easy_setopt (e, CURLOPT_URL, request.address.toRawUTF8());
    // Restricts libcurl to the http and https schemes.
    curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed here; httpRequest() checks and follows each one itself.
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
    // NOSIGNAL keeps libcurl from using signals for its time-outs, which matters inside a
    // multi-threaded host.
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (e, CURLOPT_USERAGENT, request.userAgent.toRawUTF8());
    // The peer's certificate is verified, and the value 2 below also checks its name against the
    // host.
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, request.timeoutMs));
    // A transfer slower than 100 bytes a second for stallSeconds is aborted as a time-out.
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) juce::jmax (1, request.totalMs));
    // libcurl writes its error message into errorText, and failureText() reads it from there.
    curl_easy_setopt (e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, receiveHead);
    // this is passed as the callback data, which is how the static callbacks reach the object.
    curl_easy_setopt (e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, this);

    if (request.body.isNotEmpty())
    {
        // "Expect:" keeps libcurl from waiting for a "100 Continue" before it sends a larger body.
        for (auto* line : { "Content-Type: application/json", "Expect:" })
            requestHeaders = curl_slist_append (static_cast<curl_slist*> (requestHeaders), line);
        curl_easy_setopt (e, CURLOPT_HTTPHEADER, static_cast<curl_slist*> (requestHeaders));
        // COPYPOSTFIELDS makes libcurl keep its own copy of the body, so the temporary UTF-8 text
        // need not outlive the call. The size set just before tells it how many bytes to copy.
        curl_easy_setopt (e, CURLOPT_POSTFIELDSIZE, (long) request.body.getNumBytesAsUTF8());
        curl_easy_setopt (e, CURLOPT_COPYPOSTFIELDS, request.body.toRawUTF8());
    }
}

bool HttpExchange::run (const Request& request, RequestFailure& failure)
{
    // The checks run in order: no handles, then no time left (the redirect chain may have used up
    // the budget), then the real transfer.
    if (easy == nullptr || multi == nullptr)
        failure = failureFor (CURLE_FAILED_INIT);
    else if (request.totalMs <= 0)
        failure = failureFor (CURLE_OPERATION_TIMEDOUT);
    else
        failure = failureFor (perform (request));
    return ! failure.any();
}

int HttpExchange::perform (const Request& request)
{
    // The limit is stored for receiveBody(), which runs inside curl_multi_perform.
    maxBodyBytes = request.maxBodyBytes;
    setOptions (request);
    curl_multi_add_handle (multiOf (multi), easyOf (easy));

    for (int running = 1;;)
    {
        // Checked before each step, so a cancel or a thread-exit request ends the transfer after
        // at most one 100 ms poll, reported as an abort.
        if (cancelled || juce::Thread::currentThreadShouldExit())
            return CURLE_ABORTED_BY_CALLBACK;
        // running is set by each perform call, and the loop ends when the single transfer reports
        // done.
        if (curl_multi_perform (multiOf (multi), &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (running == 0)
            break;
        // libcurl wakes the wait for its own time-outs, and cancel() wakes it at once.
        curl_multi_poll (multiOf (multi), nullptr, 0, 100, nullptr);
    }

    int queued = 0;
    // The result is read from the multi's message queue; a missing DONE message is reported as a
    // failed init.
    while (auto* message = curl_multi_info_read (multiOf (multi), &queued))
        if (message->msg == CURLMSG_DONE)
            return (int) message->data.result;
    return CURLE_FAILED_INIT;
}

RequestFailure HttpExchange::failureFor (int curlCode) const
{
    using Kind = RequestFailure::Kind;
    // Example: a 404 head ends in the callback with a write error and headComplete set, so no
    // failure is returned and run() succeeds with status 404. A clean finish without a complete
    // head counts as cut short.
    RequestFailure failure;
    // with() sets the kind, adds libcurl's error text when asked, and returns the failure by
    // value.
    const auto with = [&failure, this] (Kind kind, bool inCurlsWords)
    {
        failure.kind = kind;
        if (inCurlsWords)
            failure.detail = failureText();
        return failure;
    };

    // The head ended a non-200 answer on purpose: nothing more was wanted.
    if (curlCode == CURLE_OK || (curlCode == CURLE_WRITE_ERROR && headComplete && ! overLimit))
        return headComplete ? failure : with (Kind::cutShort, false);

    switch (curlCode)
    {
        case CURLE_WRITE_ERROR:
            // A body over the limit is tooLarge; any other write error keeps libcurl's text.
            return overLimit ? with (Kind::tooLarge, false) : with (Kind::failed, true);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            // These transport errors read as cut short once a status line has arrived, and as no
            // connection before one has.
            return with (answerBegun() ? Kind::cutShort : Kind::noConnection, false);
        case CURLE_OPERATION_TIMEDOUT:
            // A time-out after the status line means the answer began but did not finish in time.
            return with (answerBegun() ? Kind::answerNotCompleteInTime : Kind::noAnswerInTime, false);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return with (Kind::untrustedCertificate, true);
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
            return with (Kind::noTrustedCertificates, true);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_USE_SSL_FAILED:
            return with (Kind::secureHandshakeFailed, true);
        // This is also the code perform() returns for a cancel or a thread exit.
        case CURLE_ABORTED_BY_CALLBACK:
            return with (Kind::stopped, false);
        default:
            return with (Kind::failed, true);
    }
}

size_t HttpExchange::receiveHead (char* data, size_t size, size_t count, void* self)
{
    // libcurl hands one head line per call, and size * count is its length in bytes.
    const auto bytes = size * count;
    auto line = fromBytes (data, bytes);
    // Returning 0 instead of bytes makes libcurl stop the transfer with a write error.
    return static_cast<HttpExchange*> (self)->takeHeadLine (line.trimCharactersAtEnd ("\r\n")) ? bytes : 0;
}

bool HttpExchange::takeHeadLine (const juce::String& line)
{
    if (line.startsWith ("HTTP/"))
    {
        // Each status line begins an answer of its own: an interim "100 Continue" is followed by the real one.
        headers.clear();
        headComplete = false;
        // The status is the number after the first space: "HTTP/1.1 404 Not Found" gives 404. An
        // unreadable status gives 0, which answerBegun() reads as not begun.
        status = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        return true;
    }

    // The empty line ends a head.
    if (line.isEmpty())
    {
        // After an interim head, reading goes on, and the next status line resets the state.
        if (isInterim (status))
            return true;
        headComplete = true;
        // Only a 200's body is wanted: for any other answer the head says all, so it ends here.
        return status == 200;
    }

    // A line starting with a space or tab continues the previous header; with no previous header
    // it is dropped.
    if (line[0] == ' ' || line[0] == '\t')
    {
        if (! headers.empty())  // an old server's folded header line continues the previous header
            headers.back().second = (headers.back().second + " " + line.trim()).trim();
        return true;
    }

    // A line with no colon is ignored. Name and value are split at the first colon and trimmed, so
    // "Location: /x" gives ("Location", "/x"). Repeated headers are kept in order.
    if (line.containsChar (':'))
        headers.emplace_back (line.upToFirstOccurrenceOf (":", false, false).trim(),
                              line.fromFirstOccurrenceOf (":", false, false).trim());
    return true;
}

size_t HttpExchange::receiveBody (char* data, size_t size, size_t count, void* self)
{
    auto& exchange = *static_cast<HttpExchange*> (self);
    const auto bytes = size * count;

    // Checked before appending, so the body never exceeds maxBodyBytes: with a limit of 65536 and
    // 65000 held, a 1000-byte chunk is refused whole.
    if (exchange.body.getSize() + bytes > exchange.maxBodyBytes)
    {
        exchange.overLimit = true;
        // Zero makes libcurl fail with a write error, which failureFor() reads as tooLarge through
        // overLimit.
        return 0;
    }

    exchange.body.append (data, bytes);
    return bytes;
}

juce::String HttpExchange::header (const juce::String& name) const
{
    // A linear search in arrival order, so among repeats the first one wins.
    for (const auto& [key, value] : headers)
        if (key.equalsIgnoreCase (name))
            return value;
    return {};
}

juce::String HttpExchange::failureText() const
{
    // Empty when libcurl wrote no message, in which case inBrackets() adds nothing.
    return juce::String (errorText).trim();
}
}
