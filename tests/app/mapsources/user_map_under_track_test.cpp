// The real engine drawing a user map calibrated by three points under a GPX track: the map's
// colour fills the view around the track, and the track's own pixels cross it drawn over it.
// With MW_MAPSOURCES_SHOTS naming a folder the map is saved there as a PNG; under Xvfb
// (QT_QPA_PLATFORM=xcb, MW_XVFB_FBDIR naming the -fbdir folder) the picture comes from the
// server's framebuffer, as the screen shows it.
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/xvfb_support.h"

#include "app/mapsources/frmUserMaps.h"
#include "app/shell/control_call.h"

namespace user_map_under_track_test {

using apptest::MainWindowTest;

constexpr int kPatienceMs = 120000;
// The track runs west to east along one latitude; the map reaches well past it on every side.
constexpr double kTrackLat = 35.2, kTrackWest = -111.66, kTrackEast = -111.64;
constexpr double kMapHalfHeight = 0.02, kMapHalfWidth = 0.03;
constexpr int kMapWidth = 600, kMapHeight = 400;
// The scanned map's colour: a magenta no map tile, track or label of the view has.
const QColor kMapColour(200, 40, 200);

// A pixel of the user map as drawn: its magenta, whatever it is blended with.
bool mapColoured(QRgb p)
{
    return qRed(p) > 120 && qBlue(p) > 120 && qGreen(p) + 60 < qRed(p) && std::abs(qRed(p) - qBlue(p)) < 50;
}

std::string trackGpx()
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>Along the map</name><trkseg>\n";
    constexpr int kSteps = 20;
    for (int i = 0; i <= kSteps; ++i) {
        const double lon = kTrackWest + (kTrackEast - kTrackWest) * i / kSteps;
        gpx += "<trkpt lat=\"" + std::to_string(kTrackLat) + "\" lon=\"" + std::to_string(lon) +
            "\"><ele>2100</ele><time>2020-06-01T10:" + (i < 10 ? "0" : "") + std::to_string(i) +
            ":00Z</time></trkpt>\n";
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

// What the screen shows of the map: the framebuffer under Xvfb, else the control's own drawing.
QImage shownMap(QWidget* map)
{
    if (std::getenv("MW_XVFB_FBDIR") && QGuiApplication::platformName() == "xcb") {
        const QImage screen = xvfbtest::framebufferNow();
        if (!screen.isNull())
            return screen.copy(QRect(map->mapToGlobal(QPoint(0, 0)), map->size()));
    }
    return map->grab().toImage();
}

struct Crossing {
    int mapAbove = 0, track = 0, mapBelow = 0;
};

// Down the middle column: map pixels, then the track's pixels, then map pixels again.
Crossing crossingAt(const QImage& picture, int column)
{
    Crossing c;
    int y = picture.height() / 4;
    const int bottom = picture.height() * 3 / 4;
    for (; y < bottom && mapColoured(picture.pixel(column, y)); ++y)
        ++c.mapAbove;
    for (; y < bottom && !mapColoured(picture.pixel(column, y)); ++y)
        ++c.track;
    for (; y < bottom && mapColoured(picture.pixel(column, y)); ++y)
        ++c.mapBelow;
    return c;
}

class UserMapUnderTrack : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        apptest::registerEngineControl(iniPath);
    }
    void TearDown() override
    {
        mapwright::UserMapCount = 0;
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
};

TEST_F(UserMapUnderTrack, TheCalibratedMapLiesUnderTheTrack)
{
    QImage scan(kMapWidth, kMapHeight, QImage::Format_RGB32);
    scan.fill(kMapColour);
    const std::string scanPath = dir.file("park plan.png");
    ASSERT_TRUE(scan.save(QString::fromStdString(scanPath)));
    const std::string gpxPath = dir.file("along the map.gpx");
    testing_support::writeFile(gpxPath, trackGpx());
    mapwright::startOptions().arguments = {gpxPath};

    mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
    ASSERT_TRUE(main->IsLoaded());
    main->Show();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return mapwright::FindLayerIndex(gpxPath) >= 0; }, kPatienceMs));

    mapwright::frmUserMaps->Show(forms::vbModeless, main);
    mapwright::frmUserMaps->addPickedImage(scanPath);
    ASSERT_EQ(mapwright::UserMapCount, 1);
    mapwright::frmUserMaps->Hide();
    // Three corners of the scan tied to places, as the user sets them by clicking.
    const struct {
        int16_t x, y;
        double lat, lon;
    } ties[3] = {
        {0, 0, kTrackLat + kMapHalfHeight, (kTrackWest + kTrackEast) / 2 - kMapHalfWidth},
        {kMapWidth, 0, kTrackLat + kMapHalfHeight, (kTrackWest + kTrackEast) / 2 + kMapHalfWidth},
        {0, kMapHeight, kTrackLat - kMapHalfHeight, (kTrackWest + kTrackEast) / 2 - kMapHalfWidth},
    };
    for (int16_t k = 0; k < 3; ++k)
        EXPECT_EQ(mapwright::CallControl("setCalibrationPoint",
                      {mapwright::TextArg(scanPath), mapwright::I2Arg(ties[k].x), mapwright::I2Arg(ties[k].y),
                          mapwright::R8Arg(ties[k].lat), mapwright::R8Arg(ties[k].lon), mapwright::I2Arg(k)}),
            0);
    mapwright::CallControl("forcepaint", {mapwright::BoolArg(true)});

    QWidget* map = main->GPS.widget();
    const int column = map->width() / 2;
    QImage picture;
    const bool drawn = forms_test::pumpUntil(
        [&] {
            picture = shownMap(map);
            const Crossing c = crossingAt(picture, column);
            return c.mapAbove > 10 && c.track > 0 && c.mapBelow > 10;
        },
        kPatienceMs);
    if (const char* folder = std::getenv("MW_MAPSOURCES_SHOTS"))
        picture.save(QString::fromStdString(std::string(folder) + "/user-map-under-track.png"));
    ASSERT_TRUE(drawn) << "no map above and below the track in the middle column";
    const Crossing c = crossingAt(picture, column);
    // The track is a line, a few pixels wide, in colours of its own.
    EXPECT_LE(c.track, 12);
    const QRgb onTrack = picture.pixel(column, picture.height() / 4 + c.mapAbove + c.track / 2);
    EXPECT_FALSE(mapColoured(onTrack));
    // The map fills the view around the track.
    int mapPixels = 0, all = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4, ++all)
            mapPixels += mapColoured(picture.pixel(x, y));
    EXPECT_GT(mapPixels * 10, all * 7) << mapPixels << " of " << all;
}

} // namespace user_map_under_track_test
