// The shaded relief over the 2-D map, the whole way a user meets it: Web Mercator terrain tiles
// of a hill lie in the disk tile store as the downloads leave them, and a painted frame with the
// relief on must be darker where the hill is than without it, and change with the light's
// direction.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gfx/image_io.h"
#include "platform/imaging/image.h"

#include "terrakit/analysis/elevation_assign.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"
#include "terrakit/terrain/elevation_tiles.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/master.h"
#include "terrakit/view/scene3d.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/support/hill_terrain_store.h"

namespace terrakit {
namespace {

using testing::kHillLat;
using testing::kHillLon;

constexpr double kViewMetresPerPixel = 20;

class ReliefOverlayPicture : public testing::MapEngineTest {
protected:
    void SetUp() override
    {
        MapEngineTest::SetUp();
        savedDownloading_ = downloadState().downloadingEnabled;
        // Offline: what is drawn comes from the store alone.
        downloadState().downloadingEnabled = false;
        startTilePool(false);
        setMapDataDir(dir.path());
        ASSERT_TRUE(initIndexFile());
        testing::storeHillTiles();
        // As the engine start installs it.
        setElevationTileGetter(getDemTile);
        Init3dScene();
        view.TileSet = kNoMapTileSet;
        view.geographicTiles = 0;
        double northing = 0, easting = 0;
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, kHillLat, kHillLon, northing, easting, zone);
        view.UTMzone = zone;
        view.UTMposX = easting;
        view.UTMposY = northing;
        view.UTMzoom = kViewMetresPerPixel;
        paintInputs.reliefDetail = 2;
        paintInputs.reliefAngle = kDefaultLight;
        paintInputs.reliefAlpha = 100;
        paintInputs.reliefExaggeration = 1.0;
        paintInputs.reliefSkipWhileMoving = false;
    }
    void TearDown() override
    {
        paintInputs.showRelief = false;
        clearDemList();
        release3dResources();
        Init3dScene();
        discard3dGrid();
        setElevationTileSet(kFirstTerrainTileSet);
        setElevationTileGetter(nullptr);
        closeIndexFiles();
        stopTilePool();
        downloadState().downloadingEnabled = savedDownloading_;
        MapEngineTest::TearDown();
    }
    // A full frame (the tiles and the relief made again), as the sink received it.
    std::vector<uint32_t> paintFrame(const std::string& name)
    {
        Paint(1);
        // A second frame finds every tile the first one read from the store.
        return paintOneFrame(name);
    }
    std::vector<uint32_t> paintOneFrame(const std::string& name)
    {
        Paint(1);
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR")) {
            imaging::Image image;
            image.width = sink.frameWidth;
            image.height = sink.frameHeight;
            image.pixels = sink.frame;
            std::vector<uint8_t> png;
            if (imaging::encodeImage(image, imaging::FileFormat::Png, png))
                testing_support::writeFile(
                    std::string(keep) + "/" + name + ".png", std::string(png.begin(), png.end()));
        }
        return sink.frame;
    }
    // Pixels that differ by more than a rounding step, in a window around the frame's centre (the
    // hill) away from the corners where texts are drawn.
    int differingNearCentre(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const
    {
        int count = 0;
        const int w = sink.frameWidth, h = sink.frameHeight;
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x) {
                const uint32_t p = a[static_cast<size_t>(y * w + x)], q = b[static_cast<size_t>(y * w + x)];
                int most = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    most = std::max(
                        most, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
                count += most > 2;
            }
        return count;
    }
    int centreQuarterPixels() const { return sink.frameWidth / 2 * (sink.frameHeight / 2); }
    // The grey level's spread over the centre window: a lit hill has bright and dark slopes.
    int greySpreadNearCentre(const std::vector<uint32_t>& frame) const
    {
        int lowest = 255, highest = 0;
        const int w = sink.frameWidth, h = sink.frameHeight;
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x) {
                const int g = static_cast<int>((frame[static_cast<size_t>(y * w + x)] >> 8) & 0xFF);
                lowest = std::min(lowest, g);
                highest = std::max(highest, g);
            }
        return highest - lowest;
    }

    static constexpr double kDefaultLight = 5.497787; // from the north-west
    // The plateau's 3 km across some 100 pixels; two grey levels closer than this are alike.
    static constexpr double kPlateauMetresPerPixel = 30;
    static constexpr int kRoundingStep = 2;
    static constexpr double kLightFromSouthEast = 2.356194;
    bool savedDownloading_ = false;
};

TEST_F(ReliefOverlayPicture, TheReliefShadesTheHillOfTheStoredTerrainTiles)
{
    paintInputs.showRelief = false;
    const std::vector<uint32_t> off = paintFrame("relief_off");
    paintInputs.showRelief = true;
    const std::vector<uint32_t> on = paintFrame("relief_on");
    ASSERT_EQ(off.size(), on.size());
    EXPECT_GT(differingNearCentre(off, on), centreQuarterPixels() / 2) << "the relief darkens the map";
    EXPECT_GT(greySpreadNearCentre(on), 40) << "the hill's slopes are lit differently";
    paintInputs.showRelief = false;
    EXPECT_EQ(differingNearCentre(off, paintFrame("relief_off_again")), 0) << "switched off, the map is as before";
}

TEST_F(ReliefOverlayPicture, TheLightsDirectionChangesTheShadingAndTheSameSettingGivesTheSamePicture)
{
    paintInputs.showRelief = true;
    const std::vector<uint32_t> northWest = paintFrame("relief_light_north_west");
    paintInputs.reliefAngle = kLightFromSouthEast;
    const std::vector<uint32_t> southEast = paintFrame("relief_light_south_east");
    paintInputs.reliefAngle = kDefaultLight;
    const std::vector<uint32_t> northWestAgain = paintFrame("relief_light_north_west_again");
    EXPECT_GT(differingNearCentre(northWest, southEast), centreQuarterPixels() / 10);
    EXPECT_EQ(differingNearCentre(northWest, northWestAgain), 0);
}

TEST_F(ReliefOverlayPicture, TheFirstFrameWithTheReliefIsAsFineAsTheNext)
{
    // The elevation set last chosen for a view far out: the relief's first frame here must not
    // be meshed for its coarse pixels.
    setElevationTileSet(kFirstTerrainTileSet);
    paintInputs.showRelief = true;
    const std::vector<uint32_t> first = paintOneFrame("relief_first_frame");
    const std::vector<uint32_t> next = paintOneFrame("relief_next_frame");
    ASSERT_EQ(first.size(), next.size());
    EXPECT_EQ(differingNearCentre(first, next), 0);
    EXPECT_GT(greySpreadNearCentre(first), 40) << "the hill's slopes are lit differently";
}

// Level ground of an elevation file (fixtures/plateau.dem, see make_plateau_dem.sh) with no
// elevation tile around it: the relief lights it as level up to its edge and past it, without a
// line along the edge where the file's ground meets ground that has no elevation.
TEST_F(ReliefOverlayPicture, LevelGroundOfAnElevationFileHasNoLineAlongItsEdge)
{
    const std::string folder = dir.path() + "/elevations/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/terrakit/view/fixtures/plateau.dem", folder + "plateau.dem");
    updateDemIndex(folder);
    // The plateau's 3 km in the middle of the frame, its edges inside the centre window.
    view.UTMzone = 13;
    view.UTMposX = 401500;
    view.UTMposY = 4401500;
    view.UTMzoom = kPlateauMetresPerPixel;
    paintInputs.showRelief = true;
    const std::vector<uint32_t> plateau = paintFrame("relief_plateau");
    EXPECT_LE(greySpreadNearCentre(plateau), kRoundingStep) << "level ground is lit alike everywhere";
}

// After a relief frame over the plateau the elevation query answers from the relief mesh: the
// plateau's height on the plateau, and none past its edge, where the mesh runs level only to be
// drawn. Assigning elevations stores what the file gives, and nothing where it gives none.
TEST_F(ReliefOverlayPicture, PastTheEdgeOfTheElevationFileAnAssignmentStoresNoElevation)
{
    const std::string folder = dir.path() + "/elevations/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/terrakit/view/fixtures/plateau.dem", folder + "plateau.dem");
    updateDemIndex(folder);
    view.UTMzone = 13;
    view.UTMposX = 401500;
    view.UTMposY = 4401500;
    view.UTMzoom = kPlateauMetresPerPixel;
    paintInputs.showRelief = true;
    paintFrame("relief_plateau_assign");
    ASSERT_TRUE(use3dGridForElevation()) << "the query answers from the relief mesh";
    struct Place {
        const char* name;
        double easting, northing, stored;
    };
    const Place places[] = {
        {"on the plateau", 401500, 4401500, 1600},
        {"2 km east of its edge", 405000, 4401500, kNoElevation},
        {"2 km north of its edge", 401500, 4405000, kNoElevation},
    };
    Track track;
    initTrack(track);
    for (const Place& place : places) {
        TrackPoint p{};
        p.easting = place.easting;
        p.northing = place.northing;
        p.zone = 13;
        p.ele = kNoElevation;
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, p.zone, p.lat, p.lon);
        track.list.points.push_back(p);
    }
    Layer layer;
    initLayer(layer);
    layer.path = dir.path() + "/walk.gpx";
    layer.tracks.push_back(std::move(track));
    {
        EngineGuard lock(sceneLock);
        layers.push_back(std::move(layer));
    }
    // Elevations from the files and the relief, not from the downloaded tiles alone.
    const Settings3d saved = settings3d;
    apply3dSettings(0, saved.numVertices, saved.unitSize, saved.invertMouse, saved.interpolation, saved.verticalExag,
        saved.showTracks, saved.showWayPoints, saved.textureRatio, saved.showBall, saved.showTransition);
    assignElevations(dir.path() + "/walk.gpx", 0, false);
    apply3dSettings(saved.forceNasa, saved.numVertices, saved.unitSize, saved.invertMouse, saved.interpolation,
        saved.verticalExag, saved.showTracks, saved.showWayPoints, saved.textureRatio, saved.showBall,
        saved.showTransition);
    EngineGuard lock(sceneLock);
    for (size_t i = 0; i < std::size(places); ++i)
        EXPECT_NEAR(layers.at(0).tracks.at(0).list.points.at(i).ele, places[i].stored, 0.5) << places[i].name;
    freeAllLayers();
}

} // namespace
} // namespace terrakit
