#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>

// A test program started again by one of its own tests, as a process of its own: "<program> --helper <name>
// <arguments>" runs the helper registered under that name instead of the tests (see JuceTestMain.cpp). A test
// that must see what a fresh process does (plans, caches, anything made once per process) starts these.
namespace testsupport
{
using Helper = std::function<int (const juce::StringArray& arguments)>;

inline std::map<std::string, Helper>& helpers()
{
    static std::map<std::string, Helper> registry;
    return registry;
}

/** Registers a helper while the program starts: `const testsupport::HelperRegistration r ("name", function);` */
struct HelperRegistration
{
    HelperRegistration (const char* name, Helper helper) { helpers()[name] = std::move (helper); }
};

/** The helper the command line asks for, with its arguments; null when the program runs its tests. */
inline const Helper* helperAsked (int argc, char** argv, juce::StringArray& arguments)
{
    if (argc < 3 || std::string (argv[1]) != "--helper")
        return nullptr;
    const auto found = helpers().find (argv[2]);
    if (found == helpers().end())
        return nullptr;
    for (int i = 3; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return &found->second;
}

/** Starts this program as the named helper, its output (both streams) readable through the process. */
inline bool startHelper (juce::ChildProcess& process, const char* name, const juce::StringArray& arguments)
{
    juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--helper", name };
    command.addArray (arguments);
    return process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
}
}
