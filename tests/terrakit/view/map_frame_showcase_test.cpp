// One whole map frame of the overlay services, saved as map_drawing_frame.png in the test's
// working directory (the build's tests folder) for a person to look at: two tracks, one of them
// selected, waypoints with symbols and labels, the UTM grid with its numbers and the scale bar.
#include <cmath>
#include <cstdio>

#include "platform/imaging/image.h"

#include "terrakit/core/display_settings.h"
#include "terrakit/view/labels.h"
#include "terrakit/view/map_grids.h"
#include "terrakit/view/scale_bar.h"
#include "terrakit/view/track_drawing.h"

#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::kViewLeftX;
using testing::kViewTopY;
using testing::kViewZone;

// Sets up a 640 x 480 window at 4 m per pixel, 2560 by 1920 m of ground, and offers helpers that
// take window pixels, so the scene can be laid out as on a drawing. The view, colours and display
// settings are globals that the drawing code reads.
class MapFrameShowcase : public testing::OverlayTest {
protected:
    void configureAdapter() override { sink.size = {640, 480}; }
    void SetUp() override
    {
        // The base set-up runs first, so the view and colours below replace whatever it left.
        OverlayTest::SetUp();
        viewGrid.viewMetersPerPixel = 4;
        // Off the round numbers, as a real view would be.
        viewGrid.viewLeftX = kViewLeftX - 150;
        viewGrid.viewTopY = kViewTopY + 230;
        view.UTMzoom = 4;
        displaySettings.datumIndex = kWgs84Datum;
        displaySettings.unitSystem = UnitsMetric;
        defaultColors[1] = 0x7A6A5A;  // grid
        defaultColors[2] = 0x40E0FF;  // selection halo
        defaultColors[15] = 0xFFFFFF; // arrows
        // Comes last because the bounds follow from the corner and the scale set above.
        computeViewLatLonBounds();
    }
    void TearDown() override
    {
        // The unit system is global, so it is put back for the tests that run after this one.
        displaySettings.unitSystem = UnitsStatute;
        OverlayTest::TearDown();
    }
    // A track that wanders across the window through the given pixels.
    static PointList wander(double x0, double y0, double x1, double y1, double swing, double waves)
    {
        std::vector<std::pair<double, double>> pixels;
        for (int k = 0; k <= 200; ++k) {
            const double t = k / 200.0;
            // The sine is 0 at the start, so a track begins exactly on its first pixel. It ends on
            // the second only when waves is a multiple of a half: 1.5 does, while 2.2 with a swing
            // of 30 ends about 28 pixels lower.
            const double bend = swing * std::sin(t * waves * 2 * M_PI);
            pixels.push_back({x0 + (x1 - x0) * t - bend * 0.3, y0 + (y1 - y0) * t + bend});
        }
        PointList list = pixelTrack(pixels);
        // The offsets from the fixture's corner are read as pixels and laid out again in this
        // view: an offset of 100 becomes 400 m from the left edge. The whole point is replaced,
        // not only its position.
        for (TrackPoint& p : list.points)
            p = mapPoint(p.easting - kViewLeftX, kViewTopY - p.northing);
        return list;
    }
    // The map position of window pixel (x, y) in this view of 4 m per pixel.
    static TrackPoint mapPoint(double x, double y)
    {
        // Borrowed for the fields not set here; both forms of its position are overwritten below.
        TrackPoint p = pixelPoint(0, 0);
        p.easting = viewGrid.viewLeftX + x * 4;
        // Window y grows downwards and northing upwards, hence the minus.
        p.northing = viewGrid.viewTopY - y * 4;
        // Keeps latitude and longitude in step with the metres. Without it every point would still
        // carry those of pixel (0, 0).
        UTMToLatLong(kWgs84Ellipsoid, p.northing, p.easting, kViewZone, p.lat, p.lon);
        return p;
    }
    static Waypoint waypoint(const char* name, double x, double y)
    {
        Waypoint w;
        w.name = name;
        w.position = mapPoint(x, y);
        return w;
    }
    // Writes a number at each grid line, walking from the first line by the spacing until the far
    // edge. The spacing must be positive: a grid that was not drawn reports -1, and stepping by
    // that would never reach the edge. The test asserts 500 before calling this.
    void gridNumbers(const GridResult& grid)
    {
        const double m = viewGrid.viewMetersPerPixel;
        const double left = viewGrid.viewLeftX, top = viewGrid.viewTopY;
        for (double x = grid.firstX; x < left + width() * m; x += grid.spacingX) {
            char text[32];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(x));
            drawLabel(1, 0xFF000000u, text, static_cast<int>((x - left) / m), 10, {true, true, false}, 0xFF000000u);
        }
        for (double y = grid.firstY; y > top - height() * m; y -= grid.spacingY) {
            char text[32];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(y));
            drawLabel(1, 0xFF000000u, text, 6, static_cast<int>((top - y) / m) - 8, {false, true, false}, 0xFF000000u);
        }
    }
};

TEST_F(MapFrameShowcase, FrameWithTracksWaypointsGridAndScale)
{
    beginFrame(0xFFF3F0E8u);
    GridResult grid;
    drawUtmGrid(width(), height(), 4, grid);
    ASSERT_EQ(grid.spacingX, 500);

    overlaySettings.ArrowInterval = 120;
    const PointList ridge = wander(40, 420, 600, 90, 40, 1.5);
    drawTracks({0x2B2BD9, 4, 230, 0, false}, -1, -1, false, ridge);
    PointList river = wander(90, 60, 560, 440, 30, 2.2);
    river.selected = 1;
    drawTracks({0xC06A1F, 3, 220, 0, false}, -1, -1, false, river);

    const Waypoint points[] = {waypoint("Eagle Peak", 470, 150), waypoint("Spring", 180, 300),
        waypoint("Trailhead", 60, 405), waypoint("Camp Lake", 360, 255)};
    // The table turns symbol rows into sheet cells, one for each waypoint by index; the fourth,
    // Camp Lake, is drawn highlighted.
    const int cells[] = {symbolCells[18], symbolCells[8], symbolCells[31], symbolCells[20]};
    for (size_t k = 0; k < std::size(points); ++k)
        drawWaypointSymbol(cells[k], k == 3, points[k].position);
    // Draws the queued symbols now, so the labels that follow lie on top of them.
    dx.spriteBatch->flush();
    for (const Waypoint& w : points)
        drawWaypointLabel(0, {false, true, false}, dx.fontColors[0], 0, w);
    drawLabel(1, 0xCF40E0FF, "Creek trail", 330, 330, {true, true, true}, 0xFFC06A1F);
    dx.spriteBatch->flush();
    // The grid numbers are placed directly in window pixels, so no other transform may be in
    // force.
    dx.spriteBatch->setTransform(gfx::Matrix::identity());
    gridNumbers(grid);

    drawScaleBar(width(), height(), 4);
    dx.spriteBatch->flush();
    drawLabel(1, 0xFF000000u, scaleBarLabel.scaleBarText, scaleBarLabel.scaleBarLabelX, height() - 10,
        {true, false, true}, dx.fontColors[1] | 0xFF000000u);
    endFrame();

    // At 4 m per pixel a bar of 500 m is 125 pixels long.
    EXPECT_EQ(scaleBarLabel.scaleBarText, "500 m.");
    EXPECT_GT(inkedIn(0, 0, width(), height()), width() * height() / 2) << "the ground is tinted";
    ASSERT_TRUE(imaging::saveImageFile(frame, "map_drawing_frame.png"));
}

} // namespace
} // namespace terrakit
