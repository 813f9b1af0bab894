#pragma once

namespace bench
{
/** Host states, preset files and settings files far larger than ours, or built to cost a reader time,
    through every route the product reads them on: the time to take or refuse each, and the largest. */
void outsideDocumentRows();
}
