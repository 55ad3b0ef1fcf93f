// Elevations assigned from the downloaded elevation tiles when the host forces them: the fine
// and the coarse terrain sets, and a tile that is missing while downloading is off.
#include "terrakit/analysis/elevation_assign.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"

#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/analysis/analysis_track_fixture.h"
#include "tests/terrakit/terrain/elevation_buffers.h"

namespace terrakit {
namespace {

using namespace elevation_buffers;

// Runs the elevation assignment against tile buffers filled by the tests, so the expected heights
// are known in advance. The fixture starts the tile pool and switches on the forcing setting. A
// test then fills the buffers around the points if it wants tiles, adds a layer at -5 m and calls
// assignElevations with the layer's file name. The layer list, the 3D settings and the download
// state are shared with the engine, so the layer list is touched under sceneLock and TearDown puts
// all three back.
constexpr const char* kTileFile = "/tracks/tiles.gpx";
constexpr int32_t kFineTerrain = 2365, kCoarseTerrain = 2367;
constexpr double kLat = 32.27, kLon = -111.47;
// A zoom-15 tile spans 360 / 2^15, about 0.011 degrees of longitude, while the three points
// together span 0.001.
constexpr double kStep = 0.0005; // degrees between the points, inside one zoom-15 tile

class AssignFromTiles : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        forceTiles(1);
    }
    void TearDown() override
    {
        forceTiles(0);
        // The switch is shared state that outlives the fixture; without this line the missing-tile
        // test would leave downloading off for later tests.
        downloadState().downloadingEnabled = true;
        {
            EngineGuard lock(sceneLock);
            freeAllLayers();
            layers.clear();
        }
        stopTilePool();
        MapEngineTest::TearDown();
    }
    // Hands the other current settings back unchanged, so the call alters the forcing alone.
    static void forceTiles(int16_t on)
    {
        const Settings3d s = settings3d;
        apply3dSettings(on, s.numVertices, s.unitSize, s.invertMouse, s.interpolation, s.verticalExag, s.showTracks,
            s.showWayPoints, s.textureRatio, s.showBall, s.showTransition);
    }
    // Three track points and a waypoint going north-east from (kLat, kLon), all at -5 m.
    static void addLayer()
    {
        Track t = terrakit::testing::eastwardTrack({-5, -5, -5}, 40, 10);
        for (size_t i = 0; i < t.list.points.size(); ++i) {
            t.list.points[i].lat = kLat + kStep * static_cast<double>(i);
            t.list.points[i].lon = kLon + kStep * static_cast<double>(i);
        }
        Layer layer = terrakit::testing::layerOf({t}, kTileFile);
        Waypoint w{};
        // Copying the second point gives the waypoint the same -5 m start, so a changed value can
        // come from the assignment alone.
        w.position = t.list.points[1];
        layer.waypoints.push_back(w);
        EngineGuard lock(sceneLock);
        layers.push_back(std::move(layer));
    }
    static void fillAround(int32_t set, int metres)
    {
        // Goes one step beyond the points (0 to 2) on both sides. Places that share a tile refill
        // the same buffer with the same height, which does no harm.
        for (int i = -1; i <= 3; ++i)
            fillTerrain(bufferAt(set, kLat + kStep * i, kLon + kStep * i), [&](int, int) { return terrarium(metres); });
    }
    // Track points come first and the waypoint last, hence four values in each expected list.
    static std::vector<double> elevations()
    {
        EngineGuard lock(sceneLock);
        std::vector<double> out;
        for (const TrackPoint& p : layers.at(0).tracks.at(0).list.points)
            out.push_back(p.ele);
        out.push_back(layers.at(0).waypoints.at(0).position.ele);
        return out;
    }
};

TEST_F(AssignFromTiles, FineAndCoarseSetsGiveTheirOwnHeights)
{
    // Both sets are filled before either call, so the height that comes back tells which set was
    // read.
    fillAround(kFineTerrain, 1500);
    fillAround(kCoarseTerrain, 700);
    addLayer();
    EXPECT_EQ(assignElevations(kTileFile, 0, false), 0);
    EXPECT_EQ(elevations(), (std::vector<double>{1500, 1500, 1500, 1500}));
    // The second call replaces the 1500 m of the first, so elevations already assigned do not
    // block a new assignment.
    EXPECT_EQ(assignElevations(kTileFile, 0, true), 0);
    EXPECT_EQ(elevations(), (std::vector<double>{700, 700, 700, 700}));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(AssignFromTiles, AMissingTileWithDownloadingOffStopsWithItsMessage)
{
    downloadState().downloadingEnabled = false;
    addLayer();
    EXPECT_EQ(assignElevations(kTileFile, 0, false), -2);
    // A failed assignment leaves the old elevations as they were rather than writing part of them
    // or zeros.
    EXPECT_EQ(elevations(), (std::vector<double>{-5, -5, -5, -5}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("Enable internet downloading"), std::string::npos) << host.boxes[0].text;
}

} // namespace
} // namespace terrakit
