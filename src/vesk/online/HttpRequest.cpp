/*
 * Performs a blocking HTTP GET or POST and handles redirects itself. Each hop is a fresh
 * HttpExchange: it is checked against the address rule before sending, attached to the calling Job
 * so a stop can cancel it, and limited to what is left of a total budget of twice the time-out.
 * Redirect statuses are followed up to a fixed count, a 303 turning a POST into a GET. A 200 with
 * a strict UTF-8 body is the result, and every failure is left in a RequestFailure whose
 * describe() phrases it for the log.
 */
#include "HttpRequest.h"

#include "HttpExchange.h"
#include "Job.h"
#include "WebAddress.h"
#include "vesk/text/Utf8.h"

namespace vesk::online
{
namespace
{
    constexpr int maxRedirects = 5;
    using Kind = RequestFailure::Kind;

    bool isRedirect (int status)
    {
        // Only these five statuses are followed; 300, 304 and any other fall through to the status
        // check and fail.
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Keeps the exchange where a stop of the calling job can cancel it, for as long as it runs.
    struct JobAttachment
    {
        explicit JobAttachment (HttpExchange& exchange) : job (Job::current())
        {
            // Off a job's thread there is nothing to attach, and it counts as attached. On a job,
            // a refused attach() is reported as stopped and nothing is sent.
            attached = job == nullptr || job->attach (exchange);
        }

        ~JobAttachment()
        {
            // Only a successful attach is undone, so each detach() pairs with an attach().
            if (job != nullptr && attached)
                job->detach();
        }

        Job* job;
        bool attached = false;
    };

    RequestFailure because (Kind kind, const juce::String& address = {}, int status = 0, int elapsedMs = 0)
    {
        RequestFailure failure;
        failure.kind = kind;
        failure.address = address;
        failure.status = status;
        failure.elapsedMs = elapsedMs;
        return failure;
    }

    juce::String inBrackets (const juce::String& detail)
    {
        return detail.isEmpty() ? juce::String() : " (" + detail + ")";
    }

    // Records the failure and returns the empty result in one statement.
    juce::String failWith (RequestFailure& failure, RequestFailure why)
    {
        failure = std::move (why);
        return {};
    }
}

juce::String userAgent()
{
    return juce::String ("QUAREL/") + QUAREL_VERSION_STRING + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs)
{
    RequestFailure failure;
    return httpRequest (address, body, timeoutMs, failure);
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs, RequestFailure& failure)
{
    // Cleared first, so a reused failure never carries an old reason.
    failure = {};
    const auto start = juce::Time::getMillisecondCounter();
    // The whole request, redirects included, gets twice the time-out: 5000 ms gives 10000 ms. A
    // negative time-out gives 0, which run() reports as a time-out before sending.
    const auto totalMs = 2 * juce::jmax (0, timeoutMs);
    const auto elapsedMs = [start] { return (int) (juce::Time::getMillisecondCounter() - start); };
    auto post = body.isNotEmpty();
    // A GET's parameters go into the address text; a POST leaves them out.
    auto text = address.toString (! post);
    // For the first address, and for every redirect when the start was loopback, the rule is
    // called with true as its second argument.
    const auto startIsLoopback = WebAddress::parse (text).isLoopback();

    for (int redirects = 0;; ++redirects)
    {
        if (! isAllowedAddress (text, redirects == 0 || startIsLoopback))
            return failWith (failure, because (redirects > 0 ? Kind::refusedRedirect : Kind::refusedAddress, text));

        HttpExchange exchange;
        // Declared after the exchange so it is destroyed first, detaching before the exchange goes
        // away.
        const JobAttachment attachment (exchange);

        if (! attachment.attached)
            return failWith (failure, because (Kind::stopped));

        // Each hop gets what is left of the total: after 3000 ms of a 10000 ms budget, 7000
        // remain.
        if (! exchange.run ({ text, post ? body : juce::String(), userAgent(), timeoutMs, totalMs - elapsedMs(), (size_t) maxResponseBytes },
                            failure))
        {
            failure.elapsedMs = elapsedMs();  // what a time-out tells
            return {};
        }

        const auto status = exchange.getStatus();

        if (isRedirect (status))
        {
            // redirects counts the ones already followed, so at the sixth redirect status, with
            // five followed, the request fails.
            if (redirects == maxRedirects)
                return failWith (failure, because (Kind::tooManyRedirects));

            // A relative Location is resolved against the current address; an empty result means
            // it was missing or unusable.
            const auto next = WebAddress::parse (text).resolve (exchange.header ("Location"));

            if (next.isEmpty())
                return failWith (failure, because (Kind::redirectWithoutAddress, {}, status));

            // A 303 turns the request into a GET; the others repeat it as it was.
            post = post && status != 303;
            text = next;
            continue;
        }

        // Any status other than 200 or a followed redirect fails with that status.
        if (status != 200)
            return failWith (failure, because (Kind::httpStatus, {}, status));

        const auto& data = exchange.getBody();

        // The raw bytes must be strict UTF-8 before they are converted.
        if (! vesk::text::isStrictUtf8 (data.getData(), data.getSize()))
            return failWith (failure, because (Kind::notUtf8));

        // The int cast fits, as the body is at most maxResponseBytes.
        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }
}

juce::String RequestFailure::describe() const
{
    // Elapsed time with one decimal, only for the time-out texts: 10234 ms reads "10.2 s".
    const auto seconds = juce::String (elapsedMs / 1000.0, 1) + " s";

    switch (kind)
    {
        case Kind::none:                    return {};
        case Kind::refusedAddress:          return "the address is refused, nothing was sent";
        case Kind::refusedRedirect:         return "the server redirected to an address that is refused, " + address;
        case Kind::noConnection:            return "no connection: the server could not be reached, or closed the connection without answering";
        case Kind::untrustedCertificate:    return "no secure connection could be made with the server: its certificate could not be verified" + inBrackets (detail);
        case Kind::noTrustedCertificates:   return "no secure connection could be made with the server: this computer's trusted certificates could not be read" + inBrackets (detail);
        case Kind::secureHandshakeFailed:   return "no secure connection could be made with the server: the secure handshake failed" + inBrackets (detail);
        case Kind::noAnswerInTime:          return "a time-out: no answer from the server after " + seconds;
        case Kind::answerNotCompleteInTime: return "a time-out: the answer was still incomplete after " + seconds;
        case Kind::cutShort:                return "the connection closed before the answer was complete";
        case Kind::httpStatus:              return "the server answered with HTTP status " + juce::String (status);
        case Kind::tooManyRedirects:        return "too many redirects: the server redirected more than " + juce::String (maxRedirects) + " times";
        case Kind::redirectWithoutAddress:  return "the server redirected (HTTP status " + juce::String (status) + ") without an address to go to";
        case Kind::tooLarge:                return "the answer is larger than " + juce::String (maxResponseBytes / 1024) + " KiB";
        case Kind::notUtf8:                 return "the answer is not UTF-8 text";
        case Kind::stopped:                 return "stopped before the server answered, as the plug-in was closing";
        case Kind::failed:                  return "the request failed" + inBrackets (detail);
    }

    // Reached only for a kind outside the enum.
    return {};
}
}
