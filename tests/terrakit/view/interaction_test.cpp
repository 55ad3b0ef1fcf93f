/*
 * Checks how mouse positions become map coordinates, drag rectangles and selection changes. The
 * functions under test work on global view, paint, interaction and layer state, so the tests write
 * those globals directly, make the call and read the globals or the filled point back. The fixture
 * resets the state beforehand and empties the layer list afterwards, which keeps the tests
 * independent of their order.
 */
#include "terrakit/view/interaction.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/view/master.h"
#include "terrakit/view/view_state.h"

#include "tests/support/csv_rows.h"
#include "tests/support/source_tree.h"

namespace terrakit {
namespace {

// One fixture row, with its members in column order. The left, top and perPixel values are degrees
// in a geographic row and metres in a UTM row.
struct ScreenRow {
    bool geographic;
    int zone;
    double left, top, perPixel;
    int x, y;
    double easting, northing, lat, lon;
};

// fixtures/screen-to-point.csv, made by make_screen_to_point.sh beside it.
std::vector<ScreenRow> screenRows()
{
    std::vector<ScreenRow> rows;
    for (const auto& f :
        testing_support::csvRows(testing_support::sourcePath("tests/terrakit/view/fixtures/screen-to-point.csv"))) {
        auto n = [&](size_t i) { return port::catof(f[i]); };
        rows.push_back({f[0] == "geo", static_cast<int>(n(1)), n(2), n(3), n(4), static_cast<int>(n(5)),
            static_cast<int>(n(6)), n(7), n(8), n(9), n(10)});
    }
    // An empty or shortened fixture would otherwise let the comparison loop pass with little or
    // nothing checked.
    EXPECT_EQ(rows.size(), 8u);
    return rows;
}

class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetViewState();
        resetPaintState();
        resetInteraction();
    }
    void TearDown() override { layers.clear(); }

    static TrackPoint filledPoint()
    {
        // These three values differ from zero so that a conversion which cleared the whole point
        // would be noticed.
        TrackPoint p{};
        p.temp = 21.5f;
        p.newSegment = 1;
        p.fraction = 0.25f;
        return p;
    }
};

TEST_F(InteractionTest, ScreenToPointMatchesProj)
{
    for (const ScreenRow& row : screenRows()) {
        SCOPED_TRACE(::testing::Message()
            << (row.geographic ? "geo" : "utm") << " zone " << row.zone << " pixel " << row.x << "," << row.y);
        view.geographicTiles = row.geographic;
        view.UTMzone = row.zone;
        // The flag decides which three grid fields carry the view's origin and scale, so the row's
        // numbers go into that set only.
        if (row.geographic) {
            viewGrid.viewLeftLon = row.left;
            viewGrid.viewTopLat = row.top;
            viewGrid.viewDegPerPixel = row.perPixel;
        } else {
            viewGrid.viewLeftX = row.left;
            viewGrid.viewTopY = row.top;
            viewGrid.viewMetersPerPixel = row.perPixel;
        }
        TrackPoint p = filledPoint();
        screenToPoint(p, row.x, row.y);
        // The engine's UTM series agrees with PROJ to a centimetre.
        EXPECT_NEAR(p.easting, row.easting, 0.01);
        EXPECT_NEAR(p.northing, row.northing, 0.01);
        EXPECT_NEAR(p.lat, row.lat, 1e-7);
        EXPECT_NEAR(p.lon, row.lon, 1e-7);
        EXPECT_EQ(p.zone, row.zone);
        // The point started with zeros here, so -1 and 255 show that the conversion itself writes
        // these "no reading" values.
        EXPECT_EQ(p.ele, -1.0);
        EXPECT_EQ(p.time, -1);
        EXPECT_EQ(p.hr, 255);
        EXPECT_EQ(p.cad, 255);
        EXPECT_EQ(p.power, -1);
        EXPECT_EQ(p.temp, 21.5f) << "fields the mapping does not fill keep the caller's values";
        EXPECT_EQ(p.newSegment, 1);
        EXPECT_EQ(p.fraction, 0.25f);
    }
}

TEST_F(InteractionTest, GeoPointCarriesLongitudeAndLatitudeInThePositionFields)
{
    view.UTMzone = 12;
    // Zone 12 is centred on 111 degrees west at easting 500000. An easting of 494000 lies 6 km
    // west of that, hence about -111.064. Pixel 0,0 is the grid's own corner, so the scale adds
    // nothing.
    viewGrid.viewLeftX = 494000;
    viewGrid.viewTopY = 3561000;
    viewGrid.viewMetersPerPixel = 1;
    TrackPoint p{};
    screenToGeoPoint(p, 0, 0);
    EXPECT_NEAR(p.easting, -111.0636505627, 1e-7);
    EXPECT_NEAR(p.northing, 32.1855086143, 1e-7);
}

TEST_F(InteractionTest, DragRectIsNormalisedWhicheverWayTheMouseGoes)
{
    struct Case {
        const char* name;
        int x, y;
        gfx::Rect rect;
    };
    // All cases start from the press point 100,80. Moving to 130,60 swaps only the vertical edges,
    // giving top 60 and bottom 80.
    const Case cases[] = {
        {"down and right", 150, 120, {100, 80, 150, 120}},
        {"up and left", 40, 10, {40, 10, 100, 80}},
        {"up and right", 130, 60, {100, 60, 130, 80}},
    };
    interaction.pressPointX = 100;
    interaction.pressPointY = 80;
    for (const Case& c : cases) {
        updateDragRect(c.x, c.y);
        EXPECT_EQ(paintInputs.dragRect, c.rect) << c.name;
        EXPECT_TRUE(paintInputs.boxDragging) << c.name;
    }
    clearDragRect();
    EXPECT_EQ(paintInputs.dragRect, gfx::Rect{});
}

TEST_F(InteractionTest, ClearSelectionDropsTheFlagsButNotThePoints)
{
    for (int i = 0; i < 2; ++i) {
        Layer layer;
        initLayer(layer);
        layer.selected = 1;
        layer.tracks.emplace_back();
        layer.tracks.back().list.selected = 1;
        layers.push_back(std::move(layer));
    }
    clearSelection();
    for (const Layer& layer : layers) {
        EXPECT_EQ(layer.selected, 0);
        EXPECT_EQ(layer.tracks[0].list.selected, 0);
    }

    layers[1].selected = 1;
    // The result is 2 although one layer is selected, so it is not the number of layers marked
    // modified.
    EXPECT_EQ(refreshEditedLayers(), 2);
    EXPECT_EQ(layers[0].modified, 0);
    EXPECT_EQ(layers[1].modified, 1) << "only the layer an edit touched";
}

} // namespace
} // namespace terrakit
