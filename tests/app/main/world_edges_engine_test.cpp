// The map and its readouts on the real engine where the world has edges: a ride across the 180th
// meridian, the north and the south pole, a UTM zone boundary, the equator at the prime meridian
// and a middle latitude, each opened as a user opens a file, on the maps of a fresh start (laid
// out in degrees). The ride is drawn whole on both sides of the meridian; the scale bar names the
// ground distance between its two ends, measured with the engine's geodesic from the coordinates
// the info bar reads there; the Shading Scale window's bar takes the same ground measure; the
// pointer's coordinate lies in the world and follows the pointer, as fitted, moved and zoomed out
// with the wheel. With MW_SCREENSHOT_DIR naming a folder the map across the meridian is kept there
// ("date_line_ride as opened.png", "date_line_ride centred on the file.png").
#include <QAbstractItemView>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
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

// A short ride east from (lat, lon) over `degrees` of longitude.
std::string rideEast(double lat, double lon, double degrees)
{
    std::string body = "<trk><trkseg>\n";
    for (int i = 0; i <= 10; ++i)
        body += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon + degrees * i / 10) +
            "\"></trkpt>\n";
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
    // pixel; the readouts at the map's quarters lie in the world, west to east.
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

} // namespace world_edges_engine_test
