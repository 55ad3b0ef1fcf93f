// The multi-track playback clock: where it starts, how it skips the gaps between tracks, when it
// stops, how far back it goes, and the time text whatever the process locale.
#include "terrakit/analysis/multi_playback.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/core/host_services.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/locale_zone.h"

using namespace terrakit;

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kPlaybackT0 = 1700000000;

// A fix every 100 seconds, 10 m further east each time, so point k comes k * 100 seconds after the
// first. A fix falls on the last time only when the span is a multiple of 100 seconds, as in the
// calls below.
Track timedPlaybackTrack(int64_t first, int64_t last, double easting = 500000)
{
    Track t;
    initTrack(t);
    t.list.hasTime = 1;
    for (int64_t time = first; time <= last; time += 100) {
        TrackPoint p{};
        p.easting = easting + static_cast<double>(time - first) / 10;
        p.northing = 4000000;
        p.zone = 10;
        p.time = time;
        t.list.points.push_back(p);
    }
    return t;
}

// The clock works on globals: playback, layers and spotLayers. The fixture clears them after each
// test and stands in for the window through the callbacks of view_: markers_ is what the clock is
// told has been drawn, and the other callbacks record their calls.
class PlaybackClock : public testing_support::CommaLocaleAndZone {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so its set-up covers all that
        // happens in between.
        CommaLocaleAndZone::SetUp();
        playback = PlaybackState{};
        setHostServices(&host_);
        view_.markersDrawn = [this] { return markers_; };
        view_.showStatus = [this](const std::string& text, uint32_t ms) { statuses_.push_back({text, ms}); };
        view_.showTime = [this] { ++timeFrames_; };
        view_.repaint = [this] { ++stopFrames_; };
    }
    void TearDown() override
    {
        // host_ dies with the fixture, so the services must stop pointing at it first.
        setHostServices(nullptr);
        playback = PlaybackState{};
        freeAllLayers();
        layers.clear();
        spotLayers.clear();
        CommaLocaleAndZone::TearDown();
    }
    void addPlaybackFile(std::vector<Track> tracks, bool enabled = true)
    {
        Layer layer;
        initLayer(layer);
        // The count of layers gives each file a path of its own: /tracks/0.gpx, then
        // /tracks/1.gpx.
        layer.path = "/tracks/" + std::to_string(layers.size()) + ".gpx";
        layer.enabled = enabled ? 1 : 0;
        layer.tracks = std::move(tracks);
        layers.push_back(std::move(layer));
    }
    // The later track in the first file, so that the start looks beyond the first.
    void addTracksAnHourApart()
    {
        addPlaybackFile({timedPlaybackTrack(kPlaybackT0 + 3600, kPlaybackT0 + 4600)});
        addPlaybackFile({timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000)});
    }
    // A step of 0 while nothing plays starts the clock; later steps move it by that many seconds,
    // back when negative. The answer is the time text, or an empty string once playback has
    // stopped or could not start.
    std::string step(double seconds, int16_t command = kPlayMainLayers)
    {
        return startMultiPlayback(seconds, command, view_);
    }
    ScriptedHost host_;
    PlaybackView view_;
    int32_t markers_ = 1;
    std::vector<std::pair<std::string, uint32_t>> statuses_;
    int timeFrames_ = 0, stopFrames_ = 0;
};

TEST_F(PlaybackClock, NoEnabledTimedFileIsAnErrorAndNoStart)
{
    // Each file fails one condition: the first has times in its points but hasTime at 0, the
    // second is timed but not enabled.
    Track untimed = timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000);
    untimed.list.hasTime = 0;
    addPlaybackFile({untimed});
    addPlaybackFile({timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000)}, false);
    EXPECT_EQ(step(0), "");
    EXPECT_FALSE(playback.multiPlayActive);
    const std::string message = "Multiplayback error: No files with valid time data are enabled.";
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, message);
    EXPECT_EQ(host_.boxes[0].title, "Mapwright");
    EXPECT_EQ(statuses_, (std::vector<std::pair<std::string, uint32_t>>{{message, 3000}}));
    EXPECT_EQ(timeFrames_, 0);
}

TEST_F(PlaybackClock, RealTimeSkipsTheGapBetweenTracksAndStopsAfterTheLast)
{
    addTracksAnHourApart();
    // The local time in the C locale's words, though the process runs under de_DE.
    EXPECT_EQ(step(0), "Tue Nov 14 2023 11:13:20 PM");
    EXPECT_TRUE(playback.multiPlayActive);
    EXPECT_EQ(playback.multiPlayStartTime, kPlaybackT0);

    struct Advance {
        const char* name;
        double seconds;
        int32_t markers;
        double time;
    };
    // Each row goes on from the time the row before left. The tracks cover 0 to 1000 and 3600 to
    // 4600 seconds after kPlaybackT0. 500.5 + 1 is still in the first, but with no marker drawn
    // the clock goes to 3600; 700 + 400 = 1100 falls in the gap and goes there too.
    const Advance advances[] = {
        {"inside the first track", 500.5, 1, kPlaybackT0 + 500.5},
        {"in range but nothing drawn: on to the next start", 1, 0, kPlaybackT0 + 3600},
        {"inside the second track", 100, 1, kPlaybackT0 + 3700},
        {"back inside the first track", -3000, 1, kPlaybackT0 + 700},
        {"past its end: over the gap to the second track's start", 400, 1, kPlaybackT0 + 3600},
        {"inside the second track again", 100, 1, kPlaybackT0 + 3700},
    };
    for (const Advance& a : advances) {
        SCOPED_TRACE(a.name);
        markers_ = a.markers;
        EXPECT_FALSE(step(a.seconds).empty());
        EXPECT_EQ(playback.multiPlayTime, a.time);
    }
    // 3700 + 2000 = 5700 is past 4600, the end of the last track.
    EXPECT_EQ(step(2000), "") << "nothing later to play";
    EXPECT_FALSE(playback.multiPlayActive);
    EXPECT_EQ(stopFrames_, 1);
}

TEST_F(PlaybackClock, ReverseGoesBackToTheLastEndAndStopsAtTheEarliestStart)
{
    addTracksAnHourApart();
    step(0);
    step(3700);
    ASSERT_EQ(playback.multiPlayTime, kPlaybackT0 + 3700);
    // 3700 - 200 = 3500 lies in the gap, so going back lands on an end, not on a start.
    step(-200);
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0 + 1000) << "the first track's end";
    markers_ = 0; // the frame at a track's very end shows no rider on it
    // Going forward, no marker inside a track means a jump to the next start. Going back, the same
    // answer must not cause a jump, or the first track would be passed over.
    step(-10);
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0 + 990) << "back into the track it landed at the end of";
    // 990 - 1500 lies before both tracks, so the clock is held at the earliest start.
    EXPECT_EQ(step(-1500), "") << "nothing earlier to play";
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0) << "the first track's start";
    EXPECT_FALSE(playback.multiPlayActive);
    EXPECT_EQ(stopFrames_, 1);
}

TEST_F(PlaybackClock, StartTogetherRunsTheLongestTrackAndStopsWhenAllHaveEnded)
{
    addPlaybackFile({timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000)});
    addPlaybackFile({timedPlaybackTrack(kPlaybackT0 + 3600, kPlaybackT0 + 5600)});
    // With multiOffset the clock follows the second track, 2000 seconds against 1000, and the text
    // is time elapsed, not time of day. 90.7 seconds show as 0:01:30, the fraction dropped; 5090.7
    // is past 2000 and ends the run.
    playback.multiOffset = true;
    EXPECT_EQ(step(0), "0:00:00");
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0 + 3600);
    EXPECT_EQ(step(90.7), "0:01:30");
    EXPECT_EQ(step(5000), "");
    EXPECT_FALSE(playback.multiPlayActive);
}

TEST_F(PlaybackClock, AClickedStartPointStartsEachTrackFromItsNearestPoint)
{
    addPlaybackFile({timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000)});
    playback.multiPlayStartSet = true;
    playback.multiPlayStart = layers[0].tracks[0].list.points[6];
    // The click need not hit a point: 3 m to the side, point 6 is still the nearest, as its
    // neighbours are 10 m along the track.
    playback.multiPlayStart.northing += 3;
    playback.multiOffset = true;
    step(0);
    EXPECT_EQ(layers[0].tracks[0].playbackStartTime, kPlaybackT0 + 600);
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0 + 600);
}

TEST_F(PlaybackClock, TheRaceReplayPlaysTheRaceLayersFromTheRaceStart)
{
    Layer rider;
    initLayer(rider);
    rider.tracks.push_back(timedPlaybackTrack(kPlaybackT0, kPlaybackT0 + 1000));
    // The rider goes into spotLayers while layers stays empty, so a time text can come only from
    // the race layers.
    spotLayers.push_back(std::move(rider));
    playback.multiOffset = playback.skipStoppedTime = playback.hudSpeed = playback.hudGrade = true;
    // The race starts a minute before the first fix, and the clock begins there although no track
    // covers that time yet.
    playback.raceStartTime = kPlaybackT0 - 60;
    EXPECT_FALSE(step(0, kPlayRaceLayers).empty());
    EXPECT_TRUE(playback.multiPlaySpotMode);
    EXPECT_TRUE(playback.hudFilename);
    EXPECT_FALSE(playback.multiOffset || playback.skipStoppedTime || playback.hudSpeed || playback.hudGrade);
    EXPECT_EQ(playback.multiPlayTime, kPlaybackT0 - 60);
    // Stopping clears multiPlaySpotMode as well as multiPlayActive.
    EXPECT_EQ(step(0, kStopPlayback), "");
    EXPECT_FALSE(playback.multiPlayActive || playback.multiPlaySpotMode);
}

} // namespace
