// The map and its readouts on the real engine where the world has edges: a ride across the 180th
// meridian, the north and the south pole, a UTM zone boundary, the equator at the prime meridian
// and a middle latitude, each opened as a user opens a file, on the maps of a fresh start (laid
// out in degrees). The ride is drawn whole on both sides of the meridian; the scale bar names the
// ground distance between its two ends, measured with the engine's geodesic from the coordinates
// the info bar reads there; the Shading Scale window's bar takes the same ground measure; the
// pointer's coordinate lies in the world and follows the pointer, as fitted, moved and zoomed out
// with the wheel, also on a map laid out in UTM and in the 3-D view. A step's direction arrow
// points the way the ride runs across a zone boundary; the map servers' tiles fill the map on both
// sides of the meridian. With MW_SCREENSHOT_DIR naming a folder the pictures are kept there
// ("date_line_ride as opened.png", "date_line_ride centred on the file.png", "arrow ....png",
// "tiles with the ....png", "date_line_ride in 3d.png").
#include <QAbstractItemView>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/scale_bar.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/engine_servers.h"
#include "tests/support/http_test_server.h"
#include "tests/support/tile_pictures.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/profile/frmScale.h"
#include "app/shell/settings_vars.h"

namespace world_edges_engine_test {

using mapwright::frmMainForm;
using mapwright::MenuId;

// The scale bar stands this far above the map's bottom edge and ends this far from its right.
constexpr int kBarRise = 22, kBarRightMargin = 20;
// The bar's white core is lighter than this grey; it stops 2 pixels inside the bar's ends.
constexpr int kBarCoreGrey = 200, kCoreInset = 2;
// A pixel of the bar, a reading's last digit and the label's rounding leave the two distances
// this far apart.
constexpr double kTolerance = 0.03;
constexpr double kFeet = 0.3048, kMile = 1609.344;
// A drag short enough to keep the ride in view.
constexpr int kDragPixels = 60;
// The map servers' tiles: one colour nothing else on the map has, drawn near enough it; a bound
// only a hung download reaches.
constexpr uint32_t kServedTileColour = 0xFF3070B0u;
constexpr int kServedTileSide = 512, kTileColourSlack = 12, kTileBoundMs = 60000;
// A bound only a hung model build reaches; rows at the top of the 3-D view that show only the sky
// once it is drawn.
constexpr int kBuildBoundMs = 120000, kSkyRows = 4;
// A direction arrow at its own size is this many pixels wide at the least, however turned.
constexpr int kSmallestArrow = 10;

struct Reading {
    double lat = 0, lon = 0;
};

// "17.00000° S": the number with its hemisphere's sign.
double signedDegrees(const std::string& text)
{
    const double value = std::stod(text);
    const char hemisphere = text.empty() ? ' ' : text.back();
    return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
}

// The distance a scale label names, in metres: "600 ft.", "0.03 ft.", "2 mi.", "1.72 mi".
double labelMetres(const std::string& label)
{
    size_t used = 0;
    const double number = std::stod(label, &used);
    const std::string unit = label.substr(used);
    if (unit.find("mi") != std::string::npos)
        return number * kMile;
    if (unit.find("ft") != std::string::npos)
        return number * kFeet;
    if (unit.find("km") != std::string::npos)
        return number * 1000;
    return number;
}

// Half a unit of the label's last digit, in metres: what its rounding may leave out.
double labelRounding(const std::string& label)
{
    const size_t point = label.find('.');
    const bool decimals = point != std::string::npos && point + 1 < label.size() && std::isdigit(label[point + 1]);
    const double unit = label.find("mi") != std::string::npos ? kMile
        : label.find("km") != std::string::npos               ? 1000
                                                              : kFeet;
    return (decimals ? 0.005 : 0.5) * unit;
}

// Twice the longitude difference from a to b, taken the short way round the world.
double eastOf(const Reading& a, const Reading& b) { return std::remainder(b.lon - a.lon, 360.0); }

struct Place {
    const char* name;
    std::string gpx;
};

std::string gpxOf(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
        body + "</gpx>\n";
}

// A short ride from (lat, lon) over `degrees` of longitude (east where positive) in `steps` steps;
// its longitudes are written within -180..180, as files hold them.
std::string rideEast(double lat, double lon, double degrees, int steps = 10)
{
    std::string body = "<trk><trkseg>\n";
    for (int i = 0; i <= steps; ++i)
        body += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" +
            std::to_string(std::remainder(lon + degrees * i / steps, 360.0)) + "\"></trkpt>\n";
    return gpxOf(body + "</trkseg></trk>\n");
}

std::string waypointAt(double lat, double lon)
{
    return gpxOf(
        "<wpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\"><name>here</name></wpt>\n");
}

class WorldEdges : public apptest::MainWindowOnEngine {
protected:
    void SetUp() override
    {
        MainWindowOnEngine::SetUp();
        freshSettings();
    }
    // Coordinates in degrees, distances in statute units, and nothing else of an earlier start.
    void freshSettings()
    {
        std::filesystem::remove(iniPath);
        apptest::registerEngineControl(iniPath);
        testing_support::writeFile(
            iniPath, testing_support::readFile(iniPath) + "[Settings]\r\nCoordinateType=1\r\nUnits=0\r\n");
    }

    // The user's map downloading left switched on at the last start, straight to the servers.
    void downloadingOn()
    {
        std::string ini = testing_support::readFile(iniPath);
        for (auto [off, on] : {std::pair{"Downloading=0", "Downloading=1"}, std::pair{"UseProxy=1", "UseProxy=0"}}) {
            const size_t at = ini.find(off);
            ASSERT_NE(at, std::string::npos) << off;
            ini.replace(at, std::string(off).size(), on);
        }
        testing_support::writeFile(iniPath, ini);
    }

    frmMainForm* open(const std::string& path)
    {
        mapwright::startOptions().arguments = {path};
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->window()));
        forms_test::pumpFor(20);
        map_ = form->GPS.widget();
        return form;
    }

    // The coordinate the info bar reads with the pointer at the pixel; none where it reads none.
    std::optional<Reading> readingAt(frmMainForm& form, QPoint at)
    {
        testinput::pointerTo(map_, at);
        forms_test::pumpFor(5);
        if (form.infoCoordText1.empty() || form.infoCoordText2.empty())
            return std::nullopt;
        return Reading{signedDegrees(form.infoCoordText1), signedDegrees(form.infoCoordText2)};
    }

    // The columns of the scale bar's ends, read off the map's picture: its white core, widened by
    // the core's inset.
    std::optional<std::pair<int, int>> barEnds() const
    {
        const QImage picture = map_->grab().toImage();
        const int y = picture.height() - kBarRise;
        int x = picture.width() - kBarRightMargin - kCoreInset - 1;
        if (qGray(picture.pixel(x, y)) < kBarCoreGrey)
            return std::nullopt;
        while (x > 0 && qGray(picture.pixel(x - 1, y)) >= kBarCoreGrey)
            --x;
        return std::make_pair(x - kCoreInset, picture.width() - kBarRightMargin);
    }

    static std::string mapBarLabel()
    {
        terrakit::EngineGuard lock(terrakit::sceneLock);
        return terrakit::scaleBarLabel.scaleBarText;
    }

    // The scale bar names the ground between its ends; the legend's bar takes the same metres a
    // pixel; the pointer reads the world (checkPointer).
    void checkReadouts(frmMainForm& form)
    {
        const std::string label = mapBarLabel();
        SCOPED_TRACE("bar " + label);
        const std::optional<std::pair<int, int>> ends = barEnds();
        ASSERT_TRUE(ends) << "the bar is drawn";
        const int y = map_->height() - kBarRise;
        const std::optional<Reading> left = readingAt(form, {ends->first, y});
        const std::optional<Reading> right = readingAt(form, {ends->second, y});
        ASSERT_TRUE(left && right) << "the ground under the bar's ends is read";
        const double ground = terrakit::wgs84GeodesicDistance(left->lat, left->lon, right->lat, right->lon);
        const double named = labelMetres(label);
        EXPECT_GT(named, 0);
        EXPECT_NEAR(named, ground, ground * kTolerance + labelRounding(label)) << "the ground between the bar's ends";

        const double perPixel = ground / (ends->second - ends->first);
        mapwright::frmScaleForm& legend = *mapwright::frmScale;
        const std::string legendLabel = legend.scalelabel.Caption();
        const double legendPixels = legend.ScaleWidth() - 10;
        const double legendGround = perPixel * legendPixels;
        EXPECT_NEAR(labelMetres(legendLabel), legendGround, legendGround * kTolerance + labelRounding(legendLabel))
            << "the legend's bar " << legendLabel << " over " << legendPixels << " pixels";

        checkPointer(form);
    }

    // The readouts at the map's quarters lie in the world, west to east; high above the middle
    // no latitude past 90.
    void checkPointer(frmMainForm& form)
    {
        const int w = map_->width(), h = map_->height();
        const std::optional<Reading> west = readingAt(form, {w / 4, h / 2});
        const std::optional<Reading> east = readingAt(form, {w * 3 / 4, h / 2});
        ASSERT_TRUE(west && east);
        for (const Reading& r : {*west, *east}) {
            EXPECT_LE(std::abs(r.lon), 180) << r.lon;
            EXPECT_LE(std::abs(r.lat), 90) << r.lat;
        }
        EXPECT_GT(eastOf(*west, *east), 0) << west->lon << " then " << east->lon << ": the pointer went east";

        // High above the middle: beyond the pole where the view is centred on one, no ground, so
        // no coordinate and no elevation of it; never a latitude past 90.
        const std::optional<Reading> high = readingAt(form, {w / 2, h / 8});
        if (high)
            EXPECT_LE(std::abs(high->lat), 90) << high->lat;
        else
            EXPECT_EQ(form.StatusBar1.SimpleText(), "Elevation = NO_DATA");
    }

    QWidget* map_ = nullptr;
};

TEST_F(WorldEdges, TheScaleBarsAndTheCoordinateReadTheGroundAtEveryEdgeAndZoom)
{
    const Place places[] = {
        {"across the 180th meridian",
            testing_support::readFile(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx")},
        {"at the north pole", waypointAt(90, 0)},
        {"at the south pole", waypointAt(-90, 0)},
        {"across a UTM zone boundary", rideEast(46.5, 5.98, 0.04)},
        {"at the equator and the prime meridian", rideEast(0, -0.02, 0.04)},
        {"at 46.5 degrees north", rideEast(46.5, 7.0, 0.04)},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        freshSettings();
        const std::string path = dir.file(std::string(place.name) + ".gpx");
        testing_support::writeFile(path, place.gpx);
        frmMainForm* form = open(path);
        form->menus()[MenuId::mnuScale].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
        ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << "as fitted";
        // The map dragged east by a little: the view moves west of where it was fitted.
        testinput::dragBy(map_, {map_->width() / 2, map_->height() / 2}, {kDragPixels, 0});
        forms_test::pumpFor(10);
        ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << "moved west";
        for (int notch = 1; notch <= 4; ++notch) {
            testinput::wheel(map_, -1);
            forms_test::pumpFor(10);
            ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << notch << " notches out";
        }
        forms::Unload(*form);
    }
}

// The legend's bar spans the ground at the latitude the map shows: a drag that takes the map a
// few degrees north, with no zoom, writes it anew, and it still matches the map's bar.
TEST_F(WorldEdges, TheShadingScaleBarFollowsTheMapDraggedNorth)
{
    freshSettings();
    const std::string path = dir.file("ride.gpx");
    testing_support::writeFile(path, rideEast(46.5, 7.0, 0.04));
    frmMainForm* form = open(path);
    form->menus()[MenuId::mnuScale].Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
    ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << "as fitted";
    constexpr int kNotchesOut = 10;
    for (int notch = 1; notch <= kNotchesOut; ++notch) {
        testinput::wheel(map_, -1);
        forms_test::pumpFor(10);
    }
    ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << "zoomed out";
    const std::string before = mapwright::frmScale->scalelabel.Caption();
    testinput::dragBy(map_, {map_->width() / 2, map_->height() / 4}, {0, map_->height() / 2});
    forms_test::pumpFor(10);
    EXPECT_NE(mapwright::frmScale->scalelabel.Caption(), before)
        << "the map went north, the ground a pixel spans shrank";
    ASSERT_NO_FATAL_FAILURE(checkReadouts(*form)) << "dragged north";
    forms::Unload(*form);
}

// The columns where the map's middle half of rows (where the ride runs, above the notice that the
// menu shows the tracks) differs between the map with its tracks and the map without them.
std::vector<bool> columnsDrawn(const QImage& with, const QImage& without)
{
    std::vector<bool> drawn(static_cast<size_t>(with.width()), false);
    for (int x = 0; x < with.width(); ++x)
        for (int y = with.height() / 4; y < with.height() * 3 / 4 && !drawn[static_cast<size_t>(x)]; ++y)
            drawn[static_cast<size_t>(x)] = with.pixel(x, y) != without.pixel(x, y);
    return drawn;
}

// The ride runs 0.2 degrees of longitude, half on either side of the meridian: fitted to the map,
// it is drawn from near the left edge to near the right, and centred on the file (a double press
// on its row, as "Center Map on File" does) so too.
TEST_F(WorldEdges, ARideAcrossTheDateLineIsDrawnWholeOnBothSides)
{
    frmMainForm* form = open(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx");
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    for (const char* how : {"as opened", "centred on the file"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "centred on the file") {
            testinput::wheel(map_, -3);
            // A double press on the file's row centres the map on it.
            auto* list = qobject_cast<QAbstractItemView*>(form->activeTracks.widget());
            ASSERT_NE(list, nullptr);
            const QRect row = list->visualRect(list->model()->index(0, 0));
            testinput::click(list->viewport(), row.center());
            testinput::doublePress(list->viewport(), row.center());
            forms_test::pumpFor(20);
        }
        const QImage with = map_->grab().toImage();
        if (keep)
            with.save(QString::fromStdString(std::string(keep) + "/date_line_ride " + how + ".png"));
        form->menus()[MenuId::mnuShowTracks].Click();
        forms_test::pumpFor(10);
        const QImage without = map_->grab().toImage();
        form->menus()[MenuId::mnuShowTracks].Click();
        forms_test::pumpFor(10);
        const std::vector<bool> drawn = columnsDrawn(with, without);
        const int w = with.width(), half = w / 2;
        // The fit leaves 25 pixels each side; the ride spans what its longitudes or its latitudes allow.
        const int inner = (w - 50) * 2 / 5;
        int left = 0, right = 0;
        for (int x = half - inner; x < half; ++x)
            left += drawn[static_cast<size_t>(x)];
        for (int x = half; x < half + inner; ++x)
            right += drawn[static_cast<size_t>(x)];
        EXPECT_GT(left, inner * 9 / 10) << "the ride west of the meridian, left of the middle";
        EXPECT_GT(right, inner * 9 / 10) << "the ride east of the meridian, right of the middle";
    }
}

// On a map laid out in UTM (no map shown: the grid of the view's zone), the pointer reads the
// world across the 180th meridian: fitted, moved and zoomed out.
TEST_F(WorldEdges, OnAMapLaidInUtmThePointerReadsWithinTheWorldAcrossTheDateLine)
{
    frmMainForm* form = open(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx");
    form->menus()[MenuId::mnuShowTiles].Click();
    forms_test::pumpFor(20);
    ASSERT_NO_FATAL_FAILURE(checkPointer(*form)) << "as fitted";
    testinput::dragBy(map_, {map_->width() / 2, map_->height() / 2}, {kDragPixels, 0});
    forms_test::pumpFor(10);
    ASSERT_NO_FATAL_FAILURE(checkPointer(*form)) << "moved west";
    testinput::dragBy(map_, {map_->width() / 2, map_->height() / 2}, {-2 * kDragPixels, 0});
    forms_test::pumpFor(10);
    ASSERT_NO_FATAL_FAILURE(checkPointer(*form)) << "moved east";
    for (int notch = 1; notch <= 4; ++notch) {
        testinput::wheel(map_, -1);
        forms_test::pumpFor(10);
        ASSERT_NO_FATAL_FAILURE(checkPointer(*form)) << notch << " notches out";
    }
    forms::Unload(*form);
}

// The pixels where two pictures differ.
struct Blot {
    int left = 0, right = -1;
    std::vector<int> top, bottom; // per column from left, the rows of its first and last pixel
};

Blot blotBetween(const QImage& with, const QImage& without)
{
    Blot blot;
    blot.left = with.width();
    for (int x = 0; x < with.width(); ++x)
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                blot.left = std::min(blot.left, x);
                blot.right = std::max(blot.right, x);
            }
    for (int x = blot.left; x <= blot.right; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        blot.top.push_back(top);
        blot.bottom.push_back(bottom);
    }
    return blot;
}

// How tall the blot stands over a third of its width, summed over the columns: the arrow's back
// is broad and its point narrow.
int heightOverThird(const Blot& blot, bool westThird)
{
    const int width = blot.right - blot.left + 1, third = width / 3;
    int sum = 0;
    for (int i = westThird ? 0 : width - third; i < (westThird ? third : width); ++i)
        if (blot.top[static_cast<size_t>(i)] >= 0)
            sum += blot.bottom[static_cast<size_t>(i)] - blot.top[static_cast<size_t>(i)] + 1;
    return sum;
}

// A ride of one step across a zone boundary gets one direction arrow, at its start: it points the
// way the ride runs, east or west, across the boundary of zones 31 and 32 and across the 180th
// meridian (zones 60 and 1). The arrow is what differs between the map with arrows and without.
TEST_F(WorldEdges, TheArrowOfAStepAcrossAZoneBoundaryPointsTheWayTheRideRuns)
{
    struct Ride {
        const char* name;
        double lat, lon, degrees;
    };
    const Ride rides[] = {
        {"east from zone 31 into 32", 46.5, 5.99, 0.02},
        {"west from zone 32 into 31", 46.5, 6.01, -0.02},
        {"east from zone 60 into 1", -17, 179.99, 0.02},
        {"west from zone 1 into 60", -17, -179.99, -0.02},
    };
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    for (const Ride& ride : rides) {
        SCOPED_TRACE(ride.name);
        freshSettings();
        const std::string path = dir.file(std::string(ride.name) + ".gpx");
        testing_support::writeFile(path, rideEast(ride.lat, ride.lon, ride.degrees, 1));
        frmMainForm* form = open(path);
        const QImage first = map_->grab().toImage();
        form->menus()[MenuId::mnuShowArrows].Click();
        forms_test::pumpFor(10);
        const QImage second = map_->grab().toImage();
        form->menus()[MenuId::mnuShowArrows].Click();
        forms_test::pumpFor(10);
        const bool arrowsFirst = form->menus()[MenuId::mnuShowArrows].Checked();
        const QImage& with = arrowsFirst ? first : second;
        if (keep)
            with.save(QString::fromStdString(std::string(keep) + "/arrow " + ride.name + ".png"));
        const Blot arrow = blotBetween(with, arrowsFirst ? second : first);
        ASSERT_GE(arrow.right - arrow.left, kSmallestArrow) << "an arrow is drawn";
        const int west = heightOverThird(arrow, true), east = heightOverThird(arrow, false);
        if (ride.degrees > 0)
            EXPECT_GT(west, east) << "broad at the west, pointing east";
        else
            EXPECT_GT(east, west) << "broad at the east, pointing west";
        forms::Unload(*form);
    }
}

// The box of ground a request names ("bbox=west,south,east,north", its commas as sent or
// escaped); none where it names none.
std::optional<std::array<double, 4>> requestedBox(const std::string& target)
{
    std::string lower = target;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.find("bbox=");
    if (at == std::string::npos)
        return std::nullopt;
    std::string box = lower.substr(at + 5, lower.find('&', at) - at - 5);
    for (size_t comma; (comma = box.find("%2c")) != std::string::npos;)
        box.replace(comma, 3, ",");
    std::array<double, 4> edges{};
    if (std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &edges[0], &edges[1], &edges[2], &edges[3]) != 4)
        return std::nullopt;
    return edges;
}

// A map server as the world's are: the one-colour tile for ground within the world, and "404 Not
// Found" for a box beyond the 180th meridian, where no map has ground.
terrakit::testing::Reply servedTile(const terrakit::testing::Request& request)
{
    const std::optional<std::array<double, 4>> box = requestedBox(request.target);
    if (box && ((*box)[0] < -180 || (*box)[2] > 180))
        return terrakit::testing::Reply::status(404, "Not Found");
    return terrakit::testing::Reply::ok(testing_support::plainPngTile(kServedTileSide, kServedTileColour), "image/png");
}

bool skyAtTop(const QImage& picture)
{
    for (int y = 0; y < kSkyRows; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFFu) != 0)
                return false;
    return true;
}

bool showsServedTile(const QImage& picture, QPoint at)
{
    const QRgb pixel = picture.pixel(at);
    return std::abs(qRed(pixel) - qRed(kServedTileColour)) <= kTileColourSlack &&
        std::abs(qGreen(pixel) - qGreen(kServedTileColour)) <= kTileColourSlack &&
        std::abs(qBlue(pixel) - qBlue(kServedTileColour)) <= kTileColourSlack;
}

// The map servers on 127.0.0.1 send the tiles of the world's ground: with the view's middle east of
// the 180th meridian and then west of it, the map shows their tiles at its left and right edges,
// where the view runs on past the meridian.
TEST_F(WorldEdges, TheMapShowsTilesOnBothSidesOfTheDateLine)
{
    terrakit::testing::HttpTestServer server{servedTile};
    testing_support::EngineServersOnLoopback servers{static_cast<uint16_t>(server.port())};
    ASSERT_NO_FATAL_FAILURE(downloadingOn());
    frmMainForm* form = open(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx");
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    struct Move {
        const char* name;
        int pixels;
    };
    const int quarter = map_->width() / 4;
    for (const Move& move : {Move{"middle east of the meridian", quarter}, Move{"middle west of it", -2 * quarter}}) {
        SCOPED_TRACE(move.name);
        testinput::dragBy(map_, {map_->width() / 2, map_->height() / 2}, {move.pixels, 0});
        const QPoint left(kTileColourSlack, map_->height() / 4), right(map_->width() - kTileColourSlack, left.y());
        const bool both = forms_test::pumpUntil(
            [&] {
                const QImage picture = map_->grab().toImage();
                return showsServedTile(picture, left) && showsServedTile(picture, right);
            },
            kTileBoundMs);
        const QImage picture = map_->grab().toImage();
        if (keep)
            picture.save(QString::fromStdString(std::string(keep) + "/tiles with the " + move.name + ".png"));
        EXPECT_TRUE(both) << "tiles at the left edge: " << showsServedTile(picture, left)
                          << ", at the right edge: " << showsServedTile(picture, right) << ", after "
                          << server.requestCount() << " requests";
    }
    forms::Unload(*form);
}

// The 3-D view of the ride across the 180th meridian: the pointer over the ground left and right
// of the middle reads the world.
TEST_F(WorldEdges, In3dThePointerReadsWithinTheWorldAcrossTheDateLine)
{
    frmMainForm* form = open(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx");
    form->menus()[MenuId::mnuToggle3D].action()->trigger();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return skyAtTop(map_->grab().toImage()); }, kBuildBoundMs))
        << "the 3-D view was never drawn";
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    if (keep)
        map_->grab().save(QString::fromStdString(std::string(keep) + "/date_line_ride in 3d.png"));
    int read = 0;
    for (int eighth = 1; eighth <= 7; ++eighth) {
        const std::optional<Reading> r = readingAt(*form, {map_->width() * eighth / 8, map_->height() * 3 / 4});
        if (!r)
            continue;
        ++read;
        EXPECT_LE(std::abs(r->lon), 180) << "at " << eighth << " eighths across";
    }
    EXPECT_GE(read, 2) << "the ground is read left and right";
    forms::Unload(*form);
}

} // namespace world_edges_engine_test
