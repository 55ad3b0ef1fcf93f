/*
 * Tests how view settings travel between the global view and overlaySettings objects and a text
 * file of key=value lines. Most tests start from known globals, write a file by export or by hand,
 * read it back through AddLayer or readViewFile, then check the globals, the recorded events and
 * the count of painted frames. Others check that a rejected file changes nothing, that a UTM
 * shapefile takes its zone from the current view, and that a comma locale does not alter the
 * numbers. Because the state is global, each fixture or test has to set it up before use.
 */
#include "terrakit/view/view_file_apply.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/events.h"
#include "terrakit/formats/shapefile.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/navigation.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/view_state.h"

#include "tests/support/locale_zone.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/support/source_tree.h"

namespace terrakit {
namespace {

class ViewFileApply : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        // The copy has to be taken before setView overwrites the same global, or TearDown would
        // put the test values back instead of the earlier ones.
        kept_ = overlaySettings;
        setView(500000.5, 3700000.25, 12, 7.5, 3, 120, 25.5f, 180, 1.25);
    }
    void TearDown() override
    {
        overlaySettings = kept_;
        MapEngineTest::TearDown();
    }

    // Writes the globals directly, with no range check, and so does not go through the file reader
    // that the tests exercise. The tile set and alpha are narrowed to int16_t, so arguments must
    // fit that type.
    static void setView(double x, double y, int zone, double zoom, int tileSet, int interval, float arrowSize,
        int alpha, double iconSize)
    {
        view.UTMposX = x;
        view.UTMposY = y;
        view.UTMzone = zone;
        view.UTMzoom = zoom;
        view.TileSet = static_cast<int16_t>(tileSet);
        overlaySettings.ArrowInterval = interval;
        overlaySettings.ArrowSize = arrowSize;
        overlaySettings.ArrowAlpha = static_cast<int16_t>(alpha);
        overlaySettings.WaypointIconSize = iconSize;
    }

    std::vector<EngineEvent> windowSizeEvents() const
    {
        std::vector<EngineEvent> out;
        for (const EngineEvent& e : events.events)
            if (e.id == EventId::setMainWindowSize)
                out.push_back(e);
        return out;
    }

    OverlaySettings kept_;
};

TEST_F(ViewFileApply, ExportThenOpenRestoresTheViewAndAsksForTheWindowSize)
{
    const std::string path = dir.file("saved.mwv");
    ASSERT_EQ(exportViewParams(path, 1280, 800), kOk);
    const std::string text = testing_support::readFile(path);
    // The whole text is compared, so key order, CRLF line ends and decimals all count: six for the
    // position and zoom, two for the arrow and icon sizes.
    EXPECT_EQ(text,
        "Mapwright viewport parameters\r\nUTMposX=500000.500000\r\nUTMposY=3700000.250000\r\nUTMzone=12\r\n"
        "UTMzoom=7.500000\r\nWindowWidth=1280\r\nWindowHeight=800\r\nTileSet=3\r\nArrowInterval=120\r\n"
        "ArrowSize=25.50\r\nArrowAlpha=180\r\nWaypointIconSize=1.25\r\n");

    // Every setting gets a value different from the exported one, so the checks below can pass
    // only if opening the file put the old values back.
    setView(1, 2, 33, 99, 0, 5, 1, 1, 3);
    events.clear();
    const int presents = sink.presents;
    // Opened as the host opens any file.
    ASSERT_EQ(AddLayer(path, true, false, false), kOk);
    EXPECT_DOUBLE_EQ(view.UTMposX, 500000.5);
    EXPECT_DOUBLE_EQ(view.UTMposY, 3700000.25);
    EXPECT_EQ(view.UTMzone, 12);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 7.5);
    EXPECT_EQ(view.TileSet, 3);
    EXPECT_EQ(overlaySettings.ArrowInterval, 120);
    EXPECT_FLOAT_EQ(overlaySettings.ArrowSize, 25.5f);
    EXPECT_EQ(overlaySettings.ArrowAlpha, 180);
    EXPECT_DOUBLE_EQ(overlaySettings.WaypointIconSize, 1.25);
    EXPECT_TRUE(layers.empty()) << "a view file makes no layer";

    const auto sizes = windowSizeEvents();
    // ASSERT stops the test here when there is no event, which keeps the sizes[0] accesses below
    // in bounds.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(std::get<int32_t>(sizes[0].args.at(0)), 1280);
    EXPECT_EQ(std::get<int32_t>(sizes[0].args.at(1)), 800);
    const auto ids = events.ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), EventId::updateTileSet), ids.end()) << "the tile level is fitted";
    EXPECT_GT(sink.presents, presents) << "a frame is painted";
}

TEST_F(ViewFileApply, LowerCaseKeysApplyAndMissingWindowLinesLeaveTheWindow)
{
    const std::string path = dir.file("lower.mwv");
    // The first line is free text and the lines end in a bare LF, and both are accepted. A width
    // without a height is not enough to ask for a new window size.
    testing_support::writeFile(path, "whatever first line\nutmzone=13\nutmzoom=2.5\ntileset=3\nWindowWidth=640\n");
    ASSERT_EQ(readViewFile(path), kOk);
    EXPECT_EQ(view.UTMzone, 13);
    EXPECT_DOUBLE_EQ(view.UTMzoom, 2.5);
    EXPECT_DOUBLE_EQ(view.UTMposX, 500000.5) << "keys the file lacks keep their values";
    EXPECT_TRUE(windowSizeEvents().empty());
}

// A zoom the file gives that no frame can be drawn at, the largest double or the smallest positive
// one, is taken as the nearest the view can show.
TEST_F(ViewFileApply, AZoomBeyondTheViewsRangeIsHeldToIt)
{
    const struct {
        const char* zoom;
        double held;
    } rows[] = {{"1.7976931348623157e308", kMaxZoom}, {"4.9406564584124654e-324", kMinZoom}, {"12.5", 12.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zoom);
        const std::string path = dir.file("far.mwv");
        testing_support::writeFile(path, std::string("Mapwright viewport parameters\nUTMzoom=") + row.zoom + "\n");
        ASSERT_EQ(readViewFile(path), kOk);
        EXPECT_DOUBLE_EQ(view.UTMzoom, row.held);
    }
}

TEST_F(ViewFileApply, OutOfRangeValuesApplyNothing)
{
    // These lines are valid by themselves and come before the bad one, so a reader that applied
    // values as it went would leave UTMposX at 1 and fail the checks. For the zone and window rows
    // the key appears twice, and the bad second value still rejects the file.
    const std::string good = "Mapwright viewport parameters\nUTMposX=1\nUTMzone=20\nWindowWidth=800\n"
                             "WindowHeight=600\n";
    const char* rejected[] = {
        "UTMzone=0",
        "UTMzone=61",
        "UTMzone=-5",
        "UTMzoom=0",
        "UTMzoom=-1",
        "UTMzoom=nan",
        "UTMzoom=inf",
        "UTMposX=inf",
        "TileSet=-1",
        "TileSet=2536",
        "TileSet=70000",
        "WindowWidth=0",
        "WindowWidth=40000",
        "WindowHeight=-600",
        "ArrowInterval=0",
        "ArrowInterval=2000000",
        "ArrowSize=0",
        "ArrowAlpha=256",
        "ArrowAlpha=-1",
        "WaypointIconSize=-2",
    };
    for (const char* line : rejected) {
        const std::string path = dir.file("bad.mwv");
        testing_support::writeFile(path, good + line + "\n");
        // Cleared for each row, so that an event can be blamed on the line named in the failure
        // message.
        events.clear();
        const int presents = sink.presents;
        EXPECT_EQ(readViewFile(path), kFailed) << line;
        EXPECT_DOUBLE_EQ(view.UTMposX, 500000.5) << line;
        EXPECT_EQ(view.UTMzone, 12) << line;
        EXPECT_TRUE(events.events.empty()) << line;
        EXPECT_EQ(sink.presents, presents) << line;
    }
    EXPECT_EQ(readViewFile(dir.file("missing.mwv")), kFailed);
    EXPECT_EQ(readViewFile(""), kFailed);
    // Export reports failure when the parent folder does not exist; it does not create the folder.
    EXPECT_EQ(exportViewParams(dir.file("no/such/folder.mwv"), 1, 1), kFailed);
}

TEST_F(ViewFileApply, UtmShapeFilesArePlacedInTheZoneTheMapShows)
{
    const std::string utm =
        testing_support::sourcePath("tests/terrakit/formats/data/outside/shape/trip-lines-utm12.shp");
    for (int zone : {12, 13}) {
        view.UTMzone = zone;
        Layer layer;
        ASSERT_EQ(readTrack_SHP(utm, layer), kOk);
        EXPECT_EQ(layer.tracks.at(0).list.points.at(0).zone, zone);
        // UTM zones are six degrees wide, so the same easting and northing read one zone further
        // east move the longitude by 6: -111.25 in zone 12 becomes -105.25 in zone 13.
        EXPECT_NEAR(layer.tracks[0].list.points[0].lon, -111.25 + 6 * (zone - 12), 1e-7);
    }
}

class ViewFileUnderCommaLocale : public testing_support::CommaLocaleAndZone { };

TEST_F(ViewFileUnderCommaLocale, NumbersKeepTheirPoint)
{
    // This fixture does not derive from ViewFileApply, so the test resets the global view itself,
    // here and again at the end so that 1234.5 does not leak into later tests.
    resetViewState();
    view.UTMposX = 1234.5;
    testing_support::TempDir dir;
    ASSERT_EQ(exportViewParams(dir.file("v.mwv"), 100, 100), kOk);
    const std::string text = testing_support::readFile(dir.file("v.mwv"));
    EXPECT_NE(text.find("UTMposX=1234.500000\r\n"), std::string::npos) << text;
    ViewParameters back;
    // Parsing fills only the local struct, so the value checked comes from the text and not from
    // the global view. The callback accepts whatever number it is given, so it cannot cause a
    // rejection.
    ASSERT_EQ(parseViewFile(text, back, [](int) { return true; }), kOk);
    EXPECT_DOUBLE_EQ(back.utmPosX, 1234.5);
    resetViewState();
}

} // namespace
} // namespace terrakit
