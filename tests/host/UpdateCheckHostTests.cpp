#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"
#include "../unit/RawHttpServer.h"
#include "../unit/TestHttpServer.h"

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

// What the failed checks logged so far, once there are count of them (or after 60 s, for the failure to show).
juce::StringArray checkFailures (const OwnHome& home, int count)
{
    const juce::String failed ("Update check failed: ");
    juce::StringArray found;
    for (int waited = 0; waited < 60000 && found.size() < count; waited += 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        found.clear();
        for (const auto& line : juce::StringArray::fromLines (home.logFile().loadFileAsString()))
            if (line.contains (failed))
                found.add (line.fromFirstOccurrenceOf (failed, false, false));
    }
    return found;
}

/** Opens the built VST3's editor, then the built CLAP's, as a host does, each with the check aimed at address; each
    format's check ends before the next opens. The failure lines of both, VST3 first. */
juce::StringArray eachFormatsCheck (const OwnHome& home, const juce::String& address)
{
    pointTheCheckAt (address);
    {
        auto vst3 = vst3loading::loadPlugin();
        EXPECT_NE (vst3, nullptr);
        if (vst3 == nullptr)
            return {};
        const std::unique_ptr<juce::AudioProcessorEditor> editor (vst3->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        checkFailures (home, 1);
    }

    // Written again: the VST3's check has noted the day's check in the settings, which the CLAP's would honour.
    pointTheCheckAt (address);
    Module module;
    Host host;
    Instance clap { module, host };
    EXPECT_TRUE (clap.plugin != nullptr && clap.plugin->init (clap.plugin));
    if (clap.plugin == nullptr)
        return {};
    const auto* gui = clap.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_TRUE (gui != nullptr && gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    const auto lines = checkFailures (home, 2);
    if (gui != nullptr)
        gui->destroy (clap.plugin);
    return lines;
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
    const auto lines = eachFormatsCheck (home, server.url ("/updates/quarel.json"));
    const auto expected = "the answer is not a document signed by Vesk DSP (" + server.url ("/updates/quarel.json") + ")";
    EXPECT_EQ (lines, juce::StringArray (expected, expected));
    EXPECT_EQ (server.requests(), juce::StringArray ({ "/updates/quarel.json", "/next", "/updates/quarel.json", "/next" }));
}

// An https server that both formats reach but cannot make a secure connection with: the line says so. Certificates
// are verified as always, so neither asks the server anything.
TEST (UpdateCheckHost, BothFormatsLogACertificateThatCannotBeVerified)
{
    const OwnHome home;
    const updatetest::TestServer selfSigned (true);
    ASSERT_TRUE (selfSigned.isRunning()) << "openssl makes the certificate";
    const auto lines = eachFormatsCheck (home, selfSigned.url ("/ok"));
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
    const auto lines = eachFormatsCheck (home, plain.url ("/ok").replace ("http:", "https:"));
    ASSERT_EQ (lines.size(), 2) << home.logFile().loadFileAsString();
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("no secure connection could be made with the server: the secure handshake failed (")) << line;
    EXPECT_TRUE (plain.requests().isEmpty());
}
