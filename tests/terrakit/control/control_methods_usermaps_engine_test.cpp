// A user map calibrated as the host's user-map window and the user's clicks do it with the engine
// running: each point's picture pixel then its ground, the three points reported back, the
// picture drawn where they put it, its centre dragged, then reset and removed.
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/imaging/image.h"
#include "platform/win/messages.h"

#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/interaction.h"
#include "terrakit/view/map_picks.h"

#include "tests/support/control_host.h"
#include "tests/terrakit/control/engine_session.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace usermap_session_test {

// The recording site's client area.
constexpr int kWindowWidth = 640, kWindowHeight = 480;
// Sides that are powers of two, so the picture's texture has its size.
constexpr int kPictureWidth = 256, kPictureHeight = 128;
constexpr uint32_t kWestHalf = 0xFFE03020u, kEastHalf = 0xFF20A040u;
constexpr int kCalibrationInset = 50; // the picture is shown between the window's corners inset by this

struct PixelPair {
    int imageX, imageY;   // a pixel of the picture
    int groundX, groundY; // the window pixel it is tied to
};
// At one window pixel per picture pixel, the picture's top-left lands on window pixel (72, 86).
constexpr PixelPair kCalibration[3] = {{28, 14, 100, 100}, {228, 14, 300, 100}, {28, 114, 100, 200}};
constexpr int kPlacedLeft = 72, kPlacedTop = 86;

win::LPARAM mouseAt(int x, int y) { return (static_cast<win::LPARAM>(y) << 16) | static_cast<win::LPARAM>(x & 0xFFFF); }

class UserMapSession : public engine_session::EngineSession {
protected:
    void SetUp() override
    {
        EngineSession::SetUp();
        TrackPoint centre{};
        int zone = 0;
        latLongToUTM(kWgs84Ellipsoid, 35.2, -111.65, centre.northing, centre.easting, zone);
        Bstr noFile("");
        ASSERT_EQ(host.call(dispatchMap().idOfName("setMapPos"),
                      {Variant::fromR8(centre.easting), Variant::fromR8(centre.northing),
                          Variant::fromI2(static_cast<int16_t>(zone)), noFile.arg()}),
            com::S_OK);
        writePicture();
    }
    void writePicture()
    {
        imaging::Image image;
        image.width = kPictureWidth;
        image.height = kPictureHeight;
        image.pixels.resize(static_cast<size_t>(kPictureWidth) * kPictureHeight);
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                image.pixels[static_cast<size_t>(y * kPictureWidth + x)] =
                    x < kPictureWidth / 2 ? kWestHalf : kEastHalf;
        std::vector<uint8_t> png;
        ASSERT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Png, png));
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    int16_t addUserMap(int16_t alpha, int16_t enabled, int16_t command)
    {
        Bstr file(picture);
        return callI2(dispatchMap().idOfName("addUserMap"),
            {file.arg(), Variant::fromI2(alpha), Variant::fromI2(enabled), Variant::fromI2(0),
                Variant::fromI2(command)});
    }
    void click(int x, int y)
    {
        win::SendMessage(host.window, win::WM_LBUTTONDOWN, 0, mouseAt(x, y));
        win::SendMessage(host.window, win::WM_LBUTTONUP, 0, mouseAt(x, y));
    }
    void drag(int fromX, int fromY, int toX, int toY)
    {
        win::SendMessage(host.window, win::WM_LBUTTONDOWN, 0, mouseAt(fromX, fromY));
        win::SendMessage(host.window, win::WM_MOUSEMOVE, 0, mouseAt(toX, toY));
        win::SendMessage(host.window, win::WM_LBUTTONUP, 0, mouseAt(toX, toY));
    }
    // The returnCalibrationPoint events since the last call: (point number, image x, image y).
    std::vector<std::array<int, 3>> reportedPoints()
    {
        std::vector<std::array<int, 3>> out;
        for (const auto& fired : host.sink.take())
            if (fired.id == static_cast<com::DISPID>(EventId::returnCalibrationPoint))
                out.push_back({std::get<int16_t>(fired.args.at(1)), std::get<int16_t>(fired.args.at(2)),
                    std::get<int16_t>(fired.args.at(3))});
        return out;
    }
    imaging::Image exportWindow(const std::string& name)
    {
        Bstr file(dir.file(name));
        EXPECT_EQ(callI2(dispatchMap().idOfName("exportView"),
                      {file.arg(), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(0),
                          Variant::fromI2(1), Variant::fromI4(0), Variant::fromI4(0), Variant::fromI4(-1),
                          Variant::fromI4(0)}),
            0);
        auto image = imaging::loadImageFile(dir.file(name));
        EXPECT_TRUE(image);
        return image ? *image : imaging::Image{};
    }
    // The picture goes through a compressed texture: its colours come back within a few steps.
    static bool showsColour(const imaging::Image& image, int x, int y, uint32_t colour)
    {
        constexpr int kTolerance = 8;
        const uint32_t seen = image.pixels.at(static_cast<size_t>(y * image.width + x));
        for (int shift : {0, 8, 16})
            if (std::abs(int((seen >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > kTolerance)
                return false;
        return true;
    }

    // Adds the picture and ties its three points to their window pixels, the first after a refused
    // click outside the picture.
    void calibrate()
    {
        ASSERT_EQ(addUserMap(255, 1, 1), 0);
        for (int k = 0; k < 3; ++k) {
            const PixelPair& pair = kCalibration[k];
            ASSERT_EQ(addUserMap(static_cast<int16_t>(k), 1, 3), 0);
            if (k == 0) {
                click(10, 10);
                ASSERT_EQ(host.site.boxes.size(), 1u) << "a first click outside the picture is refused";
                EXPECT_EQ(
                    host.site.boxes[0].text, "Please select a point inside the bounds of the image being calibrated.");
            }
            const double scaleX = double(kWindowWidth - 2 * kCalibrationInset) / kPictureWidth;
            const double scaleY = double(kWindowHeight - 2 * kCalibrationInset) / kPictureHeight;
            click(kCalibrationInset + static_cast<int>(pair.imageX * scaleX + 0.5),
                kCalibrationInset + static_cast<int>(pair.imageY * scaleY + 0.5));
            host.sink.take();
            click(pair.groundX, pair.groundY);
            const auto points = reportedPoints();
            ASSERT_EQ(points.size(), 3u) << "point " << k;
            EXPECT_EQ(points[static_cast<size_t>(k)][0], k);
            EXPECT_NEAR(points[static_cast<size_t>(k)][1], pair.imageX, 1);
            EXPECT_NEAR(points[static_cast<size_t>(k)][2], pair.imageY, 1);
        }
    }

    const std::string picture = dir.file("park-plan.png");
};

TEST_F(UserMapSession, CalibratedAtThreePointsDrawnDraggedResetAndRemoved)
{
    ASSERT_NO_FATAL_FAILURE(calibrate());

    const imaging::Image placed = exportWindow("calibrated.png");
    EXPECT_TRUE(showsColour(placed, kPlacedLeft + 50, kPlacedTop + 50, kWestHalf));
    EXPECT_TRUE(showsColour(placed, kPlacedLeft + 150, kPlacedTop + 50, kEastHalf));
    EXPECT_FALSE(showsColour(placed, kPlacedLeft - 10, kPlacedTop + 50, kWestHalf));
    EXPECT_FALSE(showsColour(placed, kPlacedLeft + 50, kPlacedTop + 140, kWestHalf));

    // Dragging the picture's centre moves its three points together.
    const int centreX = kPlacedLeft + kPictureWidth / 2, centreY = kPlacedTop + kPictureHeight / 2;
    host.sink.take();
    drag(centreX, centreY, centreX + 40, centreY + 20);
    EXPECT_EQ(reportedPoints().size(), 3u);
    const imaging::Image moved = exportWindow("moved.png");
    EXPECT_TRUE(showsColour(placed, kPlacedLeft + 20, kPlacedTop + 10, kWestHalf));
    EXPECT_FALSE(showsColour(moved, kPlacedLeft + 20, kPlacedTop + 10, kWestHalf)) << "the old corner is uncovered";
    EXPECT_TRUE(showsColour(moved, kPlacedLeft + 50, kPlacedTop + 140, kWestHalf));
    EXPECT_TRUE(showsColour(moved, kPlacedLeft + 250, kPlacedTop + 114, kEastHalf));

    EXPECT_EQ(addUserMap(255, 1, 4), 0);
    EXPECT_EQ(reportedPoints().size(), 3u) << "a reset reports the three points";
    EXPECT_EQ(addUserMap(255, 1, 5), 0);
    const imaging::Image removed = exportWindow("removed.png");
    EXPECT_FALSE(showsColour(removed, kPlacedLeft + 50, kPlacedTop + 140, kWestHalf));
    EXPECT_EQ(addUserMap(255, 1, 2), -1) << "the map is gone";
}

// The picture's centre is a small handle on a large picture: it is grabbed from farther than a track
// point would be, yet not from anywhere on the map.
TEST_F(UserMapSession, TheCentreIsGrabbedFromFiveTimesAsFarAsAPoint)
{
    ASSERT_NO_FATAL_FAILURE(calibrate());
    const int centreX = kPlacedLeft + kPictureWidth / 2, centreY = kPlacedTop + kPictureHeight / 2;
    // Picks measure in degrees; the view is zoomed so that a track point would be picked from ten
    // window pixels away (the zoom ratio scales the reach alone, not where things are drawn).
    TrackPoint top{}, below{};
    screenToPoint(top, centreX, centreY);
    screenToPoint(below, centreX, centreY + 100);
    const double degreesPerPixel = std::hypot(top.lat - below.lat, top.lon - below.lon) / 100;
    constexpr double kPointReachPixels = 10;
    const double keptZoomRatio = view.zoomRatio;
    view.zoomRatio *= pickTolerance(kPointPickFactor) / degreesPerPixel / kPointReachPixels;
    const double pointReach = pickTolerance(kPointPickFactor) / degreesPerPixel;
    struct Case {
        const char* name;
        double reaches; // a point's reach below the centre, away from the three points
        bool grabbed;
    };
    const Case cases[] = {
        {"three times a point's reach", 3, true},
        {"seven times it", 7, false},
    };
    for (const Case& c : cases) {
        const int offset = static_cast<int>(c.reaches * pointReach);
        ASSERT_LT(centreY + offset + 20, kWindowHeight) << c.name;
        ASSERT_GT(offset, 2) << c.name;
        host.sink.take();
        drag(centreX, centreY + offset, centreX + 40, centreY + offset + 20);
        EXPECT_EQ(reportedPoints().size(), c.grabbed ? 3u : 0u) << c.name << ", " << offset << " pixels";
        if (c.grabbed)
            drag(centreX + 40, centreY + offset + 20, centreX, centreY + offset);
    }
    view.zoomRatio = keptZoomRatio;
}

} // namespace usermap_session_test
