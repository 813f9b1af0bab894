#pragma once

namespace quarel
{
/**
    Where a piece of audio sits inside its 64-sample sub-block. Values that change once per
    sub-block are interpolated per sample as from + (to - from) * (offset + i + 1) / length, so a
    sub-block that reaches the engine in several host blocks ramps exactly like one that does not.
*/
struct SubBlockRamp
{
    int offset = 0;  // samples of the sub-block before this piece
    int length = 1;  // samples of the whole sub-block

    double fraction (int i) const noexcept { return (double) (offset + i + 1) / (double) length; }
    double at (double from, double to, int i) const noexcept { return from + (to - from) * fraction (i); }
};
}
