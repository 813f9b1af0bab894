#include "HttpRequest.h"

#include "Job.h"
#include "StreamDeadline.h"
#include "WebAddress.h"
#include "vesk/text/Utf8.h"

#include <vector>

namespace vesk::online
{
namespace
{
    constexpr int maxRedirects = 5;
    using Kind = RequestFailure::Kind;

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Keeps the stream where a stop of the calling job can cancel it, for as long as it is open.
    struct JobAttachment
    {
        explicit JobAttachment (juce::WebInputStream& stream) : job (Job::current())
        {
            attached = job == nullptr || job->attach (stream);
        }

        ~JobAttachment()
        {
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

    bool shouldGiveUp (juce::uint32 deadline)
    {
        return juce::Thread::currentThreadShouldExit() || juce::Time::getMillisecondCounter() >= deadline;
    }

    // The request's times, and the transport's own time-out: JUCE's stream gives up once fewer than 100 bytes a
    // second have come for as long as the time-out, in whole seconds. It does not say so, so we keep count too.
    class Clock
    {
    public:
        explicit Clock (int timeout)
            : start (now()), deadline (start + (juce::uint32) juce::jmax (0, 2 * timeout)),
              stallMs ((juce::uint32) (juce::jmax (0, timeout) + 999) / 1000 * 1000)
        {
        }

        static juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

        void startHop() { samples.assign (1, { now(), 0 }); }
        void received (int bytes) { samples.push_back ({ now(), samples.back().bytes + (juce::uint64) bytes }); }

        bool stalled() const
        {
            const auto t = now();

            if (t - samples.front().ms < stallMs)
                return false;

            auto before = samples.front();  // the last count from before the time-out's span

            for (const auto& sample : samples)
                if (t - sample.ms >= stallMs)
                    before = sample;

            return (samples.back().bytes - before.bytes) * 1000 < 100 * (juce::uint64) stallMs;
        }

        int elapsedMs() const { return (int) (now() - start); }

        const juce::uint32 start, deadline;

    private:
        struct Sample { juce::uint32 ms; juce::uint64 bytes; };

        const juce::uint32 stallMs;
        std::vector<Sample> samples;
    };

    // Why a stream gave nothing more. JUCE's stream only says that it failed, not why, so the times tell: the
    // transport gives up after its time-out without progress, and our deadline cancels the stream.
    RequestFailure whyItEnded (const Clock& clock, const StreamDeadline& watchdog, bool answerBegun)
    {
        if (juce::Thread::currentThreadShouldExit())
            return because (Kind::stopped);

        if (watchdog.hasPassed() || clock.stalled() || shouldGiveUp (clock.deadline))
            return because (answerBegun ? Kind::answerNotCompleteInTime : Kind::noAnswerInTime, {}, 0, clock.elapsedMs());

        return because (answerBegun ? Kind::cutShort : Kind::noConnection);
    }

    // Reads in small pieces so that a stop or the deadline is seen between them; a failure's kind on any failure.
    RequestFailure readBody (juce::WebInputStream& stream, Clock& clock, const StreamDeadline& watchdog, juce::MemoryBlock& body)
    {
        char piece[256];

        while (! stream.isExhausted() && ! shouldGiveUp (clock.deadline))
        {
            const auto got = stream.read (piece, (int) sizeof (piece));

            if (got < 0)
                return whyItEnded (clock, watchdog, true);

            if (got > 0)
                clock.received (got);

            body.append (piece, (size_t) got);

            if (body.getSize() > (size_t) maxResponseBytes)
                return because (Kind::tooLarge);
        }

        // A cancelled, timed-out or cut-short transfer ends early too: only a clean end counts.
        if (stream.isError() || shouldGiveUp (clock.deadline) || watchdog.hasPassed())
            return whyItEnded (clock, watchdog, true);

        return {};
    }

    juce::String failWith (RequestFailure& failure, RequestFailure why)
    {
        failure = std::move (why);
        return {};
    }

    juce::String requestHeaders (bool post)
    {
        auto headers = "User-Agent: " + userAgent();

        if (post)
            headers << "\r\nContent-Type: application/json";

        return headers;
    }

    juce::URL withBody (const juce::String& address, const juce::String& body)
    {
        const juce::URL url (address);
        return body.isEmpty() ? url : url.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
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
    failure = {};
    Clock clock (timeoutMs);
    auto post = body.isNotEmpty();
    auto current = post ? withBody (address.toString (false), body) : address;
    auto text = current.toString (! post);
    const auto startIsLoopback = WebAddress::parse (text).isLoopback();

    for (int redirects = 0;; ++redirects)
    {
        if (! isAllowedAddress (text, redirects == 0 || startIsLoopback))
            return failWith (failure, because (redirects > 0 ? Kind::refusedRedirect : Kind::refusedAddress, text));

        juce::WebInputStream stream (current, post);
        stream.withExtraHeaders (requestHeaders (post)).withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

        const JobAttachment attachment (stream);
        const StreamDeadline watchdog (stream, clock.deadline);
        clock.startHop();

        if (! attachment.attached)
            return failWith (failure, because (Kind::stopped));

        // Status 0: the transport got no HTTP answer at all.
        if (shouldGiveUp (clock.deadline) || ! stream.connect (nullptr) || stream.getStatusCode() <= 0)
            return failWith (failure, whyItEnded (clock, watchdog, false));

        const auto status = stream.getStatusCode();

        if (isRedirect (status))
        {
            if (redirects == maxRedirects)
                return failWith (failure, because (Kind::tooManyRedirects));

            const auto next = WebAddress::parse (text).resolve (stream.getResponseHeaders()["Location"]);

            if (next.isEmpty())
                return failWith (failure, because (Kind::redirectWithoutAddress, {}, status));

            // A 303 turns the request into a GET; the others repeat it as it was.
            post = post && status != 303;
            current = post ? withBody (next, body) : juce::URL (next);
            text = current.toString (! post);
            continue;
        }

        if (status != 200)
            return failWith (failure, because (Kind::httpStatus, {}, status));

        juce::MemoryBlock data;

        if (auto why = readBody (stream, clock, watchdog, data); why.any())
            return failWith (failure, why);

        if (! vesk::text::isStrictUtf8 (data.getData(), data.getSize()))
            return failWith (failure, because (Kind::notUtf8));

        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }
}

juce::String RequestFailure::describe() const
{
    const auto seconds = juce::String (elapsedMs / 1000.0, 1) + " s";

    switch (kind)
    {
        case Kind::none:                    return {};
        case Kind::refusedAddress:          return "the address is refused, nothing was sent";
        case Kind::refusedRedirect:         return "the server redirected to an address that is refused, " + address;
        case Kind::noConnection:            return "no connection: the server could not be reached, or closed the connection without answering";
        case Kind::noAnswerInTime:          return "a time-out: no answer from the server after " + seconds;
        case Kind::answerNotCompleteInTime: return "a time-out: the answer was still incomplete after " + seconds;
        case Kind::cutShort:                return "the connection closed before the answer was complete";
        case Kind::httpStatus:              return "the server answered with HTTP status " + juce::String (status);
        case Kind::tooManyRedirects:        return "too many redirects: the server redirected more than " + juce::String (maxRedirects) + " times";
        case Kind::redirectWithoutAddress:  return "the server redirected (HTTP status " + juce::String (status) + ") without an address to go to";
        case Kind::tooLarge:                return "the answer is larger than " + juce::String (maxResponseBytes / 1024) + " KiB";
        case Kind::notUtf8:                 return "the answer is not UTF-8 text";
        case Kind::stopped:                 return "stopped before the server answered, as the plug-in was closing";
    }

    return {};
}
}
