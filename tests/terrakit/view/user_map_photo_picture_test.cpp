// A whole map frame through Paint, saved as user_map_photos_frame.png in the test's working
// directory for a person to look at: plain tiles, a scanned park plan calibrated at three points
// and drawn over them, and three photo waypoints whose thumbnails a download thread made (one of
// them stored on its side and turned upright by its Exif orientation).
#include <chrono>
#include <thread>

#include "platform/gfx/image_io.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/photo_layer.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/user_maps.h"
#include "terrakit/view/view_grid.h"

#include "tests/support/download_start.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/view/tile_view_fixture.h"

namespace terrakit {
namespace {

constexpr int16_t kUserMapPictureTopo = 3;
constexpr int kUserMapPictureZone = 12;
constexpr int kUserMapPictureTileSide = 200;

// A plain tile: pale green with a darker line every 50 pixels, so the tiles read as a map.
imaging::Image userMapPicturePlainTile()
{
    imaging::Image image;
    image.width = image.height = kUserMapPictureTileSide;
    image.pixels.resize(kUserMapPictureTileSide * kUserMapPictureTileSide);
    for (int y = 0; y < kUserMapPictureTileSide; ++y)
        for (int x = 0; x < kUserMapPictureTileSide; ++x)
            image.pixels[static_cast<size_t>(y * kUserMapPictureTileSide + x)] =
                x % 50 == 0 || y % 50 == 0 ? 0xFFB9CDA8u : 0xFFDCE9CFu;
    return image;
}

std::string userMapPictureFixture(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/view/fixtures/photos/" + name);
}

class UserMapPhotoPicture : public testing::MapEngineTest {
protected:
    void configureAdapter() override { sink.size = {800, 600}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        downloadState().downloadingEnabled = false;
        downloadState().showPhotos = true;
    }
    void TearDown() override
    {
        stopDownloadThreads();
        shutdownNetwork();
        layers.clear();
        clearUserMaps();
        clearPhotoThumbnailResults();
        stopTilePool();
        downloadState().downloadingEnabled = true;
        downloadState().showPhotos = false;
        MapEngineTest::TearDown();
    }
    // The map position under window pixel (x, y) of the frame's view.
    static TrackPoint pixel(double x, double y)
    {
        TrackPoint p{};
        return screenToPoint(p, static_cast<int>(x), static_cast<int>(y));
    }
    static bool pictureQueueEmpty()
    {
        EngineGuard lock(requestQueueLock);
        return requestQueue == nullptr;
    }
};

TEST_F(UserMapPhotoPicture, CalibratedMapAndThreePhotosOverTheTiles)
{
    const imaging::Image tile = userMapPicturePlainTile();
    ASSERT_NO_FATAL_FAILURE(testing::showTiles(kUserMapPictureTopo, kUserMapPictureZone, 433517, 4413030, sink.size,
        kUserMapPictureTileSide, [&](int, int) { return tile; }));

    // The 300 x 200 plan is loaded into a 512 x 256 texture; its corners (0, 0), (512, 0) and
    // (0, 256) are tied to window pixels (120, 90), (520, 120) and (100, 370): a little turned.
    UserMap& plan = addUserMapEntry(userMapPictureFixture("park-plan-300x200.jpg"));
    const double image[3][2] = {{0, 0}, {512, 0}, {0, 256}};
    const double window[3][2] = {{120, 90}, {520, 120}, {100, 370}};
    for (size_t k = 0; k < 3; ++k) {
        plan.calPoints[k] = pixel(window[k][0], window[k][1]);
        plan.calPoints[k + 3].easting = image[k][0];
        plan.calPoints[k + 3].northing = image[k][1];
    }

    Layer& trip = layers.emplace_back();
    trip.id = 11;
    trip.fileName = "trip.gpx";
    const struct {
        const char* photo;
        double x, y;
    } photos[] = {{"lake-view-160x120.jpg", 560, 360}, {"quadrants-o6.jpg", 560, 360}, {"quadrants-o1.jpg", 250, 470}};
    int32_t id = 1;
    for (const auto& p : photos) {
        Waypoint w;
        w.symbol = "Photo";
        w.name = p.photo;
        w.url = userMapPictureFixture(p.photo);
        w.id = id++;
        w.position = pixel(p.x, p.y);
        trip.waypoints.push_back(w);
    }

    Paint(1);
    testing_support::startDownloadThreadsWith(1);
    bool done = false;
    for (int i = 0; i < 2000 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Paint(1);
        done = pictureQueueEmpty() && trip.waypoints[0].popStep == kFullyShown &&
            trip.waypoints[1].popStep == kFullyShown && trip.waypoints[2].popStep == kFullyShown;
    }
    ASSERT_TRUE(done) << "every thumbnail made and faded in";
    Paint(1);

    imaging::Image frame;
    frame.width = sink.frameWidth;
    frame.height = sink.frameHeight;
    frame.pixels = sink.frame;
    ASSERT_TRUE(imaging::saveImageFile(frame, "user_map_photos_frame.png"));

    auto pixelAt = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y * frame.width + x)]; };
    auto near = [](uint32_t got, uint32_t want, int tolerance) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) >
                tolerance)
                return false;
        return true;
    };
    // Outside the plan: the tiles.
    EXPECT_TRUE(near(pixelAt(700, 40), 0xDCE9CF, 2));
    // Inside: the plan's paper, at 200/255 over the tiles.
    EXPECT_TRUE(near(pixelAt(200, 160), 0xF0EBD1 /* 0xF5ECD2 at 200 over 0xDCE9CF */, 12))
        << std::hex << pixelAt(200, 160);
    EXPECT_EQ(plan.width, 512);
    EXPECT_EQ(plan.height, 256);
    // The photos: the first at its first spot, the second beside it (try 1), the third alone.
    EXPECT_EQ(trip.waypoints[0].screenRect[0], 570);
    EXPECT_EQ(trip.waypoints[0].screenRect[1], 370);
    EXPECT_EQ(trip.waypoints[1].screenRect[0], static_cast<int>(std::lround(560 - 102.4 - 13)));
    EXPECT_EQ(trip.waypoints[1].orientation, 6);
    EXPECT_EQ(trip.waypoints[2].screenRect[0], 260);
    // The lake view's sky at the top of its thumbnail, the upright quadrants' red top-left.
    EXPECT_GT(pixelAt(575, 375) & 0xFF, 180u) << std::hex << pixelAt(575, 375);
    EXPECT_TRUE(near(pixelAt(260 + 20, 480 + 10), 0xE61414, 40)) << std::hex << pixelAt(280, 490);
}

} // namespace
} // namespace terrakit
