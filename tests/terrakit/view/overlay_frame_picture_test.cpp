// A whole map frame through Paint, saved as overlay_frame.png in the test's working directory
// (the build's tests folder) for a person to look at: topographic tiles drawn from a synthetic
// relief, two coloured tracks, waypoints with symbols and labels, the UTM grid with its numbers,
// the scale bar and the credit line.
#include <cmath>

#include "platform/gfx/image_io.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/tile_pass.h"
#include "terrakit/view/view_grid.h"

#include "tests/terrakit/view/overlay_fixture.h"
#include "tests/terrakit/view/tile_view_fixture.h"

namespace terrakit {
namespace {

using testing::bounded;

constexpr int16_t kPictureTopo = 3;
constexpr int kPictureZone = 12;
constexpr int kTileSide = 200;

// Ground height in metres of a gentle synthetic landscape: two ridges and a valley.
double relief(double e, double n)
{
    // Kilometres keep the waves several kilometres long. The amplitudes add up to 220, so heights
    // stay between 1280 and 1720 m, on both sides of the 1340 m stream and 1470 m woods limits.
    const double x = e / 1000, y = n / 1000;
    return 1500 + 120 * std::sin(x * 0.45 + 0.6 * std::sin(y * 0.35)) + 80 * std::cos(y * 0.6 - x * 0.2) +
        20 * std::sin(x * 1.4 + y * 1.1);
}

// Blends each colour byte on its own and sets alpha to opaque. t must lie in 0 to 1, or a byte
// could spill into its neighbour. Example: 0xF6 towards 0x6E at 0.18 is 246 - 24.48, cut to 221.
uint32_t mix(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * t) << shift;
    }
    return out;
}

// A topographic tile: paper, woods on the lower slopes, brown contours every 20 m with every
// fifth one heavier, a blue stream along the valley floor.
imaging::Image topoTile(int column, int row, double tileMetres)
{
    imaging::Image image;
    image.width = image.height = kTileSide;
    image.pixels.resize(kTileSide * kTileSide);
    const double m = tileMetres / kTileSide;
    for (int py = 0; py < kTileSide; ++py)
        for (int px = 0; px < kTileSide; ++px) {
            // Heights are taken at pixel centres. Rows count northwards but pixel lines downwards,
            // so northing starts from the tile's upper edge, (row + 1) * tileMetres. Since relief
            // takes absolute positions, neighbouring tiles join without a seam.
            const double e = column * tileMetres + (px + 0.5) * m, n = (row + 1) * tileMetres - (py + 0.5) * m;
            const double h = relief(e, n);
            // Slope east and north, as metres of rise per metre, from the height one pixel further
            // on.
            const double gx = (relief(e + m, n) - h) / m, gy = (relief(e, n + m) - h) / m;
            uint32_t c = h < 1470 ? 0xFFD5E8C6u : 0xFFF6F3EAu;
            // Light from the north-west: slopes facing away are a little darker.
            c = mix(c, 0xFF6E6458u, std::clamp((gx - gy) * 0.35, 0.0, 0.18));
            // Height in contour steps. At 1509 m it is 75.45, so the nearest contour is 75 (1500
            // m), 9 m away in height. With a slope of 0.1 that is 90 m on the ground, or 9 pixels
            // at 10 m each. The floor of 1e-6 keeps level ground from dividing by zero.
            const double step = h / 20;
            const double pixelsToContour =
                std::abs(step - std::round(step)) * 20 / std::max(std::hypot(gx, gy), 1e-6) / m;
            // Step 75 divides by 5, so the heavier lines fall on whole hundreds of metres.
            const bool indexContour = static_cast<long>(std::round(step)) % 5 == 0;
            // The limit is the distance to either side of the line, so heavy contours come out
            // about 1.6 pixels wide and light ones about 0.9.
            if (pixelsToContour < (indexContour ? 0.8 : 0.45))
                c = mix(c, 0xFFA86E3Au, indexContour ? 0.8 : 0.5);
            // Set last, so water covers the shading and contours beneath it.
            if (h < 1340)
                c = 0xFFA6CDEEu;
            image.pixels[static_cast<size_t>(py * kTileSide + px)] = c;
        }
    return image;
}

class OverlayFramePicture : public testing::MapEngineTest {
protected:
    void configureAdapter() override { sink.size = {800, 600}; }
    void SetUp() override
    {
        MapEngineTest::SetUp();
        startTilePool(false);
        // Downloads are off so that the frame depends on the tiles the test hands in; TearDown
        // turns them on again.
        downloadState().downloadingEnabled = false;
    }
    void TearDown() override
    {
        layers.clear();
        waypointDisplay = {};
        overlaySettings = {};
        displaySettings.utmGridSetting = 0;
        displaySettings.unitSystem = UnitsStatute;
        for (auto& colour : defaultColors)
            colour = 0;
        // The pool was started after the base SetUp, so it is stopped before the base TearDown.
        stopTilePool();
        downloadState().downloadingEnabled = true;
        MapEngineTest::TearDown();
    }

    static TrackPoint at(double e, double n) { return testing::utmPoint(e, n, kPictureZone); }
    // A track that follows a curve across the view, given in fractions of the view.
    static Track trail(
        const char* name, uint32_t colour, double (*curve)(double, double&), double left, double top, double metres)
    {
        // The curve returns the fraction across and writes the fraction down into v, so it is
        // called before v is read. The factor 0.75 is the height of the 800 by 600 view over its
        // width, which makes v = 1 the bottom edge.
        Track t;
        t.name = name;
        t.list.color = static_cast<int32_t>(colour);
        t.list.width = 4;
        t.list.alpha = 230;
        for (int k = 0; k <= 400; ++k) {
            double v = 0;
            const double u = curve(k / 400.0, v);
            t.list.points.push_back(at(left + u * metres, top - v * metres * 0.75));
        }
        // The points are made here rather than loaded, so the latitude and longitude extent is
        // filled in by hand.
        return bounded(std::move(t));
    }
};

TEST_F(OverlayFramePicture, TilesTracksWaypointsGridAndScale)
{
    const double tileMetres = tileSetCatalog[kPictureTopo].tileMetres;
    ASSERT_NO_FATAL_FAILURE(testing::showTiles(kPictureTopo, kPictureZone, 433517, 4413030, sink.size, kTileSide,
        [&](int column, int row) { return topoTile(column, row, tileMetres); }));

    // These colours keep red in the low byte: 0x40E0FF is red 255, green 224, blue 64, a warm
    // yellow, and 0x2020C0 is a red.
    defaultColors[1] = 0x7A6A5A;  // grid
    defaultColors[2] = 0x40E0FF;  // selection halo
    defaultColors[3] = 0x2020C0;  // waypoint dots
    defaultColors[15] = 0xFFFFFF; // arrows
    displaySettings.unitSystem = UnitsMetric;
    displaySettings.showScale = 1;
    displaySettings.utmGridSetting = 3;
    overlaySettings.ArrowInterval = 160;
    overlaySettings.waypointFontBackground = false;
    overlaySettings.waypointFontShadow = true;
    overlaySettings.waypointFontShadowColor = 0xFFFFFF;
    waypointDisplay.showTrackNames = true;
    dx.fontColors[0] = 0xFF202020u;
    view.showAttribution = 1;
    view.attributionText = "Relief: synthetic test tiles";

    const double width = sink.size.x * view.UTMzoom;
    // Worked out after showTiles has been given the centre, so that the fractions used for tracks
    // and waypoints refer to the view as it will be painted.
    const double left = view.UTMposX - width / 2, top = view.UTMposY + sink.size.y * view.UTMzoom / 2;
    Layer& layer = layers.emplace_back();
    layer.color = 0x2B2BD9;
    layer.fileName = "weekend.gpx";
    // Runs from upper left to lower right while the second track climbs from lower left to upper
    // right, so the picture shows them crossing.
    layer.tracks.push_back(trail(
        "Ridge loop", 0x2B2BD9,
        [](double t, double& v) {
            v = 0.12 + 0.72 * t + 0.06 * std::sin(t * 11);
            return 0.2 + 0.7 * t + 0.05 * std::sin(t * 7);
        },
        left, top, width));
    layer.tracks.push_back(trail(
        "Creek trail", 0xC06A1F,
        [](double t, double& v) {
            v = 0.85 - 0.75 * t + 0.08 * std::sin(t * 9);
            return 0.2 + 0.72 * t;
        },
        left, top, width));
    // Brings the selection halo, default colour 2, into the picture.
    layer.tracks[1].list.selected = 1;
    auto waypoint = [&](const char* name, const char* symbol, double u, double v) {
        Waypoint w;
        w.name = name;
        w.symbol = symbol;
        w.position = at(left + u * width, top - v * width * 0.75);
        layer.waypoints.push_back(w);
    };
    waypoint("Eagle Peak", "Summit", 0.62, 0.28);
    waypoint("Spring", "Drinking Water", 0.3, 0.52);
    waypoint("Trailhead", "Trailhead", 0.1, 0.16);
    waypoint("Camp Lake", "Campground", 0.74, 0.7);
    // A name that matches no symbol, so the picture also shows what such a waypoint looks like.
    waypoint("Lookout", "no such symbol", 0.45, 0.18);

    Paint(1);
    ASSERT_GE(sink.presents, 1);
    imaging::Image frame;
    frame.width = sink.frameWidth;
    frame.height = sink.frameHeight;
    frame.pixels = sink.frame;
    // Either metric unit will do, as the zoom decides which is used. The space in " m" keeps it
    // from matching inside "km".
    EXPECT_EQ(scaleBarLabel.scaleBarText.find(" m") != std::string::npos ||
            scaleBarLabel.scaleBarText.find("km") != std::string::npos,
        true)
        << scaleBarLabel.scaleBarText;
    // Counts pixels that still have the exact paper colour with alpha masked off. Shaded slopes,
    // woods, contours and overlays change it, so these can only be bare patches of the tiles.
    int paper = 0;
    for (uint32_t p : frame.pixels)
        paper += (p & 0xFFFFFFu) == 0xF6F3EAu;
    EXPECT_GT(paper, 1000) << "the tiles lie under the overlays";
    ASSERT_TRUE(imaging::saveImageFile(frame, "overlay_frame.png"));
}

} // namespace
} // namespace terrakit
