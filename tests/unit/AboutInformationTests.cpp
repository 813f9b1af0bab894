#include "SettingsSandbox.h"
#include "UpdateTestServer.h"
#include "../gui/KitTestSupport.h"

#include "editor/SkinImages.h"
#include "ostival/ui/AboutInformation.h"
#include "vesk/online/JobSlot.h"
#include "vesk/settings/SettingsKeys.h"

#include <gtest/gtest.h>

namespace
{
/** A temporary HOME whose documents folder the user-dirs file names, and a second base of its own. */
struct ManualFolders
{
    ManualFolders()
    {
        root.getChildFile ("Papers").createDirectory();
        root.getChildFile (".config").createDirectory();
        root.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        second.createDirectory();
    }
    ~ManualFolders() { root.deleteRecursively(); }

    static void place (const juce::File& manual)
    {
        manual.getParentDirectory().createDirectory();
        manual.replaceWithText ("%PDF-1.4");
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-manual-" + juce::Uuid().toString());
    const juce::File second = root.getChildFile ("system-docs");
};

/** One environment variable set (or, given nothing, unset) for a scope. */
class VariableAt
{
public:
    VariableAt (const char* nameToUse, const char* value) : name (nameToUse), had (std::getenv (name) != nullptr),
                                                            saved (had ? std::getenv (name) : "")
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ~VariableAt()
    {
        if (had)
            ::setenv (name, saved.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    const bool had;
    const juce::String saved;
};
}

TEST (AboutInformation, ManualBasesStartWithTheUsersDataFolder)
{
    ManualFolders folders;
    const HomeAt home (folders.root.getFullPathName());
    const auto xdgData = folders.root.getChildFile ("xdg-data").getFullPathName();

    const struct { const char* what; const char* xdgDataHome; juce::File first; } table[] = {
        { "unset: ~/.local/share", nullptr, folders.root.getChildFile (".local/share") },
        { "absolute: taken", xdgData.toRawUTF8(), juce::File (xdgData) },
        { "relative: ignored", "data", folders.root.getChildFile (".local/share") },
    };
    for (const auto& row : table)
    {
        const VariableAt variable ("XDG_DATA_HOME", row.xdgDataHome);
        const auto bases = ostival::ui::manualBases();
        ASSERT_EQ (bases.size(), 3) << row.what;
        EXPECT_EQ (bases[0], row.first) << row.what;
        EXPECT_EQ (bases[1], folders.root.getChildFile ("Papers")) << row.what;
        EXPECT_EQ (bases[2], juce::File ("/usr/share/doc")) << row.what;
    }
    EXPECT_EQ (ostival::ui::manualFileIn (folders.root.getChildFile (".local/share")),
               folders.root.getChildFile (".local/share/Vesk DSP/QUAREL/QUAREL-User-Manual.pdf"))
        << "where build.sh installs it";
}

TEST (AboutInformation, ManualOpensTheFirstFileElseTheWebPage)
{
    ManualFolders folders;
    const HomeAt home (folders.root.getFullPathName());
    const VariableAt noXdgData ("XDG_DATA_HOME", nullptr);

    const auto bases = ostival::ui::manualBases();
    ASSERT_EQ (bases.size(), 3);
    const auto installedManual = ostival::ui::manualFileIn (bases[0]);
    const auto documentsManual = ostival::ui::manualFileIn (bases[1]);
    const auto secondManual = ostival::ui::manualFileIn (folders.second);
    // The system folder cannot be written here: a folder of the test's own stands in for it.
    const juce::Array<juce::File> searched { bases[0], bases[1], folders.second };
    const auto opened = [&searched]
    {
        LaunchRecorder recorder;
        ostival::ui::openManualFrom (searched);
        return recorder.requests;
    };

    using Kind = vesk::Launcher::Kind;
    const struct { const char* what; std::function<void()> arrange; Kind kind; juce::String target; } table[] = {
        { "none: the web page", [] {}, Kind::webLink, "https://veskdsp.example/quarel/manual" },
        { "last base only", [&] { ManualFolders::place (secondManual); }, Kind::file, secondManual.getFullPathName() },
        { "documents before the last", [&] { ManualFolders::place (documentsManual); }, Kind::file, documentsManual.getFullPathName() },
        { "the installed manual wins", [&] { ManualFolders::place (installedManual); }, Kind::file, installedManual.getFullPathName() },
        { "a folder of that name is skipped", [&]
          {
              installedManual.deleteFile();
              installedManual.createDirectory();
              documentsManual.deleteFile();
              documentsManual.createDirectory();
          }, Kind::file, secondManual.getFullPathName() },
        { "folders and no file", [&] { secondManual.deleteFile(); }, Kind::webLink, "https://veskdsp.example/quarel/manual" },
    };
    for (const auto& row : table)
    {
        row.arrange();
        const auto requests = opened();
        ASSERT_EQ (requests.size(), 1u) << row.what;
        EXPECT_EQ (requests[0].kind, row.kind) << row.what;
        EXPECT_EQ (requests[0].target, row.target) << row.what;
    }

    // A desktop that refuses the file: the next base, then the web page.
    ManualFolders::place (secondManual);
    std::vector<vesk::Launcher::Request> seen;
    vesk::Launcher::setHandler ([&seen] (const vesk::Launcher::Request& r)
    {
        seen.push_back (r);
        return r.kind == Kind::webLink;
    });
    ostival::ui::openManualFrom ({ folders.second, folders.second });
    vesk::Launcher::setHandler (LaunchRecorder::refuseAll);
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[2].kind, Kind::webLink);
}

TEST (AboutInformation, LoadSvgGivesNullForAnythingButAnSvg)
{
    EXPECT_EQ (loadSvg ("monogram-cream.svg"), nullptr) << "no logo files ship";
    EXPECT_EQ (loadSvg ("ui_layout.json"), nullptr) << "embedded, but not XML";
    EXPECT_EQ (loadSvg (""), nullptr);

    const auto files = [] (const juce::String& name, int& size) -> const char*
    {
        static const char svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\"/></svg>";
        static const char junk[] = "{ \"not\": \"xml\" }";
        static const char empty[] = "";
        const struct { const char* name; const char* bytes; int size; } list[] = {
            { "logo.svg", svg, (int) sizeof (svg) - 1 }, { "junk.svg", junk, (int) sizeof (junk) - 1 }, { "empty.svg", empty, 0 },
        };
        for (const auto& f : list)
            if (name == f.name)
            {
                size = f.size;
                return f.bytes;
            }
        size = 0;
        return nullptr;
    };

    const auto logo = loadSvg ("logo.svg", files);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 20.0f));
    EXPECT_EQ (loadSvg ("junk.svg", files), nullptr);
    EXPECT_EQ (loadSvg ("empty.svg", files), nullptr);
    EXPECT_EQ (loadSvg ("LOGO.SVG", files), nullptr) << "names compare with case";
}

TEST (AboutInformation, UpdateStatusFollowsTheChecker)
{
    SettingsSandbox sandbox;
    updatetest::TestServer server;
    ASSERT_TRUE (server.isRunning());
    server.serve ("newer", updatetest::sign (updatetest::updateDocument ("1.2.0")));
    server.serve ("same", updatetest::sign (updatetest::updateDocument (QUAREL_VERSION_STRING)));
    server.serve ("garbled", "{\"product\": ");

    const auto statusAfter = [&server] (vesk::online::UpdateChecker& checker, const char* path)
    {
        vesk::settings::write (vesk::settings::keys::updateUrl, server.url (path));
        checker.runCheck (true);
        const auto status = ostival::ui::updateStatusOf (checker);
        return std::make_pair (status.status, status.version);
    };

    vesk::online::UpdateChecker fresh (updatetest::testPublicKey());
    EXPECT_EQ (ostival::ui::updateStatusOf (fresh).status, 0);
    EXPECT_EQ (ostival::ui::updateStatusOf (fresh).version, "");
    EXPECT_EQ (statusAfter (fresh, "/garbled"), std::make_pair (3, juce::String()));
    EXPECT_EQ (statusAfter (fresh, "/same"), std::make_pair (1, juce::String()));
    EXPECT_EQ (statusAfter (fresh, "/newer"), std::make_pair (2, juce::String ("1.2.0")));
    EXPECT_EQ (statusAfter (fresh, "/garbled"), std::make_pair (2, juce::String ("1.2.0"))) << "a failure keeps the update found";

    vesk::online::stopAllJobsAndWait();
}
