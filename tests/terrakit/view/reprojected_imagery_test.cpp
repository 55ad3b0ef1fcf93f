// Reprojected imagery: the window's corners against PROJ, the export warp on and away from the
// central meridian, the degree-grid composition drawn onto the UTM window so that its features
// land where the UTM view puts them, and the singular case.
#include "terrakit/view/reprojected_imagery.h"

#include <cmath>

#include "platform/gfx/image_io.h"

#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/view/view_grid.h"

#include "tests/support/csv_rows.h"
#include "tests/support/source_tree.h"
#include "tests/terrakit/view/overlay_fixture.h"

namespace terrakit {
namespace {

using testing::OverlayTest;

class ReprojectedImagery : public OverlayTest {
protected:
    void setView(int zone, double left, double top, double metresPerPixel)
    {
        view.UTMzone = zone;
        view.UTMzoom = metresPerPixel;
        viewGrid.viewMetersPerPixel = metresPerPixel;
        viewGrid.viewLeftX = left;
        viewGrid.viewTopY = top;
        view.UTMposX = left + width() * metresPerPixel / 2;
        view.UTMposY = top - height() * metresPerPixel / 2;
    }
    // Makes the first tile set laid out in degrees current, at the window's size; its id, or -1.
    int useGeographicTileSet()
    {
        for (int id = 0; id < 200; ++id)
            if (isGeographicTileSet(id) && tileSetCatalog[id].tileDegrees > 0 && tileSetCatalog[id].pixelDegrees > 0) {
                view.TileSet = static_cast<int16_t>(id);
                view.width = width();
                view.height = height();
                view.zoomRatio = 1;
                return id;
            }
        return -1;
    }
    // A picture of the window's size: a different colour in each 20-pixel cell.
    gfx::SurfacePtr checkerPicture()
    {
        gfx::SurfacePtr picture;
        EXPECT_TRUE(gfx::succeeded(dx.d3dDevice->createOffscreenPlainSurface(
            width(), height(), gfx::Format::X8R8G8B8, gfx::Pool::SystemMem, picture)));
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                picture->row(y)[x] = 0xFF000000u | static_cast<uint32_t>((x / 20) * 12) << 16 |
                    static_cast<uint32_t>((y / 20) * 16) << 8 | 0x80u;
        return picture;
    }
};

TEST_F(ReprojectedImagery, WindowCornersMatchProj)
{
    // fixtures/window-corners.csv, made by make_window_corners.sh beside it. The engine's UTM
    // series agrees with PROJ to about a centimetre.
    constexpr double kCornerDegrees = 1e-7;
    const auto rows =
        testing_support::csvRows(testing_support::sourcePath("tests/terrakit/view/fixtures/window-corners.csv"));
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 14u);
        setView(std::stoi(row[0]), std::stod(row[1]), std::stod(row[2]), std::stod(row[3]));
        const WindowCorners c = windowCornersLatLon(std::stoi(row[4]), std::stoi(row[5]));
        const LatLon got[4] = {c.topLeft, c.topRight, c.bottomLeft, c.bottomRight};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k].lat, std::stod(row[6 + 2 * k]), kCornerDegrees)
                << row[0] << " " << row[1] << " corner " << k;
            EXPECT_NEAR(got[k].lon, std::stod(row[7 + 2 * k]), kCornerDegrees)
                << row[0] << " " << row[1] << " corner " << k;
        }
    }
}

TEST_F(ReprojectedImagery, OnTheCentralMeridianTheExportWarpIsTheIdentity)
{
    // The window straddles zone 12's central meridian (easting 500000).
    setView(12, 500000 - width() / 2.0, 4000000, 1);
    const LatLonWarp warp = latLonWarp(windowCornersLatLon(width(), height()), width(), height());
    EXPECT_NEAR(warp.d, 0, 0.01);
    EXPECT_NEAR(warp.f, 0, 1e-6);

    const gfx::SurfacePtr picture = checkerPicture();
    dx.d3dDevice->setRenderTarget(dx.backBuffer);
    ASSERT_EQ(reprojectToLatLon(*picture), 0);
    const imaging::Image out = gfx::surfaceToImage(*dx.backBuffer);
    // D of a hundredth of a pixel moves cell edges by as much: only those may differ, and little.
    int differing = 0;
    for (int y = 1; y < height() - 1; ++y)
        for (int x = 1; x < width() - 1; ++x) {
            const uint32_t got = out.pixels[static_cast<size_t>(y * width() + x)], want = picture->row(y)[x];
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) {
                    ++differing;
                    break;
                }
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(ReprojectedImagery, AwayFromTheMeridianTheExportWarpTurnsByTheConvergence)
{
    // 200 km east of the meridian the grid is turned by about 1.2 degrees against true north:
    // over a 400 x 300 window that is some 6 pixels.
    setView(12, 700000, 4000000, 1);
    const LatLonWarp warp = latLonWarp(windowCornersLatLon(width(), height()), width(), height());
    EXPECT_LT(warp.d, -4);
    EXPECT_GT(warp.d, -8);
    EXPECT_LT(warp.f, -4);
    // D < 0: the picture's top-left corner stays on the left edge, lowered by F...
    EXPECT_EQ(warp.targets[0].x, 0);
    EXPECT_DOUBLE_EQ(warp.targets[0].y, warp.f);
    EXPECT_DOUBLE_EQ(warp.targets[1].x, warp.d);
    EXPECT_DOUBLE_EQ(warp.targets[2].x, width() - warp.d);

    const gfx::SurfacePtr picture = checkerPicture();
    dx.d3dDevice->setRenderTarget(dx.backBuffer);
    ASSERT_EQ(reprojectToLatLon(*picture), 0);
    const imaging::Image out = gfx::surfaceToImage(*dx.backBuffer);
    // ...and every window pixel shows the picture's pixel the warp brings there.
    std::array<double, 6> c{};
    const std::array<PlanePoint, 3> from = {
        {{0, 0}, {0, static_cast<double>(height())}, {static_cast<double>(width()), 0}}};
    ASSERT_TRUE(fitAffine3(from, warp.targets, c));
    const double det = c[3] * c[1] - c[4] * c[0];
    int checked = 0, wrong = 0;
    for (int y = 10; y < height() - 10; y += 7)
        for (int x = 10; x < width() - 10; x += 7) {
            // Inverse of (x, y) = (c3 u + c4 v + c5, c0 u + c1 v + c2), at the pixel's centre.
            const double px = x + 0.5 - c[5], py = y + 0.5 - c[2];
            const double u = (c[1] * px - c[4] * py) / det, v = (c[3] * py - c[0] * px) / det;
            const double cellU = std::fmod(u, 20), cellV = std::fmod(v, 20);
            if (u < 0 || v < 0 || u >= width() || v >= height() || cellU < 1.5 || cellU > 18.5 || cellV < 1.5 ||
                cellV > 18.5)
                continue;
            ++checked;
            wrong += out.pixels[static_cast<size_t>(y * width() + x)] !=
                picture->row(static_cast<int>(v))[static_cast<int>(u)];
        }
    EXPECT_GT(checked, 500);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ReprojectedImagery, TheDegreeCompositionLandsWhereTheUtmViewPutsItsFeatures)
{
    const int geographic = useGeographicTileSet();
    ASSERT_GE(geographic, 0);
    // The UTM window at the degree set's own scale, so that no magnification is involved.
    setView(12, 700000, 4000000, tileSetCatalog[geographic].pixelDegrees / 6.0 * 668599.654169655);

    // Features: small squares in the degree-grid composition at known positions.
    view.geographicTiles = 1;
    updateLatLonViewGrid();
    const WindowCorners corners = windowCornersLatLon(width(), height());
    struct Feature {
        double lat, lon;
        int x = 0, y = 0;
    };
    std::vector<Feature> features = {
        {(corners.topLeft.lat * 3 + corners.bottomRight.lat) / 4,
            (corners.topLeft.lon * 3 + corners.bottomRight.lon) / 4},
        {(corners.topLeft.lat + corners.bottomRight.lat) / 2, (corners.topLeft.lon + corners.bottomRight.lon) / 2},
        {(corners.topLeft.lat + corners.bottomRight.lat * 3) / 4,
            (corners.topLeft.lon * 2 + corners.bottomRight.lon * 3) / 5},
    };
    gfx::Surface& composition = *dx.tileBufferSurface;
    for (int y = 0; y < composition.height(); ++y)
        std::fill_n(composition.row(y), composition.width(), 0xFFFFFFFFu);
    for (Feature& f : features) {
        TrackPoint p{};
        p.lat = f.lat;
        p.lon = f.lon;
        worldToScreen(f.x, f.y, p);
        ASSERT_TRUE(f.x >= 2 && f.y >= 2 && f.x + 2 < composition.width() && f.y + 2 < composition.height())
            << f.x << "," << f.y << " in " << composition.width() << " x " << composition.height();
        for (int y = f.y - 2; y <= f.y + 2; ++y)
            for (int x = f.x - 2; x <= f.x + 2; ++x)
                composition.row(y)[x] = 0xFFFF0000u;
    }

    beginFrame();
    ASSERT_EQ(drawReprojectedLayer(), 0);
    endFrame();
    view.geographicTiles = 0;
    for (const Feature& f : features) {
        TrackPoint p{};
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, f.lat, f.lon, p.northing, p.easting, zone);
        ASSERT_EQ(zone, 12);
        p.zone = 12;
        int ux = 0, uy = 0;
        worldToScreen(ux, uy, p);
        double sumX = 0, sumY = 0;
        int count = 0;
        for (int y = std::max(0, uy - 8); y < std::min(height(), uy + 9); ++y)
            for (int x = std::max(0, ux - 8); x < std::min(width(), ux + 9); ++x) {
                const uint32_t c = at(x, y);
                if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 120) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }
        ASSERT_GT(count, 8) << "feature at " << ux << "," << uy;
        EXPECT_NEAR(sumX / count, ux, 1.5) << "feature at " << ux << "," << uy;
        EXPECT_NEAR(sumY / count, uy, 1.5) << "feature at " << ux << "," << uy;
    }
}

TEST_F(ReprojectedImagery, CoincidingCornersDrawNothing)
{
    ASSERT_GE(useGeographicTileSet(), 0);
    setView(12, 499800, 4000000, 1);
    view.geographicTiles = 1;
    // A window without width: its left and right corners are one point.
    const gfx::Rect window = dx.screenRect;
    dx.screenRect = {0, 0, 0, height()};
    beginFrame();
    EXPECT_EQ(drawReprojectedLayer(), -1);
    endFrame();
    dx.screenRect = window;
    EXPECT_EQ(inkedIn(0, 0, width(), height()), 0);

    std::array<double, 6> coef{};
    EXPECT_FALSE(fitAffine3({{{0, 0}, {0, 0}, {5, 5}}}, {{{0, 0}, {0, 300}, {400, 0}}}, coef));
    EXPECT_FALSE(fitAffine3({{{0, 0}, {0, 300}, {400, 0}}}, {{{NAN, 0}, {0, 300}, {400, 0}}}, coef));
}

} // namespace
} // namespace terrakit
