// The settings store over a real file on disk: reads as the profile reader takes values, writes
// that touch only their own line, the reset mode, reals that survive a change of locale, and
// saves that never leave a truncated file.
#include "app/shell/settings_store.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "platform/forms/msgbox.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"
#include "platform/port/save_folders.h"

#include "tests/support/child_test.h"
#include "tests/support/locale_zone.h"
#include "tests/support/temp_dir.h"

#include "app/shell/proxy_password.h"
#include "app/shell/settings_vars.h"

namespace {

using mapwright::CSetting;
using mapwright::IniFile;
using testing_support::readFile;
using testing_support::writeFile;

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("Mapwright.ini");
        store.InitWithFile(path);
    }
    void TearDown() override { mapwright::ResetIniMode = false; }

    testing_support::TempDir dir;
    std::string path;
    CSetting store;
};

TEST_F(SettingsStore, TypedReadsTakeValuesAsTheProfileReaderDoes)
{
    writeFile(path,
        "[Settings]\r\n"
        "Big=70000\r\n"
        "Word=abc\r\n"
        "Five=5\r\n"
        "Neg=-12xyz\r\n"
        "Quoted=  \" spaced text \"  \r\n"
        "Real=0.36\r\n"
        "[Other]\r\n"
        "Big=1\r\n");
    EXPECT_EQ(store.GetSettingInt("Settings", "Big", 0), 4464) << "the low 16 bits";
    EXPECT_EQ(store.GetSettingLong("settings", "BIG", 0), 70000) << "names ignore case";
    EXPECT_EQ(store.GetSettingInt("Settings", "Word", 7), 0);
    EXPECT_EQ(store.GetSettingLong("Settings", "Word", 7), 0);
    EXPECT_FALSE(store.GetSettingBool("Settings", "Word", true));
    EXPECT_TRUE(store.GetSettingBool("Settings", "Five", false));
    EXPECT_EQ(store.GetSettingLong("Settings", "Neg", 0), -12);
    EXPECT_EQ(store.GetSettingStr("Settings", "Quoted", ""), " spaced text ");
    EXPECT_DOUBLE_EQ(store.GetSettingDouble("Settings", "Word", 2.5), 2.5) << "not a number: the default";
    EXPECT_DOUBLE_EQ(store.GetSettingDouble("Settings", "Real", 0), 0.36);
    EXPECT_EQ(store.GetSettingLong("Other", "Big", 0), 1) << "each section has its own keys";
}

TEST_F(SettingsStore, MissingKeysAndAMissingFileGiveTheDefaults)
{
    EXPECT_EQ(store.GetSettingStr("Settings", "None", "d"), "d");
    EXPECT_EQ(store.GetSettingInt("Settings", "None", 13), 13);
    EXPECT_EQ(store.GetSettingLong("Settings", "None", -7), -7);
    EXPECT_TRUE(store.GetSettingBool("Settings", "None", true));
    EXPECT_DOUBLE_EQ(store.GetSettingDouble("Settings", "None", 80.4672), 80.4672);
    EXPECT_TRUE(store.GetSettingAll("Nowhere").empty());
}

TEST_F(SettingsStore, WritesReplaceInPlaceAndAppendAtTheSectionsEnd)
{
    writeFile(path,
        "; kept comment\r\n"
        "[Settings]\r\n"
        "Units=0\r\n"
        "Icon=13\r\n"
        "\r\n"
        "[Colors]\r\n"
        "Color0=255\r\n");
    store.SaveSettingInt("settings", "ICON", 20);
    store.SaveSettingStr("Settings", "New", "x");
    store.SaveSettingBool("Fresh", "On", true);
    EXPECT_EQ(readFile(path), // a CR LF file is written back with LF
        "; kept comment\n"
        "[Settings]\n"
        "Units=0\n"
        "ICON=20\n"
        "New=x\n"
        "\n"
        "[Colors]\n"
        "Color0=255\n"
        "[Fresh]\n"
        "On=1\n");
    store.DeleteKey("Settings", "Units");
    EXPECT_EQ(store.GetSettingLong("Settings", "Units", -1), -1);
    EXPECT_EQ(store.GetSectionNames(), (std::vector<std::string>{"Settings", "Colors", "Fresh"}));
    const auto rows = store.GetSettingAll("Settings");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"ICON", "20"}));
}

TEST_F(SettingsStore, ResetModeReadsDefaultsButStillWrites)
{
    writeFile(path, "[Settings]\r\nUnits=2\r\nName=a\r\n");
    mapwright::ResetIniMode = true;
    EXPECT_EQ(store.GetSettingInt("Settings", "Units", 0), 0);
    EXPECT_EQ(store.GetSettingStr("Settings", "Name", "dflt"), "dflt");
    const auto rows = store.GetSettingAll("Settings");
    ASSERT_EQ(rows.size(), 2u) << "the names are listed";
    EXPECT_EQ(rows[1].second, "") << "the values come back empty";
    store.SaveSettingInt("Settings", "Units", 1);
    mapwright::ResetIniMode = false;
    EXPECT_EQ(store.GetSettingInt("Settings", "Units", 0), 1);
}

TEST_F(SettingsStore, ABatchReplacesTheFileWholeOrNotAtAll)
{
    writeFile(path, "[Settings]\r\nUnits=2\r\n");
    const std::string before = readFile(path);
    store.beginBatch();
    store.SaveSettingInt("Settings", "Units", 1);
    for (int i = 0; i < 200; ++i)
        store.SaveSettingStr("Active Tracks", "Track" + std::to_string(i), std::string(100, 'p'));
    EXPECT_EQ(readFile(path), before) << "nothing reaches the file before the commit";
    port::SafeFileWriter::injectFailureAfterBytes(1000);
    EXPECT_FALSE(store.commitBatch());
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_EQ(readFile(path), before) << "a failed save leaves the previous file";

    store.beginBatch();
    store.SaveSettingInt("Settings", "Units", 1);
    ASSERT_TRUE(store.commitBatch());
    EXPECT_EQ(store.GetSettingInt("Settings", "Units", 0), 1);
}

TEST_F(SettingsStore, InitPrefersTheFileBesideTheProgram)
{
    const std::string program = dir.file("bin"), appData = dir.file("data");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(appData);
    CSetting perUser;
    perUser.Init("Mapwright", 1, program, appData);
    EXPECT_EQ(perUser.filePath(), appData + "/Mapwright/Mapwright.ini");
    EXPECT_TRUE(CSetting::DirExists(appData + "/Mapwright")) << "the per-user folder is made";
    EXPECT_FALSE(CSetting::DirExists(perUser.filePath())) << "a path that is not a folder";

    writeFile(program + "/Mapwright.ini", "");
    CSetting beside;
    beside.Init("Mapwright", 1, program, appData);
    EXPECT_EQ(beside.filePath(), program + "/Mapwright.ini");
}

// A settings write killed on its way leaves its hidden copy beside the settings file, in the
// per-user folder or beside the program: the next start's sweep of the folders saves wrote into
// removes it, as it removes a killed track save's, and the settings file stays as it was. The
// killed write is this test program itself, killed by the save's seam.
constexpr const char* kKilledSettingsVariable = "MW_KILLED_SETTINGS_WRITE";
constexpr long long kSettingsBytesBeforeTheKill = 1000;

// In a child of a killed settings write: the bytes before the kill and the settings file the
// order names, the list of the save folders it names remembered as at a start; false in the parent.
bool settingsWriteOrderIn(const char* variable, long long& bytes, std::string& settings)
{
    std::string order;
    if (!testing_support::killOrderIn(variable, bytes, order))
        return false;
    const size_t line = order.find('\n');
    port::rememberSaveFoldersIn(order.substr(0, line));
    settings = order.substr(line + 1);
    return true;
}

TEST(KilledSettingsWrite, ChildWritesUntilKilled)
{
    long long bytes = 0;
    std::string settings;
    if (!settingsWriteOrderIn(kKilledSettingsVariable, bytes, settings))
        GTEST_SKIP() << "runs only as the child of TheNextStartRemovesTheCopyAKilledWriteLeft";
    CSetting store;
    store.InitWithFile(settings);
    port::SafeFileWriter::injectFailureAfterBytes(bytes, testing_support::killThisProcess);
    store.beginBatch();
    for (int i = 0; i < 200; ++i)
        store.SaveSettingStr("Active Tracks", "Track" + std::to_string(i), std::string(100, 'p'));
    store.commitBatch();
    ADD_FAILURE() << "the write ended before the kill";
}

TEST(KilledSettingsWrite, TheNextStartRemovesTheCopyAKilledWriteLeft)
{
    testing_support::TempDir dir;
    const std::string data = dir.file("data/Mapwright"), list = data + "/SaveFolders.txt";
    for (const std::string& folder : {data, dir.file("program")}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        const std::string settings = folder + "/Mapwright.ini";
        writeFile(settings, "[Settings]\r\nUnits=2\r\n");
        const int status = testing_support::endOfChildCase("KilledSettingsWrite.ChildWritesUntilKilled",
            kKilledSettingsVariable, testing_support::killOrder(kSettingsBytesBeforeTheKill, list + "\n" + settings));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the write ended before the kill: " << status;
        EXPECT_EQ(readFile(settings), "[Settings]\r\nUnits=2\r\n");
        const std::set<std::string> left = testing_support::hiddenNamesIn(folder);
        ASSERT_EQ(left.size(), 1u) << "the killed write left its copy";
        EXPECT_TRUE(left.begin()->starts_with(".Mapwright.ini.tmp-")) << *left.begin();

        port::rememberSaveFoldersIn(list);
        port::rememberSaveFoldersIn({});
        EXPECT_EQ(testing_support::hiddenNamesIn(folder), std::set<std::string>{});
        EXPECT_EQ(readFile(settings), "[Settings]\r\nUnits=2\r\n");
    }
}

// The proxy password's file beside the settings is written through the safe save with its copy
// readable by the user alone from the instant it is made: a write killed at that instant or in
// the middle of the password leaves a copy no other user can read, the earlier password whole, and
// the next start removes the copy. The killed write is this test program itself, killed by the
// save's seams.
constexpr const char* kKilledPasswordVariable = "MW_KILLED_PASSWORD_WRITE";
// Killed as its copy is made (0 bytes), or this many bytes into the password.
constexpr long long kPasswordBytesBeforeTheKill = 4;
constexpr const char* kNewPassword = "the new s3cret";

TEST(KilledSettingsWrite, ChildStoresThePasswordUntilKilled)
{
    long long bytes = 0;
    std::string settings;
    if (!settingsWriteOrderIn(kKilledPasswordVariable, bytes, settings))
        GTEST_SKIP() << "runs only as the child of APasswordWriteKilledLeavesNothingOthersCanRead";
    if (bytes == 0)
        port::whenHiddenFileMade([](const std::string&) { testing_support::killThisProcess(); });
    else
        port::SafeFileWriter::injectFailureAfterBytes(bytes, testing_support::killThisProcess);
    mapwright::storeProxyPassword(settings, kNewPassword);
    ADD_FAILURE() << "the write ended before the kill";
}

TEST(KilledSettingsWrite, APasswordWriteKilledLeavesNothingOthersCanRead)
{
    testing_support::TempDir dir;
    int n = 0;
    // A folder of its own for each kill: a run sweeps a folder once.
    for (const long long bytes : {0LL, kPasswordBytesBeforeTheKill}) {
        SCOPED_TRACE(bytes == 0 ? "killed as its copy is made" : "killed in the middle of the password");
        const std::string data = dir.file("data" + std::to_string(++n) + "/Mapwright");
        const std::string list = data + "/SaveFolders.txt", settings = data + "/Mapwright.ini";
        std::filesystem::create_directories(data);
        ASSERT_TRUE(mapwright::storeProxyPassword(settings, "the earlier s3cret"));
        // A umask that would let everyone read what it makes.
        const mode_t umaskBefore = ::umask(0);
        const int status = testing_support::endOfChildCase("KilledSettingsWrite.ChildStoresThePasswordUntilKilled",
            kKilledPasswordVariable, testing_support::killOrder(bytes, list + "\n" + settings));
        ::umask(umaskBefore);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the write ended before the kill: " << status;
        EXPECT_EQ(mapwright::loadProxyPassword(settings), "the earlier s3cret");
        const std::set<std::string> left = testing_support::hiddenNamesIn(data);
        ASSERT_EQ(left.size(), 1u) << "the killed write left its copy";
        EXPECT_TRUE(left.begin()->starts_with(".Mapwright.proxy.tmp-")) << *left.begin();
        EXPECT_EQ(std::filesystem::status(data + "/" + *left.begin()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        port::rememberSaveFoldersIn(list);
        port::rememberSaveFoldersIn({});
        EXPECT_EQ(testing_support::hiddenNamesIn(data), std::set<std::string>{});
        EXPECT_EQ(mapwright::loadProxyPassword(settings), "the earlier s3cret");

        // Written whole, the password is the user's alone whatever the file held before.
        std::filesystem::permissions(mapwright::proxyPasswordPath(settings), std::filesystem::perms::group_read,
            std::filesystem::perm_options::add);
        ASSERT_TRUE(mapwright::storeProxyPassword(settings, kNewPassword));
        EXPECT_EQ(mapwright::loadProxyPassword(settings), kNewPassword);
        EXPECT_EQ(testing_support::hiddenNamesIn(data), std::set<std::string>{});
    }
}

TEST(IniFileText, LinesOfOtherKeysAndLfFilesSurviveARoundTrip)
{
    IniFile file;
    file.parse("[A]\nx = 1\n[a]\ny=2\n");
    EXPECT_EQ(file.value("A", "y"), std::optional<std::string>("2")) << "a repeated section is the same section";
    file.set("A", "x", "3");
    EXPECT_EQ(file.text(), "[A]\nx=3\n[a]\ny=2\n");
    EXPECT_EQ(file.value("A", "missing"), std::nullopt);
}

TEST(IniFileText, ACrLfFileIsReadWholeAndWrittenBackWithLf)
{
    IniFile file;
    file.parse("[Settings]\r\nUnits=2\r\nName=a b \r\n");
    EXPECT_EQ(file.value("Settings", "Units"), std::optional<std::string>("2"));
    EXPECT_EQ(file.value("Settings", "Name"), std::optional<std::string>("a b"));
    file.set("Settings", "Units", "1");
    EXPECT_EQ(file.text().find('\r'), std::string::npos) << file.text();
    EXPECT_EQ(file.value("Settings", "Units"), std::optional<std::string>("1"));
}

TEST(SettingDefaults, GpsBabelIsLookedForWhereTheSystemInstallsIt)
{
    mapwright::ResetSettingVariables();
    EXPECT_EQ(mapwright::GPSBabelPath, "/usr/bin/gpsbabel");
}

// A settings file from a backup or a package names folders not made yet on this machine: one whose
// parent is there is made; one on a drive that is not mounted now (its parent missing), under a
// file, or in a folder that refuses it gives way to the data folder under the documents, and
// nothing is made where it pointed. The notice says which of these happened. The DEM folder is
// only read: it stays as the file names it, made or not.
TEST(SettingsFolders, AMissingFolderIsMadeInItsParentOrGivesWayToTheDataFolder)
{
    // The kernel's process folder refuses every new folder, whoever asks.
    const std::string refusing = "/proc/mapwright-settings-test";
    testing_support::TempDir dir;
    const std::string savedDocuments = mapwright::MyDocumentsDir;
    mapwright::MyDocumentsDir = dir.file("docs");
    writeFile(dir.file("a file"), "not a folder");
    std::filesystem::create_directories(dir.file("restored"));
    const std::string dataFolder = dir.file("docs/My Mapwright Files");
    const std::string parentMissing = " does not exist, and the folder or drive it is in is missing.  ";
    const std::string notMade = " does not exist and could not be created.  ";
    struct Row {
        const char* name;
        std::string tracks, maps, dem;
        std::string tracksAfter, mapsAfter, demAfter;
        std::string why; // what the notice says of both folders
    } rows[] = {
        {"parents there", dir.file("restored/tracks"), dir.file("restored/maps"), dir.file("restored/dem"),
            dir.file("restored/tracks"), dir.file("restored/maps"), dir.file("restored/dem"), ""},
        {"a drive not mounted", dir.file("unmounted/drive/tracks"), dir.file("unmounted/drive/maps"),
            dir.file("unmounted/drive/dem"), dataFolder, dataFolder, dir.file("unmounted/drive/dem"), parentMissing},
        {"under a file", dir.file("a file/tracks"), dir.file("a file/maps"), dir.file("a file/dem"), dataFolder,
            dataFolder, dir.file("a file/dem"), parentMissing},
        {"a parent that refuses", refusing + "-tracks", refusing + "-maps", refusing + "-dem", dataFolder, dataFolder,
            refusing + "-dem", notMade},
    };
    auto boxes = std::make_shared<forms::ScriptedMsgBoxes>();
    forms::SetMsgBoxService(boxes);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes->clear();
        writeFile(dir.file("Mapwright.ini"),
            "[Settings]\nDefaultTrackDirectory=" + row.tracks + "\nMapDataDirectory=" + row.maps +
                "\nDEMDirectory=" + row.dem + "\n");
        mapwright::SettingsStore().InitWithFile(dir.file("Mapwright.ini"));
        mapwright::GetSettings();
        EXPECT_EQ(mapwright::DefaultTrackDirectory, row.tracksAfter);
        EXPECT_EQ(mapwright::MapDataDirectory, row.mapsAfter);
        EXPECT_EQ(mapwright::DEMDirectory, row.demAfter);
        for (const std::string& folder : {row.tracksAfter, row.mapsAfter, row.tracksAfter + "/backup"})
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_FALSE(std::filesystem::exists(row.dem)) << "the DEM folder is not made";
        ASSERT_EQ(boxes->asked().size(), row.why.empty() ? 0u : 1u) << "one notice for both folders";
        if (row.why.empty())
            continue;
        EXPECT_EQ(boxes->asked()[0].prompt,
            "Warning: Map data directory " + row.maps + row.why + dataFolder +
                " is used in its place until Mapwright ends.\r\n\r\nWarning: Default tracks directory " + row.tracks +
                row.why + dataFolder + " is used in its place until Mapwright ends.");
    }
    forms::SetMsgBoxService(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("unmounted"))) << "nothing is made where a missing drive was";
    mapwright::MyDocumentsDir = savedDocuments;
    mapwright::ResetSettingVariables();
}

class SettingsRealsUnderACommaLocale : public testing_support::CommaLocaleAndZone {
protected:
    testing_support::TempDir dir;
};

TEST_F(SettingsRealsUnderACommaLocale, RealsAreWrittenWithAPointAndReadWithEither)
{
    CSetting store;
    store.InitWithFile(dir.file("Mapwright.ini"));
    store.SaveSettingDouble("Settings", "SpeedLimit", 80.4672);
    EXPECT_NE(readFile(store.filePath()).find("\nSpeedLimit=80.4672\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(store.GetSettingDouble("Settings", "SpeedLimit", 0), 80.4672);

    struct Row {
        const char* text;
        double expected;
    };
    const Row rows[] = {{"0,36", 0.36}, {"0.36", 0.36}, {"-12,5", -12.5}, {"1,2,3", 9.0}, {"1.000,5", 9.0}};
    for (const Row& row : rows) {
        store.SaveSettingStr("Settings", "Old", row.text);
        EXPECT_DOUBLE_EQ(store.GetSettingDouble("Settings", "Old", 9.0), row.expected) << row.text;
    }
}

} // namespace
