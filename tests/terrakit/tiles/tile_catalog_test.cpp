/*
 * Checks the catalog of tile sets that initTileSetCatalog builds and the tile server rows beside
 * it: flags, tile sizes, disk numbers, type names, credits and request paths. These tables, the
 * map settings and the custom WMS entries are globals that the tests change freely, so the fixture
 * resets settings and entries and builds the catalog anew before each test. Calls such as
 * setTileSetFlags and setPartnerTopoZoom16 then change rows in place, and the tests read the rows
 * back by id.
 */
#include "terrakit/tiles/tile_catalog.h"

#include <gtest/gtest.h>

#include "platform/port/tile_servers.h"

#include "terrakit/tiles/custom_wms.h"

namespace terrakit {
namespace {

class TileCatalogTest : public ::testing::Test {
protected:
    // Settings and custom entries are reset before the catalog is built, so that it cannot pick up
    // values left by an earlier test.
    void SetUp() override
    {
        mapSettings = defaultMapSettings();
        customWms.fill(CustomWmsEntry{});
        numCustomWms = 0;
        ASSERT_TRUE(initTileSetCatalog());
    }
};

struct FlagRow {
    const char* name;
    int id;
    bool active, finest, coarsest, jumpToFinest;
};

// In the OSM rows the id is 2020 less the zoom, so zoom 17 is 2003 and zoom 9 is 2011; the
// Terrarium rows count down from 2380 in the same way. Zooms 17 and 9 are offered and 16 is not,
// because an offered zoom shares the parity of the finest. The coarsest flag is not unique: zoom 7
// carries it beside zoom 9, although it is inactive.
TEST_F(TileCatalogTest, FlagsOfTheRowsThatEndFamiliesAndOfTemplateZooms)
{
    const FlagRow rows[] = {
        {"OSM zoom 17 is the server's finest", 2003, true, true, false, true},
        {"OSM zoom 16 has the wrong parity", 2004, false, false, false, true},
        {"OSM zoom 9 is offered and coarse", 2011, true, false, true, true},
        {"OSM zoom 7 is below 8", 2013, false, false, true, true},
        {"Terrarium zoom 15 lies above max zoom 14", 2365, false, false, false, true},
        {"Terrarium zoom 14 is finest", 2366, true, true, false, true},
        {"Topo finest", 0, false, true, false, false},
        {"Topo coarsest", 7, false, false, true, false},
        {"Urban finest", 12, false, true, false, false},
        {"relief levels all active", 41, true, false, false, false},
        {"US Topo coarsest", 56, true, false, true, false},
        {"custom WMS level 0", 100, true, true, false, false},
        {"custom WMS level 5", 105, true, false, true, false},
        {"gap id", 60, false, false, false, false},
        {"gap id above the custom rows", 1600, false, false, false, false},
    };
    for (const FlagRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(row.id)];
        // The flags are compared with bools, so a row must hold exactly 0 or 1; another non-zero
        // value would fail.
        EXPECT_EQ(info.active, row.active);
        EXPECT_EQ(info.finest, row.finest);
        EXPECT_EQ(info.coarsest, row.coarsest);
        EXPECT_EQ(info.jumpToFinest, row.jumpToFinest);
    }
}

TEST_F(TileCatalogTest, LayoutOfBuiltInRows)
{
    struct Layout {
        int id;
        double metresPerPixel;
        int32_t tileMetres;
        double tileDegrees;
        int8_t rowOffset, theme;
    };
    // Rows laid out in metres have tiles of 200 pixels: set 6 at 256 metres a pixel is 51,200
    // metres wide. Rows laid out in degrees start from the tile's width instead: set 17 divides
    // 0.0625 degrees by 512 pixels, set 64 divides 0.25 by 300. At zoom 17, set 2003 has 131,072
    // tiles around the globe, each 256 pixels wide. Set 36 fits neither pattern: its 512 is not
    // derived from its 200 metres.
    const Layout rows[] = {
        {0, 2, 400, 400 / kMetresPerDegree, 0, 2},
        {6, 256, 51200, 51200 / kMetresPerDegree, 0, 2},
        {8, 1, 200, 200 / kMetresPerDegree, -1, 1},
        {12, 0.25, 50, 50 / kMetresPerDegree, 0, 4},
        {32, 1, 200, 200 / kMetresPerDegree, -1, 0},
        {17, 0.0625 / 512 * kMetresPerDegree, static_cast<int32_t>(0.0625 * kMetresPerDegree), 0.0625, 0, 0},
        {64, 0.25 / 300 * kMetresPerDegree, static_cast<int32_t>(0.25 * kMetresPerDegree), 0.25, 0, 0},
        {36, 1.0, 200, 512, 0, 0},
        {2003, 360.0 / 131072 / 256 * kMetresPerDegree, static_cast<int32_t>(360.0 / 131072 * kMetresPerDegree),
            360.0 / 131072, 0, 17},
    };
    for (const Layout& row : rows) {
        SCOPED_TRACE(row.id);
        const TileSetInfo& info = tileSetCatalog[static_cast<size_t>(row.id)];
        // The doubles may differ in the last few bits, but tileMetres must match exactly, so the
        // catalog has to truncate the product as the casts above do.
        EXPECT_DOUBLE_EQ(info.metresPerPixel, row.metresPerPixel);
        EXPECT_EQ(info.tileMetres, row.tileMetres);
        EXPECT_DOUBLE_EQ(info.tileDegrees, row.tileDegrees);
        EXPECT_EQ(info.rowOffset, row.rowOffset);
        EXPECT_EQ(info.theme, row.theme);
    }
}

TEST_F(TileCatalogTest, RemapKeepsTheDiskNumbersOfTheFirstTwelveSets)
{
    // Set 0 maps to 9, set 1 to 0 and set 2 to 10. The twelve values are 0 to 11 in another order,
    // so no two of these sets share a number, and a change must keep it that way.
    const int32_t expected[12] = {9, 0, 10, 1, 11, 2, 3, 4, 5, 6, 7, 8};
    for (int id = 0; id < 12; ++id)
        EXPECT_EQ(tileSetRemap[static_cast<size_t>(id)], expected[id]) << id;
    EXPECT_EQ(tileSetRemap[12], 12);
    EXPECT_EQ(tileSetRemap[2365], 2365);
}

TEST_F(TileCatalogTest, TypeNamesInTheirTestOrder)
{
    // The name is filled in after SetUp has built the catalog, so tileSetTypeName has to read the
    // entry when it is called. Each entry owns six ids: entry 0 has 100 to 105 and entry 1 has 106
    // to 111.
    customWms[1].customWmsName = "County Aerial";
    numCustomWms = 2;
    const std::pair<int, const char*> rows[] = {
        {3, "Topo"},
        {8, "B/W Aerial"},
        {30, "Tiger"},
        {16, "Urban"},
        {22, "Canadian Topo"},
        {50, "US Topo"},
        {21, "Landsat"},
        {70, "US Elevation (NED)"},
        {64, "World Elevation (SRTM)"},
        {103, "Color Aerial"},
        {106, "County Aerial"},
        {60, "Unknown"},
        {36, "Unknown"},
        {1999, "Unknown"},
    };
    for (const auto& [id, name] : rows)
        EXPECT_EQ(tileSetTypeName(id), name) << id;
}

TEST_F(TileCatalogTest, BatchFlagsFromMasksClearEveryRowFirst)
{
    tileSetCatalog[2003].batch = 1;
    tileSetCatalog[500].batch = 1;
    // Empty masks still clear the whole table, including rows such as 500 and 2003 that were set
    // directly and not through a mask.
    setTileSetFlags(0, 0, true);
    for (const TileSetInfo& info : tileSetCatalog)
        ASSERT_EQ(info.batch, 0);

    // Bit n of the first mask is tile set n, so 0b1010 picks sets 1 and 3. Bit n of the second is
    // set 26 + n, so bits 0 and 10 pick 26 and 36. The last argument selects the batch flags;
    // false selects the active ones.
    setTileSetFlags(0b1010, 0b1000'0000'001, true);
    EXPECT_EQ(tileSetCatalog[1].batch, 1);
    EXPECT_EQ(tileSetCatalog[3].batch, 1);
    EXPECT_EQ(tileSetCatalog[2].batch, 0);
    EXPECT_EQ(tileSetCatalog[26].batch, 1);
    EXPECT_EQ(tileSetCatalog[36].batch, 1);
    EXPECT_EQ(tileSetCatalog[1].active, 0) << "batch masks leave the active flags alone";

    setTileSetFlags(1 << 3, 0, false);
    EXPECT_EQ(tileSetCatalog[3].active, 1);
    EXPECT_EQ(tileSetCatalog[0].active, 0);
}

TEST_F(TileCatalogTest, CustomServerMasksAndElevationChoice)
{
    numCustomWms = 2;
    // Bits 0 and 5 stand for levels 0 and 5 of entry 1, whose ids start at 106. Bit 1 is clear, so
    // 107 stays off.
    customWms[1].customWmsDownloadMask = 0b100001;
    setCustomWmsBatchFlags(kUsElevationBatch);
    EXPECT_EQ(tileSetCatalog[106].batch, 1);
    EXPECT_EQ(tileSetCatalog[107].batch, 0);
    EXPECT_EQ(tileSetCatalog[111].batch, 1);
    EXPECT_EQ(tileSetCatalog[70].batch, 1);
    EXPECT_EQ(tileSetCatalog[64].batch, 0);

    // Clears the batch flags first, so that set 70, switched on above, cannot be left over when
    // the world levels are checked.
    setTileSetFlags(0, 0, true);
    setCustomWmsBatchFlags(2); // any other choice: the world levels
    EXPECT_EQ(tileSetCatalog[64].batch, 1);
    EXPECT_EQ(tileSetCatalog[70].batch, 0);
}

TEST_F(TileCatalogTest, PartnerServerSwitchesBetweenZoom15And16)
{
    // Set 2044 is zoom 16 and set 2045 is zoom 15. The finest flag has to move together with
    // maxZoom, or an inactive row would be marked as the finest.
    setPartnerTopoZoom16(true);
    EXPECT_EQ(tileSetCatalog[2044].active, 1);
    EXPECT_EQ(tileSetCatalog[2044].finest, 1);
    EXPECT_EQ(tileSetCatalog[2045].finest, 0);
    EXPECT_EQ(tileServers[2].maxZoom, 16);
    setPartnerTopoZoom16(false);
    EXPECT_EQ(tileSetCatalog[2044].active, 0);
    EXPECT_EQ(tileSetCatalog[2045].finest, 1);
    EXPECT_EQ(tileServers[2].maxZoom, 15);
}

TEST_F(TileCatalogTest, SecretsStayOutOfTheRowsAndComeFromTheSettings)
{
    // The row's template holds no key. tileServerPath puts it in at each call, so new secrets take
    // effect without building the catalog again.
    EXPECT_EQ(tileServers[1].pathTemplate.find("7b1d0f4e"), std::string::npos);
    EXPECT_EQ(tileServerPath(1), "cycle/{$z}/{$x}/{$y}.png?apikey=7bb212de1d62cc271f10af4601169d7d");
    EXPECT_NE(tileServerPath(2).find("partnerID=40917&"), std::string::npos);
    EXPECT_NE(tileServerPath(10).find("key=d0a7f19e4b3c62e8a51d09f7c4be3a60/"), std::string::npos);

    // The three arguments go to rows 1, 10 and 2, in that order.
    setTileServerSecrets("aaaa", "bbbb", "123");
    EXPECT_EQ(tileServerPath(1), "cycle/{$z}/{$x}/{$y}.png?apikey=aaaa");
    EXPECT_NE(tileServerPath(10).find("key=bbbb/"), std::string::npos);
    EXPECT_NE(tileServerPath(2).find("partnerID=123&"), std::string::npos);

    // A key with delimiters of its own can add no parameter and no placeholder.
    setTileServerSecrets("a&b=c", "k/../{$x}", "1&x=2");
    // The path still has {$z}, {$x} and {$y} to be filled in later. Because the key is already in
    // place by then, its braces and dollar signs must be escaped, or the tile's x would be written
    // into the key.
    EXPECT_EQ(tileServerPath(1), "cycle/{$z}/{$x}/{$y}.png?apikey=a%26b%3Dc");
    EXPECT_NE(tileServerPath(10).find("key=k%2F..%2F%7B%24x%7D/"), std::string::npos);
    EXPECT_NE(tileServerPath(2).find("partnerID=1%26x%3D2&"), std::string::npos);
}

TEST_F(TileCatalogTest, CreditsFollowTheServerFlags)
{
    EXPECT_EQ(serverCredit(0).text, "Maps cc-by-sa OpenStreetMap contributors");
    EXPECT_EQ(serverCredit(1).link, mapSettings.cycleCreditLink) << "the cycle-map host names its maker";
    EXPECT_EQ(serverCredit(2).text, mapSettings.partnerCreditText);
    EXPECT_TRUE(serverCredit(3).show);
    EXPECT_FALSE(serverCredit(5).show);
}

// Every server with a row is in use, and only those: the slots after the rows stay free.
TEST_F(TileCatalogTest, TheServersInUseAreTheRows)
{
    // Runs over the whole array and not just the filled rows, so a flag set past
    // kTileServerRowCount is caught too.
    for (size_t server = 0; server < tileServers.size(); ++server)
        EXPECT_EQ(tileServers[server].inUse, server < static_cast<size_t>(port::kTileServerRowCount) ? 1 : 0) << server;
}

} // namespace
} // namespace terrakit
