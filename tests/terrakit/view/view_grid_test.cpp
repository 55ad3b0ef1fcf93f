/*
 * Checks tile lookup and view-grid arithmetic against two sources: rows of a reference CSV and
 * cases written out by hand. Each CSV-driven test picks its rows by the kind in the first field.
 * The grid tests load a row into the global view through placeView, run one update function and
 * compare viewGrid with the remaining fields. The catalog and the view are shared globals, so the
 * fixture rebuilds both before each test.
 */
#include "terrakit/view/view_grid.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/view_state.h"

#include "tests/support/csv_rows.h"
#include "tests/support/source_tree.h"

namespace terrakit {
namespace {

// Rows of fixtures/view-reference.csv (see make_view_reference.py beside it).
std::vector<std::vector<std::string>> referenceRows(const std::string& kind)
{
    std::vector<std::vector<std::string>> rows;
    for (auto& fields :
        testing_support::csvRows(testing_support::sourcePath("tests/terrakit/view/fixtures/view-reference.csv")))
        if (fields[0] == kind)
            rows.push_back(std::move(fields));
    // A misspelt or absent kind would give a loop with no passes and a test that succeeds without
    // checking anything, so an empty result counts as a failure.
    EXPECT_FALSE(rows.empty()) << kind;
    return rows;
}

double num(const std::string& text) { return std::stod(text); }

class ViewGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTileSetCatalog();
        resetViewState();
    }

    void placeView(int tileSet, int zone, double easting, double northing, int width, int height, double zoom)
    {
        view.TileSet = static_cast<int16_t>(tileSet);
        view.UTMzone = zone;
        view.UTMposX = easting;
        view.UTMposY = northing;
        view.width = width;
        view.height = height;
        view.UTMzoom = zoom;
        // Must come last, because the ratio depends on the tile set and zoom written above.
        updateZoomRatio();
    }
};

TEST_F(ViewGridTest, WebMercatorTilesMatchTheSlippyMapFormula)
{
    for (const auto& row : referenceRows("tile")) {
        SCOPED_TRACE(row[1] + " " + row[2] + "," + row[3]);
        double col = 0, tileRow = 0;
        // Easting and northing stay at 1, 1 in each row, so only zoom, latitude and longitude can
        // account for the differing results.
        latLonToTile(std::stoi(row[1]), col, 1, 1, num(row[2]), num(row[3]), tileRow);
        EXPECT_EQ(col, num(row[6]));
        EXPECT_EQ(tileRow, num(row[7]));
    }
}

TEST_F(ViewGridTest, TileLookupOnUtmAndDegreeGrids)
{
    struct Case {
        const char* name;
        int tileSet;
        double easting, northing, lat, lon;
        double col, row;
    };
    // Negative values round down, not toward zero: easting -60 on 50 m tiles is -1.2 and gives
    // column -2. The degree rows behave alike: -110.99 * 12 = -1331.88 gives -1332, while 40.01 *
    // 12 = 480.12 gives 480.
    const Case cases[] = {
        {"urban 50 m tiles, fractional northing truncated", 12, 2510.9, 1000.4, 0, 0, 50, 24},
        {"B/W aerial row offset", 8, 1000, 1000, 0, 0, 5, 5},
        {"negative easting lowers the column", 12, -60, 1000, 0, 0, -2, 24},
        {"world elevation from -180/90", 65, 0, 0, 45.5, 10.5, 10, 45},
        {"US elevation from -125/50", 69, 0, 0, 40.01, -110.99, -1332, 480},
        {"elevation ignores a negative easting", 69, -5, 0, 40.01, -110.99, -1332, 480},
        {"US Topo degree tiles", 50, 10, 10, 32.18, -111.06, -14216, 4119},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double col = 0, row = 0;
        latLonToTile(c.tileSet, col, c.easting, c.northing, c.lat, c.lon, row);
        EXPECT_DOUBLE_EQ(col, c.col);
        EXPECT_DOUBLE_EQ(row, c.row);
    }
}

TEST_F(ViewGridTest, DegreeGridMatchesReference)
{
    for (const auto& r : referenceRows("deggrid")) {
        SCOPED_TRACE(r[1] + " zoom " + r[7]);
        placeView(std::stoi(r[1]), std::stoi(r[2]), num(r[3]), num(r[4]), std::stoi(r[5]), std::stoi(r[6]), num(r[7]));
        updateLatLonViewGrid();
        // Continuous values get a tolerance, here about 0.11 m of latitude on the ground. Tile
        // indices and pixel offsets below are compared exactly, since being off by one would shift
        // the drawn tiles.
        EXPECT_NEAR(view.centerLat, num(r[8]), 1e-6);
        EXPECT_NEAR(view.centerLon, num(r[9]), 1e-6);
        EXPECT_EQ(viewGrid.tileScreenSize, std::stoi(r[10]));
        EXPECT_NEAR(viewGrid.viewLeftLon, num(r[11]), 1e-6);
        EXPECT_NEAR(viewGrid.viewTopLat, num(r[12]), 1e-6);
        EXPECT_EQ(viewGrid.firstTileColDeg, num(r[13]));
        EXPECT_EQ(viewGrid.firstTileRowDeg, num(r[14]));
        EXPECT_EQ(viewGrid.tilePixelOffsetX, std::stoi(r[15]));
        EXPECT_EQ(viewGrid.tilePixelOffsetY, std::stoi(r[16]));
    }
}

TEST_F(ViewGridTest, UtmGridMatchesReference)
{
    for (const auto& r : referenceRows("utmgrid")) {
        SCOPED_TRACE(r[1] + " zoom " + r[7]);
        placeView(std::stoi(r[1]), std::stoi(r[2]), num(r[3]), num(r[4]), std::stoi(r[5]), std::stoi(r[6]), num(r[7]));
        updateUtmViewGrid();
        EXPECT_EQ(viewGrid.tileScreenSize, std::stoi(r[8]));
        EXPECT_NEAR(viewGrid.viewLeftX, num(r[9]), 1e-6);
        EXPECT_NEAR(viewGrid.viewTopY, num(r[10]), 1e-6);
        EXPECT_EQ(viewGrid.firstTileCol, num(r[11]));
        EXPECT_EQ(viewGrid.firstTileRow, num(r[12]));
        EXPECT_EQ(viewGrid.tilePixelOffsetX, std::stoi(r[13]));
        EXPECT_EQ(viewGrid.tilePixelOffsetY, std::stoi(r[14]));
    }
}

TEST_F(ViewGridTest, WebMercatorGridMatchesReference)
{
    for (const auto& r : referenceRows("mercgrid")) {
        SCOPED_TRACE(r[1] + " zoom " + r[7]);
        placeView(std::stoi(r[1]), std::stoi(r[2]), num(r[3]), num(r[4]), std::stoi(r[5]), std::stoi(r[6]), num(r[7]));
        // Mercator tile sets go through the same update call as the degree grids, and their tile
        // indices are read from the same two Deg fields.
        updateLatLonViewGrid();
        EXPECT_EQ(viewGrid.tileScreenSize, std::stoi(r[8]));
        EXPECT_EQ(viewGrid.firstTileColDeg, num(r[9]));
        EXPECT_EQ(viewGrid.firstTileRowDeg, num(r[10]));
        EXPECT_EQ(viewGrid.tilePixelOffsetX, std::stoi(r[11]));
        EXPECT_EQ(viewGrid.tilePixelOffsetY, std::stoi(r[12]));
    }
}

TEST_F(ViewGridTest, NoMapFollowsTheCentreContinuously)
{
    placeView(kNoMapTileSet, 12, 1000.7, 5000.3, 101, 51, 3.0);
    // Has to precede the grid update: for the no-map set it copies the zoom, 3.0 here, into the
    // catalog entry as its metres per pixel.
    selectTileLevel(false);
    updateUtmViewGrid();
    // The odd sizes expose any rounding to whole pixels: half of 101 pixels at 3 m is 151.5 m, so
    // the left edge is 849.2, and the top is 5000.3 + 76.5 = 5076.8.
    EXPECT_DOUBLE_EQ(viewGrid.viewLeftX, 1000.7 - 3.0 * 101 / 2);
    EXPECT_DOUBLE_EQ(viewGrid.viewTopY, 5000.3 + 3.0 * 51 / 2);
}

} // namespace
} // namespace terrakit
