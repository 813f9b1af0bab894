#include "HttpRequest.h"

#include "Job.h"
#include "StreamDeadline.h"
#include "WebAddress.h"
#include "vesk/text/Utf8.h"

namespace vesk::online
{
namespace
{
    constexpr int maxRedirects = 5;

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

    bool shouldGiveUp (juce::uint32 deadline)
    {
        return juce::Thread::currentThreadShouldExit() || juce::Time::getMillisecondCounter() >= deadline;
    }

    // Reads in small pieces so that a stop or the deadline is seen between them; false on any failure.
    bool readBody (juce::WebInputStream& stream, juce::uint32 deadline, juce::MemoryBlock& body)
    {
        char piece[256];

        while (! stream.isExhausted())
        {
            if (shouldGiveUp (deadline))
                return false;

            const auto got = stream.read (piece, (int) sizeof (piece));

            if (got < 0)
                return false;

            body.append (piece, (size_t) got);

            if (body.getSize() > (size_t) maxResponseBytes)
                return false;
        }

        // A cancelled, timed-out or cut-short transfer ends early too: only a clean end counts.
        return ! stream.isError() && ! shouldGiveUp (deadline);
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
    AddressRefusal refusal;
    return httpRequest (address, body, timeoutMs, refusal);
}

juce::String httpRequest (const juce::URL& address, const juce::String& body, int timeoutMs, AddressRefusal& refusal)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, 2 * timeoutMs);
    auto post = body.isNotEmpty();
    auto current = post ? withBody (address.toString (false), body) : address;
    auto text = current.toString (! post);
    const auto startIsLoopback = WebAddress::parse (text).isLoopback();

    for (int redirects = 0;; ++redirects)
    {
        if (! isAllowedAddress (text, redirects == 0 || startIsLoopback))
        {
            refusal = { text, redirects > 0 };
            return {};
        }

        auto headers = "User-Agent: " + userAgent();

        if (post)
            headers << "\r\nContent-Type: application/json";

        juce::WebInputStream stream (current, post);
        stream.withExtraHeaders (headers).withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

        const JobAttachment attachment (stream);
        const StreamDeadline watchdog (stream, deadline);

        if (! attachment.attached || shouldGiveUp (deadline) || ! stream.connect (nullptr))
            return {};

        const auto status = stream.getStatusCode();

        if (isRedirect (status))
        {
            if (redirects == maxRedirects)
                return {};

            const auto next = WebAddress::parse (text).resolve (stream.getResponseHeaders()["Location"]);

            if (next.isEmpty())
                return {};

            // A 303 turns the request into a GET; the others repeat it as it was.
            post = post && status != 303;
            current = post ? withBody (next, body) : juce::URL (next);
            text = current.toString (! post);
            continue;
        }

        if (status != 200)
            return {};

        juce::MemoryBlock data;

        if (! readBody (stream, deadline, data) || watchdog.hasPassed())
            return {};

        if (! vesk::text::isStrictUtf8 (data.getData(), data.getSize()))
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }
}
}
