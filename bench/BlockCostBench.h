#pragma once

namespace bench
{
/**
    Four band settings automated on every block, 48 kHz, 60 s of audio per case: the audio thread's own CPU
    time of each block (percentiles and the largest), per host block 32, 64 and 128, phase and oversampling 1x
    and 4x, against the block's duration. Live at real-time pace, beside constant work of the same mean cost
    on the same thread (what the machine adds), and repeatable: each block's least over offline renders.
*/
void automatedBlockRows();
}
