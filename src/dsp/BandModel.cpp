/*
 * Defines solveTrueGain, which returns targetDb unchanged and reads no band setting.
 */
#include "BandModel.h"

namespace quarel
{
float solveTrueGain (const BandSettings&, float targetDb)
{
    return targetDb;
}
}
