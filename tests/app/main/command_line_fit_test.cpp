// The file named on the command line, opened with the real engine as the program starts: once the
// window is shown the whole track lies in the middle of the map, filling most of it along the
// track's longer side (the track is where the map exported with it and without it differ). The
// fit is made while the window loads, so it must use the map's laid-out size, not the size the
// map had before it was laid out.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/port/numbers.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"

#include "app/shell/app_records.h"
#include "app/shell/control_call.h"

namespace command_line_fit_test {

// A fit leaves 25 pixels each side of the box; a track is drawn a few pixels wide.
constexpr double kLeastFilledShare = 0.7;
constexpr double kCentreTolerance = 0.1;

// Where two pictures of one view differ: what the track (and its name) put on the map.
QRect differingBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

std::string straightTrack(double lat0, double lon0, double lat1, double lon1)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><trkseg>\n";
    constexpr int kSteps = 10;
    for (int i = 0; i <= kSteps; ++i)
        gpx += "<trkpt lat=\"" + std::to_string(lat0 + (lat1 - lat0) * i / kSteps) + "\" lon=\"" +
            std::to_string(lon0 + (lon1 - lon0) * i / kSteps) + "\"><ele>" + std::to_string(400 + 10 * i) +
            "</ele></trkpt>\n";
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

class CommandLineFit : public apptest::MainWindowOnEngine {
protected:
    // The view at the window's own size, as it is drawn there.
    QImage exported(const std::string& path)
    {
        EXPECT_EQ(mapwright::CallControl("exportView",
                      {mapwright::TextArg(path), mapwright::I4Arg(0), mapwright::I4Arg(0), mapwright::I4Arg(0),
                          mapwright::I4Arg(0), mapwright::I2Arg(-1), mapwright::I4Arg(0), mapwright::I4Arg(0),
                          mapwright::I4Arg(-1), mapwright::I4Arg(0)}),
            0);
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
            QImage(QString::fromStdString(path))
                .save(QString::fromStdString(
                    std::string(keep) + "/command-line-fit-" + std::filesystem::path(path).filename().string()));
        return QImage(QString::fromStdString(path));
    }
};

TEST_F(CommandLineFit, TheWholeTrackFillsTheShownMap)
{
    struct Row {
        const char* what;
        double lat0, lon0, lat1, lon1;
        bool northSouth;
    };
    for (const Row& row :
        {Row{"due north", 47.0, 8.0, 47.1, 8.0, true}, Row{"due east", 47.0, 8.0, 47.0, 8.3, false}}) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file(std::string(row.what) + ".gpx");
        testing_support::writeFile(path, straightTrack(row.lat0, row.lon0, row.lat1, row.lon1));
        mapwright::startOptions().arguments = {path};

        mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
        ASSERT_TRUE(main->IsLoaded());
        main->Show();
        forms_test::pumpFor(20);
        // The map as shown, with the track and without it.
        const QImage withTrack = exported(dir.file(std::string(row.what) + " with track.png"));
        mapwright::CallControl("setShowTracks", {mapwright::BoolArg(false)});
        const QImage without = exported(dir.file(std::string(row.what) + " without.png"));
        ASSERT_EQ(withTrack.size(), QSize(main->GPS.widget()->width(), main->GPS.widget()->height()));
        const QRect box = differingBox(withTrack, without);
        ASSERT_FALSE(box.isEmpty()) << "no track drawn on the map";
        const double along =
            row.northSouth ? double(box.height()) / withTrack.height() : double(box.width()) / withTrack.width();
        EXPECT_GT(along, kLeastFilledShare) << "track box " << box.width() << " x " << box.height() << " of "
                                            << withTrack.width() << " x " << withTrack.height();
        const QPointF offCentre = QPointF(box.center()) - QPointF(withTrack.width() / 2.0, withTrack.height() / 2.0);
        if (row.northSouth)
            EXPECT_LT(std::abs(offCentre.y()), kCentreTolerance * withTrack.height());
        else
            EXPECT_LT(std::abs(offCentre.x()), kCentreTolerance * withTrack.width());
        forms::Unload(*main);
        std::filesystem::remove(iniPath);
        apptest::registerEngineControl(iniPath);
    }
}

// Twelve waypoints a metre or so apart, in three rows over 6 m: the file has no track.
std::string waypointCluster(double lat0, double lon0)
{
    constexpr double kMetresPerDegreeLat = 111320.0;
    const double metresPerDegreeLon = kMetresPerDegreeLat * std::cos(lat0 * M_PI / 180);
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < 12; ++i) {
        const double east = 1.5 * (i % 4), north = 2.0 * (i / 4);
        gpx += "<wpt lat=\"" + port::cformat("%.8f", lat0 + north / kMetresPerDegreeLat) + "\" lon=\"" +
            port::cformat("%.8f", lon0 + east / metresPerDegreeLon) + "\"><name>P" + std::to_string(i + 1) +
            "</name></wpt>\n";
    }
    return gpx + "</gpx>\n";
}

TEST_F(CommandLineFit, AWaypointOnlyFileOfAFewMetresShowsEveryWaypointInTheMiddle)
{
    const std::string path = dir.file("cluster.gpx");
    testing_support::writeFile(path, waypointCluster(47.0, 8.0));
    mapwright::startOptions().arguments = {path};
    mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(main->IsLoaded());
    main->Show();
    forms_test::pumpFor(20);
    const QImage withWaypoints = exported(dir.file("cluster with waypoints.png"));
    mapwright::CallControl("setShowWaypoints", {mapwright::BoolArg(false)});
    const QImage without = exported(dir.file("cluster without.png"));
    const QRect box = differingBox(withWaypoints, without);
    ASSERT_FALSE(box.isEmpty()) << "no waypoint drawn on the map at " << main->infoScaleText;
    const QPointF offCentre =
        QPointF(box.center()) - QPointF(withWaypoints.width() / 2.0, withWaypoints.height() / 2.0);
    EXPECT_LT(std::abs(offCentre.x()), kCentreTolerance * withWaypoints.width()) << main->infoScaleText;
    EXPECT_LT(std::abs(offCentre.y()), kCentreTolerance * withWaypoints.height()) << main->infoScaleText;
    forms::Unload(*main);
}

} // namespace command_line_fit_test
