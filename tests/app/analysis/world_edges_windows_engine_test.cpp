// The analysis windows on the real engine with a timed ride at each edge of the world: across the
// 180th meridian, over the north and the south pole, across a UTM zone boundary, over the equator
// at the prime meridian, and a ride at a middle latitude inside one zone to compare with. Each ride
// is 11 points 10 s apart climbing 50 m and coming down again; its middle step crosses the edge.
// Every window is opened as a user opens it, and its figures are read from its widgets (the
// cursor's and the rider's place from the engine's markers) and held against the WGS-84 geodesic
// between the ride's own points. The run window scores the ride, slowed to more than its two-minute
// window, against a twin of the same steps along a meridian inside one zone; the power window
// takes a power meter's export that rides along at the ride's ground speed.
#include <QAbstractItemView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/view/track_markers.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmPower.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/profile/frmProfile.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_reception.h"
#include "app/profile/profile_state.h"
#include "app/shell/engine_calls.h"
#include "app/shell/list_columns.h"

namespace {

using mapwright::frmMainForm;
using mapwright::MenuId;

constexpr double kFeet = 0.3048, kMile = 1609.344;
constexpr int kPoints = 11;
constexpr int kSecondsApart = 10;
// The run window scores two-minute windows: its ride goes at a third of the speed.
constexpr int kRunSecondsApart = 30;
// The step the edge lies in: from point 4 to point 5.
constexpr int kCrossingStep = 4;
// The ride climbs 10 m a step to its middle and comes down again; smoothed, the program's own
// method counts 28 m of it (92 ft), wherever the ride is.
constexpr const char* kOwnMethodClimb = "92 ft";
// A place within this of the step's line lies on it; a heading moved this far along comes this
// much nearer the step's end.
constexpr double kOnTheStep = 1.0, kHeadingProbe = 10.0, kHeadingSlack = 2.0;
// The UTM grid's scale error where these rides run.
constexpr double kGridScale = 0.002;
// Half the last digit of a distance in miles.
constexpr double kMilesRounding = 0.005 * kMile;

struct Fix {
    double lat, lon;
};

std::string gpxOf(const std::vector<Fix>& fixes, int secondsApart = kSecondsApart)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                       "<trk><name>edge</name><trkseg>\n";
    for (int i = 0; i < kPoints; ++i) {
        const int rise = std::min(i, kPoints - 1 - i);
        const int seconds = i * secondsApart;
        char line[300];
        std::snprintf(line, sizeof line,
            "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d</ele><time>2024-05-02T08:%02d:%02dZ</time></trkpt>\n",
            fixes[static_cast<size_t>(i)].lat, fixes[static_cast<size_t>(i)].lon, 100 + 10 * rise, seconds / 60,
            seconds % 60);
        body += line;
    }
    return body + "</trkseg></trk>\n</gpx>\n";
}

// Points a thousandth of a degree apart from (lat, lon) on, the edge half-way along the middle
// step.
std::vector<Fix> rideFrom(double lat, double lon, double northward, double eastward)
{
    std::vector<Fix> fixes;
    for (int i = 0; i < kPoints; ++i)
        fixes.push_back({lat + northward * i, std::remainder(lon + eastward * i, 360.0)});
    return fixes;
}

// Up the prime meridian to the pole and down the 180th on the other side; the middle step passes
// over the pole.
std::vector<Fix> overThePole(double hemisphere)
{
    std::vector<Fix> fixes;
    for (int i = 0; i < kPoints; ++i) {
        const double fromPole = 0.001 * std::fabs(i - (kCrossingStep + 0.5));
        fixes.push_back({hemisphere * (90 - fromPole), i <= kCrossingStep ? 0.0 : 180.0});
    }
    return fixes;
}

double stepMetres(const Fix& a, const Fix& b) { return terrakit::wgs84GeodesicDistance(a.lat, a.lon, b.lat, b.lon); }

double lengthOf(const std::vector<Fix>& fixes)
{
    double sum = 0;
    for (size_t i = 1; i < fixes.size(); ++i)
        sum += stepMetres(fixes[i - 1], fixes[i]);
    return sum;
}

// A ride of the same steps as `fixes` northward along the meridian of 7 degrees east from 46.5
// degrees north, inside one zone: each step's latitude found by a few secant steps on the geodesic.
std::vector<Fix> twinInsideOneZone(const std::vector<Fix>& fixes)
{
    constexpr double kTwinLon = 7.0, kMetresPerDegreeOfLatitude = 111'200;
    std::vector<Fix> twin = {{46.5, kTwinLon}};
    for (size_t i = 1; i < fixes.size(); ++i) {
        const Fix& from = twin.back();
        const double wanted = stepMetres(fixes[i - 1], fixes[i]);
        Fix to{from.lat + wanted / kMetresPerDegreeOfLatitude, kTwinLon};
        for (int pass = 0; pass < 4; ++pass)
            to.lat += (wanted - stepMetres(from, to)) / kMetresPerDegreeOfLatitude;
        twin.push_back(to);
    }
    return twin;
}

// A power meter's export riding along from the ride's start to a step past its end, one row a
// second at the ride's ground speed: "Minutes,Torq (N-m),Km/h,Watts,Km,Cadence,Hrate,ID".
std::string powerFileOf(const std::vector<Fix>& fixes)
{
    const int seconds = kPoints * kSecondsApart;
    const double kmh = lengthOf(fixes) / ((kPoints - 1) * kSecondsApart) * 3.6;
    std::string body = "Minutes,Torq (N-m),Km/h,Watts,Km,Cadence,Hrate,ID\n";
    for (int t = 0; t <= seconds; ++t) {
        char line[200];
        std::snprintf(line, sizeof line, "%.6f,0,%.4f,200,%.4f,85,140,0\n", t / 60.0, kmh, kmh * t / 3600);
        body += line;
    }
    return body;
}

struct Edge {
    const char* name;
    std::vector<Fix> fixes;
};

const std::vector<Edge>& edges()
{
    static const std::vector<Edge> all = {
        {"across the 180th meridian", rideFrom(-17, 179.9955, 0, 0.001)},
        {"over the north pole", overThePole(1)},
        {"over the south pole", overThePole(-1)},
        {"across a UTM zone boundary", rideFrom(46.5, 5.9955, 0, 0.001)},
        {"over the equator at the prime meridian", rideFrom(-0.0045, -0.0045, 0.001, 0.001)},
        {"at 46.5 degrees north inside one zone", rideFrom(46.5, 7.0, 0, 0.001)},
    };
    return all;
}

// The distance a figure names, in metres: "0.66 mi", "92 ft".
double metresOf(const std::string& text)
{
    size_t used = 0;
    const double number = std::stod(text, &used);
    const std::string unit = text.substr(used);
    return number * (unit.find("mi") != std::string::npos ? kMile : kFeet);
}
double mphOf(const std::string& text) { return std::stod(text); }

// The number after "name" and its "=" in a report of lines "name = number unit".
double reportFigure(const std::string& report, const std::string& name)
{
    const size_t at = report.find(name);
    if (at == std::string::npos)
        return NAN;
    const size_t equals = report.find('=', at);
    return equals == std::string::npos ? NAN : std::stod(report.substr(equals + 1));
}

// Metres of a place away from the line of a step, as the geodesic detour through it.
double offTheStep(const terrakit::TrackPoint& place, const Fix& a, const Fix& b)
{
    return stepMetres(a, {place.lat, place.lon}) + stepMetres({place.lat, place.lon}, b) - stepMetres(a, b);
}

// The place `metres` along a grid heading from a fix, on the grid of the fix's own zone.
Fix movedAlongHeading(const Fix& from, double heading, double metres)
{
    double northing = 0, easting = 0, lat = 0, lon = 0;
    int zone = 0;
    terrakit::latLongToUTM(terrakit::kWgs84Ellipsoid, from.lat, from.lon, northing, easting, zone);
    terrakit::UTMToLatLong(terrakit::kWgs84Ellipsoid, northing + metres * std::sin(heading),
        easting + metres * std::cos(heading), zone, lat, lon);
    return {lat, lon};
}

// Whether a marker stands on the step and is turned toward its end.
void expectOnTheStepTowardItsEnd(const terrakit::TrackPoint& marker, std::optional<double> heading, const Edge& edge)
{
    const Fix& a = edge.fixes[kCrossingStep];
    const Fix& b = edge.fixes[kCrossingStep + 1];
    EXPECT_TRUE(std::isfinite(marker.lat) && std::isfinite(marker.lon));
    EXPECT_LE(std::fabs(marker.lon), 180) << marker.lon;
    EXPECT_LT(offTheStep(marker, a, b), kOnTheStep)
        << "the marker at " << marker.lat << ", " << marker.lon << " lies off the step from " << a.lat << ", " << a.lon
        << " to " << b.lat << ", " << b.lon;
    double lat = 0, lon = 0;
    terrakit::UTMToLatLong(terrakit::kWgs84Ellipsoid, marker.northing, marker.easting, marker.zone, lat, lon);
    EXPECT_LT(stepMetres({lat, lon}, {marker.lat, marker.lon}), kOnTheStep) << "its grid place is its place";
    if (!heading)
        return;
    // The heading is the step's, on the grid of its start.
    const double after = stepMetres(movedAlongHeading(a, *heading, kHeadingProbe), b);
    EXPECT_NEAR(stepMetres(a, b) - after, kHeadingProbe, kHeadingSlack) << "the marker heads toward the step's end";
}

class WindowsAtTheEdges : public apptest::LoadedFilesOnEngine {
protected:
    frmMainForm* form_ = nullptr;

    void openRide(const Edge& edge, std::string& path)
    {
        openFile(std::string(edge.name) + ".gpx", gpxOf(edge.fixes), path);
    }

    // A ride written under `name`, dropped on the window and its row chosen, as the last row.
    void openFile(const std::string& name, const std::string& contents, std::string& path)
    {
        path = dir.file(name);
        testing_support::writeFile(path, contents);
        form_->dropFiles({path});
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !cell(form_, path, mapwright::colAvgSpeed).empty(); }))
            << "the list never showed the ride's figures";
        // The ride's row chosen, as the windows on one file take the chosen row.
        auto* rows = qobject_cast<QAbstractItemView*>(form_->activeTracks.widget());
        ASSERT_NE(rows, nullptr);
        const int count = form_->activeTracks.ListItems.Count();
        const QRect row = rows->visualRect(rows->model()->index(count - 1, 0));
        testinput::click(rows->viewport(), row.center());
    }

    void checkList(const Edge& edge, const std::string& path)
    {
        const double ground = lengthOf(edge.fixes);
        const double length = metresOf(cell(form_, path, mapwright::colLength));
        EXPECT_NEAR(length, ground, ground * kGridScale + kMilesRounding) << "the list's length";
        const double moving = (kPoints - 1) * kSecondsApart;
        const double average = mphOf(cell(form_, path, mapwright::colAvgSpeed));
        const double fastest = mphOf(cell(form_, path, mapwright::colMaxSpeed));
        EXPECT_NEAR(average, ground / moving * 3600 / kMile, 0.1 + average * kGridScale) << "the average speed";
        EXPECT_LE(average, fastest + 0.05);
        EXPECT_LT(fastest, ground / moving * 3600 / kMile * 1.1) << "no step faster than the steady ride";
        EXPECT_EQ(cell(form_, path, mapwright::colClimb), kOwnMethodClimb);
    }

    void checkProfile(const Edge& edge, const std::string& path)
    {
        mapwright::ShowTrackProfile(path, 0, -1);
        ASSERT_TRUE(mapwright::frmProfile->Visible());
        mapwright::frmProfileForm& profile = *mapwright::frmProfile;
        const double ground = lengthOf(edge.fixes);
        ASSERT_EQ(mapwright::ProfilePointCount, kPoints);
        for (int k = 1; k < kPoints; ++k)
            EXPECT_GT(mapwright::ProfilePoints[static_cast<size_t>(k)].Dist,
                mapwright::ProfilePoints[static_cast<size_t>(k - 1)].Dist)
                << "the distance axis runs forward at point " << k;
        EXPECT_NEAR(mapwright::ProfileTotalDistance, ground, ground * kGridScale) << "the distance axis's end";
        EXPECT_NEAR(metresOf(profile.distlabel.Caption()), ground, ground * kGridScale + kMilesRounding)
            << profile.distlabel.Caption();
        EXPECT_EQ(profile.climblabel.Caption(), std::string(kOwnMethodClimb));

        // The pointer on the chart half-way along the middle step: the cursor's marker on the map
        // stands on that step, turned along it.
        const double middle =
            (mapwright::ProfilePoints[kCrossingStep].Dist + mapwright::ProfilePoints[kCrossingStep + 1].Dist) / 2;
        const int x = static_cast<int>(std::lround((middle - mapwright::ProfileOffset) / mapwright::ProfileXScale));
        testinput::pointerTo(profile.picProfile.widget(), {x, profile.picProfile.widget()->height() / 2});
        forms_test::pumpFor(10);
        form_->GPS.widget()->repaint();
        terrakit::TrackPoint marker;
        double heading = 0;
        {
            terrakit::EngineGuard lock(terrakit::sceneLock);
            marker = terrakit::profileMarker.profileMarkerPos;
            heading = terrakit::profileMarker.profileMarkerHeading;
        }
        SCOPED_TRACE("the profile cursor's marker");
        expectOnTheStepTowardItsEnd(marker, heading, edge);
        forms::Unload(profile);
    }

    void checkClimbing()
    {
        form_->menus()[MenuId::cmdClimb].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmClimb));
        mapwright::frmClimbForm& climbing = *mapwright::frmClimb;
        std::istringstream lines(climbing.statstext.Text());
        bool found = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Mapwright:", 0) == 0) {
                found = true;
                EXPECT_NE(line.find(std::string(" ") + kOwnMethodClimb), std::string::npos) << line;
            }
            if (line.rfind("Straight GPS:", 0) == 0)
                EXPECT_NE(line.find(" 164 ft"), std::string::npos) << line << ": the 50 m the points climb";
        }
        EXPECT_TRUE(found) << climbing.statstext.Text();
        forms::Unload(climbing);
    }

    void checkLaps(const Edge& edge)
    {
        form_->menus()[MenuId::cmdLap].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmLap));
        mapwright::frmLapForm& laps = *mapwright::frmLap;
        apptest::typeOver(laps.distbox, "0.3");
        QTest::keyClick(laps.distbox.widget(), Qt::Key_Tab);
        forms_test::pumpFor(5);
        const int count = laps.laps.ListItems.Count();
        ASSERT_GE(count, 2) << "laps of 0.3 " << laps.unitcombo.Text();
        const double ground = lengthOf(edge.fixes);
        const double last = metresOf(laps.laps.ListItems(count).SubItems(1));
        EXPECT_NEAR(last, ground, ground * kGridScale + kMilesRounding) << "the last lap ends at the ride's length";
        const double steady = ground / ((kPoints - 1) * kSecondsApart) * 3600 / kMile;
        for (int i = 1; i <= count; ++i)
            EXPECT_NEAR(mphOf(laps.laps.ListItems(i).SubItems(3)), steady, steady * 0.05) << "the speed of lap " << i;
        forms::Unload(laps);
    }

    void checkMultiPlayback(const Edge& edge, const std::string& path)
    {
        form_->menus()[MenuId::cmdMultiPlay].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmMultiPlay));
        mapwright::frmMultiPlayForm& playback = *mapwright::frmMultiPlay;
        uint32_t now = 1000;
        playback.tickCount = [&now] { return now; };
        apptest::typeOver(playback.speedBox, "1");
        testinput::click(playback.PlayCmd.widget());
        // The window's own timer steps the playback by the clock's time.
        ASSERT_TRUE(forms_test::pumpUntil([&] { return playback.timeBox.Text() == "0:00:00"; }))
            << "the playback never started at the ride's start: " << playback.timeBox.Text();
        // Half-way along the middle step.
        now += static_cast<uint32_t>((kCrossingStep + 0.5) * kSecondsApart * 1000);
        ASSERT_TRUE(forms_test::pumpUntil([&] { return playback.timeBox.Text() == "0:00:45"; }))
            << "the playback never reached the middle step: " << playback.timeBox.Text();
        form_->GPS.widget()->repaint();
        terrakit::TrackPoint rider;
        int riders = 0;
        {
            terrakit::EngineGuard lock(terrakit::sceneLock);
            const terrakit::PlaybackMarkers& drawn = terrakit::playbackMarkers;
            for (size_t k = 0; k < static_cast<size_t>(drawn.playbackMarkerCount); ++k)
                if (drawn.playbackMarkerLayers[k]->path == path) {
                    rider = drawn.playbackMarkers[k];
                    ++riders;
                }
        }
        ASSERT_EQ(riders, 1) << "the ride's rider is drawn";
        SCOPED_TRACE("the playback's rider");
        expectOnTheStepTowardItsEnd(rider, std::nullopt, edge);
        testinput::click(playback.StopCmd.widget());
        forms::Unload(playback);
    }

    // The chosen ride closed as the user closes it, from its row's menu: the next window opened
    // reopens only what was open when the last one closed.
    void closeChosenRide()
    {
        const int before = form_->activeTracks.ListItems.Count();
        form_->menus()[MenuId::mnuRemoveSingle].Click();
        EXPECT_EQ(form_->activeTracks.ListItems.Count(), before - 1) << "the ride was closed";
    }

    // The run window's report on a ride alone in a main window of its own, scored as the user asks.
    std::string runReportAlone(const std::string& name, const std::string& contents)
    {
        form_ = startShown();
        std::string path;
        openFile(name, contents, path);
        const std::string report = runReport();
        closeChosenRide();
        forms::Unload(*form_);
        return report;
    }

    // The report of the run window opened on the chosen ride, its score asked for with the button.
    std::string runReport()
    {
        form_->menus()[MenuId::mnuAthlete].Click();
        EXPECT_TRUE(forms::IsFormLoaded(mapwright::frmAthlete));
        if (!forms::IsFormLoaded(mapwright::frmAthlete))
            return "";
        mapwright::frmAthleteForm& run = *mapwright::frmAthlete;
        testinput::click(run.cmdCompute.widget());
        EXPECT_TRUE(forms_test::pumpUntil([&] { return !run.results.Text().empty(); }))
            << "the run window never showed its score";
        const std::string report = run.results.Text();
        forms::Unload(run);
        return report;
    }

    // The ride slowed to a run and its twin inside one zone score alike: each window's power
    // comes from the ground speed of its steps.
    void checkRun(const Edge& edge)
    {
        const std::string atTheEdge =
            runReportAlone(std::string(edge.name) + " run.gpx", gpxOf(edge.fixes, kRunSecondsApart));
        const std::string inOneZone = runReportAlone(
            std::string(edge.name) + " twin.gpx", gpxOf(twinInsideOneZone(edge.fixes), kRunSecondsApart));
        for (const char* figure : {"Lactate Adj. Power", "Average Power", "KCal Expended"}) {
            const double there = reportFigure(atTheEdge, figure), here = reportFigure(inOneZone, figure);
            EXPECT_GT(here, 0) << figure << " of the twin: " << inOneZone;
            EXPECT_NEAR(there, here, here * 3 * kGridScale) << figure << ": " << atTheEdge << "\nthe twin's:\n"
                                                            << inOneZone;
        }
    }

    // A power meter's export at the ride's ground speed attached with no offset: the window's
    // mean error between the two speeds is the grid's scale error at most.
    void checkPower(const Edge& edge)
    {
        const std::string csv = dir.file(std::string(edge.name) + " power.csv");
        testing_support::writeFile(csv, powerFileOf(edge.fixes));
        form_->menus()[MenuId::mnuPower].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmPower));
        mapwright::frmPowerForm& power = *mapwright::frmPower;
        dialogs->files.push_back(forms::FileAnswer{{csv}});
        testinput::click(power.cmdBrowse.widget());
        ASSERT_EQ(power.pfilename.Text(), csv);
        apptest::typeOver(power.offsettext, "0");
        testinput::click(power.cmdAttach.widget());
        EXPECT_TRUE(prompts().empty()) << prompts().front();
        const double kmh = lengthOf(edge.fixes) / ((kPoints - 1) * kSecondsApart) * 3.6;
        const double error = std::stod(power.Label14.Caption());
        EXPECT_GE(error, 0) << power.Label14.Caption();
        EXPECT_LT(error, kmh * kGridScale + 0.01) << "the mean speed error (km/h) against " << kmh << " km/h";
        EXPECT_NE(power.timelabel.Caption().find("GPS elapsed time = 1:40"), std::string::npos)
            << power.timelabel.Caption();
        forms::Unload(power);
    }
};

TEST_F(WindowsAtTheEdges, EveryWindowReadsTheGroundOfARideAtEachEdgeOfTheWorld)
{
    const std::vector<std::pair<const char*, std::function<void(const Edge&, const std::string&)>>> windows = {
        {"the loaded-file list", [&](const Edge& e, const std::string& p) { checkList(e, p); }},
        {"the profile window", [&](const Edge& e, const std::string& p) { checkProfile(e, p); }},
        {"climbing analysis", [&](const Edge&, const std::string&) { checkClimbing(); }},
        {"lap analysis", [&](const Edge& e, const std::string&) { checkLaps(e); }},
        {"multi-track playback", [&](const Edge& e, const std::string& p) { checkMultiPlayback(e, p); }},
        // Last: the power window marks the ride as having power.
        {"power analysis", [&](const Edge& e, const std::string&) { checkPower(e); }},
    };
    for (const Edge& edge : edges()) {
        SCOPED_TRACE(edge.name);
        // Each ride alone in a window of its own: the playback takes every loaded ride.
        form_ = startShown();
        std::string path;
        ASSERT_NO_FATAL_FAILURE(openRide(edge, path));
        for (const auto& [window, check] : windows) {
            SCOPED_TRACE(window);
            check(edge, path);
        }
        // Its power attached, the ride asks to be saved on closing: not kept.
        boxes->answer(forms::vbNo);
        closeChosenRide();
        forms::Unload(*form_);
        EXPECT_EQ(prompts(), std::vector<std::string>{"Save changes to " + path + "?"});
        boxes->clear();
        SCOPED_TRACE("run analysis, each ride in a window of its own");
        checkRun(edge);
    }
}

} // namespace
