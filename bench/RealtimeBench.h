#pragma once

namespace bench
{
/**
    The real-time path at real-time pace: the processor in real-time mode, blocks paced by the wall clock,
    four band settings automated, per host block 32, 64 and 128, 48 and 96 kHz, oversampling 1x and 4x,
    one case at a time: NATURAL and LINEAR of the same settings in alternation, three runs of secondsPerRun
    each. Prints each phase's thread CPU per block (mean, 99.9 %, largest, blocks over half the block, each
    run's largest), every slow block with the linear-phase events that happened in it, and the verdict on
    LINEAR's 99.9th percentile beside its largest block and NATURAL's.
*/
void realtimeBlockRows (double secondsPerRun);
}
