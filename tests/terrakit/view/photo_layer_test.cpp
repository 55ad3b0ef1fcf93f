// The photo layer: where coincident thumbnails go, how many frames a new one fades in over, the
// request it queues and the thumbnail a download thread makes for it, and each Exif orientation
// (fixtures/photos, tagged by exiftool) shown upright.
#include "terrakit/view/photo_layer.h"

#include <chrono>
#include <thread>

#include "platform/gfx/line.h"

#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/view/image_surfaces.h"

#include "tests/support/download_start.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

// Size on screen of a thumbnail at its normal scale of 0.2: 102.4 by 76.8 pixels.
constexpr double kPhotoLayerBoxW = 512 * 0.2, kPhotoLayerBoxH = 384 * 0.2;

std::string layerPhotoPath(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/view/fixtures/photos/" + name);
}

// Every call adds its result to placed, the fallback included, so each photo is tested against
// those before it and the order of the rows matters. For the point (300, 200) the second photo's
// left edge is 300 - 102.4 - 3 - 10 = 184.6.
TEST(PhotoPlacement, CoincidentPhotosTakeTheTableInTurn)
{
    const double ax = 300, ay = 200;
    struct Row {
        double left, top;
        int corner;
    };
    // The first spot; tries 1, 2 and 3 of the table at radius 10; then every try overlaps and the
    // photo goes above its point.
    const Row expected[] = {
        {ax + 10, ay + 10, 0},
        {ax - kPhotoLayerBoxW - 3 - 10, ay + 10, 1},
        {ax - kPhotoLayerBoxW - 3 - 10, ay - kPhotoLayerBoxH - 3 - 10, 2},
        {ax + 10 + 3, ay - kPhotoLayerBoxH - 3 + 10, 3},
        {ax + 5, ay - kPhotoLayerBoxH - 5, 3},
    };
    std::vector<ThumbnailCorner> placed;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ThumbnailPlacement spot = placeThumbnail(placed, ax, ay, kPhotoLayerBoxW, kPhotoLayerBoxH);
        EXPECT_DOUBLE_EQ(spot.left, expected[i].left) << "photo " << i + 1;
        EXPECT_DOUBLE_EQ(spot.top, expected[i].top) << "photo " << i + 1;
        EXPECT_EQ(spot.leaderCorner, expected[i].corner) << "photo " << i + 1;
    }
    EXPECT_EQ(placed.size(), std::size(expected));

    std::vector<ThumbnailCorner> apart;
    // Points 200 pixels apart leave room for boxes 102.4 wide, so each photo takes the first spot.
    // The one at x = 100 covers 110 to 212.4 across and 110 to 186.8 down, which blocks a box at
    // (150, 120) but not one at (100, 300).
    for (double x : {100.0, 300.0, 500.0})
        EXPECT_EQ(placeThumbnail(apart, x, 100, kPhotoLayerBoxW, kPhotoLayerBoxH).leaderCorner, 0) << x;
    EXPECT_FALSE(thumbnailSpotFree(apart, 150, 120, kPhotoLayerBoxW, kPhotoLayerBoxH));
    EXPECT_TRUE(thumbnailSpotFree(apart, 100, 300, kPhotoLayerBoxW, kPhotoLayerBoxH));
}

TEST(PhotoFade, StepsAndFrameCounts)
{
    struct Row {
        int zoomSteps, queued, increment, frames;
    };
    // Frames drawn below full opacity: from the queued step, growing until it reaches 180.
    const Row rows[] = {{1, 60, 36, 4}, {3, 25, 20, 8}, {5, 16, 13, 13}, {10, 8, 7, 25}};
    // The rows match 180 / (2n + 1) for the queued step and 180 / (2n + 3) for the increment,
    // rounded down, with n zoom steps. For n = 1 the steps drawn are 60, 96, 132 and 168, which is
    // four frames, and the next would pass 180.
    for (const Row& r : rows) {
        EXPECT_EQ(photoQueuedPopStep(r.zoomSteps), r.queued) << r.zoomSteps;
        EXPECT_EQ(photoPopIncrement(r.zoomSteps), r.increment) << r.zoomSteps;
        int frames = 0;
        for (int step = r.queued; step < kFullyShown; step += r.increment)
            ++frames;
        EXPECT_EQ(frames, r.frames) << r.zoomSteps;
        EXPECT_LE(frames, 2 * r.zoomSteps + 5);
    }
}

class PhotoLayer : public testing::OverlayTest {
protected:
    void configureAdapter() override { sink.size = {600, 400}; }
    void SetUp() override
    {
        OverlayTest::SetUp();
        startTilePool(false);
        layers.clear();
        downloadState().showPhotos = true;
        // With downloading off and no download threads started, a request stays in the queue,
        // where a test can inspect it.
        downloadState().downloadingEnabled = false;
        view.numZoomSteps = 3;
    }
    void TearDown() override
    {
        // The threads stop first, since they work with the queue, the results and the pool that
        // are taken down after them. The hover pointer may refer to a waypoint of a cleared layer,
        // so it is reset too.
        stopDownloadThreads();
        shutdownNetwork();
        layers.clear();
        selection.hoverWaypoint = nullptr;
        clearPhotoThumbnailResults();
        stopTilePool();
        downloadState().showPhotos = false;
        downloadState().downloadingEnabled = true;
        OverlayTest::TearDown();
    }

    // The reference points into the layer's vector, and another addPhoto on the same layer may
    // invalidate it.
    Waypoint& addPhoto(Layer& layer, int32_t id, const std::string& url, double x, double y)
    {
        Waypoint w;
        w.symbol = "Photo";
        w.url = url;
        w.id = id;
        w.position = pixelPoint(x, y);
        layer.waypoints.push_back(w);
        return layer.waypoints.back();
    }
    // One frame of the layer; whether it asked for another.
    bool drawFrame()
    {
        // Cleared first so that the returned value comes from this frame and not from an earlier
        // one.
        paintState.animateNextFrame = false;
        nextFrameStamp();
        beginFrame();
        drawPhotoLayer();
        endFrame();
        return paintState.animateNextFrame;
    }
    static bool queueEmpty()
    {
        // Download threads take requests from the same list, so even a look at its head needs the
        // lock.
        EngineGuard lock(requestQueueLock);
        return requestQueue == nullptr;
    }
    // Polls every 10 ms for at most 20 seconds and tests once more after the last sleep. The
    // predicate runs without a lock held here, so it takes whatever it needs itself.
    template <typename Predicate>
    static bool waitUntil(Predicate done)
    {
        // Only bounds a broken run: the wait ends as soon as the condition holds.
        for (int i = 0; i < 2000; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(PhotoLayer, UnplacedPhotosAreNeitherRequestedNorDrawn)
{
    Layer& layer = layers.emplace_back();
    layer.id = 7;
    Waypoint& w = addPhoto(layer, 1, layerPhotoPath("lake-view-160x120.jpg"), 100, 100);
    w.position.easting = -1;
    drawFrame();
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);
}

TEST_F(PhotoLayer, ANewPhotoIsRequestedMadeByADownloadThreadAndFadedIn)
{
    Layer& layer = layers.emplace_back();
    layer.id = 7;
    addPhoto(layer, 3, layerPhotoPath("quadrants-o6.jpg"), 200, 150);
    // Set to true so that the false expected after the frame can only come from the photo layer,
    // which still lacks a thumbnail.
    paintState.viewComplete = true;
    EXPECT_FALSE(drawFrame());
    {
        // The guard's scope ends before the download thread starts, as that thread needs the
        // queue. The request carries the layer id in x and the waypoint id in y, and kPhotoZone
        // marks the pair as a photo.
        EngineGuard lock(requestQueueLock);
        ASSERT_NE(requestQueue, nullptr);
        const TileRequest& r = *requestQueue;
        EXPECT_EQ(r.x, 7);
        EXPECT_EQ(r.y, 3);
        EXPECT_EQ(r.tileSet, 0);
        EXPECT_EQ(r.zone, kPhotoZone);
        EXPECT_EQ(r.isPhoto, 1);
        EXPECT_EQ(r.retriesLeft, 40);
        EXPECT_EQ(r.photoPath, layerPhotoPath("quadrants-o6.jpg"));
        EXPECT_EQ(r.next, nullptr);
    }
    EXPECT_FALSE(paintState.viewComplete);
    EXPECT_EQ(layer.waypoints[0].popStep, 25);
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);

    // The thread starts only after the request has been examined, or it could have removed it
    // already. The wait asks for an arrival as well as an empty queue.
    testing_support::startDownloadThreadsWith(1);
    ASSERT_TRUE(waitUntil([] { return queueEmpty() && downloadState().lastTileArrival != 0; }));

    int fadingFrames = 0;
    // The limit of 50 ends the loop if the fade never finishes. The step after 165 would be 185;
    // it is held at 180 and that frame asks for no further one.
    while (drawFrame() && fadingFrames < 50)
        ++fadingFrames;
    EXPECT_EQ(fadingFrames, 8) << "25, 45, ... 165: eight frames below full opacity";
    const Waypoint& w = layer.waypoints[0];
    EXPECT_EQ(w.popStep, kFullyShown);
    EXPECT_EQ(w.orientation, 6);
    EXPECT_EQ(w.thumbWidth, 341) << "the 64 x 96 picture fitted into 512 x 512";
    EXPECT_EQ(w.thumbHeight, 512);
    // Turned a quarter, the box is as wide as the picture is tall.
    EXPECT_EQ(w.screenRect[0], 210);
    EXPECT_EQ(w.screenRect[1], 160);
    EXPECT_EQ(w.screenRect[2] - w.screenRect[0], static_cast<int>(std::lround(kPhotoLayerBoxH)));
    EXPECT_GT(inkedIn(210, 160, 210 + 76, 160 + 50), 3000);
}

TEST_F(PhotoLayer, TopographicSetsShowThumbnailsMoreOpaqueAndTheHoveredOneGrows)
{
    Layer& layer = layers.emplace_back();
    layer.id = 7;
    Waypoint& w = addPhoto(layer, 4, layerPhotoPath("quadrants-o1.jpg"), 200, 150);
    // The thumbnail is made here on the test's own thread: the slot is reserved under the ids a
    // request would carry, the texture filled, and the size and orientation recorded. The layer
    // then finds it on the next frame.
    const int slot = allocPoolSlot(0, layer.id, w.id, kPhotoZone);
    ASSERT_GE(slot, 0);
    gfx::TexturePtr texture = sharedPoolTexture(slot);
    int thumbW = kThumbnailBox, thumbH = kThumbnailBox;
    ASSERT_EQ(createThumbnail(thumbW, thumbH, texture, layerPhotoPath("quadrants-o1.jpg"), nullptr, 0), 0);
    recordPhotoThumbnail(slot, {layer.id, w.id, static_cast<int16_t>(thumbW), static_cast<int16_t>(thumbH), 1});
    stampPoolSlot(slot, frameStamp());

    // The red quadrant's green channel (20) over white: more white shows through at alpha 200.
    struct Row {
        int16_t tileSet;
        int green;
    };
    // Tile set 3 is drawn at alpha 230 and tile set 20 at 200. White adds 255 minus alpha, so the
    // green channel is 18 + 25 = 43 for the first and 15 + 55 = 70 for the second.
    for (const Row& row : {Row{3, 20 * 230 / 255 + 25}, Row{20, 20 * 200 / 255 + 55}}) {
        view.TileSet = row.tileSet;
        drawFrame();
        EXPECT_EQ(w.thumbWidth, 512);
        EXPECT_EQ(w.thumbHeight, 341);
        EXPECT_NEAR(static_cast<int>((at(220, 170) >> 8) & 0xFF), row.green, 6) << "tile set " << row.tileSet;
    }

    // Under the mouse, 30 steps of the animation counter with 3 zoom steps reach scale 0.75,
    // grown about the thumbnail's centre.
    profileMarker.hoverPhotoSlot = slot;
    selection.hoverWaypoint = &w;
    profileMarker.highlightAnimStep = 30;
    drawFrame();
    const double grow = 0.75 - 0.2;
    // Growing from 0.2 to 0.75 about the centre moves the left edge by 0.55 * 256 = 140.8, from
    // 210 to 69, and the top by 105.6, from 160 to 54. At 0.75 the picture measures 384 by 256.
    const int left = static_cast<int>(210 - grow * 256), top = static_cast<int>(160 - grow * 192);
    const int right = left + 384, bottom = top + 256;
    EXPECT_GT(inkedIn(left + 2, top + 2, right - 2, bottom - 2), (384 - 4) * (256 - 4) * 95 / 100);
    EXPECT_EQ(inkedIn(right + 5, top, right + 40, bottom), 0) << "no larger than 0.75 (its frame line aside)";
    const uint32_t yellow = at(right - 20, bottom - 20);
    EXPECT_GT((yellow >> 16) & 0xFF, 200u);
    EXPECT_LT(yellow & 0xFF, 120u);
}

TEST_F(PhotoLayer, EveryExifOrientationIsShownUpright)
{
    const double scale = 0.5;
    const int left = 20, top = 20;
    for (int n = 1; n <= 8; ++n) {
        const std::string name = "quadrants-o" + std::to_string(n) + ".jpg";
        const int slot = allocPoolSlot(0, 1, n, kPhotoZone);
        ASSERT_GE(slot, 0);
        gfx::TexturePtr texture = sharedPoolTexture(slot);
        // Both start as the limits of the box and come back as the size of the picture made, which
        // drawPhotoThumbnail needs together with the orientation n.
        int width = kThumbnailBox, height = kThumbnailBox;
        ASSERT_EQ(createThumbnail(width, height, texture, layerPhotoPath(name), nullptr, 0), 0) << name;
        beginFrame();
        dx.lineDrawer->begin();
        drawPhotoThumbnail(slot, scale, -1, 0, 0, 255, width, height, n, left, top);
        dx.lineDrawer->end();
        endFrame();
        // Upright the picture is 512 x 341 at this scale 256 x 170: red, green over blue, yellow.
        struct Probe {
            int x, y;
            uint32_t colour;
            const char* name;
        };
        // Each probe sits near the middle of a quadrant, a quarter or three quarters of the way
        // across 256 by 170. A missed turn or mirroring puts another colour there. Red is in the
        // high byte here, and the tolerance of 24 allows for JPEG loss and scaling.
        const Probe probes[] = {{left + 64, top + 42, 0xE61414, "red top-left"},
            {left + 192, top + 42, 0x14BE14, "green top-right"}, {left + 64, top + 128, 0x1414E6, "blue bottom-left"},
            {left + 192, top + 128, 0xF0E614, "yellow bottom-right"}};
        for (const Probe& p : probes) {
            const uint32_t got = at(p.x, p.y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((p.colour >> shift) & 0xFF), 24)
                    << name << " " << p.name;
        }
        // Each orientation gets a slot of its own, which is given back before the next one is
        // reserved.
        freePoolSlot(slot);
    }
}

} // namespace
} // namespace terrakit
