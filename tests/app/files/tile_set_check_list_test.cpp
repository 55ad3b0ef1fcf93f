// The tile-set check list shared by the Options dialog and the batch-download window: its rows,
// their ticks from the masks, and the masks read back with the bits of unlisted sets kept.
#include "app/files/tile_set_check_list.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_fixture.h"

#include "app/shell/app_records.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/settings_vars.h"

namespace {

using mapwright::FillTilesetList;
using mapwright::ReadTilesetList;

// Fills a checkbox list from bit masks, changes some ticks and reads the masks back from the rows.
// The rows come in a fixed order: tile sets, six steps for each WMS server, then elevation. Rows
// count from 1, while sets, servers and mask bits count from 0, and UseMSRMaps decides which set
// the first row stands for. The server table and the setting variables are globals, so the fixture
// puts the table back and resets the variables after each test.
class TileListForm : public forms::Form {
public:
    TileListForm() : Form("frmTileList") { list.Checkboxes(true); }
    forms::ListView list{this, "list"};
};

class TileSetList : public forms_test::FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        mapwright::ResetSettingVariables();
        // A full copy, because twoServers replaces the whole table and ReadTilesetList changes the
        // Download masks in it.
        savedServers = mapwright::WmsServers;
        savedCount = mapwright::WmsServerCount;
        form = forms::NewForm<TileListForm>();
    }
    void TearDown() override
    {
        mapwright::WmsServers = savedServers;
        mapwright::WmsServerCount = savedCount;
        mapwright::ResetSettingVariables();
        FormsTest::TearDown();
    }

    // Gives the row numbers from 1 in rising order, so a test can compare all the ticks at once.
    std::vector<int> tickedRows() const
    {
        std::vector<int> rows;
        for (int r = 1; r <= form->list.ListItems.Count(); ++r)
            if (form->list.ListItems(r).Checked())
                rows.push_back(r);
        return rows;
    }

    // Bit n of a Download value stands for step n of that server: 0x12 has bits 1 and 4, so it
    // ticks the second and fifth of the server's six rows.
    void twoServers(int16_t download0, int16_t download1)
    {
        mapwright::WmsServers.assign(2, {});
        mapwright::WmsServers[0].DispName = "Topo WMS";
        mapwright::WmsServers[0].Download = download0;
        mapwright::WmsServers[1].DispName = "Aerial WMS";
        mapwright::WmsServers[1].Download = download1;
        mapwright::WmsServerCount = 2;
    }

    TileListForm* form = nullptr;
    std::vector<mapwright::WmsServerRecord> savedServers;
    int16_t savedCount = 0;
};

TEST_F(TileSetList, RowsStartAtTheFirstOfferedSet)
{
    struct Case {
        bool deprecatedOffered;
        int rows;
        int firstSet;
    };
    // Both lists end at set 31: 17 to 31 makes 15 rows, 0 to 31 makes 32.
    for (const Case& c : {Case{false, 15, 17}, Case{true, 32, 0}}) {
        form->list.ListItems.Clear();
        mapwright::UseMSRMaps = c.deprecatedOffered;
        FillTilesetList(form->list, 66977792, 0, false, false);
        EXPECT_EQ(form->list.ListItems.Count(), c.rows);
        EXPECT_EQ(form->list.ListItems(1).Text(), mapwright::TileSetNames[static_cast<size_t>(c.firstSet)]);
        // 0x3FE0000: sets 17 to 25.
        std::vector<int> expected;
        // Set 17 is row 1 of the short list (17 - 17 + 1) and row 18 of the full one (17 - 0 + 1).
        for (int set = 17; set <= 25; ++set)
            expected.push_back(set - c.firstSet + 1);
        EXPECT_EQ(tickedRows(), expected);
    }
}

TEST_F(TileSetList, ReadingKeepsTheBitsOfSetsWithoutARow)
{
    struct Case {
        const char* name;
        bool deprecatedOffered;
        int32_t mask1, mask2;
        int untickSet; // -1: none
        int32_t expected1, expected2;
    };
    // The first mask covers the sets up to 25 and the second starts at set 26, so set 27 is bit 1
    // there and 1023 becomes 1021. The 0x5 stands for sets 0 and 2, which have no row in the short
    // list and must survive the reading.
    const std::vector<Case> cases = {
        {"unchanged, sets 0 to 16 not listed", false, 0x3FE0000 | 0x5, 1023, -1, 0x3FE0000 | 0x5, 1023},
        {"unticking set 17 clears only its bit", false, 0x3FE0000 | 0x5, 1023, 17, 0x3FC0000 | 0x5, 1023},
        {"unticking set 27 clears bit 1 of the second mask", true, 0x3FE0000, 1023, 27, 0x3FE0000, 1021},
        {"bits above set 25 of the first mask stay", true, 0x3FE0000 | (1 << 28), 0, -1, 0x3FE0000 | (1 << 28), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->list.ListItems.Clear();
        mapwright::UseMSRMaps = c.deprecatedOffered;
        FillTilesetList(form->list, c.mask1, c.mask2, false, false);
        if (c.untickSet >= 0)
            form->list.ListItems(c.untickSet - mapwright::FirstListedTileSet() + 1).Checked(false);
        // The reader updates the masks in place, so they must go in with their old values; the
        // bits of unlisted sets are kept from there.
        int32_t mask1 = c.mask1;
        int32_t mask2 = c.mask2;
        // Starts at something other than the expected 0, which shows that the reader wrote it.
        int32_t wms = 7;
        bool elevation = true;
        ReadTilesetList(form->list, mask1, mask2, wms, elevation, false);
        EXPECT_EQ(mask1, c.expected1);
        EXPECT_EQ(mask2, c.expected2);
        EXPECT_EQ(wms, 0);
        EXPECT_TRUE(elevation) << "without WMS rows the flag is not touched";
    }
}

TEST_F(TileSetList, WmsStepsAndElevationRoundTrip)
{
    mapwright::UseMSRMaps = false;
    twoServers(255, 0x12);
    FillTilesetList(form->list, 66977792, 0, true, true);
    // 15 tile sets, two servers of six steps and one elevation row make 28: server 0 has rows 16
    // to 21, server 1 has 22 to 27.
    ASSERT_EQ(form->list.ListItems.Count(), 28);
    EXPECT_EQ(form->list.ListItems(16).Text(), "Topo WMS " + mapwright::WmsStepNames[0]);
    EXPECT_EQ(form->list.ListItems(27).Text(), "Aerial WMS " + mapwright::WmsStepNames[5]);
    EXPECT_EQ(form->list.ListItems(28).Text(), "Elevation (ALL)");
    for (int row = 16; row <= 21; ++row)
        EXPECT_TRUE(form->list.ListItems(row).Checked()) << row;
    EXPECT_TRUE(form->list.ListItems(28).Checked());

    // Clearing step 1 takes 2 from 255 and leaves 253; ticking step 0 of the other server turns
    // 0x12 into 0x13.
    form->list.ListItems(17).Checked(false); // server 0, step 1
    form->list.ListItems(22).Checked(true);  // server 1, step 0
    form->list.ListItems(28).Checked(false);
    int32_t mask1 = 66977792, mask2 = 0, wms = 3;
    bool elevation = true;
    ReadTilesetList(form->list, mask1, mask2, wms, elevation, true);
    EXPECT_EQ(mapwright::WmsServers[0].Download, 255 & ~2) << "bits 6 and 7 have no row and stay";
    EXPECT_EQ(mapwright::WmsServers[1].Download, 0x13);
    EXPECT_FALSE(elevation);
    EXPECT_EQ(wms, 0);
    EXPECT_EQ(mask1, 66977792);
}

} // namespace
