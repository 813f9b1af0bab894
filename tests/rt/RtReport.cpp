/*
 * Turns the probe's recorded call stacks into findings that say who made each audio-thread call.
 * Each frame is named from a per-file nm symbol table, falling back to dladdr, and placed as
 * plug-in, host or system code. classify drops leading harness and interposed-entry frames, picks
 * the owner, culprit and via frames, and looks up an excuse. analyse merges identical findings,
 * violations keeps the unexcused ones, and verdict prints everything and returns the failures.
 * watchModule must be called before audio runs, so that locate can tell plug-in frames from the
 * host's.
 */
#include "RtReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace rtprobe
{
namespace
{
// Calls accepted on the audio thread, each with its reason. Everything else fails the check.
struct Excuse
{
    Owner owner;
    Kind kind;                  // Kind::count: any kind
    const char* culprit;        // prefix of the responsible frame
    const char* via;            // prefix of the function it called; empty: any
    const char* reason;
};

// classify scans this table in order and the first entry matching owner, kind and both prefixes
// supplies the excuse, so a narrower entry must come before a broader one with the same owner; the
// last entry accepts every host-owned call.
const Excuse excuses[] = {
    { Owner::ours, Kind::count, "QuarelProcessor::processBlock", "juce::AudioProcessor::setLatencySamples",
      "a changed latency is reported from the audio thread by design; JUCE's listener lock and message post sit inside" },
    { Owner::framework, Kind::mutexLock, "juce::JuceVST3Component::processAudio<", "",
      "JUCE's VST3 wrapper holds the processor's callback lock around every block; only suspendProcessing, which "
      "the plug-in never calls, competes for it" },
    { Owner::framework, Kind::operatorNew, "juce::JuceVST3Component::processAudio<", "",
      "JUCE 7.0.5's VST3 wrapper copies each bus's channel mapping (a small vector) for every block" },
    { Owner::framework, Kind::operatorDelete, "juce::JuceVST3Component::processAudio<", "",
      "JUCE 7.0.5's VST3 wrapper copies each bus's channel mapping (a small vector) for every block" },
    { Owner::framework, Kind::mutexLock, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners", "",
      "a JUCE parameter notifies its listeners under its listener lock, which others hold only to add or remove one" },
    { Owner::ours, Kind::mutexLock, "quarel::clap::ParamBridge::applyHostEvent", "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
      "the CLAP wrapper sets a host's parameter change the way JUCE's own wrappers do, meeting the same listener locks" },
    { Owner::framework, Kind::mutexLock, "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged", "",
      "JUCE's parameter state calls its listeners under their list's lock, which others hold only to add or remove one" },
    { Owner::framework, Kind::malloc, "", "__tls_get_addr",
      "the C library allocates a module's thread-local block on a thread's first use, once per thread" },
    { Owner::host, Kind::count, "", "", "the test host's own VST3 hosting code, called back by the plug-in" },
};

// Frames of the test code and of the probe itself.
const char* const harnessPrefixes[] = { "rtprobe::", "rtcheck::", "testing::", "(anonymous namespace)::newBlock",
                                        "(anonymous namespace)::newAlignedBlock", "(anonymous namespace)::deleteBlock" };
// Code of the framework, the SDK interfaces and the language runtime, by qualified name.
const char* const frameworkPrefixes[] = { "juce::", "Steinberg::", "std::", "__gnu_cxx::", "__cxxabiv1::", "operator new",
                                          "operator delete", "VST3::", "clap_", "__", "_Unwind", "GetPluginFactory" };

// rfind with position 0 only tests whether the name begins with the prefix, without searching
// further into it.
bool startsWithAny (const std::string& name, const char* const* prefixes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (name.rfind (prefixes[i], 0) == 0)
            return true;
    return false;
}

struct Symbol
{
    std::uintptr_t address, size;
    std::string name;
};

// Symbols of one file from nm, which sees the hidden symbols that dladdr cannot.
class SymbolFile
{
public:
    // Runs nm with demangling and sizes; if popen fails the table stays empty and find always
    // returns an empty string, so the Symbolizer falls back to dladdr.
    explicit SymbolFile (const std::string& path)
    {
        const std::string command = "nm -C --defined-only -S '" + path + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
        if (pipe == nullptr)
            return;
        char line[4096];
        while (fgets (line, sizeof (line), pipe.get()) != nullptr)
        {
            // "address [size] type name"; anything else (messages, odd lines) is skipped.
            char* end = nullptr;
            Symbol s {};
            s.address = std::strtoull (line, &end, 16);
            if (end == line || *end != ' ')
                continue;
            char* field = end + 1;
            // The optional size column is told apart from a one-letter type by its length: in
            // "0000000000001130 000000000000002a T main" the second field is 0x2a, but in
            // "0000000000001130 b name" strtoull would read "b" as 0xb, so a field of one
            // character is never taken as a size.
            const auto second = std::strtoull (field, &end, 16);
            if (end - field > 1 && *end == ' ')
            {
                s.size = second;
                field = end + 1;
            }
            // Requires a single type letter followed by a space before the name.
            if (field[0] == 0 || field[1] != ' ')
                continue;
            const std::string type (1, field[0]);
            s.name = std::string (field + 2);
            while (! s.name.empty() && (s.name.back() == '\n' || s.name.back() == '\r'))
                s.name.pop_back();
            // Keeps only code symbols: local and global text, weak symbols and indirect functions.
            if (type == "t" || type == "T" || type == "W" || type == "w" || type == "i")
                symbols.push_back (s);
        }
        // Sorted by address so find can binary-search it.
        std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b) { return a.address < b.address; });
    }

    std::string find (std::uintptr_t offset) const
    {
        // upper_bound yields the first symbol starting above the offset; stepping back gives the
        // last one starting at or below it.
        auto it = std::upper_bound (symbols.begin(), symbols.end(), offset,
                                    [] (std::uintptr_t o, const Symbol& s) { return o < s.address; });
        if (it == symbols.begin())
            return {};
        --it;
        // A symbol at 0x1130 with size 0x2a ends at 0x115a, so offset 0x1160 gives an empty
        // result; symbols without a size are accepted at any distance.
        if (it->size != 0 && offset >= it->address + it->size)
            return {};
        char where[32];
        std::snprintf (where, sizeof (where), " +0x%lx", (unsigned long) (offset - it->address));
        return it->name + where;
    }

private:
    std::vector<Symbol> symbols;
};

const void* executableBase();

class Symbolizer
{
public:
    // Resolves an address to "name +0xoffset" by subtracting the module's load base and searching
    // that module's nm table, then tries dladdr's own symbol, then just the file name.
    std::string name (void* address)
    {
        Dl_info info {};
        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return "?";
        // The executable's own name may be relative to a working directory that has changed since.
        std::string file = info.dli_fname;
        // Frames of the executable are always read through /proc/self/exe, so a relative path from
        // dladdr cannot point at the wrong file.
        if (file.empty() || info.dli_fbase == executableBase())
            file = "/proc/self/exe";
        // One SymbolFile per file, so nm runs at most once per file for the life of this
        // Symbolizer.
        auto& symbols = files[file];
        if (symbols == nullptr)
            symbols = std::make_unique<SymbolFile> (file == "/proc/self/exe" ? selfPath() : file);
        auto found = symbols->find ((std::uintptr_t) address - (std::uintptr_t) info.dli_fbase);
        if (found.empty() && info.dli_sname != nullptr)
            found = demangle (info.dli_sname);
        if (found.empty())
            found = "? in " + file.substr (file.find_last_of ('/') + 1);
        return found;
    }

private:
    static std::string selfPath()
    {
        char path[4096] = {};
        // readlink does not terminate the string, so only the returned length is used.
        const auto n = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return n > 0 ? std::string (path, (size_t) n) : std::string ("/proc/self/exe");
    }

    static std::string demangle (const char* mangled)
    {
        int status = 0;
        std::unique_ptr<char, void (*) (void*)> d (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
        // Names that are not mangled, such as C functions, fail to demangle and are returned
        // unchanged.
        return status == 0 && d != nullptr ? std::string (d.get()) : std::string (mangled);
    }

    std::map<std::string, std::unique_ptr<SymbolFile>> files;
};

// The function's qualified name without a leading return type ("void juce::Foo<int>(...)" -> "juce::Foo<int>(...)").
std::string qualifiedName (const std::string& name)
{
    // depth counts template angle brackets so that spaces inside "<int, bool>" are ignored; the
    // scan stops at the first top-level '('. A name starting with "operator" keeps all its spaces,
    // so "operator new(unsigned long)" comes back whole.
    int depth = 0;
    size_t lastSpace = std::string::npos;
    for (size_t i = 0; i < name.size() && ! (name[i] == '(' && depth == 0); ++i)
    {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (name[i] == ' ' && depth == 0 && name.compare (0, 8, "operator") != 0)
            lastSpace = i;
    }
    return lastSpace == std::string::npos ? name : name.substr (lastSpace + 1);
}

bool isHarness (const std::string& name)
{
    // gtest test bodies are recognised anywhere in the name, since their class names carry no
    // common prefix.
    return startsWithAny (qualifiedName (name), harnessPrefixes, std::size (harnessPrefixes))
           || name.find ("_Test::TestBody") != std::string::npos;
}

bool isFramework (const std::string& name)
{
    // Empty or unresolved ("?") names count as framework, so an unsymbolised frame can never be
    // blamed on our code.
    return name.empty() || name[0] == '?' || startsWithAny (qualifiedName (name), frameworkPrefixes, std::size (frameworkPrefixes));
}

// The interposed C functions, which head every stack.
bool isProbeEntry (const std::string& name)
{
    // Entries ending in '_' match as prefixes for whole families ("pthread_mutex_lock" matches
    // "pthread_"); the others must equal the name before its first space, which strips the "
    // +0x..." suffix.
    static const char* const entries[] = { "malloc", "calloc", "realloc", "free", "memalign", "aligned_alloc", "valloc",
                                           "posix_memalign", "pthread_", "sem_", "nanosleep", "clock_nanosleep", "usleep",
                                           "sleep", "sched_yield", "read", "write", "poll" };
    // The operator names contain spaces, so they are tested before the name is cut at its first
    // space.
    if (name.rfind ("operator new", 0) == 0 || name.rfind ("operator delete", 0) == 0)
        return true;
    const auto bare = name.substr (0, name.find (' '));
    for (auto* e : entries)
        if (bare == e || (e[std::strlen (e) - 1] == '_' && bare.rfind (e, 0) == 0))
            return true;
    return false;
}

enum class Where { plugin, host, system };

const void* executableBase()
{
    // Computed once: the load base of the module containing this code, against which every frame's
    // dli_fbase is compared.
    static const void* base = [] {
        Dl_info info {};
        dladdr ((void*) &isProbeEntry, &info);
        return info.dli_fbase;
    }();
    return base;
}

struct Frame
{
    std::string name;
    Where where;
};

// Without watched ranges, every executable frame counts as plug-in and everything else as system;
// with ranges, frames inside them are plug-in, other executable frames are host and the rest are
// system.
Where locate (void* address)
{
    if (! hasWatchedRanges())
    {
        Dl_info info {};
        const bool inExecutable = dladdr (address, &info) != 0 && info.dli_fbase == executableBase();
        return inExecutable ? Where::plugin : Where::system;
    }
    if (inWatchedRange (address))
        return Where::plugin;
    Dl_info info {};
    return dladdr (address, &info) != 0 && info.dli_fbase == executableBase() ? Where::host : Where::system;
}

Finding classify (const Event& e, Symbolizer& symbols)
{
    Finding f;
    f.kind = e.kind;
    f.count = e.count;

    std::vector<Frame> frames;
    for (int i = 0; i < e.numFrames; ++i)
    {
        auto name = symbols.name (e.frames[i]);
        // Skips harness and interposed-entry frames only until the first frame is kept; later
        // harness frames stay on the stack.
        if (frames.empty() && (isHarness (name) || isProbeEntry (name)))
            continue;
        frames.push_back ({ std::move (name), locate (e.frames[i]) });
    }

    // The innermost frame of the executable or the plug-in made the call; shared system libraries only pass it on.
    size_t first = 0;
    while (first < frames.size() && frames[first].where == Where::system)
        ++first;

    // A stack made only of shared-library frames is framework-owned with an empty culprit.
    if (first == frames.size())
        f.owner = Owner::framework;
    else if (frames[first].where == Where::host)
    {
        f.owner = Owner::host;
        f.culprit = frames[first].name;
    }
    else
    {
        f.owner = Owner::framework;
        f.culprit = frames[first].name;
        f.via = first > 0 ? frames[first - 1].name : std::string();
        // Ours when our code is on the plug-in's part of the stack: it called into what made the call.
        for (size_t j = first; j < frames.size() && frames[j].where != Where::host; ++j)
        {
            if (frames[j].where == Where::plugin && ! isFramework (frames[j].name) && ! isHarness (frames[j].name))
            {
                f.owner = Owner::ours;
                f.culprit = frames[j].name;
                f.via = j > 0 ? frames[j - 1].name : std::string();
                break;
            }
        }
    }

    // Prefixes are compared against qualified names so that a leading return type cannot block a
    // match.
    const auto culprit = qualifiedName (f.culprit);
    const auto via = qualifiedName (f.via);
    for (const auto& x : excuses)
        if (x.owner == f.owner && (x.kind == Kind::count || x.kind == f.kind) && culprit.rfind (x.culprit, 0) == 0
            && via.rfind (x.via, 0) == 0)
        {
            f.excuse = x.reason;
            break;
        }

    std::ostringstream stack;
    // At most 24 frames are kept in the printed stack.
    for (size_t i = 0; i < frames.size() && i < 24; ++i)
        stack << "      " << frames[i].name << "\n";
    f.stack = stack.str();
    return f;
}

// dl_iterate_phdr callback: matches the module by substring of its path, watches every loadable
// executable segment at its runtime address (load base plus p_vaddr), and returns 1 to stop at the
// first match.
int findModule (dl_phdr_info* info, size_t, void* data)
{
    auto& request = *static_cast<std::pair<std::string, bool>*> (data);
    if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, request.first.c_str()) == nullptr)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& h = info->dlpi_phdr[i];
        if (h.p_type == PT_LOAD && (h.p_flags & PF_X) != 0)
            watchAddressRange (info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz);
    }
    request.second = true;
    return 1;
}
}

bool watchModule (const std::string& pathFragment)
{
    // The flag stays false when no loaded module matches, and watchModule then reports failure.
    std::pair<std::string, bool> request { pathFragment, false };
    dl_iterate_phdr (findModule, &request);
    return request.second;
}

// One Symbolizer serves every event; stacks that differ only in skipped leading frames or beyond
// the 24 printed frames merge, and their counts add up.
std::vector<Finding> analyse()
{
    Symbolizer symbols;
    std::vector<Finding> findings;
    for (int i = 0; i < recordedCount(); ++i)
    {
        auto f = classify (recorded (i), symbols);
        auto same = std::find_if (findings.begin(), findings.end(), [&] (const Finding& g) {
            return g.kind == f.kind && g.culprit == f.culprit && g.via == f.via && g.stack == f.stack;
        });
        if (same != findings.end())
            same->count += f.count;
        else
            findings.push_back (std::move (f));
    }
    return findings;
}

std::string describe (const std::vector<Finding>& findings)
{
    std::ostringstream out;
    for (const auto& f : findings)
    {
        // Indexed by Owner's declaration order: ours, framework, host.
        static const char* const owners[] = { "[ours]", "[framework]", "[host]" };
        out << "  " << f.count << "x " << kindName (f.kind) << " " << owners[(int) f.owner] << " " << f.culprit;
        if (! f.via.empty())
            out << " -> " << f.via;
        if (! f.excuse.empty())
            out << "  (accepted: " << f.excuse << ")";
        out << "\n" << f.stack;
    }
    // lostCount is read live from the probe, not from the findings.
    if (lostCount() > 0)
        out << "  " << lostCount() << " further calls were counted without their call stack\n";
    return out.str();
}

std::vector<Finding> violations (const std::vector<Finding>& findings)
{
    std::vector<Finding> result;
    for (const auto& f : findings)
        if (f.excuse.empty())
            result.push_back (f);
    // Lost calls have no stack to excuse them, so any overflow adds a failing finding of
    // Kind::count.
    if (lostCount() > 0)
    {
        Finding unknown;
        unknown.kind = Kind::count;
        unknown.culprit = "calls beyond the recording limit";
        result.push_back (unknown);
    }
    return result;
}
// Works on whatever the probe holds now and does not reset it; the caller treats an empty result
// as a pass.
std::string verdict (const std::string& context)
{
    const auto findings = analyse();
    if (! findings.empty())
        std::cout << "Audio-thread calls (" << context << "):\n" << describe (findings);
    const auto bad = violations (findings);
    return bad.empty() ? std::string() : describe (bad);
}
}
