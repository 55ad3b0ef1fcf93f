// The real program with the real engine in X sessions of its own, under a window manager, where a
// new user's starts and ends trapped them: a settings file naming a tracks folder not made yet,
// several files on the command line of the first and of a later start, the display going away
// under the running program and under a box of its start, the download-disabled notice offline, and a start the engine cannot
// go on with (its box answered, the sanitizers watching the end), folders of the settings missing
// at one start.
#include <QProcess>
#include <gtest/gtest.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readFile;

// How soon the program must end once its display is gone.
constexpr long kDisplayLossEndMs = 5000;

const std::initializer_list<const char*> kFramedTools = {"xvfb-run", "xwd", "xdotool", "openbox"};

std::string offlineWith(const std::string& settings) { return std::string(xvfb_run::kOfflineIni) + settings; }

// Copies of one track under the names given, in the folder.
std::vector<std::string> trackCopies(const std::string& folder, std::initializer_list<const char*> names)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (const char* name : names) {
        paths.push_back(folder + "/" + name);
        std::filesystem::copy_file(
            std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", paths.back());
    }
    return paths;
}

xvfb_run::Finished runStartSession(const xvfb_run::FreshUser& user, const std::vector<std::string>& arguments)
{
    QStringList driver = {MW_XVFB_START_SESSION, MW_PROGRAM, QString::fromStdString(user.shots)};
    for (const std::string& argument : arguments)
        driver << QString::fromStdString(argument);
    return xvfb_run::runSession(user.environment(), user.server(), driver);
}

// The sanitizers' reports and a crashed end, in what the program wrote to its error output.
bool sanitizerReported(const std::string& errors)
{
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "malloc_consolidate"})
        if (errors.find(mark) != std::string::npos)
            return true;
    return false;
}

class ProgramLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        forms_test::application();
        if (const std::string missing = xvfb_run::missingFor(MW_XVFB_START_SESSION, kFramedTools); !missing.empty())
            GTEST_SKIP() << missing;
    }
    testing_support::TempDir dir;
};

TEST_F(ProgramLifecycle, AMissingTracksFolderIsMadeAndEveryFileOfBothCommandLinesIsOpened)
{
    // A tracks folder not made yet in a folder that is there (a restored backup's settings).
    const std::string tracks = dir.file("restored/tracks");
    std::filesystem::create_directories(dir.file("restored"));
    const xvfb_run::FreshUser user = xvfb_run::freshUser(
        dir.path(), "start_with_files", offlineWith("[Settings]\r\nDefaultTrackDirectory=" + tracks + "\r\n"));
    const std::vector<std::string> files =
        trackCopies(dir.file("rides"), {"a one.gpx", "b two.gpx", "c three.gpx", "d four.gpx"});

    const xvfb_run::Finished session = runStartSession(user, {"files", files[0], files[1], files[2], files[3]});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 1-two-files: "), "drawn") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "second-start: "), "0") << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output << session.errors;
    EXPECT_TRUE(std::filesystem::is_directory(tracks + "/backup")) << "the tracks folder and its backup are made";
    EXPECT_TRUE(std::filesystem::exists(user.documents + "/My Mapwright Files/MapIndex.dat"))
        << "the map data folder is made where the settings leave it";

    // The files open at the end are the files the next start reopens.
    const std::string settings = readFile(user.preferencesFile());
    for (const std::string& file : files)
        EXPECT_NE(settings.find("=" + file + "\n"), std::string::npos) << file << " was not open:\n" << settings;
    EXPECT_FALSE(sanitizerReported(session.errors)) << session.errors;
}

TEST_F(ProgramLifecycle, ItEndsWithinSecondsWhenItsDisplayGoesAndTheNextStartOfflineSaysTheNoticeOnce)
{
    xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "display_loss");
    const xvfb_run::Finished lost = runStartSession(user, {"display-loss"});
    ASSERT_TRUE(lost.finished);
    const std::string endedAfter = xvfb_run::lineAfter(lost.output, "ended-after-ms: ");
    ASSERT_NE(endedAfter, "<missing>") << lost.output;
    EXPECT_LT(std::stol(endedAfter), kDisplayLossEndMs) << lost.output;
    EXPECT_EQ(xvfb_run::lineAfter(lost.output, "exit: "), "1") << "it says it ended without saving: " << lost.errors;
    EXPECT_FALSE(sanitizerReported(lost.errors)) << lost.errors;

    // The same user on a new server, with downloading on and every server out of reach: the
    // instance lock the lost program held is free, and the notice is said once, drawn on the
    // screen over the main window.
    testing_support::writeFile(user.preferencesFile(),
        "[Map State]\r\nDownloading=1\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    user.shots = user.shots + "/next_start_offline";
    std::filesystem::create_directories(user.shots);
    const std::vector<std::string> files = trackCopies(dir.file("rides"), {"a.gpx", "b.gpx"});
    const xvfb_run::Finished next = runStartSession(user, {"offline", files[0], files[1]});
    ASSERT_TRUE(next.finished);
    const std::string& output = next.output;
    ASSERT_EQ(next.exitCode, 0) << output << next.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "step 1-notice: "), "drawn") << "the screen shows its text: " << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "notices-before: "), "1") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "second-start: "), "0") << output << next.errors;
    EXPECT_NE(xvfb_run::lineAfter(output, "map-changes: "), "0") << "the keys moved the map: " << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "notices-after: "), "0") << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output << next.errors;
    const std::string settings = readFile(user.preferencesFile());
    for (const std::string& file : files)
        EXPECT_NE(settings.find("=" + file + "\n"), std::string::npos) << file << " was not open:\n" << settings;
}

// The display goes while the start's notice of a tracks folder on a drive not mounted waits for
// its answer, before the main window is there: the program ends at once and says why, as it does
// when the display goes under the running program.
TEST_F(ProgramLifecycle, ItEndsCleanlyWhenItsDisplayGoesUnderTheStartsNotice)
{
    const std::string settings = "[Settings]\r\nDefaultTrackDirectory=" + dir.file("unmounted/drive/tracks") + "\r\n";
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "notice_display_loss", offlineWith(settings));

    const xvfb_run::Finished lost = runStartSession(user, {"notice-display-loss"});
    ASSERT_TRUE(lost.finished);
    EXPECT_EQ(xvfb_run::lineAfter(lost.output, "box: "), "shown") << lost.output;
    const std::string endedAfter = xvfb_run::lineAfter(lost.output, "ended-after-ms: ");
    ASSERT_NE(endedAfter, "<missing>") << lost.output;
    EXPECT_LT(std::stol(endedAfter), kDisplayLossEndMs) << lost.output;
    EXPECT_EQ(xvfb_run::lineAfter(lost.output, "exit: "), "1") << lost.errors;
    EXPECT_NE(lost.errors.find("Mapwright: the display went away; ending without saving."), std::string::npos)
        << lost.errors;
    EXPECT_FALSE(sanitizerReported(lost.errors)) << lost.errors;
}

// A settings file written on a machine whose other drive is not mounted at this start: the map
// data folder there is stood in for with a notice, the DEM folder there is handed over as it
// stands, and a tracks folder written with a separator at its end is made; the settings file
// the program writes at its end keeps all three as they were, read back by Python's INI reader.
TEST_F(ProgramLifecycle, FoldersMissingAtOneStartAreSaidAndKeptForTheNext)
{
    const std::string absent = dir.file("unmounted/drive"), tracks = dir.file("restored/tracks/");
    std::filesystem::create_directories(dir.file("restored"));
    const std::string settings = "[Settings]\r\nMapDataDirectory=" + absent + "/maps\r\nDEMDirectory=" + absent +
        "/dem\r\nDefaultTrackDirectory=" + tracks + "\r\n";
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "folder_notice", offlineWith(settings));

    const xvfb_run::Finished session = runStartSession(user, {"folder-notice"});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "box: "), "shown") << session.output;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "step 2-started: "), "drawn") << session.output;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "exit: "), "0") << session.output << session.errors;
    EXPECT_TRUE(std::filesystem::is_directory(tracks + "backup")) << "the tracks folder and its backup are made";
    EXPECT_FALSE(std::filesystem::exists(dir.file("unmounted"))) << "nothing is made where a missing drive was";

    QProcess python;
    python.start("python3",
        {"-c",
            "import configparser,sys\n"
            "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
            "c.optionxform = str\n"
            "c.read(sys.argv[1], encoding='utf-8')\n"
            "for k in ['MapDataDirectory', 'DEMDirectory', 'DefaultTrackDirectory']:\n"
            "    print(k + '=' + c.get('Settings', k))\n",
            QString::fromStdString(user.preferencesFile())});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
        "MapDataDirectory=" + absent + "/maps\nDEMDirectory=" + absent + "/dem\nDefaultTrackDirectory=" + tracks +
            "\n");
    EXPECT_FALSE(sanitizerReported(session.errors)) << session.errors;
}

TEST_F(ProgramLifecycle, AStartTheEngineCannotGoOnWithEndsCleanlyOnceItsBoxIsAnswered)
{
    const xvfb_run::FreshUser user = xvfb_run::freshUser(dir.path(), "fatal_start");
    // The tile store's index cannot be made where its name leads into a folder that is not there.
    std::filesystem::create_directories(user.documents + "/My Mapwright Files");
    std::filesystem::create_symlink(dir.file("gone/MapIndex.dat"), user.documents + "/My Mapwright Files/MapIndex.dat");

    const xvfb_run::Finished session = runStartSession(user, {"fatal"});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "box: "), "shown") << session.output;
    EXPECT_EQ(xvfb_run::lineAfter(session.output, "exit: "), "0") << session.output << session.errors;
    EXPECT_FALSE(sanitizerReported(session.errors)) << session.errors;
}

} // namespace
