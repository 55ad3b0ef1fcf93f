// The main window's start-up and shutdown against the recording control, on the offscreen
// platform: the order in which the settings reach the control, the early ends that write no
// settings, the reset question, and a settings file that another program's reader takes.
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/support/temp_dir.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/control_events.h"
#include "app/shell/proxy_password.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::calledMembers;
using apptest::firstCall;
using mapwright::frmMainForm;
using testing_support::readFile;
using testing_support::writeFile;

// The first file the start opens as the user's own, not as a reference layer.
const apptest::RecordedCall* firstFileOpened()
{
    // Reference layers reach the control through addTrack as well, so the member name alone does
    // not tell them apart: the third argument does, "0" marking a file of the user's own. The
    // pointer returned leads into the recording, so take what is needed from it before the next
    // resetRecordingControl().
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == "addTrack" && call.args.size() == 3 && call.args[2] == "0")
            return &call;
    // Null means that no such file was opened; the reset test expects exactly that, and the
    // command-line test asserts against it before it reads the arguments.
    return nullptr;
}

class MainWindowStart : public apptest::MainWindowTest { };

TEST_F(MainWindowStart, ADefaultStartReachesTheControlInItsOrder)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
    EXPECT_FALSE(form->loading());
    std::vector<std::string> expected = {"getVersion", "initLogFile",
        // before the engine starts
        "setInternetSettings", "setCoordType", "setGridProps", "setArrowProps", "setDefaultTracksDir", "setIcon",
        "setShadeType", "setZoomLimit", "setMouseWheel", "setKey", "setKey", "setBreakTrackSegs", "setElevTiles",
        "setElevTiles", "set3dSettings", "setAthleteStats", "initialize",
        // downloading held off before anything is drawn at the map's size: nothing is fetched for
        // the frames of the load, which are not the view the user will see
        "setDownloading",
        // the previous run restored: the reference layers ticked by default (states, cities,
        // continents)
        "addTrack", "addTrack", "addTrack",
        // tile sets, then the image properties, then the restored view
        "setActiveTileSets", "setMyTopo16", "setImageProps", "setNumZoomSteps",
        // the six built-in WMS servers, three of them with a shortcut
        "setCustomWMS", "setCustomWMS", "setCustomWMS", "setCustomWMS", "setCustomWMS", "setCustomWMS", "setCustomWMS",
        "setCustomWMS", "setCustomWMS",
        // the saved tile set once every set it may name is registered
        "setInitZoomAndTile", "setShowTracks", "cmdDebug", "setRelief", "setShadeTracks", "setShowWayPoints",
        "setShowPhotos", "setMapPos",
        // the user's downloading choice once the restored view is in place
        "setDownloading",
        // waypoint labels
        "setWaypointTextDisp", "setupFont", "setupFont", "setWaypointFontProps"};
    // The settings reader hands the 26 colours over before the first configuration block.
    expected.insert(expected.begin() + 2, 26, "setDefaultColor");
    // Whole lists are compared, repeats included, so a call added, dropped or moved anywhere in
    // the start fails here. With the colours inserted after getVersion and initLogFile they fill
    // places 2 to 27, and setInternetSettings stands at 28.
    EXPECT_EQ(calledMembers(), expected);

    const std::string data = dir.file("data");
    ASSERT_NE(firstCall("initLogFile"), nullptr);
    EXPECT_EQ(firstCall("initLogFile")->args, (std::vector<std::string>{data + "/Mapwright/Mapwright.log"}));
    const std::string files = dir.file("docs") + "/My Mapwright Files";
    // The engine gets the same log path as initLogFile, and the files folder twice, the second
    // time with a closing slash.
    EXPECT_EQ(firstCall("initialize")->args,
        (std::vector<std::string>{"15", files, data + "/Mapwright/Mapwright.log", files + "/", "25"}));
    EXPECT_EQ(firstCall("setupFont")->args[1], "Hx4PqW8eLr2ZkT6mYc9NvB3aSd7GuJ5f") << "the service key's default";
    // The switch travels as a number: 0 holds downloading off, -1 lets it go on. Both calls are
    // compared in their order, since a single "-1" at the end would not show that the load itself
    // ran without downloading.
    EXPECT_EQ(apptest::argumentsOfCalls("setDownloading"), (std::vector<std::vector<std::string>>{{"0"}, {"-1"}}))
        << "held off while loading, then the user's choice";
    EXPECT_TRUE(std::filesystem::is_directory(files + "/backup"));
    EXPECT_TRUE(boxes->asked().empty());
}

// Downloading switched off in the settings is what the control knows before it draws the restored
// files, the saved tile set or the saved place at the map's size.
TEST_F(MainWindowStart, DownloadingOffHoldsBeforeTheFirstDrawing)
{
    // The settings must lie on the disk before start(), which reads them; the folder is made first
    // because the start that would otherwise need it has not run yet.
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    writeFile(iniPath, "[Map State]\r\nDownloading=0\r\n");
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    const std::vector<std::string> called = calledMembers();
    // Gives the place of the first call of a member, or called.size() when it was not called at
    // all. Hence the check below that setDownloading lies inside the list, before its arguments
    // are read through a pointer that would otherwise be null.
    const auto at = [&](const std::string& member) {
        return std::find(called.begin(), called.end(), member) - called.begin();
    };
    ASSERT_LT(at("setDownloading"), static_cast<long>(called.size()));
    EXPECT_EQ(firstCall("setDownloading")->args, std::vector<std::string>{"0"});
    for (const char* drawing : {"addTrack", "setInitZoomAndTile", "setMapPos"})
        EXPECT_LT(at("setDownloading"), at(drawing)) << drawing;
    forms::Unload(*form);
}

// The threshold test's time goes to the engine in whole seconds, a half to the even second.
TEST_F(MainWindowStart, TheThresholdTimeReachesTheEngineRoundedHalfToEven)
{
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    // A value exactly between two seconds tells the rounding rules apart: half to even gives 2400,
    // while half up would give 2401. With 2401.5 both would give 2402 and the test would show
    // nothing.
    writeFile(iniPath, "[Athlete]\r\nThresholdTime=2400.5\r\n");
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    ASSERT_NE(firstCall("setAthleteStats"), nullptr);
    EXPECT_EQ(firstCall("setAthleteStats")->args[9], "2400");
    forms::Unload(*form);
}

TEST_F(MainWindowStart, AWrongControlVersionEndsWithItsMessageAndWritesNoSettings)
{
    // The first two values lie 0.00001 above and below 5.8, so a comparison that tolerates such a
    // difference, or one that takes newer versions, fails. The reset empties the recording, so
    // that the list of calls checked below is this round's own.
    for (double version : {5.80001, 5.79999, 0.0}) {
        SCOPED_TRACE(version);
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", version);
        boxes->clear();
        frmMainForm* form = start();
        EXPECT_FALSE(form->IsLoaded());
        ASSERT_EQ(boxes->asked().size(), 1u);
        // rfind with start position 0 can match at the very beginning only, so this asks whether
        // the prompt starts with the text. The version number that follows is left open, as its
        // formatting is not the matter here.
        EXPECT_EQ(
            boxes->asked()[0].prompt.rfind("Wrong version of Terrakit.ocx detected, looking for 5.8, but found ", 0),
            0u)
            << boxes->asked()[0].prompt;
        // The version is asked before anything else: a wrong one ends the start before even the
        // log file is opened. The test wrote no settings file, so one found here would have been
        // saved by the start.
        EXPECT_EQ(calledMembers(), std::vector<std::string>{"getVersion"});
        EXPECT_FALSE(std::filesystem::exists(iniPath));
    }
}

TEST_F(MainWindowStart, TheResetQuestionEndsOrStartsWithDefaults)
{
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    // Neither 2 nor 3 is a value expected of setCoordType further down (1 and 0), so values taken
    // from this file could not pass for the defaults.
    writeFile(iniPath, "[Settings]\r\nUnits=2\r\nCoordinateType=3\r\n");
    mapwright::startOptions().commandLine = "resetINI";

    // The answer is queued before start() because the question is put, and has to be answered,
    // inside that call.
    boxes->answer(forms::vbNo);
    EXPECT_FALSE(start()->IsLoaded());
    EXPECT_EQ(calledMembers(), (std::vector<std::string>{"getVersion", "initLogFile"}));
    // Answering No leaves the file as it was, byte for byte: the start ends after the log file is
    // opened and saves nothing on its way out.
    EXPECT_EQ(readFile(iniPath), "[Settings]\r\nUnits=2\r\nCoordinateType=3\r\n");

    // The command line still holds the option, so the second start asks again. Clearing the boxes
    // drops the first question from the record, which is why exactly one is counted below.
    apptest::resetRecordingControl();
    apptest::scriptAnswer("getVersion", 5.8);
    boxes->clear();
    boxes->answer(forms::vbYes);
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("reset Mapwright to default settings?"), std::string::npos);
    ASSERT_NE(firstCall("setCoordType"), nullptr);
    EXPECT_EQ(firstCall("setCoordType")->args[0], "1") << "the defaults, not the file's values";
    EXPECT_EQ(firstCall("setCoordType")->args[2], "0");
    EXPECT_EQ(firstFileOpened(), nullptr) << "the option is not a file";
}

TEST_F(MainWindowStart, AnEngineThatDoesNotStartEndsWithoutWritingSettings)
{
    apptest::scriptAnswer("initialize", -1);
    EXPECT_FALSE(start()->IsLoaded());
    // back() on an empty vector is undefined, so the list is checked first; a start that ended
    // earlier then shows its message instead of crashing the test.
    ASSERT_FALSE(calledMembers().empty()) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    EXPECT_EQ(calledMembers().back(), "initialize");
    EXPECT_FALSE(std::filesystem::exists(iniPath));
}

TEST_F(MainWindowStart, TheCommandLinesFileIsOpenedWithItsQuotesRemovedOnlyWhenPresent)
{
    struct Row {
        std::string commandLine;
        std::string opened;
    };
    // The three forms a path can take: quoted with a blank inside, absolute and bare, and
    // relative. The last is completed with the test's folder, so rel.gpx is expected as dir.path()
    // + "/rel.gpx".
    const std::vector<Row> rows = {
        {"\"/data/a b.gpx\"", "/data/a b.gpx"},
        {"/data/a.gpx", "/data/a.gpx"},
        {"rel.gpx", dir.path() + "/rel.gpx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine);
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
        // The failure makes the start name the path in a message, a second witness of what was
        // opened. It also meets the reference layers that a default start adds, yet one box is
        // expected: a layer that cannot be read is passed over without a message.
        apptest::scriptAnswer("addTrack", -1);
        boxes->clear();
        mapwright::startOptions().arguments = {row.commandLine};
        frmMainForm* form = start();
        ASSERT_NE(firstFileOpened(), nullptr);
        EXPECT_EQ(firstFileOpened()->args, (std::vector<std::string>{row.opened, "0", "0"}));
        ASSERT_EQ(boxes->asked().size(), 1u);
        EXPECT_EQ(boxes->asked()[0].prompt, "Error reading file: " + row.opened);
        forms::Unload(*form);
    }
}

TEST_F(MainWindowStart, EveryFileOfTheCommandLineIsOpenedInItsOrder)
{
    apptest::scriptAnswer("addTrack", -1);
    // What a shell's "mapwright *.gpx" passes: one argument per file, names with blanks whole.
    mapwright::startOptions().arguments = {"a one.gpx", "/data/b.gpx", "resetINI"};
    // In the joined text the blank inside "a one.gpx" looks like the blanks between arguments;
    // splitting it would give "a" and "one.gpx". The list expected below holds only if the names
    // come from the separate arguments.
    mapwright::startOptions().commandLine = "a one.gpx /data/b.gpx resetINI";
    // resetINI among the arguments brings up the reset question before any file is opened, so its
    // answer must be waiting.
    boxes->answer(forms::vbYes);
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    std::vector<std::string> opened;
    for (const apptest::RecordedCall& call : apptest::recordedCalls())
        if (call.member == "addTrack" && call.args.size() == 3 && call.args[2] == "0")
            opened.push_back(call.args[0]);
    // The relative name is completed with the folder and the absolute one stays as it is; the
    // option between the arguments is not taken for a third file.
    EXPECT_EQ(opened, (std::vector<std::string>{dir.path() + "/a one.gpx", "/data/b.gpx"}));
    std::vector<std::string> said;
    for (const auto& box : boxes->asked())
        said.push_back(box.prompt);
    ASSERT_EQ(said.size(), 3u) << "the reset question, then one message per file";
    EXPECT_EQ(said[1], "Error reading file: " + dir.path() + "/a one.gpx");
    EXPECT_EQ(said[2], "Error reading file: /data/b.gpx");
    forms::Unload(*form);
}

TEST_F(MainWindowStart, TheCommandLinesFileIsShownAfterTheRestoredViewAndAFailedOneLeavesIt)
{
    // 0 is the control's answer for a file it has read, -1 for one it could not read.
    for (double answer : {0.0, -1.0}) {
        SCOPED_TRACE(answer);
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
        apptest::scriptAnswer("addTrack", answer);
        boxes->clear();
        mapwright::startOptions().arguments = {"ride.gpx"};
        frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        const std::vector<std::vector<std::string>> moves = apptest::argumentsOfCalls("setMapPos");
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves[0][3], "") << "the saved place comes first";
        // A file that was read brings a second setMapPos, with -1 in the first three arguments and
        // the file's path in the fourth. After a failure that call must be missing, or the map
        // would leave the restored place for a file that is not there.
        if (answer == 0) {
            ASSERT_EQ(moves.size(), 2u);
            EXPECT_EQ(moves[1], (std::vector<std::string>{"-1", "-1", "-1", dir.path() + "/ride.gpx"}));
        } else {
            EXPECT_EQ(moves.size(), 1u);
        }
        forms::Unload(*form);
    }
}

// The set the control last showed is saved and, at the next start, applied after every custom
// server is registered, so a custom server's set is there to be chosen.
TEST_F(MainWindowStart, TheShownTileSetComesBackAfterARestart)
{
    struct Row {
        const char* what;
        int32_t tileset;
    };
    // Servers count from 0 and take six numbers each from 100 on, so the seventh begins at 100 + 6
    // * 6 = 136, and its third level, again from 0, is 138.
    const int32_t customWmsSet = 100 + 6 * 6 + 2; // the seventh server, third level
    for (const Row& row : {Row{"Open Street Map", 2013}, Row{"a custom WMS", customWmsSet}, Row{"Landsat", 21}}) {
        SCOPED_TRACE(row.what);
        // Each row needs a first start from defaults. Both the file and the variables in memory
        // have to go, as either could bring in the tile set and the server of the row before.
        std::filesystem::remove(iniPath);
        mapwright::ResetSettingVariables();
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
        frmMainForm* form = start();
        ASSERT_TRUE(form->IsLoaded());
        mapwright::WmsServerRecord custom;
        custom.DispName = "Our WMS";
        custom.Server = "http://127.0.0.1:1/wms";
        custom.Request = "LAYERS=a";
        custom.InternalNum = 6;
        custom.Active = 1;
        // Taking the larger size makes index 6 valid without cutting off servers already in the
        // list. The server is added after the start, so this run does not register it: it can
        // reach the control only through the settings saved by Unload.
        mapwright::WmsServers.resize(std::max<size_t>(mapwright::WmsServers.size(), 7));
        mapwright::WmsServers[6] = custom;
        mapwright::WmsServerCount = 7;
        // The control reports the set it shows through this event. It has to come before Unload,
        // which writes the number to the file.
        ASSERT_TRUE(apptest::raiseRecordedControlEvent(5, {com::Variant::fromI4(row.tileset)}));
        forms::Unload(*form);

        // With the variables back at their defaults, the tile set and the server of the second
        // start can come from the settings file alone.
        mapwright::ResetSettingVariables();
        apptest::resetRecordingControl();
        apptest::scriptAnswer("getVersion", 5.8);
        form = start();
        ASSERT_TRUE(form->IsLoaded());
        const std::vector<std::string> members = calledMembers();
        const auto applied = std::find(members.begin(), members.end(), "setInitZoomAndTile");
        ASSERT_NE(applied, members.end());
        EXPECT_EQ(firstCall("setInitZoomAndTile")->args[1], std::to_string(row.tileset));
        const auto lastServer = std::find(members.rbegin(), members.rend(), "setCustomWMS");
        ASSERT_NE(lastServer, members.rend());
        // base() of a reverse iterator points one past the element found, hence the + 1 on the
        // other side. With the last server at place 30 and the set applied at 31, this compares 31
        // with 32, which is 30 before 31.
        EXPECT_LT(lastServer.base() - members.begin(), applied - members.begin() + 1)
            << "every server is registered before the set is applied";
        // The order alone would hold with the built-in servers too; this shows that the added one,
        // known by its name in the second argument, was among those registered.
        bool customRegistered = false;
        for (const apptest::RecordedCall& call : apptest::recordedCalls())
            customRegistered = customRegistered || (call.member == "setCustomWMS" && call.args[1] == "Our WMS");
        EXPECT_TRUE(customRegistered);
        forms::Unload(*form);
    }
}

TEST_F(MainWindowStart, UnloadWritesSettingsThatPythonsReaderTakesBack)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    mapwright::SpeedLimit = 99.25;
    mapwright::Proxy = "proxy.local";
    mapwright::ProxyPass = "s3cret pass";
    // Places 1 and 4 are filled with gaps around them. The save closes the gaps: the file is
    // expected to hold Denver as RecentSearches0 and Boulder as RecentSearches1, and no
    // RecentSearches2.
    mapwright::RecentSearches[1] = "Denver";
    mapwright::RecentSearches[4] = "Boulder";
    ASSERT_TRUE(forms::Unload(*form));
    ASSERT_TRUE(std::filesystem::exists(iniPath));
    // The shutdown asks the control for its position as the last call, so the control must still
    // be there when the settings are saved.
    EXPECT_EQ(calledMembers().back(), "getUTMPos");

    const std::string ini = readFile(iniPath);
    EXPECT_EQ(ini.find("s3cret"), std::string::npos) << "no password in the settings file";
    EXPECT_EQ(mapwright::loadProxyPassword(iniPath), "s3cret pass");

    QProcess python;
    // strict=True refuses a section or key that occurs twice, interpolation=None leaves percent
    // signs as they are, and optionxform = str keeps the case of the keys, which would otherwise
    // be lowered. A key that is missing raises an error and so ends in a non-zero exit code.
    python.start("python3",
        {"-c",
            "import configparser,sys\n"
            "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
            "c.optionxform = str\n"
            "c.read(sys.argv[1], encoding='utf-8')\n"
            "for s, k in [('Settings','SpeedLimit'), ('Position','Height'), ('Map State','Zoom'),\n"
            "             ('Network','Proxy'), ('Settings','RecentSearches0'),\n"
            "             ('Settings','RecentSearches1'), ('Athlete','Name'), ('3d','Min Unit Size')]:\n"
            "    print(s + '/' + k + '=' + c.get(s, k))\n"
            "print('RecentSearches2' in c['Settings'])\n",
            QString::fromStdString(iniPath)});
    // False comes back also when python3 could not be started, so the exit code and the output are
    // read only after a run that ended.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(),
        "Settings/SpeedLimit=99.25\n"
        "Position/Height=10080\n"
        "Map State/Zoom=25000\n"
        "Network/Proxy=proxy.local\n"
        "Settings/RecentSearches0=Denver\n"
        "Settings/RecentSearches1=Boulder\n"
        "Athlete/Name=Mapwright User\n"
        "3d/Min Unit Size=10\n"
        "False\n");
}

TEST_F(MainWindowStart, AClearPasswordOfAnOlderFileIsProtectedAtTheNextSave)
{
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    writeFile(iniPath, "[Network]\r\nProxyPass=older clear\r\nProxy=p\r\n");
    frmMainForm* form = start();
    ASSERT_NE(firstCall("setInternetSettings"), nullptr);
    // The clear text of the older file still works for this run: it is handed to the control as it
    // stands, and the save at Unload is what replaces it.
    EXPECT_EQ(firstCall("setInternetSettings")->args[4], "older clear");
    ASSERT_TRUE(forms::Unload(*form));
    EXPECT_EQ(readFile(iniPath).find("older clear"), std::string::npos);
    // Removing the clear text must not lose the password: read back by the settings file's path,
    // it is the same as before.
    EXPECT_EQ(mapwright::loadProxyPassword(iniPath), "older clear");
}

TEST_F(MainWindowStart, TheMainWindowIsReachedByItsAccessorAndItsRoomsConnectWhenItLoads)
{
    EXPECT_EQ(mapwright::MainWindow(), nullptr);
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    EXPECT_EQ(mapwright::MainWindow(), form);
    // The accessor gives the window's own GPS member, not a second control, so code that goes
    // through it works on the map the user sees.
    EXPECT_EQ(mapwright::MapControl(), &form->GPS);
    // The per-file windows' room, the log book's and the crash report's connected themselves.
    EXPECT_TRUE(form->handOffs().fileRenamed.isSet());
    EXPECT_TRUE(form->handOffs().fileFiguresArrived.isSet());
    EXPECT_TRUE(form->menus()[mapwright::MenuId::mnuPrint].Enabled()) << "the export room wired File > Print";
    EXPECT_TRUE(form->menus()[mapwright::MenuId::About].Enabled()) << "the windows room wired Help > About";
    EXPECT_TRUE(form->events().handled(mapwright::ControlEvent::reportCrash));
    EXPECT_TRUE(form->events().handled(mapwright::ControlEvent::updateLayer));
    EXPECT_TRUE(form->events().handled(mapwright::ControlEvent::returnLap)) << "the analysis room's lap rows";
    EXPECT_TRUE(form->events().handled(mapwright::ControlEvent::returnDLTrack)) << "the GPS room's downloaded tracks";
    ASSERT_TRUE(forms::Unload(*form));
    // Unloading takes the window back out of the accessor, so code that asks for it afterwards
    // gets null and must allow for that, as before the start.
    EXPECT_EQ(mapwright::MainWindow(), nullptr);
}

} // namespace
