#pragma once

#include <cstdio>
#include <exception>

namespace quarel::clap
{
/** Runs a C entry point's body; an exception becomes the given failure result instead of crossing into the host. */
template <typename Result, typename Body>
Result guarded (Result failure, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "QUAREL EQ: %s\n", e.what());
    }
    catch (...)
    {
        std::fprintf (stderr, "QUAREL EQ: unknown exception\n");
    }
    return failure;
}

template <typename Body>
void guardedVoid (Body&& body) noexcept
{
    guarded<bool> (false, [&] { body(); return true; });
}
}
