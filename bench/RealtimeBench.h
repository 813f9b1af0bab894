#pragma once

namespace bench
{
/**
    The real-time path at real-time pace: the processor in real-time mode, blocks paced by the wall clock,
    four band settings automated, per host block 32, 64 and 128, 48 and 96 kHz, both phases, oversampling
    1x and 4x, secondsPerCase of audio each. Prints each case's thread CPU per block (mean, 99.9 %, largest,
    blocks over half the block) and every slow block with the linear-phase events that happened in it.
*/
void realtimeBlockRows (double secondsPerCase);
}
