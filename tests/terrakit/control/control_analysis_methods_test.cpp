// The track analysis tools called through the dispatch interface as the host's windows call
// them: simplifying with its status lines, applying and cancelling the preview, splines, splitting,
// the refused counts, the active-contour correction and the playback clock's start.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/active_contour.h"
#include "terrakit/analysis/multi_playback.h"
#include "terrakit/analysis/track_simplify.h"
#include "terrakit/control/dispatch_map.h"
#include "terrakit/core/engine_locks.h"
#include "terrakit/core/events.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_state.h"

#include "tests/support/control_host.h"

using namespace terrakit;
using com::Variant;

namespace {

constexpr const char* kAnalysisFile = "/tracks/ride.gpx";

Variant analysisI2(int v) { return Variant::fromI2(static_cast<int16_t>(v)); }
Variant analysisI4(int32_t v) { return Variant::fromI4(v); }
Variant analysisR8(double v) { return Variant::fromR8(v); }

// A wavy track east from a place in zone 10, one point every 5 m, with times and temperatures.
Track wavyAnalysisTrack(int count)
{
    Track t;
    initTrack(t);
    t.list.hasTime = t.list.hasEle = t.list.hasTemp = 1;
    for (int i = 0; i < count; ++i) {
        TrackPoint p{};
        p.easting = 500000 + 5.0 * i;
        // Two sines make the northings fractional, which the contour test needs to see rounding:
        // point 1 lies 20*sin(0.37) + 3*sin(1.9), about 10.07 m, north of the base. The eastings
        // are whole multiples of 5 m and would not show it.
        p.northing = 4000000 + 20 * std::sin(i * 0.37) + 3 * std::sin(i * 1.9);
        p.zone = 10;
        p.ele = 100 + i % 7;
        // One second per point makes the time an identity: the contour and split tests use it to
        // tell which source point a result came from. The first time is also the start the
        // playback test expects.
        p.time = 1700000000 + i;
        p.temp = 18.25f;
        p.cad = kNoCadence;
        utmToWgs84LatLon(p.northing, p.easting, p.zone, p.lat, p.lon);
        t.list.points.push_back(p);
    }
    return t;
}

class AnalysisMethods : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The preview, work track, playback clock, paint state and layers are globals that outlive a
    // test, so this runs before and after each one, and again inside the tests that reload a layer
    // per case. Events and boxes are emptied last, so anything raised by the clearing itself is
    // dropped too.
    void reset()
    {
        discardSimplifyPreview();
        simplifyState = SimplifyState{};
        selection.undoAvailable = false;
        workTrack = Track{};
        workingTracks = WorkingTracks{};
        playback = PlaybackState{};
        resetPaintState();
        freeAllLayers();
        layers.clear();
        host.sink.take();
        host.site.boxes.clear();
    }
    // Loads a file of these tracks under kAnalysisFile.
    Layer& addAnalysisLayer(std::vector<Track> tracks)
    {
        EngineGuard lock(sceneLock);
        Layer layer;
        initLayer(layer);
        layer.path = kAnalysisFile;
        layer.tracks = std::move(tracks);
        layers.push_back(std::move(layer));
        return layers.back();
    }
    // Strings and numbers come back by different routes: text is copied into text_ while result
    // still holds it, and numbers are read from the returned variant. An answer that is not a
    // string leaves text_ as it was.
    Variant call(const char* method, std::vector<Variant> args)
    {
        com::ScopedVariant result;
        EXPECT_EQ(host.call(dispatchMap().idOfName(method), args, result.get()), com::S_OK) << method;
        Variant v = *result;
        if (v.kind == com::Kind::Bstr)
            text_ = std::string(com::variantText(v));
        return v;
    }
    // The tests use cmd as follows: 0 and 1 preview a spline, 2 applies the preview, 3 cancels it,
    // 4 previews a simplification, 5 splits and 6 hides the preview. The meaning of numPoints
    // changes with it: points added per segment for 0 and 1, points kept for 4, points per piece
    // for 5.
    int16_t doSpline(int32_t track, int16_t cmd, int32_t numPoints, double mult = 1)
    {
        shelltest::Bstr file(kAnalysisFile);
        return call(
            "doSpline", {file.arg(), analysisI4(track), analysisI2(cmd), analysisI4(numPoints), analysisR8(mult)})
            .i2;
    }
    int16_t doSnakes(const char* path, int delta)
    {
        shelltest::Bstr file(path);
        return call("doSnakes", {file.arg(), analysisI2(delta), analysisR8(3.5), analysisR8(10), analysisR8(2)}).i2;
    }
    std::string doMultiPlay(int16_t cmd, double seconds)
    {
        // Emptied first because call writes text_ only for a string answer; otherwise the text of
        // an earlier start could pass for the answer of a stop.
        text_.clear();
        call("doMultiPlay", {analysisI2(cmd), analysisR8(seconds)});
        return text_;
    }
    std::vector<std::string> statusLines()
    {
        std::vector<std::string> lines;
        for (const auto& f : host.sink.take())
            if (static_cast<EventId>(f.id) == EventId::updateStatusBar)
                lines.push_back(std::get<std::string>(f.args.at(0)));
        return lines;
    }
    shelltest::ControlHost host;
    std::string text_;
};

// Removed points stay in the vector with a deleted flag, so its size alone cannot tell how many a
// simplification kept.
int liveCount(const std::vector<TrackPoint>& points)
{
    int live = 0;
    for (const TrackPoint& p : points)
        live += p.isDeleted() ? 0 : 1;
    return live;
}

TEST_F(AnalysisMethods, SimplifyingReportsEvery500RemovalsAndIsAppliedOnlyOnOk)
{
    const Track original = wavyAnalysisTrack(1200);
    addAnalysisLayer({original});
    host.sink.take();

    // Keeping 100 of 1200 points means 1100 removals. Progress is reported at 0, 500 and 1000; the
    // next step, 1500, is out of reach, so the completion line comes fourth.
    ASSERT_EQ(doSpline(0, 4, 100), 0);
    EXPECT_EQ(statusLines(),
        (std::vector<std::string>{"---Simplify: 0 of 1100 removed.", "---Simplify: 500 of 1100 removed.",
            "---Simplify: 1000 of 1100 removed.", "Simplification complete."}));
    ASSERT_TRUE(simplifyState.showSimplifyPreview);
    const std::vector<TrackPoint>& preview = simplifyState.simplifyPreview.points;
    ASSERT_EQ(preview.size(), 1200u) << "the removed points stay, flagged deleted";
    EXPECT_EQ(liveCount(preview), 100);
    EXPECT_FALSE(preview.front().isDeleted());
    EXPECT_FALSE(preview.back().isDeleted());
    EXPECT_TRUE(selection.undoAvailable);
    EXPECT_EQ(liveCount(layers[0].tracks[0].list.points), 1200) << "the track waits for OK";

    ASSERT_EQ(doSpline(0, 2, 100), 0);
    EXPECT_FALSE(simplifyState.showSimplifyPreview);
    EXPECT_TRUE(simplifyState.simplifyPreview.points.empty());
    const std::vector<TrackPoint>& applied = layers[0].tracks[0].list.points;
    EXPECT_EQ(liveCount(applied), 100);
    EXPECT_EQ(layers[0].modified, 1);

    // The host's undo turns every flagged position back: the track is whole again, every value as
    // recorded.
    EXPECT_EQ(call("doUndo", {}).i2, 0);
    const std::vector<TrackPoint>& restored = layers[0].tracks[0].list.points;
    ASSERT_EQ(restored.size(), original.list.points.size());
    // The byte comparison covers each field of each point, so a sign, time or temperature that
    // came back altered fails. It needs the equal sizes asserted just before, or it could read
    // past the shorter array.
    EXPECT_EQ(std::memcmp(restored.data(), original.list.points.data(), restored.size() * sizeof(TrackPoint)), 0);
}

TEST_F(AnalysisMethods, TheCheapestPointGoesFirst)
{
    Track t = wavyAnalysisTrack(3);
    // One northing for all three points puts them on a straight line, at 0, 5 and 10 m east of the
    // base. Keeping 2 of 3 allows a single removal, and the ends must survive it.
    t.list.points[1].northing = t.list.points[0].northing;
    t.list.points[2].northing = t.list.points[0].northing;
    addAnalysisLayer({t});
    ASSERT_EQ(doSpline(0, 4, 2), 0);
    const std::vector<TrackPoint>& preview = simplifyState.simplifyPreview.points;
    EXPECT_TRUE(preview[1].isDeleted()) << "a collinear middle point costs nothing";
    EXPECT_FALSE(preview[0].isDeleted());
    EXPECT_FALSE(preview[2].isDeleted());
}

TEST_F(AnalysisMethods, ACancelledOrMissingPreviewIsNeverApplied)
{
    struct Step {
        const char* name;
        std::vector<int16_t> commands;
    };
    // Each sequence ends with command 2 while no preview is showing. It still answers 0, so the
    // proof that nothing was applied is the track itself: 50 live points, where an applied
    // simplification would have left 10.
    const Step steps[] = {
        {"OK after Cancel", {4, 3, 2}},
        {"OK with no preview ever made", {2}},
        {"OK after the preview was hidden for splitting", {4, 6, 2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        reset();
        addAnalysisLayer({wavyAnalysisTrack(50)});
        const std::vector<TrackPoint> before = layers[0].tracks[0].list.points;
        for (int16_t cmd : s.commands)
            ASSERT_EQ(doSpline(0, cmd, 10), 0);
        const std::vector<TrackPoint>& now = layers[0].tracks[0].list.points;
        ASSERT_EQ(now.size(), before.size());
        EXPECT_EQ(liveCount(now), 50);
        EXPECT_FALSE(simplifyState.showSimplifyPreview);
    }
}

TEST_F(AnalysisMethods, ASplinePreviewInsertsPointsIntoTheInnerSegments)
{
    addAnalysisLayer({wavyAnalysisTrack(20)});
    ASSERT_EQ(doSpline(0, 0, 3), 0);
    ASSERT_TRUE(simplifyState.showSimplifyPreview);
    // Of the 19 segments between 20 points, the first and last get no new points, which leaves 20
    // - 3 = 17. With 3 points in each, that is 20 + 51 = 71.
    EXPECT_EQ(simplifyState.simplifyPreview.count(), 20 + 3 * (20 - 3));
    ASSERT_EQ(doSpline(0, 1, 31, 2.0), 0);
    EXPECT_EQ(simplifyState.simplifyPreview.count(), 20 + 31 * (20 - 3));
    // More than 31 points per segment need more room than 32 points per track point.
    ASSERT_EQ(doSpline(0, 0, 40), 0);
    EXPECT_EQ(simplifyState.simplifyPreview.count(), 20 + 40 * (20 - 3));
    ASSERT_EQ(doSpline(0, 2, 40), 0);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 20 + 40 * 17);
}

TEST_F(AnalysisMethods, SplittingCutsTheTrackIntoPiecesAfterTheOtherTracks)
{
    Track other = wavyAnalysisTrack(7);
    other.name = "warm-up";
    Track ride = wavyAnalysisTrack(1250);
    ride.name = "ride";
    addAnalysisLayer({ride, other});
    ASSERT_EQ(doSpline(0, 5, 500), 0);
    const Layer& layer = layers[0];
    // The split track gives up its slot 0 and its three pieces go to the end, so two tracks become
    // four and the other track moves to index 0.
    ASSERT_EQ(layer.numTracks(), 4);
    EXPECT_EQ(layer.tracks[0].name, "warm-up");
    const int sizes[] = {500, 500, 250};
    // Index in the ride of each piece's first point: 0, 500, then 1000. Matching times there show
    // that no point was dropped or shared at a cut.
    size_t next = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const PointList& piece = layer.tracks[static_cast<size_t>(k) + 1].list;
        ASSERT_EQ(piece.count(), sizes[k]);
        EXPECT_EQ(piece.points.front().time, ride.list.points[next].time);
        EXPECT_EQ(piece.hasTime, 1) << "the pieces are saved with their times";
        EXPECT_EQ(piece.hasTemp, 1);
        next += static_cast<size_t>(sizes[k]);
    }
    EXPECT_EQ(layer.modified, 1);
}

TEST_F(AnalysisMethods, CountsACommandCannotUseAreRefused)
{
    struct Refusal {
        const char* name;
        int16_t cmd;
        int32_t numPoints;
    };
    const Refusal cases[] = {
        {"spline with no points per segment", 0, 0},
        {"nonuniform spline with a negative count", 1, -1},
        {"spline beyond the limit", 0, kMostSplinePointsPerSegment + 1},
        {"split into pieces of 0", 5, 0},
        {"split into pieces of -3", 5, -3},
        {"simplify to a negative count", 4, -1},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        addAnalysisLayer({wavyAnalysisTrack(30)});
        EXPECT_EQ(doSpline(0, c.cmd, c.numPoints), -1);
        EXPECT_EQ(layers[0].numTracks(), 1);
        EXPECT_EQ(liveCount(layers[0].tracks[0].list.points), 30);
        EXPECT_FALSE(simplifyState.showSimplifyPreview);
    }
    // A file or track that is not there leaves everything alone and still answers 0.
    EXPECT_EQ(doSpline(3, 0, 3), 0);
    EXPECT_EQ(doSpline(-1, 5, 3), 0);
    EXPECT_FALSE(simplifyState.showSimplifyPreview);
}

TEST_F(AnalysisMethods, TheContourWithoutAWindowRemovesRepeatsAndRoundsDown)
{
    Track t = wavyAnalysisTrack(6);
    // Points 2 and 3 now share a position. The contour keeps the later of the two, so the
    // survivors before the last point are 0, 1, 3 and 4, and the third result carries the time of
    // point 3.
    t.list.points[2].easting = t.list.points[3].easting;
    t.list.points[2].northing = t.list.points[3].northing;
    addAnalysisLayer({t});
    ASSERT_EQ(doSnakes(kAnalysisFile, 0), 0);
    const std::vector<TrackPoint>& src = layers[0].tracks[0].list.points;
    const std::vector<TrackPoint>& out = workTrack.list.points;
    ASSERT_EQ(out.size(), 5u);
    const size_t from[] = {0, 1, 3, 4};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].easting, std::floor(src[from[k]].easting));
        EXPECT_EQ(out[k].northing, std::floor(src[from[k]].northing));
        EXPECT_EQ(out[k].time, src[from[k]].time);
    }
    EXPECT_EQ(out[4].easting, src[5].easting) << "the last point is kept as it is";
    EXPECT_EQ(out[4].northing, src[5].northing);
    EXPECT_EQ(workingTracks.numPickedTracks, 1);
    // If this northing were whole, rounding could not be told from copying, and the checks above
    // would pass without it.
    EXPECT_NE(src[1].northing, std::floor(src[1].northing)) << "the file's own track is not changed";
}

TEST_F(AnalysisMethods, AContourWindowBeyondItsTablesOrAMissingFileIsRefused)
{
    addAnalysisLayer({wavyAnalysisTrack(6)});
    const struct {
        const char* name;
        const char* path;
        int delta;
    } cases[] = {
        {"window of 50", kAnalysisFile, kLargestContourDelta + 1},
        {"negative window", kAnalysisFile, -1},
        {"file not loaded", "/tracks/other.gpx", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doSnakes(c.path, c.delta), -1);
        EXPECT_TRUE(workTrack.list.points.empty());
        EXPECT_EQ(workingTracks.numPickedTracks, 0);
    }
}

TEST_F(AnalysisMethods, APlaybackWithoutTimedFilesTellsTheUserAndDoesNotStart)
{
    Track untimed = wavyAnalysisTrack(5);
    // The points keep their times and only the list's flag is cleared, so the refusal depends on
    // hasTime and not on the times stored in the points.
    untimed.list.hasTime = 0;
    addAnalysisLayer({untimed});
    EXPECT_EQ(doMultiPlay(1, 0.01), "");
    EXPECT_FALSE(playback.multiPlayActive);
    const std::string message = "Multiplayback error: No files with valid time data are enabled.";
    ASSERT_EQ(host.site.boxes.size(), 1u);
    EXPECT_EQ(host.site.boxes[0].text, message);
    EXPECT_EQ(paintInputs.statusText, message);
    EXPECT_EQ(paintInputs.statusDuration, 3000u);
}

TEST_F(AnalysisMethods, APlaybackStartsAtTheEarliestTrackAndStops)
{
    addAnalysisLayer({wavyAnalysisTrack(50)});
    // A started playback answers with some text, while a refused start and a stop answer an empty
    // string, so the text alone tells the host whether the clock runs.
    EXPECT_FALSE(doMultiPlay(1, 0).empty());
    EXPECT_TRUE(playback.multiPlayActive);
    EXPECT_EQ(playback.multiPlayTime, 1700000000);
    EXPECT_EQ(doMultiPlay(0, 0), "");
    EXPECT_FALSE(playback.multiPlayActive);
}

} // namespace
