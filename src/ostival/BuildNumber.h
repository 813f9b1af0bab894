#pragma once

namespace ostival
{
    /** The product's build number: the about card and the system information show this one value. */
    inline constexpr int buildNumber = 37;
}
