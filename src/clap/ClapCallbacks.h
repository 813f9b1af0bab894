#pragma once

#include "ClapAbi.h"

namespace quarel::clap
{
/** The plug-in's C function table; desc and plugin_data are left for the instance to fill. */
clap_plugin_t pluginCallbacks();
}
