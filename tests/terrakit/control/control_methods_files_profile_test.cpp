// The profile chart's methods driven through the dispatch interface: the sample stream of a
// track, the marker placed at a distance along it and the highlighted stretch between two
// distances.
#include <cstdlib>
#include <gtest/gtest.h>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/unit_texts.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/overlay_state.h"
#include "terrakit/view/profile_marker.h"
#include "terrakit/view/view_state.h"

#include "tests/terrakit/control/control_methods_files_host.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Points 100 m apart going north, so that distances along the track are round numbers.
PointList straightNorthward(int count)
{
    // Every point gets a position, but no time and no hasTime flag; a test that needs times sets
    // both itself. The last of `count` points lies at (count - 1) * 100 m, so five points make a
    // track of 400 m.
    PointList list;
    list.allocate(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TrackPoint& p = list.points[static_cast<size_t>(i)];
        p.easting = 500000;
        p.northing = 100.0 * i;
        p.zone = 32;
        p.ele = 400 + i;
        // -1 stands for no time, since 0 would be a real moment in 1970.
        p.time = -1;
    }
    return list;
}

// Fixture with one layer built in memory under line_: track 0 has five points from 0 to 400 m,
// track 1 has none. No file is written at that path, so the methods find the layer by its path
// text alone. Tests that call opened() add a second layer behind this one.
class ProfileMethods : public filetest::FileMethodsHost {
protected:
    void SetUp() override
    {
        FileMethodsHost::SetUp();
        // Held to the end of the function, because the layer list and the settings below are state
        // shared with the engine.
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = line_;
        layer.tracks.resize(2);
        initTrack(layer.tracks[0]);
        layer.tracks[0].list = straightNorthward(5);
        // Left without points on purpose: the purge test and the interval table both need an empty
        // track that exists.
        initTrack(layer.tracks[1]);
        // The base TearDown frees all layers after each test, so this one lands at index 0, which
        // the marker table expects as its layer index.
        layers.push_back(std::move(layer));
        profileSettings = ProfileSettings{};
        workingTracks.numPickedTracks = 0;
        workTrack.list.points.clear();
    }
    void TearDown() override
    {
        profileSettings = ProfileSettings{};
        // One test points this at a local variable of its own, so it must not outlive the test,
        // even when that test fails.
        paintInputs.profileMarkerPoint = nullptr;
        workingTracks.numPickedTracks = 0;
        workTrack.list.points.clear();
        FileMethodsHost::TearDown();
    }

    // Returns the method's 16-bit answer and leaves the events in the sink, so the caller decides
    // whether to compare the stream or walk through the single records.
    int16_t profile(const std::string& path, int32_t track)
    {
        Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(22, {file.arg(), Variant::fromI4(track), Variant::fromI4(0)}, result.get()), com::S_OK);
        return result->i2;
    }
    // The distances are metres along the track. The answer is read as 32 bits here, unlike that of
    // profile(). `extra` stays 0 except in the test that centres the view.
    int32_t showInterval(const std::string& path, int32_t track, double start, double end, double extra = 0)
    {
        Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(72,
                      {file.arg(), Variant::fromI4(track), Variant::fromR8(start), Variant::fromR8(end),
                          Variant::fromR8(extra)},
                      result.get()),
            com::S_OK);
        return result->i4;
    }

    const std::string line_ = "/data/line.gpx";
};

// Every sample's time text is the C library's local time of its point: across the change to
// summer time, and in a zone whose offset has seconds, where the texts' seconds are not the
// point's own.
TEST_F(ProfileMethods, EveryTimeTextIsThePointsLocalTime)
{
    struct Zone {
        const char* tz;
        int64_t start;
    };
    // In the first zone the clocks change 100 s after the start: sample 14 at 98 s is still winter
    // time, sample 15 at 105 s already reads 03:00:05. In the second, local time is 19 min 32 s
    // ahead, so a point at 12:26:40 UTC reads 12:46:12.
    const Zone zones[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846700}, // 2024-03-31 00:58:20 UTC, the clocks go on at 01:00
        {"LMT-0:19:32", 1600000000},
    };
    constexpr int kPoints = 300;
    // 300 points 7 s apart span 2093 s, well past the clock change. As 7 and 60 share no divisor,
    // each seconds value from 0 to 59 turns up.
    constexpr int64_t kStep = 7;
    // Copied into a string because the pointer getenv returns may not survive the setenv below.
    // The value kept is the UTC pin of the base SetUp; the zone from before the test is put back
    // by the base TearDown.
    const std::string kept = std::getenv("TZ") ? std::getenv("TZ") : "";
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.tz);
        setenv("TZ", zone.tz, 1);
        tzset();
        {
            // The block ends before profile() is called, so the test does not hold the lock during
            // the dispatch call.
            EngineGuard lock(sceneLock);
            PointList list = straightNorthward(kPoints);
            for (int i = 0; i < kPoints; ++i)
                list.points[static_cast<size_t>(i)].time = zone.start + kStep * i;
            // straightNorthward leaves this flag alone, so it has to be set along with the times.
            list.hasTime = 1;
            layers.back().tracks[0].list = list;
        }
        // Drops whatever was fired before, so that only this zone's samples are counted.
        host.sink.take();
        EXPECT_EQ(profile(line_, 0), 0);
        int samples = 0;
        for (const auto& fired : host.sink.take()) {
            // Event 12 is ReturnProfile. Its first argument is the sample number, and a negative
            // one marks the head record that carries the title, such as -3 in the stream of the
            // three-point track.
            if (fired.id != 12 || std::get<int32_t>(fired.args[0]) < 0)
                continue;
            const int32_t num = std::get<int32_t>(fired.args[0]);
            // The sample number doubles as the point index, so the expected time follows from it:
            // sample 15 is start + 105 s, turned into text in the zone set above.
            EXPECT_EQ(std::get<std::string>(fired.args[4]), timeToText(zone.start + kStep * num)) << num;
            ++samples;
        }
        // Without this count the loop would also pass when no sample arrived at all.
        EXPECT_EQ(samples, kPoints);
    }
    setenv("TZ", kept.c_str(), 1);
    tzset();
}

TEST_F(ProfileMethods, ThreeTimedPointsGiveTwoRangeRecordsAndFourSamples)
{
    const std::string path = opened("three-points-with-time.gpx");
    EXPECT_EQ(profile(path, 0), 0);
    // The fourth ReturnProfile is the head record: its -3 is the negated number of samples, and
    // its text is the file name joined with the track name. The samples follow with the distance
    // so far and times 60 s apart.
    EXPECT_EQ(stream(), R"(returnMinMax(400, 430, 0.36, 1.852238, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
returnMinMax(-999999, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
ReturnProfile(-3, 413.3333, 0, 1631425390, "three-points-with-time.gpx - Loop", 255, 255, -1, -500)
ReturnProfile(0, 413.3333, 0, 1631425390, "Sun Sep 12 05:43:10 2021", 255, 255, -1, -500)
ReturnProfile(1, 413.3333, 111.1343, 1631425450, "Sun Sep 12 05:44:10 2021", 255, 255, -1, -500)
ReturnProfile(2, 413.3333, 222.2686, 1631425510, "Sun Sep 12 05:45:10 2021", 255, 255, -1, -500)
)");
}

TEST_F(ProfileMethods, ATrackWithoutElevationsKeepsItsOwnValues)
{
    const std::string path = opened("three-unnamed-tracks.gpx");
    EXPECT_EQ(profile(path, 1), 0);
    // The range is 0 to 0 and the samples keep -1 as their elevation. The points have no time
    // either, so their time text is empty, and the title is the bare file name because the track
    // has no name.
    EXPECT_EQ(stream(), R"(returnMinMax(0, 0, 0.36, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
returnMinMax(-999999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
ReturnProfile(-2, -1, 0, 0, "three-unnamed-tracks.gpx", 255, 255, -1, -500)
ReturnProfile(0, -1, 0, 0, "", 255, 255, -1, -500)
ReturnProfile(1, -1, 111.1345, 0, "", 255, 255, -1, -500)
)");
}

// The purge before the profile drops tracks without points, so an empty track is one the file
// no longer has.
TEST_F(ProfileMethods, AnEmptyTrackIsPurgedAndGivesNoProfile)
{
    // The answer is 0 although nothing is sent; the track count falling from 2 to 1 shows that
    // only the empty track went.
    EXPECT_EQ(profile(line_, 1), 0);
    EXPECT_EQ(stream(), "");
    EXPECT_EQ(layers[0].numTracks(), 1);
}

TEST_F(ProfileMethods, NoProfileForAnEmptyNameAMissingFileOrTrack)
{
    struct Case {
        const char* name;
        std::string path;
        int32_t track;
        int16_t result;
    };
    // Only the empty name answers -1. A missing file or track answers 0, the same as a profile
    // that was sent, so the empty stream is what tells them apart.
    const Case cases[] = {
        {"empty name", "", 0, -1},
        {"file not loaded", "/data/none.gpx", 0, 0},
        {"track past the end", line_, 2, 0},
        {"negative track", line_, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile(c.path, c.track), c.result) << c.name;
        EXPECT_EQ(stream(), "") << c.name;
    }
}

TEST(ProfileMarker, DistancesBecomeFractionalPointIndices)
{
    // A deleted point is marked by negating both coordinates; it stays in the list and keeps its
    // index.
    PointList withDeleted = straightNorthward(4);
    withDeleted.points[2].easting = -withDeleted.points[2].easting;
    withDeleted.points[2].northing = -withDeleted.points[2].northing;
    struct Case {
        const char* name;
        PointList list;
        double metres;
        double index;
    };
    // The index is the segment's first point plus the fraction of the segment covered: 250 m is 2
    // + 50/100 = 2.5. With point 2 deleted, the segment runs from point 1 to point 3 and is 200 m
    // long, so 150 m gives 1 + 50/200 = 1.25. Distances outside the track are held at its ends,
    // and an empty list gives 0.
    const Case cases[] = {
        {"start", straightNorthward(5), 0, 0},
        {"before the start", straightNorthward(5), -30, 0},
        {"half the first segment", straightNorthward(5), 50, 0.5},
        {"a point", straightNorthward(5), 100, 1},
        {"inside the third segment", straightNorthward(5), 250, 2.5},
        {"the last point", straightNorthward(5), 400, 4},
        {"past the end", straightNorthward(5), 1000, 4},
        {"a deleted point is stepped over", withDeleted, 150, 1.25},
        {"no points", PointList{}, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(profileIndexAtDistance(c.list, c.metres), c.index) << c.name;
}

TEST_F(ProfileMethods, ShowProfilePositionPlacesTheMarkerByDistance)
{
    struct Case {
        const char* name;
        std::string path;
        int32_t track;
        double dist;
        bool shown;
        double position;
        int32_t layer, trackIndex;
    };
    // The conversion to a point index needs a loaded track. With neither file nor track the 250 is
    // stored unchanged, while a bad track number on a loaded file shows no marker. A negative
    // distance hides the marker but still records the layer and track.
    const Case cases[] = {
        {"metres become a point index", line_, 0, 250, true, 2.5, 0, 0},
        {"a track past the end is like a missing file", line_, 5, 250, false, 0, -1, -1},
        {"a negative track is like a missing file", line_, -2, 250, false, 0, -1, -1},
        {"no file, no track: the position as given", "/data/none.gpx", -1, 250, true, 250, -1, -1},
        {"a negative distance removes the marker", line_, 0, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts each case afresh, so that a value left by the case before cannot pass for this
        // one's.
        profileSettings = ProfileSettings{};
        Bstr file(c.path);
        com::ScopedVariant result;
        ASSERT_EQ(
            host.call(25, {file.arg(), Variant::fromI4(c.track), Variant::fromR8(c.dist)}, result.get()), com::S_OK);
        // The answer is 0 whether or not a marker is shown, so the outcome has to be read from
        // profileSettings.
        EXPECT_EQ(result->i2, 0) << c.name;
        EXPECT_EQ(profileSettings.showProfileMarker, c.shown) << c.name;
        EXPECT_DOUBLE_EQ(profileSettings.profilePosition, c.position) << c.name;
        EXPECT_EQ(profileSettings.profileLayerIndex, c.layer) << c.name;
        EXPECT_EQ(profileSettings.profileTrackIndex, c.trackIndex) << c.name;
    }
}

TEST_F(ProfileMethods, MinusTwoForgetsTheMarkerPointOfALoadedTrack)
{
    // Only the address counts: a pointer that is not null makes the reset visible.
    const TrackPoint somewhere{};
    paintInputs.profileMarkerPoint = &somewhere;
    Bstr file(line_);
    host.call(25, {file.arg(), Variant::fromI4(0), Variant::fromR8(-2.0)});
    EXPECT_EQ(paintInputs.profileMarkerPoint, nullptr);
    EXPECT_FALSE(profileSettings.showProfileMarker);
}

// The work track after showTrackInterval on the straight track (segments end at 100, 200, 300
// and 400 m): its northings, and whether it is shown.
TEST_F(ProfileMethods, TrackIntervalTable)
{
    struct Case {
        const char* name;
        std::string path;
        int32_t track;
        double start, end;
        int32_t result;
        std::vector<double> northings;
        int32_t picked;
    };
    // The work track takes the first point of each segment whose end lies after `start` and not
    // after `end`. For 150 to 250 only the segment ending at 200 fits, which gives northing 100.
    // For 100 to 100 the segment ending at 100 is not after the start, so nothing is taken. An
    // empty outcome still counts as shown, and the empty track is accepted here rather than
    // purged.
    const Case cases[] = {
        {"across two segments", line_, 0, 150, 250, 0, {100}, 1},
        {"from the start past the end", line_, 0, 0, 1000, 0, {0, 100, 200, 300}, 1},
        {"up to a point", line_, 0, 0, 200, 0, {0, 100}, 1},
        {"both inside one segment", line_, 0, 120, 180, 0, {}, 1},
        {"equal distances on a point", line_, 0, 100, 100, 0, {}, 1},
        {"starting past the end", line_, 0, 500, 600, 0, {}, 1},
        {"a track without points", line_, 1, 0, 100, 0, {}, 1},
        {"a negative start hides it", line_, 0, -1, 150, 0, {0}, 0},
    };
    for (const Case& c : cases) {
        // Begins at 0, so a 1 found afterwards was set by the call.
        workingTracks.numPickedTracks = 0;
        workTrack.list.points.clear();
        EXPECT_EQ(showInterval(c.path, c.track, c.start, c.end), c.result) << c.name;
        std::vector<double> northings;
        for (const TrackPoint& p : workTrack.list.points)
            northings.push_back(p.northing);
        EXPECT_EQ(northings, c.northings) << c.name;
        EXPECT_EQ(workingTracks.numPickedTracks, c.picked) << c.name;
        EXPECT_EQ(workTrack.list.selected, 1) << c.name;
    }
}

TEST_F(ProfileMethods, TrackIntervalRefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::string path;
        int32_t track;
        double start, end;
        int32_t result;
    };
    const Case cases[] = {
        {"start after end", line_, 0, 100, 50, -1},
        {"file not loaded", "/data/none.gpx", 0, 0, 100, 0},
        {"track past the end", line_, 2, 0, 100, 0},
        {"negative track", line_, -1, 0, 100, 0},
    };
    for (const Case& c : cases) {
        // The opposite start to the table above: a work track that is shown and has two points, so
        // that clearing or hiding it would be noticed.
        workingTracks.numPickedTracks = 1;
        workTrack.list.points = straightNorthward(2).points;
        EXPECT_EQ(showInterval(c.path, c.track, c.start, c.end), c.result) << c.name;
        EXPECT_EQ(workTrack.list.count(), 2) << c.name;
        EXPECT_EQ(workingTracks.numPickedTracks, 1) << c.name;
    }
}

TEST_F(ProfileMethods, ANegativeExtraCentresTheViewOnTheInterval)
{
    EXPECT_EQ(showInterval(line_, 0, 150, 350, -1), 0);
    // All points share this easting, so only the northing below tells which part of the track was
    // centred.
    EXPECT_NEAR(view.UTMposX, 500000, 1e-3);
    EXPECT_NEAR(view.UTMposY, 200, 1e-3) << "between the interval's first point and the one after it";
}

} // namespace
