#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"
#include "../unit/RawHttpServer.h"
#include "../unit/TestHttpServer.h"
#include "../HelperProcess.h"

#include <functional>

// The update check as the built plug-ins make it: a host opens the editor, and the first editor of each format in
// a process checks, from the address that the settings file of this test's own home names.
namespace
{
using namespace claptest;

// A settings file that names the address, and no check made yet.
void pointTheCheckAt (const juce::String& address)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Vesk DSP/QUAREL EQ/settings.xml");
    file.getParentDirectory().createDirectory();
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "updateUrl");
    value->setAttribute ("val", address);
    ASSERT_TRUE (properties.writeTo (file));
}

/** The plug-ins' log in the home this process was given. */
juce::File logFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Vesk DSP/QUAREL EQ/logs/quarel.log");
}

/** What the failed checks logged so far. */
juce::StringArray checkFailures()
{
    const juce::String failed ("Update check failed: ");
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (logFile().loadFileAsString()))
        if (line.contains (failed))
            found.add (line.fromFirstOccurrenceOf (failed, false, false));
    return found;
}

// In a process of its own, as a host does: opens the built VST3's ("vst3") or CLAP's ("clap") editor, whose first
// window in the process checks, and waits (60 s at most) until the log holds one failure more than it did.
int openTheFirstEditor (const juce::StringArray& arguments)
{
    const int before = arguments[1].getIntValue();
    const auto waitForTheCheck = [before] {
        for (int waited = 0; waited < 60000 && checkFailures().size() <= before; waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };
    if (arguments[0] == "vst3")
    {
        const auto vst3 = vst3loading::loadPlugin();
        if (vst3 == nullptr)
            return 2;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (vst3->createEditorIfNeeded());
        if (editor == nullptr)
            return 3;
        waitForTheCheck();
        return 0;
    }
    Module module;
    Host host;
    Instance clap { module, host };
    if (clap.plugin == nullptr || ! clap.plugin->init (clap.plugin))
        return 2;
    const auto* gui = clap.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (gui == nullptr || ! gui->create (clap.plugin, CLAP_WINDOW_API_X11, false))
        return 3;
    waitForTheCheck();
    gui->destroy (clap.plugin);
    return 0;
}

const testsupport::HelperRegistration firstEditorHelper ("first-editor", openTheFirstEditor);

/** The line one format's check logs, aimed at address, in a fresh process. A check that timed out is made again in
    another (three tries at most): a machine busy enough can hold a local connection past the check's 5 s. */
juce::String oneFormatsCheck (const char* format, const juce::String& address, const std::function<void()>& beforeEachTry = {})
{
    juce::String line;
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        // Written before each try: a check notes the day's check in the settings, which the next would honour.
        pointTheCheckAt (address);
        if (beforeEachTry)
            beforeEachTry();
        const int before = checkFailures().size();
        juce::ChildProcess process;
        EXPECT_TRUE (testsupport::startHelper (process, "first-editor", { format, juce::String (before) }));
        const auto printed = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << format << ":\n" << printed;
        const auto lines = checkFailures();
        line = lines.size() > before ? lines[before] : juce::String();
        if (! line.startsWith ("a time-out"))
            break;
        std::printf ("[ figures  ] %s, try %d: %s; again in a fresh process\n", format, attempt, line.toRawUTF8());
    }
    return line;
}

/** Both formats' lines, VST3 first. */
juce::StringArray eachFormatsCheck (const juce::String& address)
{
    return { oneFormatsCheck ("vst3", address), oneFormatsCheck ("clap", address) };
}
}

// A redirect whose Location is the first header of the answer is followed by both formats: the second address is
// asked, and the check goes on to read what it answers (no document signed by Vesk DSP here).
TEST (UpdateCheckHost, BothFormatsFollowARedirectThatNamesItsAddressFirst)
{
    const OwnHome home;
    updatetest::RawHttpServer server;
    ASSERT_TRUE (server.isRunning());
    server.answer ("/updates/quarel.json", "HTTP/1.1 302 Found\r\nlocation: /next\r\nContent-Length: 0\r\n\r\n");
    server.answer ("/next", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    const auto address = server.url ("/updates/quarel.json");
    for (const auto* format : { "vst3", "clap" })
    {
        const auto line = oneFormatsCheck (format, address, [&] { server.clearRequests(); });
        EXPECT_EQ (line, "the answer is not a document signed by Vesk DSP (" + address + ")") << format;
        EXPECT_EQ (server.requests(), juce::StringArray ({ "/updates/quarel.json", "/next" })) << format;
    }
}

// An https server that both formats reach but cannot make a secure connection with: the line says so. Certificates
// are verified as always, so neither asks the server anything.
TEST (UpdateCheckHost, BothFormatsLogACertificateThatCannotBeVerified)
{
    const OwnHome home;
    const updatetest::TestServer selfSigned (true);
    ASSERT_TRUE (selfSigned.isRunning()) << "openssl makes the certificate";
    const auto lines = eachFormatsCheck (selfSigned.url ("/ok"));
    ASSERT_EQ (lines.size(), 2) << home.logFile().loadFileAsString();
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("no secure connection could be made with the server: its certificate could not be verified (")) << line;
    EXPECT_TRUE (selfSigned.requests().isEmpty());
}

TEST (UpdateCheckHost, BothFormatsLogAnHttpsAddressOnAPlainHttpPort)
{
    const OwnHome home;
    const updatetest::TestServer plain;
    ASSERT_TRUE (plain.isRunning());
    const auto lines = eachFormatsCheck (plain.url ("/ok").replace ("http:", "https:"));
    ASSERT_EQ (lines.size(), 2) << home.logFile().loadFileAsString();
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("no secure connection could be made with the server: the secure handshake failed (")) << line;
    EXPECT_TRUE (plain.requests().isEmpty());
}
