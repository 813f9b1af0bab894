#pragma once

#include "RtProbe.h"

#include <string>
#include <vector>

// Turns the probe's recorded calls into findings: which code made the call (ours or the framework's),
// through which framework function, and whether a known, designed exception covers it.
namespace rtprobe
{
/** Counts only calls made from the loaded module whose path contains the fragment; false when not loaded. */
bool watchModule (const std::string& pathFragment);

enum class Owner
{
    ours,           // our code is on the plug-in's part of the call stack
    framework,      // the framework inside the plug-in made the call on its own
    host            // the (test) host's code made it, called back by the plug-in
};

struct Finding
{
    Kind kind;
    Owner owner = Owner::framework;
    std::string culprit;        // innermost frame of ours, else the innermost framework frame
    std::string via;            // the framework function our code called into, if any
    std::string excuse;         // why this call is accepted; empty when it is a violation
    std::string stack;          // symbolised frames, innermost first
    int count = 1;
};

/** The recorded calls grouped into distinct findings. */
std::vector<Finding> analyse();

/** One line per finding plus its stack, for test output. */
std::string describe (const std::vector<Finding>& findings);

/** The findings that no designed exception covers; also fails when more calls came than were recorded. */
std::vector<Finding> violations (const std::vector<Finding>& findings);

/** Prints every finding under the context's name and returns the description of the violations (empty when none). */
std::string verdict (const std::string& context);
}
