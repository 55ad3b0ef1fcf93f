// The lists of the settings file: the column table's repair rules, the WMS servers' two passes,
// the files to reopen and the user maps, and where each written list ends.
#include "app/files/settings_lists.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include "app/files/list_columns.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_store.h"

namespace {

using namespace mapwright;

// Writes a small ini text to a temporary file, opens it as a store, runs the list readers on it
// and checks the global tables they fill. The tables outlive a single test, so the fixture sets
// the counts back to zero before each one. The saving test goes the other way: it fills the
// tables, writes them over an older file in one batch and reads that file back through a second
// store.
class SettingsLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the tests, which assign to entries such as Layers[0] and UserMaps[0]
        // without sizing those tables themselves.
        DimensionApplicationTables();
        LayerCount = 0;
        UserMapCount = 0;
        WmsServerCount = 0;
        path = dir.file("Mapwright.ini");
    }
    // A test may call this several times; each call writes its text to the same path and reads it
    // into a new store.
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
    // Reading alone has to repair this table: ValidateListColumns is not called before the checks.
    GetSettingsLists(storeWith(allHidden));
    for (int i = 1; i <= kListColumnCount; ++i) {
        EXPECT_TRUE(ListColumns[i].show) << i;
        EXPECT_EQ(ListColumns[i].colwidth, ListColumnDefaultWidth(i)) << i;
    }
    // With either position the whole record of column 5 is reset: pos and realpos become 5, and
    // the file's show5=0 and realpos5=9 are dropped with the bad position.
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
    // The file starts with two tracks more than there are layers, so the save has to end its list
    // among old entries.
    CSetting store = storeWith("[Active Tracks]\r\nTrack0=/t/1.gpx\r\nTrack1=/t/2.gpx\r\nTrack2=/t/3.gpx\r\n"
                               "Track3=/t/4.gpx\r\nTrack4=/t/5.gpx\r\n");
    for (const char* p : {"/t/a.gpx", "/t/b.gpx", "/t/c.gpx"})
        Layers[static_cast<size_t>(LayerCount++)].Path = p;
    Layers[1].Enabled = false;
    UserMapCount = 2;
    UserMaps[0].FileName = "/m/first.png";
    UserMaps[1].FileName = "/m/second.png";
    UserMaps[1].Points[2] = {10, 20, 45.5, -111.25};
    store.beginBatch();
    SaveListColumns(store);
    SaveActiveTracks(store);
    SaveUserMaps(store);
    SaveCustomWms(store);
    ASSERT_TRUE(store.commitBatch());

    CSetting again;
    again.InitWithFile(path);
    const std::vector<SavedTrack> tracks = ReadActiveTracks(again);
    ASSERT_EQ(tracks.size(), 3u) << "Track3 is deleted; Track4 stays unread";
    EXPECT_EQ(tracks[1].path, "/t/b.gpx");
    EXPECT_FALSE(tracks[1].enabled);
    EXPECT_EQ(again.GetSettingStr("Active Tracks", "Track4", "NULL"), "/t/5.gpx");

    // Fresh records make sure that the values checked below come from the file and not from the
    // assignments above.
    UserMaps.assign(1001, {});
    ReadUserMaps(again);
    ASSERT_EQ(UserMapCount, 2);
    EXPECT_EQ(UserMaps[1].Points[2].ImageY, 20);
    EXPECT_EQ(UserMaps[1].Points[2].Lon, -111.25);
    EXPECT_EQ(UserMaps[0].Alpha, 255);
}

TEST_F(SettingsLists, AListEndsAtItsFirstAbsentOrNullKey)
{
    // The gap at Track2 ends the first list after two entries, so Track3 is not reached. In the
    // second, the text NULL at Track1 ends it after one, although Track2 has a path.
    EXPECT_EQ(ReadActiveTracks(storeWith("[Active Tracks]\r\nTrack0=/a\r\nTrack1=/b\r\nTrack3=/d\r\n")).size(), 2u);
    EXPECT_EQ(ReadActiveTracks(storeWith("[Active Tracks]\r\nTrack0=/a\r\nTrack1=NULL\r\nTrack2=/c\r\n")).size(), 1u);
    ReadUserMaps(storeWith("[User Maps]\r\nUserFilename0=/m.png\r\n"));
    ASSERT_EQ(UserMapCount, 1);
    // A missing Alpha key reads as 200, unlike the 255 the saving test gets back for a map whose
    // Alpha it never set.
    EXPECT_EQ(UserMaps[0].Alpha, 200);
    EXPECT_FALSE(UserMaps[0].Enabled);
    EXPECT_EQ(UserMaps[0].Points[1].Lat, 0);
}

} // namespace
