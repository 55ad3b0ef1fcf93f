// The profile records the window gets from the real engine: the valley ride (gpsbabel made it,
// see profile_under_xvfb_test.cpp) opened as the track menu opens it, each record read against the
// ride's points as an XML reader finds them in the file. Also that the control's event texts,
// which it rewrites from one event to the next, never change under a handler that is still running.
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/profile/profile_fixture.h"

#include "app/main/frmMain.h"
#include "app/profile/profile_reception.h"
#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace {

using mapwright::ProfilePoint;
using mapwright::ProfilePoints;

const std::string kValleyRide = std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/valley-ride.gpx";

struct RidePoint {
    double lat = 0, lon = 0, ele = 0;
    int64_t time = 0;
    int hr = 0;
};

std::vector<RidePoint> readRide(const std::string& path)
{
    std::vector<RidePoint> points;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"trkpt") {
            points.push_back({xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble()});
        } else if (!points.empty() && name == u"ele") {
            points.back().ele = xml.readElementText().toDouble();
        } else if (!points.empty() && name == u"time") {
            points.back().time = QDateTime::fromString(xml.readElementText(), Qt::ISODate).toSecsSinceEpoch();
        } else if (!points.empty() && name == u"hr") {
            points.back().hr = xml.readElementText().toInt();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return points;
}

// The time as the C library's ctime writes it in local time, without its line end.
std::string localTimeText(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

// Metres between two points on a sphere of the earth's mean radius: the engine measures on its
// own projection, so steps agree to within a fraction of a percent.
double haversineMetres(const RidePoint& a, const RidePoint& b)
{
    constexpr double kEarthRadius = 6371008.8, kRadians = M_PI / 180;
    const double dLat = (b.lat - a.lat) * kRadians, dLon = (b.lon - a.lon) * kRadians;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(a.lat * kRadians) * std::cos(b.lat * kRadians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::asin(std::sqrt(h));
}

// The elevation the chart shows: the mean over the point and up to two neighbours each side, of
// the elevations as the engine keeps them (single precision).
double smoothedElevation(const std::vector<RidePoint>& ride, size_t i)
{
    const size_t from = i >= 2 ? i - 2 : 0, to = std::min(ride.size() - 1, i + 2);
    double sum = 0;
    for (size_t k = from; k <= to; ++k)
        sum += static_cast<float>(ride[k].ele);
    return sum / static_cast<double>(to - from + 1);
}

class ProfileReception : public apptest::ProfileOnTheEngine { };

TEST_F(ProfileReception, EveryRecordHoldsItsPointAndTheRunningValuesUpToIt)
{
    const std::vector<RidePoint> ride = readRide(kValleyRide);
    ASSERT_EQ(ride.size(), 240u);
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kValleyRide));
    // The ride goes at 4.8 km/h give or take a little: opened again with the median of its steps'
    // speeds as the slowest moving one, about half of them count as stopped.
    std::vector<double> speeds;
    for (size_t i = 1; i < ProfilePoints.size() - 1; ++i)
        speeds.push_back((ProfilePoints[i].Dist - ProfilePoints[i - 1].Dist) /
            static_cast<double>(ProfilePoints[i].Time - ProfilePoints[i - 1].Time));
    std::nth_element(speeds.begin(), speeds.begin() + speeds.size() / 2, speeds.end());
    mapwright::MinSpeed = speeds[speeds.size() / 2] * 3.6;
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kValleyRide));

    ASSERT_EQ(mapwright::ProfilePointCount, 240);
    ASSERT_EQ(ProfilePoints.size(), 241u);
    // The first point's heart rate is its own average and maximum; the running ones start after it.
    double climb = 0, descent = 0, moving = 0, hrSum = 0, hrMax = 0, stopped = 0;
    for (size_t i = 0; i < ride.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const ProfilePoint& p = ProfilePoints[i];
        const RidePoint& r = ride[i];
        EXPECT_NEAR(p.Ele, smoothedElevation(ride, i), 1e-9);
        EXPECT_EQ(p.Time, r.time);
        EXPECT_EQ(mapwright::ProfileTimeText(i), localTimeText(r.time));
        EXPECT_EQ(p.HeartRate, r.hr);
        if (i == 0) {
            EXPECT_EQ(p.Dist, 0);
            EXPECT_EQ(p.AvgHeartRate, r.hr);
            EXPECT_EQ(p.MaxHeartRate, r.hr);
        } else {
            const ProfilePoint& q = ProfilePoints[i - 1];
            const double step = haversineMetres(ride[i - 1], r);
            EXPECT_NEAR(p.Dist - q.Dist, step, 0.005 * step + 1e-6);
            const double dt = static_cast<double>(p.Time - q.Time);
            if (dt == 0 || (p.Dist - q.Dist) / dt > mapwright::MinSpeed * (1000.0 / 3600.0)) {
                (p.Ele > q.Ele ? climb : descent) += std::abs(p.Ele - q.Ele);
                moving += dt;
            } else {
                ++stopped;
            }
            hrSum += r.hr;
            hrMax = std::max<double>(hrMax, r.hr);
            EXPECT_NEAR(p.AvgHeartRate, hrSum / static_cast<double>(i), 1e-9);
            EXPECT_EQ(p.MaxHeartRate, hrMax);
        }
        EXPECT_NEAR(p.ClimbSoFar, climb, 1e-9);
        EXPECT_NEAR(p.DescentSoFar, descent, 1e-9);
        EXPECT_EQ(p.MovingTimeSoFar, moving);
        EXPECT_EQ(p.Cadence, 255); // none recorded: the control's no-reading value, kept as sent
    }
    EXPECT_GT(stopped, 0);
    EXPECT_GT(moving, 0);
    const ProfilePoint& spare = ProfilePoints[240];
    EXPECT_EQ(spare.Ele, 0);
    EXPECT_EQ(spare.Dist, 0);
    EXPECT_EQ(spare.Time, 0);
    EXPECT_TRUE(mapwright::ProfileTimeText(240).empty());
    EXPECT_EQ(mapwright::ProfileTotalDistance, ProfilePoints[239].Dist);
}

// The control writes an event's texts into strings it keeps for the next event. A handler that
// calls the control, which fires another event with texts meanwhile, must still read its own.
TEST_F(ProfileReception, AnEventFiredInsideAHandlerLeavesTheHandlersTextsAsTheyCame)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    mapwright::ControlEvents& events = mapwright::MainWindow()->events();
    std::vector<std::string> nested;
    events.replace(
        mapwright::ControlEvent::returnLayerProp, [&](const mapwright::EventArgs& a) { nested.push_back(a.text(4)); });
    const std::string ride = dir.file("valley-ride.gpx");
    std::vector<std::string> seen, after;
    events.replace(mapwright::ControlEvent::ReturnProfile, [&](const mapwright::EventArgs& a) {
        if (a.i4(0) >= 0 && a.i4(0) < 3) {
            seen.push_back(a.text(4));
            mapwright::CallControl("getLayerProps", {mapwright::TextArg(ride), mapwright::I2Arg(0)});
            after.push_back(a.text(4));
        }
        mapwright::GPS_ReturnProfile(a);
    });
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kValleyRide));

    ASSERT_EQ(nested.size(), 3u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(nested[0], seen[0]);
    EXPECT_EQ(after, seen);
    EXPECT_EQ(seen[0], localTimeText(readRide(kValleyRide)[0].time));
    EXPECT_EQ(mapwright::ProfileTimeText(1), seen[1]);
}

// The window closed and the profile asked for again: the window loaded for it draws the chart
// and the overview strip once, of the new samples, not first the last profile unseen (the strip
// then at each size the window passes through as it loads). Asked for a file that is not loaded,
// no samples come and the profile shown stays drawable.
TEST_F(ProfileReception, AProfileAskedForAgainDrawsOnlyItsOwnChart)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kValleyRide));
    EXPECT_EQ(mapwright::frmProfile->StripDrawings, 1);
    forms::Unload(*mapwright::frmProfile);
    ASSERT_NO_FATAL_FAILURE(openProfileOf(kValleyRide));
    EXPECT_EQ(mapwright::frmProfile->ChartDrawings, 1);
    EXPECT_EQ(mapwright::frmProfile->StripDrawings, 1);

    mapwright::ShowTrackProfile(dir.file("not-loaded.gpx"), 0, -1);
    EXPECT_TRUE(mapwright::ProfileReady);
    mapwright::frmProfile->TypeCombo.ListIndex(mapwright::kShadingVertical);
    EXPECT_EQ(mapwright::frmProfile->ChartDrawings, 2);
}

} // namespace
