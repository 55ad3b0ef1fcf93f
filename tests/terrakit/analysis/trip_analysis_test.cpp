// The batch trip analysis on visitors' recordings walking between two gates past a lake: where
// trips start and end, the locations visited and the two tables and the log it writes.
#include "terrakit/analysis/trip_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/display_settings.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/analysis/race_course_fixture.h"

namespace terrakit {
namespace {

using testing::pointAt;
using testing::trackOf;

// Halfway between the two longitudes of each band, so a walk along it crosses the bands well away
// from their sides.
constexpr double kMeridianLon = -111.0005;
// 22:13:20 in UTC; the clock times expected in the tables are this plus the seconds walked.
constexpr int64_t kT0 = 1700000000;

// Along the meridian kMeridianLon: the gate (32.000-32.001), a road (32.002-32.003), the lake
// (32.004-32.005) and the north gate (32.010-32.011).
Track band(const char* name, double south, double north, const char* comment = "")
{
    // The four corners are not closed: the side from the last back to the first is left to the
    // code that uses the track as a polygon.
    Track t =
        trackOf({pointAt(south, -111.001), pointAt(south, -111.0), pointAt(north, -111.0), pointAt(north, -111.001)});
    t.name = name;
    t.cmt = comment;
    return t;
}

constexpr double kGate = 32.0005, kLake = 32.0045, kNorthGate = 32.0105, kOutside = 31.995;

// A visitor's recording, a point every 10 s.
class Walk {
public:
    explicit Walk(double lat) : lat_(lat) { }
    Walk& stay(int seconds)
    {
        for (int s = 0; s < seconds; s += 10)
            add();
        return *this;
    }
    Walk& go(double toLat, int seconds)
    {
        // Whole steps only: less than 10 s adds no point and doesn't move the walker. The starting
        // latitude is kept apart because lat_ changes inside the loop.
        const int steps = seconds / 10;
        const double from = lat_;
        for (int k = 1; k <= steps; ++k) {
            lat_ = from + (toLat - from) * k / steps;
            add();
        }
        return *this;
    }
    // The time the next point would get, 10 s after the last one recorded.
    int64_t now() const { return time_; }
    Layer layer(const char* file) const
    {
        Layer l;
        initLayer(l);
        l.fileName = file;
        l.tracks.push_back(trackOf(points_));
        return l;
    }

private:
    void add()
    {
        points_.push_back(pointAt(lat_, kMeridianLon, time_));
        time_ += 10;
    }
    double lat_;
    int64_t time_ = kT0;
    std::vector<TrackPoint> points_;
};

class TripAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected tables hold clock times, so the zone is fixed for the test. The old value
        // is copied before setenv replaces it; an unset and an empty TZ are both put back as
        // unset.
        savedTz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        tzset();
        for (Layer* l : {&locations, &intercepts, &network, &access})
            initLayer(*l);
        // The order gives the numbers that the tests compare: exitOrigin 0 is Gate and 1 is North
        // Gate.
        intercepts.tracks = {band("Gate", 32.000, 32.001), band("North Gate", 32.010, 32.011)};
        locations.tracks = {band("Lake", 32.004, 32.005)};
        access.tracks = {band("Road", 32.002, 32.003, "Access")};
    }
    void TearDown() override
    {
        displaySettings.unitSystem = UnitsStatute;
        if (savedTz_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedTz_.c_str(), 1);
        tzset();
    }
    // Analyses the recordings and reads back the three outputs, whose writers have to be committed
    // first. A failed ASSERT ends this function but not the test that called it, which then goes
    // on with the earlier texts.
    void run(std::vector<Layer> recordings)
    {
        port::SafeFileWriter log(dir.file("logfile.txt")), statout(dir.file("statout.csv")),
            routes(dir.file("triproutes.csv"));
        ASSERT_EQ(
            AnalyzeTrips({&log, &statout, &routes}, false, {locations, intercepts, network, access}, recordings), 0);
        ASSERT_TRUE(log.commit() && statout.commit() && routes.commit());
        logText = testing_support::readFile(dir.file("logfile.txt"));
        statoutText = testing_support::readFile(dir.file("statout.csv"));
        routesText = testing_support::readFile(dir.file("triproutes.csv"));
    }
    Layer locations, intercepts, network, access;
    testing_support::TempDir dir;
    std::string logText, statoutText, routesText, savedTz_;
};

TEST_F(TripAnalysis, WhereTripsStartAndEnd)
{
    struct Row {
        const char* name;
        Walk walk;
        int64_t start, end; // seconds after kT0; 0: none
        int exit;
        const char* logged;
    };
    auto gateToNorth = [] { return Walk(kGate).stay(60).go(kLake, 300).stay(200).go(kNorthGate, 400).stay(60); };
    // The start is the first point past the gate's side. In the first row the last leg begins at
    // 160 s and adds 1/6000 of a degree per step: the third step only reaches the side at 32.001,
    // the fourth, at 190 s, is beyond it. In the second row the return to the gate cancels the
    // first departure, and the last leg gives 190 again. In the third the way to the lake is
    // outside on its fourth step, at 60 s.
    std::vector<Row> rows;
    // Starts outside, enters the gate, leaves it for good.
    rows.push_back(
        {"entering a gate first", Walk(kOutside).go(kGate, 100).stay(60).go(kNorthGate, 600), 190, 0, 1, ""});
    // Out of the gate for 90 s, back in, then out for good.
    rows.push_back({"a short excursion",
        Walk(kGate).stay(30).go(31.9985, 40).stay(20).go(kGate, 40).stay(30).go(kNorthGate, 600), 190, 0, 1, ""});
    // Back at the gate, waiting three minutes there.
    rows.push_back({"a wait back at the gate", Walk(kGate).stay(30).go(kLake, 300).go(kGate, 300).stay(200), 60, 0, 0,
        "walk.gpx ended at same intercept, cropping "});
    rows.push_back({"never at a gate", Walk(kOutside).go(31.99, 300), 0, 0, -1,
        "invalid due to not entering an intercept polygon."});
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        run({row.walk.layer("walk.gpx")});
        ASSERT_EQ(trips.size(), 1u);
        const TripRecord& r = trips[0];
        // A start of 0 means none and stays 0 instead of becoming an offset from kT0.
        EXPECT_EQ(r.startTime ? r.startTime - kT0 : 0, row.start);
        if (row.exit >= 0) {
            EXPECT_LT(r.endTime, row.walk.now() - 10) << "the end is before the recording's last point";
        }
        EXPECT_EQ(r.exitOrigin, row.exit);
        EXPECT_NE(logText.find(row.logged), std::string::npos) << logText;
    }
    // The north gate reached in the middle ends the trip there.
    run({gateToNorth().layer("through.gpx")});
    EXPECT_EQ(trips[0].exitOrigin, 1);
    EXPECT_EQ(trips[0].access, 0);
    EXPECT_EQ(trips[0].tripTime, trips[0].endTime - trips[0].startTime);
}

TEST_F(TripAnalysis, StaysApartByMoreThanHalfAMinuteAreSeparateVisits)
{
    struct Row {
        const char* name;
        int apart;
        size_t visits;
    };
    // Out of the lake at walking pace, `apart` seconds more away, and back.
    for (const Row& row : std::vector<Row>{{"20 s out", 0, 1}, {"50 s out", 30, 2}}) {
        SCOPED_TRACE(row.name);
        Walk w(kGate);
        // The lake ends at 32.005. The way out passes that on its fifth step and the way back
        // re-enters on its second, so three points lie outside, 20 s from first to last. Waiting
        // 30 s more adds three points and makes it 50 s.
        w.stay(30).go(kLake, 300).stay(150).go(32.0052, 60).stay(row.apart).go(kLake, 60).stay(150).go(kNorthGate, 400);
        run({w.layer("lake.gpx")});
        ASSERT_EQ(trips[0].visits.size(), 1u);
        EXPECT_EQ(trips[0].visits[0].size(), row.visits);
        EXPECT_TRUE(trips[0].visits[0][0].onFoot);
        std::string itinerary;
        for (size_t k = 0; k < row.visits; ++k)
            itinerary += "Lake-";
        EXPECT_EQ(trips[0].itineraryText, itinerary);
    }
}

TEST_F(TripAnalysis, TheTablesAndTheirUnits)
{
    // Metric is chosen to show that the headings keep miles and mph even then; TearDown puts
    // statute units back.
    displaySettings.unitSystem = UnitsMetric;
    Walk w(kGate);
    w.stay(30).go(kLake, 300).stay(200).go(kNorthGate, 400);
    run({w.layer("one.gpx"), Walk(kOutside).go(31.99, 100).layer("lost.gpx")});
    EXPECT_NE(statoutText.find("Lake-dist-1 (miles)"), std::string::npos) << "headings say miles";
    EXPECT_NE(statoutText.find("max speed (mph),stopped time,avg speed (mph),itinerary\n"), std::string::npos);
    // Counted from kT0, the gate is left at 60 s (22:14:20) and the north gate reached at 890 s
    // (22:28:10), 830 s or 0:13:50 apart. The lake is entered at 290 s and the first point beyond
    // it comes at 560 s, which gives the visit 0:04:30.
    EXPECT_NE(statoutText.find("\none.gpx,-1.0,Gate,Tue Nov 14 22:14:20 2023,North Gate,Tue Nov 14 22:28:10 "
                               "2023,0:13:50,Road,0:04:30,foot,0.16,"),
        std::string::npos)
        << statoutText;
    EXPECT_NE(statoutText.find("\nlost.gpx,-1.0,Unknown,Invalid,Unknown,Invalid,Invalid,Unknown,"), std::string::npos)
        << statoutText;
    EXPECT_NE(statoutText.find(",0,-,0,0,"), std::string::npos) << "unused visit columns";
    EXPECT_NE(statoutText.find("Lake-\n"), std::string::npos);
    EXPECT_EQ(routesText.substr(0, routesText.find('\n')), "tripID,origin,location 1,arrival time 1,departure time 1");
    EXPECT_NE(routesText.find("\none.gpx,Gate,Lake,22:"), std::string::npos) << routesText;
    EXPECT_NE(routesText.find("\nlost.gpx,Unknown\n"), std::string::npos);
    EXPECT_NE(logText.find("1 tracks determined invalid, 0 by ending rules.\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("Max # of visits per polygon: 1,\n\n"), std::string::npos) << logText;
}

TEST_F(TripAnalysis, NamesWithCommasAndQuotesStayOneField)
{
    locations.tracks[0].name = "Lake, \"North\"";
    Walk w(kGate);
    w.stay(30).go(kLake, 300).stay(200).go(kNorthGate, 400);
    run({w.layer("a,b.gpx")});
    // A field with a comma or a quote is put in quotes and its own quotes are doubled. This is
    // done to the finished field, so the suffix -duration-1 and the itinerary's dash stand inside
    // the quotes.
    EXPECT_NE(statoutText.find("\"Lake, \"\"North\"\"-duration-1\","), std::string::npos) << statoutText;
    EXPECT_NE(statoutText.find("\n\"a,b.gpx\",-1.0,Gate,"), std::string::npos) << statoutText;
    EXPECT_NE(statoutText.find(",\"Lake, \"\"North\"\"-\"\n"), std::string::npos) << "the itinerary";
    EXPECT_NE(routesText.find("\n\"a,b.gpx\",Gate,\"Lake, \"\"North\"\"\","), std::string::npos) << routesText;
}

} // namespace
} // namespace terrakit
