// The numbered keys and lists of the settings file over real files on disk: the loaded-file
// list's columns, the colours, the custom WMS servers, the open files and the user maps, read
// and written back, and a written file that Python's configparser takes.
#include "app/shell/settings_lists.h"

#include <QProcess>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/list_columns.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace {

using namespace mapwright;
using testing_support::readFile;
using testing_support::writeFile;

// The tables and settings these tests read and change are global to the process. SetUp brings them
// to a known start and TearDown clears them again, so that one test does not see the lists of
// another.
class SettingsFileLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two folders are set before the settings are reset, so that defaults built from them
        // lie inside the temporary folder.
        MyDocumentsDir = dir.file("docs");
        LocalAppDataDir = dir.file("data");
        ResetIniMode = false;
        ResetSettingVariables();
        DimensionApplicationTables();
        LayerCount = UserMapCount = 0;
        path = dir.file("Mapwright.ini");
        // The shared store is pointed at a file that does not exist yet; readFrom, or the test
        // itself, writes it before GetSettings is called.
        SettingsStore().InitWithFile(path);
    }
    void TearDown() override
    {
        LayerCount = UserMapCount = WmsServerCount = 0;
        ResetSettingVariables();
    }

    // Replaces the whole file and reads it again, but does not reset the variables first. A second
    // call in one test therefore also shows that the read clears what the first one left.
    void readFrom(const std::string& text)
    {
        writeFile(path, text);
        GetSettings();
    }

    // configparser's view of the saved file: "section/key=value" for each asked key.
    std::string pythonReads(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        // With strict=True a section or key that occurs twice is an error, so a save that
        // duplicates one fails the exit code check below. Without interpolation a "%" is plain
        // text, and optionxform = str keeps the case of the keys, which configparser would
        // otherwise lower.
        std::string program = "import configparser,sys\n"
                              "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
                              "c.optionxform = str\n"
                              "c.read(sys.argv[1], encoding='utf-8')\n";
        for (const auto& [section, key] : keys)
            program +=
                "print('" + section + "/" + key + "=' + c.get('" + section + "', '" + key + "', fallback='<none>'))\n";
        QProcess python;
        python.start("python3", {"-c", QString::fromStdString(program), QString::fromStdString(path)});
        // Waits a minute at most. The exit code and the output are only complete once the process
        // has ended.
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    }

    testing_support::TempDir dir;
    std::string path;
};

// Servers are numbered from 0 but columns from 1, which is why the loops below start differently.
TEST_F(SettingsFileLists, AnEmptyFileGivesTheBuiltInServersColumnsAndColours)
{
    readFrom("");
    EXPECT_EQ(WmsServerCount, 6);
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(WmsServers[n].DispName, BuiltInWmsServers()[n].DispName) << n;
        EXPECT_EQ(WmsServers[n].InternalNum, n);
    }
    EXPECT_EQ(WmsServers[0].Download, 255);
    for (int i = 1; i <= 24; ++i) {
        EXPECT_TRUE(ListColumns[i].show) << i;
        EXPECT_EQ(ListColumns[i].pos, i);
        EXPECT_EQ(ListColumns[i].realpos, i);
        EXPECT_EQ(ListColumns[i].colwidth, ListColumnDefaultWidth(i));
    }
    for (int n = 0; n < 26; ++n)
        EXPECT_EQ(Colors[n], DefaultColorTable[n]) << n;
}

TEST_F(SettingsFileLists, ColumnsComeBackWithTheirDefaultsWhenNoneIsShownOrOneIsMisplaced)
{
    // The width of 77 is there to show how far the repair goes: when no column is shown, the
    // widths are replaced along with the flags.
    std::string allHidden = "[ListViewNew]\r\n";
    for (int i = 1; i <= 24; ++i)
        allHidden += "show" + std::to_string(i) + "=0\r\ncolwidth" + std::to_string(i) + "=77\r\n";
    readFrom(allHidden);
    for (int i = 1; i <= 24; ++i) {
        EXPECT_TRUE(ListColumns[i].show) << i;
        EXPECT_EQ(ListColumns[i].colwidth, ListColumnDefaultWidth(i)) << i;
    }

    // One position lies below the 24 columns and one above. The repair is checked after
    // ValidateSettings, whereas the all-hidden case above needs only the read.
    for (const char* badPosition : {"0", "30"}) {
        SCOPED_TRACE(badPosition);
        // Column 5 has a bad position and column 6 has none given, so 6 gets its own number by
        // default. Only column 5 is put back as a whole, including its width of 10 and realpos of
        // 9; column 6 stays hidden at width 11.
        readFrom(std::string("[ListViewNew]\r\npos5=") + badPosition +
            "\r\nshow5=0\r\nrealpos5=9\r\ncolwidth5=10\r\nshow6=0\r\ncolwidth6=11\r\n");
        ValidateSettings();
        EXPECT_EQ(ListColumns[5].pos, 5);
        EXPECT_EQ(ListColumns[5].realpos, 5);
        EXPECT_TRUE(ListColumns[5].show);
        EXPECT_EQ(ListColumns[5].colwidth, 1065);
        EXPECT_FALSE(ListColumns[6].show) << "a column in place keeps its values";
        EXPECT_EQ(ListColumns[6].colwidth, 11);
    }
}

TEST_F(SettingsFileLists, CustomServersOverrideTheBuiltInOnesEntryByEntry)
{
    std::string ten = "[CustomWMS]\r\n";
    for (int n = 0; n < 10; ++n)
        ten += "Server" + std::to_string(n) + "=host" + std::to_string(n) + ".local\r\n";
    // Entry 3 is the only one with more than a host, so it shows that values from the file win,
    // while its neighbours show what a missing key becomes: the name "NULL", 0 for Active and
    // Download, and the entry's own index for InternalNum.
    ten += "DispName3=Mine\r\nActive3=1\r\nInternalNum3=40\r\n";
    readFrom(ten);
    EXPECT_EQ(WmsServerCount, 10);
    EXPECT_EQ(WmsServers[0].Server, "host0.local");
    EXPECT_EQ(WmsServers[0].DispName, "NULL") << "the second pass's default, not the built-in one";
    EXPECT_EQ(WmsServers[0].Active, 0);
    EXPECT_EQ(WmsServers[0].Download, 0);
    EXPECT_EQ(WmsServers[3].DispName, "Mine");
    EXPECT_EQ(WmsServers[3].Active, 1);
    EXPECT_EQ(WmsServers[3].InternalNum, 40);
    EXPECT_EQ(WmsServers[9].InternalNum, 9);

    // The file names eight servers, the last called TopoWMS, and a ninth follows that is not in
    // the file: "Land Ownership BLM" at index 8. The list of ten above gets no such addition.
    std::string eight = "[CustomWMS]\r\nDispName7=TopoWMS\r\nDispName1=Kept\r\n";
    for (int n = 0; n < 8; ++n)
        eight += "Server" + std::to_string(n) + "=host" + std::to_string(n) + ".local\r\n";
    readFrom(eight);
    EXPECT_EQ(WmsServerCount, 9);
    EXPECT_EQ(WmsServers[1].DispName, "Kept");
    EXPECT_EQ(WmsServers[8].DispName, "Land Ownership BLM");
    EXPECT_EQ(WmsServers[8].InternalNum, 8);

    // Reading stops at Server1, so Server2 is not reached. That leaves fewer servers than the six
    // built in, and the count does not drop below those.
    readFrom("[CustomWMS]\r\nServer0=a\r\nServer1=NULL\r\nServer2=c\r\n");
    EXPECT_EQ(WmsServerCount, 6) << "\"NULL\" ends the list; the built-in count remains";
}

TEST_F(SettingsFileLists, ColoursAreReadAndWrittenByIndex)
{
    // The colours do not form a list that ends at a gap: Color25 is read although most indexes
    // before it are absent, and index 4 keeps its default between them.
    readFrom("[Colors]\r\nColor3=65280\r\nColor25=1\r\n");
    EXPECT_EQ(Colors[3], 65280);
    EXPECT_EQ(Colors[25], 1);
    EXPECT_EQ(Colors[4], DefaultColorTable[4]);
}

TEST_F(SettingsFileLists, OpenFilesAreNumberedWithoutGapsAndEndedByADeletedKey)
{
    // Five tracks are in the file but only three will be saved, so there are old keys beyond the
    // new end.
    writeFile(path,
        "[Active Tracks]\r\nTrack0=/old/0.gpx\r\nTrack1=/old/1.gpx\r\nTrack2=/old/2.gpx\r\nTrack3=/old/3.gpx\r\n"
        "Track4=/old/4.gpx\r\n");
    GetSettings();
    Layers[0].Path = "/data/a.gpx";
    // This record is skipped without using up a number, so Layers[2] is written as Track1 and its
    // disabled state as TrackEnabled1=0, and Layers[3] becomes Track2.
    Layers[1].Path = ""; // a record without a file
    Layers[2].Path = "/data/b.gpx";
    Layers[2].Enabled = false;
    Layers[3].Path = "/data/c.gpx";
    LayerCount = 4;
    UserMapCount = 2;
    UserMaps[0].FileName = "/maps/one.png";
    UserMaps[0].Alpha = 180;
    // The order is image x, image y, latitude, longitude; the checks below expect 12 under
    // UserImagex0p2 and 45.25 under UserLat0p2.
    UserMaps[0].Points[2] = {12, 34, 45.25, -105.5};
    UserMaps[1].FileName = "/maps/two.png";
    UserMaps[1].Enabled = false;
    ASSERT_TRUE(SaveSettings());
    const std::string first = readFile(path);
    // Only the key right after the end is deleted, here Track3. A second save must not go on to
    // delete Track4 as well, which the equality of the two texts shows.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(readFile(path), first) << "a second save without changes writes the same file";

    EXPECT_EQ(pythonReads({{"Active Tracks", "Track0"}, {"Active Tracks", "Track1"}, {"Active Tracks", "TrackEnabled1"},
                  {"Active Tracks", "Track2"}, {"Active Tracks", "Track3"}, {"Active Tracks", "Track4"},
                  {"User Maps", "UserFilename0"}, {"User Maps", "UserAlpha0"}, {"User Maps", "UserImagex0p2"},
                  {"User Maps", "UserLat0p2"}, {"User Maps", "UserLon0p2"}, {"User Maps", "UserEnabled1"},
                  {"User Maps", "UserFilename2"}}),
        "Active Tracks/Track0=/data/a.gpx\n"
        "Active Tracks/Track1=/data/b.gpx\n"
        "Active Tracks/TrackEnabled1=0\n"
        "Active Tracks/Track2=/data/c.gpx\n"
        "Active Tracks/Track3=<none>\n"
        "Active Tracks/Track4=/old/4.gpx\n"
        "User Maps/UserFilename0=/maps/one.png\n"
        "User Maps/UserAlpha0=180\n"
        "User Maps/UserImagex0p2=12\n"
        "User Maps/UserLat0p2=45.25\n"
        "User Maps/UserLon0p2=-105.5\n"
        "User Maps/UserEnabled1=0\n"
        "User Maps/UserFilename2=<none>\n");
}

// Changes a few values in each section, checks the saved file with a foreign reader and then reads
// it back with the program's own.
TEST_F(SettingsFileLists, EverySectionReachesPythonsReaderAndComesBack)
{
    readFrom("[CustomWMS]\r\nServer0=a\r\nServer1=b\r\nServer2=c\r\nServer3=d\r\nServer4=e\r\nServer5=f\r\n"
             "Server6=g\r\nServer7=h\r\n");
    // Lowering the count from eight makes the save end the list after Server5: Server6 is deleted
    // and Server7 stays in the file, unread.
    WmsServerCount = 6;
    // The value has "=" in it, so both readers have to split the line at the first one only.
    WmsServers[2].Request = "wms?x=1&y=2";
    // Colours are written in decimal: 0x123456 appears in the file as 1193046.
    Colors[7] = 0x123456;
    ListColumns[3].show = false;
    ListColumns[3].colwidth = 444;
    ReductionStrength = 60;
    NetworkLastFileName = "/nets/last.graph";
    PolyDir = "/poly";
    NetworkDoAccuracy = 1;
    PlaybackSpeed = 64;
    ToggleSkipStop = 1;
    ASSERT_TRUE(SaveSettings());

    EXPECT_EQ(pythonReads({{"CustomWMS", "Server5"}, {"CustomWMS", "Server6"}, {"CustomWMS", "Server7"},
                  {"CustomWMS", "Request2"}, {"CustomWMS", "Download0"}, {"Colors", "Color7"}, {"Colors", "Color25"},
                  {"ListViewNew", "show3"}, {"ListViewNew", "colwidth3"}, {"ListViewNew", "pos24"},
                  {"Networks", "Reduction Strength"}, {"Networks", "NetworkLastFileName"}, {"PolyTest", "PolyDir"},
                  {"PolyTest", "NetworkDoAccuracy"}, {"MultiPlayback", "Speed"}, {"MultiPlayback", "ToggleSkipStop"},
                  {"MultiPlayback", "Follow"}}),
        "CustomWMS/Server5=f\n"
        "CustomWMS/Server6=<none>\n"
        "CustomWMS/Server7=h\n"
        "CustomWMS/Request2=wms?x=1&y=2\n"
        "CustomWMS/Download0=0\n"
        "Colors/Color7=1193046\n"
        "Colors/Color25=16777215\n"
        "ListViewNew/show3=0\n"
        "ListViewNew/colwidth3=444\n"
        "ListViewNew/pos24=24\n"
        "Networks/Reduction Strength=60\n"
        "Networks/NetworkLastFileName=/nets/last.graph\n"
        "PolyTest/PolyDir=/poly\n"
        "PolyTest/NetworkDoAccuracy=1\n"
        "MultiPlayback/Speed=64\n"
        "MultiPlayback/ToggleSkipStop=1\n"
        "MultiPlayback/Follow=1\n");

    // Puts settings such as ReductionStrength (60) and PlaybackSpeed (64) back to their defaults
    // of 75 and 32, so that the values found after the read must have come from the file.
    ResetSettingVariables();
    GetSettings();
    EXPECT_EQ(WmsServerCount, 6) << "the deleted Server6 ends the list";
    EXPECT_EQ(WmsServers[2].Request, "wms?x=1&y=2");
    EXPECT_EQ(Colors[7], 0x123456);
    EXPECT_FALSE(ListColumns[3].show);
    EXPECT_EQ(ListColumns[3].colwidth, 444);
    EXPECT_EQ(ReductionStrength, 60);
    EXPECT_EQ(PlaybackSpeed, 64);
    EXPECT_EQ(PolyDir, "/poly");
}

// The column table's repair rules, the WMS servers' two passes and where each written list ends.
class SettingsLists : public ::testing::Test {
protected:
    // Unlike the fixture above, this one leaves the shared store alone: the tests hand their own
    // CSetting to the list functions, so only those are exercised.
    void SetUp() override
    {
        DimensionApplicationTables();
        LayerCount = 0;
        UserMapCount = 0;
        WmsServerCount = 0;
        path = dir.file("Mapwright.ini");
    }
    // The file is written before the store is opened on it. Each call uses the same path, so it
    // replaces the file of the call before.
    CSetting storeWith(const std::string& text)
    {
        testing_support::writeFile(path, text);
        CSetting store;
        store.InitWithFile(path);
        return store;
    }
    testing_support::TempDir dir;
    std::string path;
};

TEST_F(SettingsLists, TheColumnTableIsRepairedWhenReadAndValidated)
{
    std::string allHidden = "[ListViewNew]\r\n";
    for (int i = 1; i <= kListColumnCount; ++i)
        allHidden += "show" + std::to_string(i) + "=0\r\ncolwidth" + std::to_string(i) + "=5\r\n";
    GetSettingsLists(storeWith(allHidden));
    for (int i = 1; i <= kListColumnCount; ++i) {
        EXPECT_TRUE(ListColumns[i].show) << i;
        EXPECT_EQ(ListColumns[i].colwidth, ListColumnDefaultWidth(i)) << i;
    }
    // Runs the read and ValidateListColumns separately from the rest of the settings; the position
    // is checked for being in range only after both.
    for (const char* pos : {"0", "30"}) {
        GetSettingsLists(storeWith(std::string("[ListViewNew]\r\npos5=") + pos + "\r\nshow5=0\r\nrealpos5=9\r\n"));
        ValidateListColumns();
        EXPECT_EQ(ListColumns[5].pos, 5) << pos;
        EXPECT_EQ(ListColumns[5].realpos, 5) << pos;
        EXPECT_TRUE(ListColumns[5].show) << pos;
        EXPECT_EQ(ListColumns[5].colwidth, 1065) << pos;
    }
}

TEST_F(SettingsLists, TheBuiltInServersAreThereUntilTheFileNamesMore)
{
    GetSettingsLists(storeWith(""));
    ASSERT_EQ(WmsServerCount, 6);
    EXPECT_EQ(WmsServers[0].DispName, "Color");
    EXPECT_EQ(WmsServers[0].Request, "special");
    EXPECT_EQ(WmsServers[0].Download, 255);
    EXPECT_EQ(WmsServers[1].Shortcut, 1);
    EXPECT_EQ(WmsServers[5].DispName, "Oregon alt");

    // Ten entries exceed the built-in six, so the file's list takes over entirely: even server 1,
    // which has a built-in name, is called "NULL" when the file gives it only a host.
    std::string ten = "[CustomWMS]\r\n";
    for (int n = 0; n < 10; ++n)
        ten += "Server" + std::to_string(n) + "=host" + std::to_string(n) + "\r\n";
    GetSettingsLists(storeWith(ten));
    ASSERT_EQ(WmsServerCount, 10);
    EXPECT_EQ(WmsServers[1].Server, "host1");
    EXPECT_EQ(WmsServers[1].DispName, "NULL") << "the second pass's defaults, not the built-in ones";
    EXPECT_EQ(WmsServers[9].InternalNum, 9);
}

TEST_F(SettingsLists, WrittenListsEndWhereTheyEndNow)
{
    CSetting store = storeWith("[Active Tracks]\r\nTrack0=/t/1.gpx\r\nTrack1=/t/2.gpx\r\nTrack2=/t/3.gpx\r\n"
                               "Track3=/t/4.gpx\r\nTrack4=/t/5.gpx\r\n");
    // LayerCount is used as the index and then raised, so the three paths land in Layers[0] to
    // Layers[2] and the count ends at 3.
    for (const char* p : {"/t/a.gpx", "/t/b.gpx", "/t/c.gpx"})
        Layers[static_cast<size_t>(LayerCount++)].Path = p;
    Layers[1].Enabled = false;
    UserMapCount = 2;
    UserMaps[0].FileName = "/m/first.png";
    UserMaps[1].FileName = "/m/second.png";
    UserMaps[1].Points[2] = {10, 20, 45.5, -111.25};
    // The four lists are saved between beginBatch and commitBatch, and the result of the commit is
    // what tells whether they were written.
    store.beginBatch();
    SaveListColumns(store);
    SaveActiveTracks(store);
    SaveUserMaps(store);
    SaveCustomWms(store);
    ASSERT_TRUE(store.commitBatch());

    // A second store opened after the commit, so that the checks see what is on disk and not what
    // the first store may still hold.
    CSetting again;
    again.InitWithFile(path);
    const std::vector<SavedTrack> tracks = ReadActiveTracks(again);
    ASSERT_EQ(tracks.size(), 3u) << "Track3 is deleted; Track4 stays unread";
    EXPECT_EQ(tracks[1].path, "/t/b.gpx");
    EXPECT_FALSE(tracks[1].enabled);
    EXPECT_EQ(again.GetSettingStr("Active Tracks", "Track4", "NULL"), "/t/5.gpx");

    // Fills the table with fresh records, which wipes the names and points set above; what is
    // found afterwards was read from the file.
    UserMaps.assign(1001, {});
    ReadUserMaps(again);
    ASSERT_EQ(UserMapCount, 2);
    EXPECT_EQ(UserMaps[1].Points[2].ImageY, 20);
    EXPECT_EQ(UserMaps[1].Points[2].Lon, -111.25);
    EXPECT_EQ(UserMaps[0].Alpha, 200);
}

TEST_F(SettingsLists, AListEndsAtItsFirstAbsentOrNullKey)
{
    // The gap at Track2 ends the first list after two entries even though Track3 exists. In the
    // second list the text NULL in Track1 counts as an end as well, leaving one.
    EXPECT_EQ(ReadActiveTracks(storeWith("[Active Tracks]\r\nTrack0=/a\r\nTrack1=/b\r\nTrack3=/d\r\n")).size(), 2u);
    EXPECT_EQ(ReadActiveTracks(storeWith("[Active Tracks]\r\nTrack0=/a\r\nTrack1=NULL\r\nTrack2=/c\r\n")).size(), 1u);
    // Only the file name is given, so the rest shows what absent keys become: an alpha of 200, a
    // map that is not enabled, and points at 0.
    ReadUserMaps(storeWith("[User Maps]\r\nUserFilename0=/m.png\r\n"));
    ASSERT_EQ(UserMapCount, 1);
    EXPECT_EQ(UserMaps[0].Alpha, 200);
    EXPECT_FALSE(UserMaps[0].Enabled);
    EXPECT_EQ(UserMaps[0].Points[1].Lat, 0);
}

} // namespace
