#pragma once

namespace bench
{
/** A band ridden without a pause in linear phase at real-time pace: kernels built and played per second, the builder's CPU. */
void linearRideRows();

/** 600 s of linear phase with automation, rendered offline: the process's resident memory at 60 and 600 s. */
void linearSessionRows();
}
