#pragma once

#include "ClapAbi.h"

namespace quarel::clap
{
/** The one plug-in this library offers. */
const clap_plugin_descriptor_t& descriptor();

/** A new instance for the host, or null for any other plug-in id (with a warning line on stdout). */
const clap_plugin_t* createPlugin (const clap_host_t* host, const char* pluginId);
}
