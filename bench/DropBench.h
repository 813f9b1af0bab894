#pragma once

namespace bench
{
/** A ten-minute 192 kHz stereo WAV dropped on the real editor: the job's time, memory and message-thread stalls. */
void referenceDropRows();
}
