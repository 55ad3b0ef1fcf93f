#include "terrakit/analysis/multi_playback.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>
#include <locale.h>
#include <vector>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/host_services.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/point_editing.h"
#include "terrakit/model/unit_texts.h"

namespace terrakit {

PlaybackState playback;

namespace {

constexpr double kNoPlaybackTime = 2147483647;
// Going back, no track ends before the playback time.
constexpr double kNoEarlierEnd = -500;
constexpr const char* kNoTimedFiles = "Multiplayback error: No files with valid time data are enabled.";
constexpr uint32_t kStartErrorMs = 3000;
constexpr size_t kTimeTextBytes = 33;

template <typename Visit>
void forEachPlayedTrack(Visit visit)
{
    std::vector<Layer>& played = playback.multiPlaySpotMode ? spotLayers : layers;
    for (Layer& layer : played) {
        if (!layer.enabled)
            continue;
        for (Track& track : layer.tracks)
            if (track.list.hasTime && !track.list.points.empty())
                visit(track);
    }
}

double playbackFirstTime(const Track& t) { return static_cast<double>(t.list.points.front().time); }
double playbackLastTime(const Track& t) { return static_cast<double>(t.list.points.back().time); }

// The time of the track's point nearest to the clicked start, the first one on a tie.
double nearestPointTime(const Track& track, const TrackPoint& start)
{
    const TrackPoint* nearest = &track.list.points.front();
    double best = pointDistance(*nearest, start);
    for (const TrackPoint& p : track.list.points) {
        const double d = pointDistance(p, start);
        if (d < best) {
            best = d;
            nearest = &p;
        }
    }
    return static_cast<double>(nearest->time);
}

// False when no enabled file has a timed track.
bool startPlaybackClock()
{
    purgeDeleted();
    EngineGuard lock(sceneLock);
    playback.multiPlayActive = true;
    double time = kNoPlaybackTime, longest = -1;
    forEachPlayedTrack([&](Track& track) {
        track.playbackStartTime =
            playback.multiPlayStartSet ? nearestPointTime(track, playback.multiPlayStart) : playbackFirstTime(track);
        if (playback.multiOffset) {
            const double remaining = playbackLastTime(track) - track.playbackStartTime;
            if (remaining > longest) {
                longest = remaining;
                time = track.playbackStartTime;
            }
        } else if (track.list.points.front().time != kNoTime && playbackFirstTime(track) < time) {
            time = playbackFirstTime(track);
        }
    });
    if (playback.multiPlaySpotMode)
        time = playback.raceStartTime;
    playback.multiPlayTime = playback.multiPlayStartTime = time;
    if (time != kNoPlaybackTime)
        return true;
    playback.multiPlayActive = false;
    return false;
}

// Whether a playback was under way (its riders are on the map).
bool stopPlaybackClock()
{
    EngineGuard lock(sceneLock);
    const bool wasActive = playback.multiPlayActive;
    playback.multiPlayActive = false;
    playback.multiPlaySpotMode = false;
    return wasActive;
}

// False when nothing is left to play and the playback stopped.
bool advancePlaybackClock(double seconds, const PlaybackView& view)
{
    EngineGuard lock(sceneLock);
    playback.multiPlayTime += seconds;
    const double now = playback.multiPlayTime;
    const bool forward = seconds > 0;
    bool inRange = false;
    double nextStart = kNoPlaybackTime, lastEnd = kNoEarlierEnd, earliestStart = kNoPlaybackTime;
    forEachPlayedTrack([&](const Track& track) {
        const double first = playbackFirstTime(track), last = playbackLastTime(track);
        inRange = inRange || (first < now && now < last);
        if (track.list.points.front().time != kNoTime)
            earliestStart = std::min(earliestStart, first);
        if (forward && first > now && first < nextStart)
            nextStart = first;
        if (!forward && last < now && last > lastEnd)
            lastEnd = last;
    });
    const bool ridersShown = view.markersDrawn && view.markersDrawn() >= 1;
    // The frame drawn at a track's very end shows no rider on it: going back from there, where
    // the clock lands after a gap, waiting for one would leap over the whole track to an earlier
    // end.
    const bool backIntoRealTimeTrack = !forward && !playback.multiOffset;
    if (inRange && (ridersShown || backIntoRealTimeTrack))
        return true;
    if ((forward && nextStart == kNoPlaybackTime) || playback.multiOffset) {
        playback.multiPlayActive = false;
        return false;
    }
    // Back past the start of every track there is nothing left to play either: the clock rests at
    // the earliest start, as going forward it stops after the last end.
    if (!forward && lastEnd == kNoEarlierEnd) {
        if (earliestStart != kNoPlaybackTime)
            playback.multiPlayTime = earliestStart;
        playback.multiPlayActive = false;
        return false;
    }
    playback.multiPlayTime = forward ? nextStart : lastEnd;
    return true;
}

} // namespace

std::string playbackTimeText()
{
    EngineGuard lock(sceneLock);
    if (playback.multiOffset) {
        const auto elapsed = static_cast<int64_t>(playback.multiPlayTime - playback.multiPlayStartTime);
        return printDuration(elapsed, elapsed >= 0);
    }
    const auto seconds = static_cast<std::time_t>(std::floor(playback.multiPlayTime));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return "No time";
    // The day and month names are the C locale's whatever the process locale is: the host shows
    // them next to its own English labels.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char text[kTimeTextBytes];
    if (strftime_l(text, sizeof text, "%a %b %d %Y %I:%M:%S %p", &local, cLocale) == 0)
        return "No time";
    return text;
}

std::string startMultiPlayback(double seconds, int16_t command, const PlaybackView& view)
{
    if (command != kPlayMainLayers && command != kPlayRaceLayers) {
        if (command == kStopPlayback && stopPlaybackClock() && view.repaint)
            // The riders and their figures go from the map with the playback.
            view.repaint();
        return {};
    }
    if (command == kPlayRaceLayers) {
        EngineGuard lock(sceneLock);
        playback.multiPlaySpotMode = true;
        playback.multiOffset = playback.skipStoppedTime = false;
        playback.hudSpeed = playback.hudElevation = playback.hudHeartRate = playback.hudCadence = false;
        playback.hudPower = playback.hudDate = playback.hudGrade = playback.hudManDogDist = false;
        playback.hudFilename = true;
    }
    if (!playback.multiPlayActive) {
        if (!startPlaybackClock()) {
            hostMessageBox(kNoTimedFiles, MB_OK | MB_ICONERROR);
            if (view.showStatus)
                view.showStatus(kNoTimedFiles, kStartErrorMs);
            return {};
        }
    } else if (!advancePlaybackClock(seconds, view)) {
        if (view.repaint)
            view.repaint();
        return {};
    }
    std::string text = playbackTimeText();
    if (view.showTime)
        view.showTime();
    return text;
}

} // namespace terrakit
