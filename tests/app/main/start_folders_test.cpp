// The folders a settings file names, through the main window's start and end against the
// recording control: which folders the engine is handed, what the user is told at the start, and
// what the settings file holds afterwards, read back by Qt's INI reader.
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/support/temp_dir.h"

#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::firstCall;
using mapwright::frmMainForm;
using testing_support::writeFile;

class StartFolders : public apptest::MainWindowTest { };

std::string iniValue(const std::string& iniPath, const std::string& key)
{
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    return saved.value(QString::fromStdString("Settings/" + key)).toString().toStdString();
}

// A folder on a drive not mounted at this start is stood in for by the data folder for this run
// alone, and said once; the settings file keeps it for the next start. The DEM folder is only
// read: it is handed over as it stands. A folder written with a separator at its end is the
// folder itself, made in its parent when missing.
TEST_F(StartFolders, AFolderMissingAtOneStartIsStoodInForThisRunAndKeptInTheSettings)
{
    const std::string absent = dir.file("unmounted/drive");
    const std::string restored = dir.file("restored");
    const std::string dataFolder = dir.file("docs") + "/My Mapwright Files";
    struct Case {
        const char* name;
        std::string maps, dem, tracks; // as the settings file names them, "" for the default
        std::string mapsUsed, demUsed, tracksUsed;
        std::vector<std::string> told;  // the folders the start's notice names as missing
        std::string chosenDuringTheRun; // a tracks folder the user picks in the Options dialog
        std::string tracksKept;
    };
    const std::vector<Case> cases = {
        {"a DEM folder on a drive not mounted", "", absent + "/dem", "", dataFolder, absent + "/dem/", dataFolder, {},
            "", dataFolder},
        {"a tracks folder written with a separator at its end", "", "", restored + "/tracks/", dataFolder,
            dataFolder + "/", restored + "/tracks/", {}, "", restored + "/tracks/"},
        {"a map data folder on a drive not mounted", absent + "/maps", "", "", dataFolder, dataFolder + "/", dataFolder,
            {absent + "/maps"}, "", dataFolder},
        {"a tracks folder on a drive not mounted", "", "", absent + "/tracks", dataFolder, dataFolder + "/", dataFolder,
            {absent + "/tracks"}, "", absent + "/tracks"},
        {"both on a drive not mounted", absent + "/maps", absent + "/dem", absent + "/tracks", dataFolder,
            absent + "/dem/", dataFolder, {absent + "/maps", absent + "/tracks"}, "", absent + "/tracks"},
        {"a tracks folder chosen in the run in place of the missing one", "", "", absent + "/tracks", dataFolder,
            dataFolder + "/", dataFolder, {absent + "/tracks"}, restored + "/chosen", restored + "/chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(restored);
        std::filesystem::create_directories(restored);
        std::string settings = "[Map State]\r\nDownloading=0\r\n[Settings]\r\n";
        for (const auto& [key, folder] :
            {std::pair{"MapDataDirectory", c.maps}, {"DEMDirectory", c.dem}, {"DefaultTrackDirectory", c.tracks}})
            if (!folder.empty())
                settings += std::string(key) + "=" + folder + "\r\n";
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        writeFile(iniPath, settings);
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
        boxes->clear();

        frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        ASSERT_NE(firstCall("initialize"), nullptr);
        EXPECT_EQ(firstCall("initialize")->args.at(1), c.mapsUsed);
        EXPECT_EQ(firstCall("initialize")->args.at(3), c.demUsed);
        EXPECT_EQ(firstCall("setDefaultTracksDir")->args.at(0), c.tracksUsed);
        EXPECT_TRUE(std::filesystem::is_directory(c.tracksUsed + "/backup"));
        if (c.told.empty()) {
            EXPECT_TRUE(boxes->asked().empty()) << boxes->asked().front().prompt;
        } else {
            ASSERT_EQ(boxes->asked().size(), 1u) << "the start says it once";
            const std::string& notice = boxes->asked()[0].prompt;
            for (const std::string& folder : c.told)
                EXPECT_NE(notice.find(folder + " does not exist"), std::string::npos) << notice;
            EXPECT_NE(notice.find(dataFolder + " is used in its place"), std::string::npos) << notice;
        }
        if (!c.chosenDuringTheRun.empty())
            mapwright::DefaultTrackDirectory = c.chosenDuringTheRun;

        ASSERT_TRUE(forms::Unload(*form));
        EXPECT_EQ(iniValue(iniPath, "MapDataDirectory"), c.maps.empty() ? dataFolder : c.maps);
        EXPECT_EQ(iniValue(iniPath, "DEMDirectory"), c.dem.empty() ? dataFolder : c.dem);
        EXPECT_EQ(iniValue(iniPath, "DefaultTrackDirectory"), c.tracksKept);
        EXPECT_FALSE(std::filesystem::exists(dir.file("unmounted"))) << "nothing is made where a missing drive was";
    }
}

} // namespace
