/*
 * Tests the About panel's helpers against temporary folders and fake desktops. It covers where the
 * user manual is looked for and in what order it is opened. It also covers when the web page or a
 * message to the user takes over, how embedded SVG images load, and how the update status follows
 * the update checker. ManualFolders and FakeDesktop each build a uniquely named folder under the
 * temp directory, which the tests make HOME or PATH for their lifetime. Launch requests are either
 * recorded by a LaunchRecorder, answered by a handler the test sets, or, with an empty handler,
 * passed to fake scripts whose work is awaited by pumping the message loop.
 */
#include "SettingsSandbox.h"
#include "UpdateTestServer.h"
#include "../gui/KitTestSupport.h"

#include "editor/SkinImages.h"
#include "ostival/ui/AboutInformation.h"
#include "vesk/online/JobSlot.h"
#include "vesk/settings/SettingsKeys.h"
#include "vesk/ui/DesktopOpener.h"

#include <gtest/gtest.h>

namespace
{
/** A temporary HOME whose documents folder the user-dirs file names, and a second base of its own. */
struct ManualFolders
{
    // Papers becomes the documents folder through a user-dirs line written relative to $HOME, so
    // it is only found once HOME is expanded. The .config folder is created first so the file has
    // a folder to go in.
    ManualFolders()
    {
        root.getChildFile ("Papers").createDirectory();
        root.getChildFile (".config").createDirectory();
        root.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
        second.createDirectory();
    }
    // Removes the whole tree, including placed manuals and the folders the tests create where
    // manuals would be.
    ~ManualFolders() { root.deleteRecursively(); }

    // Writes a small file at the given path after creating its parent folder, which is enough for
    // the manual to count as present.
    static void place (const juce::File& manual)
    {
        manual.getParentDirectory().createDirectory();
        manual.replaceWithText ("%PDF-1.4");
    }

    // A fresh UUID in the name keeps repeated or parallel runs from sharing a folder.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-manual-" + juce::Uuid().toString());
    const juce::File second = root.getChildFile ("system-docs");
};

}

TEST (AboutInformation, ManualBasesStartWithTheUsersDataFolder)
{
    ManualFolders folders;
    const HomeAt home (folders.root.getFullPathName());
    // Held as a String so the raw UTF-8 pointer stored in the table stays valid through the loop.
    const auto xdgData = folders.root.getChildFile ("xdg-data").getFullPathName();

    // Only an absolute XDG_DATA_HOME replaces ~/.local/share; unset, relative and tilde values all
    // fall back to it. The documents folder and /usr/share/doc always follow, in that order.
    const struct { const char* what; const char* xdgDataHome; juce::File first; } table[] = {
        { "unset: ~/.local/share", nullptr, folders.root.getChildFile (".local/share") },
        { "absolute: taken", xdgData.toRawUTF8(), juce::File (xdgData) },
        { "relative: ignored", "data", folders.root.getChildFile (".local/share") },
        { "a tilde is no absolute path", "~/data", folders.root.getChildFile (".local/share") },
    };
    for (const auto& row : table)
    {
        // The variable's value is scoped to this iteration, so each row sees only its own setting.
        const VariableAt variable ("XDG_DATA_HOME", row.xdgDataHome);
        const auto bases = ostival::ui::manualBases();
        ASSERT_EQ (bases.size(), 3) << row.what;
        EXPECT_EQ (bases[0], row.first) << row.what;
        EXPECT_EQ (bases[1], folders.root.getChildFile ("Papers")) << row.what;
        EXPECT_EQ (bases[2], juce::File ("/usr/share/doc")) << row.what;
    }
    // A base becomes the manual's path by appending the product folder and the PDF name, shown
    // here for the default data base.
    EXPECT_EQ (ostival::ui::manualFileIn (folders.root.getChildFile (".local/share")),
               folders.root.getChildFile (".local/share/Vesk DSP/QUAREL/QUAREL-User-Manual.pdf"))
        << "where build.sh installs it";
}

// Rows build on each other: each arrangement adds to what earlier rows left. The first base
// holding a real file wins, a folder bearing the manual's name is passed over, and with no file
// anywhere the web page is requested.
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
    // A fresh LaunchRecorder per call means the result holds only the requests from one
    // openManualFrom call.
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
              // Directories take the place of the first two manuals, so only the last base still
              // has a file.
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
    // The handler accepts only web links, so every file launch counts as refused.
    vesk::Launcher::setHandler ([&seen] (const vesk::Launcher::Request& r)
    {
        seen.push_back (r);
        return r.kind == Kind::webLink;
    });
    // The same base twice shows that a refused file leads on to the next base even when it names
    // the same path. That gives two file attempts, then the web page: three requests.
    ostival::ui::openManualFrom ({ folders.second, folders.second });
    // Restored before the assertions, so a failing ASSERT cannot leave in place a handler that
    // refers to the local vector.
    vesk::Launcher::setHandler (LaunchRecorder::refuseAll);
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[2].kind, Kind::webLink);
}

namespace
{
/** A desktop of the test's own: PATH holds only a fake xdg-open that notes what it is given and exits with a
    chosen code (one for web links, one for files), and, when asked for, a fake xdg-mime that names the
    application for PDF files. No real opener, viewer or browser can be reached. */
struct FakeDesktop
{
    // The xdg-open script appends its first argument to calls.txt and exits with webExit for https
    // links and fileExit otherwise. The xdg-mime script prints the application only for the exact
    // query for application/pdf and exits 0 either way, so an empty name gives an empty answer.
    FakeDesktop (bool opener, const char* pdfApplication, int fileExit, int webExit)
    {
        bin.createDirectory();
        if (opener)
            script ("xdg-open", "printf '%s\\n' \"$1\" >> '" + calls.getFullPathName() + "'\n"
                                "case \"$1\" in https:*) exit " + juce::String (webExit) + " ;; esac\n"
                                "exit " + juce::String (fileExit) + "\n");
        if (pdfApplication != nullptr)
            script ("xdg-mime", "[ \"$1 $2 $3\" = 'query default application/pdf' ] && printf '%s\\n' '"
                                + juce::String (pdfApplication) + "'\nexit 0\n");
    }
    // Leaves the launcher refusing everything, undoing the empty handler the test installs.
    ~FakeDesktop() { vesk::Launcher::setHandler (LaunchRecorder::refuseAll); }

    void script (const juce::String& name, const juce::String& body) const
    {
        const auto file = bin.getChildFile (name);
        // Unix line endings and the execute bit let the shell run the script through its shebang
        // line.
        file.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        file.setExecutePermission (true);
    }

    juce::StringArray called() const
    {
        juce::StringArray lines;
        calls.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    // Runs the message loop in 10 ms steps until DesktopOpener has no launch awaiting an answer,
    // giving up after 20 seconds. It returns whether all launches finished.
    static bool pumpUntilNoneWaits()
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (vesk::DesktopOpener::pending() > 0 && juce::Time::getMillisecondCounter() - start < 20000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return vesk::DesktopOpener::pending() == 0;
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quarel-desktop-" + juce::Uuid().toString());
    const juce::File bin = root.getChildFile ("bin");
    const juce::File calls = root.getChildFile ("calls.txt");
    // Declared after bin, so bin is already built when its path is taken; PATH then holds only the
    // fake scripts' folder.
    const VariableAt path { "PATH", bin.getFullPathName().toRawUTF8() };
};
}

// The desktop itself (no handler): what shows counts, not whether a launcher started.
TEST (AboutInformation, ManualNeedsSomethingThatShowsItElseTheWebPageElseTheUserIsTold)
{
    ManualFolders folders;
    const auto manual = ostival::ui::manualFileIn (folders.second);
    const auto absent = ostival::ui::manualFileIn (folders.root);
    const juce::String web ("https://veskdsp.example/quarel/manual");
    const auto pdf = manual.getFullPathName();

    // called is the expected sequence of xdg-open arguments; told says whether exactly one message
    // reaches the user.
    const struct { const char* what; bool installed, opener; const char* pdfApp; int fileExit, webExit;
                   juce::StringArray called; bool told; } table[] = {
        { "a PDF application shows it", true, true, "org.gnome.Evince.desktop", 0, 0, { pdf }, false },
        { "no application for PDF: the web page", true, true, "", 0, 0, { web }, false },
        { "the opener fails: the web page", true, true, "evince.desktop", 4, 0, { pdf, web }, false },
        { "no xdg-mime: the opener decides", true, true, nullptr, 0, 0, { pdf }, false },
        { "no opener at all: told", true, false, "evince.desktop", 0, 0, {}, true },
        { "nothing shows either: told", true, true, "evince.desktop", 3, 3, { pdf, web }, true },
        { "not installed: the web page", false, true, "evince.desktop", 0, 0, { web }, false },
        { "not installed, no browser: told", false, true, "evince.desktop", 0, 3, { web }, true },
    };
    for (const auto& row : table)
    {
        if (row.installed)
            ManualFolders::place (manual);
        else
            manual.deleteFile();
        const FakeDesktop desktop (row.opener, row.pdfApp, row.fileExit, row.webExit);
        // An empty handler sends launches to the desktop itself, which here means the fake scripts
        // on PATH.
        vesk::Launcher::setHandler ({});

        juce::StringArray told;
        ostival::ui::openManualFrom ({ folders.root, folders.second }, [&told] (const juce::String& text) { told.add (text); });
        ASSERT_TRUE (FakeDesktop::pumpUntilNoneWaits()) << row.what;

        EXPECT_EQ (desktop.called(), row.called) << row.what;
        ASSERT_EQ (told.size(), row.told ? 1 : 0) << row.what;
        if (row.told)
        {
            // With nothing installed, the message names the file expected in the first base; in
            // every told case it also names the web page.
            EXPECT_TRUE (told[0].contains (row.installed ? pdf : absent.getFullPathName()) && told[0].contains (web))
                << row.what << ": " << told[0];
        }
    }
}

// The opener never exits within the wait passed to open, yet the single answer arrives after open
// returns and reports the manual as shown.
TEST (AboutInformation, AnOpenerThatStaysWhileItsViewerShowsCountsAsShown)
{
    const FakeDesktop desktop (true, nullptr, 0, 0);
    desktop.script ("xdg-open", "exec /bin/sleep 2\n"); // a generic desktop's opener waits for the viewer to close

    int answers = 0;
    bool shown = false;
    // Counting answers would reveal a second call, or one made before open returned.
    vesk::DesktopOpener::open ("/tmp/x.pdf", {}, [&] (bool s) { ++answers; shown = s; }, 300);
    EXPECT_EQ (answers, 0) << "never inside open";
    ASSERT_TRUE (FakeDesktop::pumpUntilNoneWaits());
    EXPECT_EQ (answers, 1);
    EXPECT_TRUE (shown);
}

// Without a file source, loadSvg reads embedded resources; the source below hands out bytes by
// exact name and sets size. Only well-formed SVG gives a drawable.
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
        // Sizes leave out each literal's trailing zero byte.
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
    // The drawable's bounds come from the SVG's width and height, 40 by 20.
    EXPECT_EQ (logo->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 20.0f));
    EXPECT_EQ (loadSvg ("junk.svg", files), nullptr);
    EXPECT_EQ (loadSvg ("empty.svg", files), nullptr);
    EXPECT_EQ (loadSvg ("LOGO.SVG", files), nullptr) << "names compare with case";
}

TEST (AboutInformation, UpdateStatusFollowsTheChecker)
{
    // Settings writes, such as the update URL, land in the sandbox.
    SettingsSandbox sandbox;
    updatetest::TestServer server;
    ASSERT_TRUE (server.isRunning());
    server.serve ("newer", updatetest::sign (updatetest::updateDocument ("1.2.0")));
    server.serve ("same", updatetest::sign (updatetest::updateDocument (QUAREL_VERSION_STRING)));
    server.serve ("garbled", "{\"product\": ");

    const auto statusAfter = [&server] (vesk::online::UpdateChecker& checker, const char* path)
    {
        // The checker uses whatever URL is in settings at check time, so each call points it at
        // another served path.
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
    // Status 2 with its version survives a later garbled answer, while a garbled answer on a fresh
    // checker gives 3.
    EXPECT_EQ (statusAfter (fresh, "/garbled"), std::make_pair (2, juce::String ("1.2.0"))) << "a failure keeps the update found";

    // Background jobs are stopped before the server and checker go out of scope.
    vesk::online::stopAllJobsAndWait();
}
