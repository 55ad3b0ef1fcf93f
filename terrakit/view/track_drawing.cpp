#include "terrakit/view/track_drawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "terrakit/core/display_settings.h"
#include "terrakit/model/angles.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/model/layer_stats.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/track_analysis.h"
#include "terrakit/view/clip_line.h"
#include "terrakit/view/device_colors.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/marker_frame.h"
#include "terrakit/view/master.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/primitives.h"
#include "terrakit/view/screen_mapping.h"
#include "terrakit/view/track_markers.h"
#include "terrakit/view/track_plan.h"
#include "terrakit/view/view_state.h"

namespace terrakit {

ProfileMarker profileMarker;
PlaybackMarkers playbackMarkers;

namespace {

constexpr uint32_t kLinePatterns[] = {0xFFFFFFFFu, 0xCCCCCCCCu, 0xF1F1F1F1u, 0xAAAAAAAAu, 0x27272727u};
constexpr uint8_t kDotPattern = 3;
constexpr int kHaloSlot = 2, kEditMarkSlot = 3, kArrowSlot = 15;
constexpr float kHaloWidening = 5;
constexpr uint8_t kHaloAlpha = 170;
// Seconds before the marker's point within which a waypoint of the profiled layer counts as
// reached.
constexpr int64_t kReachedWaypointSeconds = 3999;
constexpr int32_t kHighlightSteps = 4;

// Set while the halo of a selected track is drawn, so the halo gets no halo of its own.
bool haloGuard = false;

bool deleted(const TrackPoint& p) { return deletedTrackPoint(p); }
double timeOf(const TrackPoint& p) { return static_cast<double>(p.time) + p.fraction; }

bool hasShadeQuantity(const PointList& list, int type)
{
    switch (type) {
    case ShadeElevation:
    case ShadeGrade: return list.hasEle;
    case ShadeSpeed: return list.hasTime;
    case ShadeHeartRate: return list.hasHr;
    case ShadeCadence: return list.hasCad;
    case ShadePower: return list.hasPower;
    case ShadeTemperature: return list.hasTemp;
    default: return false;
    }
}

// (value - min) / (max - min), 0 for an empty range.
double onRange(double value, double min, double max) { return max != min ? (value - min) / (max - min) : 0; }

double shadeValue(int type, const TrackPoint& a, const TrackPoint& b)
{
    const ShadeRange& r = shadeRange;
    switch (type) {
    case ShadeElevation:
        if (a.ele == kNoElevation || b.ele == kNoElevation)
            return 0;
        return onRange((a.ele + b.ele) * 0.5, r.rangeMinElevation, r.rangeMaxElevation);
    case ShadeSpeed: {
        const double dt = timeOf(b) - timeOf(a);
        if (a.time == kNoTime || b.time == kNoTime || dt <= 0)
            return 0;
        return onRange(pointDistance(a, b) / dt, r.rangeMinSpeed, r.rangeMaxSpeed);
    }
    case ShadeHeartRate: return onRange((a.hr + b.hr) * 0.5, r.rangeMinHeartRate, r.rangeMaxHeartRate);
    case ShadeCadence: return onRange((a.cad + b.cad) * 0.5, r.rangeMinCadence, r.rangeMaxCadence);
    case ShadePower: return onRange(b.power, r.rangeMinPower, r.rangeMaxPower);
    case ShadeTemperature: return onRange(b.temp, r.rangeMinTemperature, r.rangeMaxTemperature);
    default: return 0;
    }
}

// Point end moved to the fraction f of the way from start, its place only.
TrackPoint interpolated(const TrackPoint& end, const TrackPoint& start, double f)
{
    return placeAlongStep(end, start, end, f);
}

bool outsideView(const TrackPoint& a, const TrackPoint& b) { return (outsideCode(a) & outsideCode(b)) != 0; }

// Tracks shorter than this are walked from the points themselves.
constexpr int kPlacedWalkMinimum = 4096;

bool placedWalks = true;

uint32_t withAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | (alpha & 0xFF) << 24; }

// One call of drawTracks: the walk along the points with what it carries from segment to segment.
class TrackPainter {
public:
    TrackPainter(const TrackLook& look, int layerIndex, int trackIndex, bool force, const PointList& list)
        : look_(look), layerIndex_(layerIndex), trackIndex_(trackIndex), force_(force), list_(list),
          points_(list.points), count_(list.count())
    {
    }

    void draw();

    // The first steps of draw: the halo, the marks, the line object; false for a track without
    // points.
    bool setUp();
    // The walk from where it stands to its end (or the marker, or the playback time), then the
    // line ended and the track's sprites drawn.
    void walkToEnd();
    // Walks the segments that end before the profile marker, from where the walk stands, each
    // drawn as draw would; `passed` after each. Stops before the segment the marker cuts.
    template <typename Passed>
    void walkBeforeMarker(Passed&& passed);
    void startLine();
    void endLine() { finishLine(); }
    TrackWalk walk() const;
    void setWalk(const TrackWalk& w);
    // The track's sprites are written here instead of drawn while it is set.
    void logSpritesTo(std::vector<TrackSprite>* log) { spriteLog_ = log; }
    void drawLogged(const std::vector<TrackSprite>& sprites);
    bool profileTrack() const { return profileTrack_; }
    bool playing() const { return playing_; }
    bool editing() const { return editing_; }

private:
    // Stop: the points are used up; Abort: the track ends early at a marker or the playback time;
    // Held: the next segment reaches the marker and the walk was asked to stop before it.
    enum class Turn { Next, Merge, Stop, Abort, Held };

    Turn segment();
    Turn plannedSegment();
    // A kept segment of the frame before drawn again as the walk would draw it.
    Turn replay(const KeptSegment& kept, TrackPixel start);
    // keptColour: the segment's colour kept with the walk, worked out from its points and kept
    // when it is drawn first.
    void drawSegment(
        TrackPixel a, TrackPixel b, const TrackPoint& start, const TrackPoint& end, KeptSegment* keptColour = nullptr);
    TrackPixel pixelOfPoint(const TrackPoint& p, bool& placed) const;
    // Segments shorter than this (pixels, across plus down) are merged with the next.
    int shortestSegment() const { return look_.pattern == 0 || look_.pattern == kDotPattern ? 2 : 13; }
    bool placeProfileMarker(TrackPoint& end);
    // False when the track ends before this segment (nothing more to draw).
    bool placePlaybackMarker(TrackPoint& end, bool& stopAfter);
    // The layer and track being drawn, from the list the playback replays; null for a track of
    // no layer.
    const Layer* playedLayer() const;
    const Track* playedTrack() const;
    void recordReachedWaypoint(const TrackPoint& end);
    void markAndJoin(TrackPixel a, TrackPixel b, uint32_t colour, bool lastSegment);
    void drawDots(TrackPixel a, TrackPixel b, uint32_t colour);
    void sprite(double x, double y, uint32_t colour);
    void restoreSpriteTransform();
    void finishLine();
    uint32_t segmentColour(const TrackPoint& a, const TrackPoint& b, bool shaded);
    // Point k's elevation, or for a point without one the elevation on the straight line along the
    // track between the measured points around it, as the figures take it; none before the first
    // or after the last of them.
    std::optional<double> elevationAt(int k);
    // The rise over run from point `from` to point `to`, `distance` metres apart: 0 (level) for no
    // distance or where an end's elevation is not known.
    double stepGrade(int from, int to, double distance);
    // The grade of the segment from point segStart_ (a) to point j_ (b, or the marker that stands
    // for it) on the grade scale.
    double gradeShade(const TrackPoint& a, const TrackPoint& b);

    TrackLook look_;
    int layerIndex_, trackIndex_;
    bool force_;
    const PointList& list_;
    const std::vector<TrackPoint>& points_;
    int count_;
    bool profileTrack_ = false, playing_ = false, editing_ = false;
    float markerBase_ = 18;
    double arrowGap_ = 0;
    int i_ = 0, j_ = 0, segStart_ = 0, previousSegStart_ = 0, arrowStart_ = 0, pendingSkip_ = 0;
    bool arrowPending_ = false, segmentDrawn_ = false;
    double stoppedTime_ = 0;
    double lastDotX_ = -100, lastDotY_ = -100;
    int lastEnd_ = -1;
    bool finished_ = false;
    bool holdAtMarker_ = false;
    std::vector<TrackSprite>* spriteLog_ = nullptr;
    WorldGrid grid_;
    // Set for a long walk that neither profiles nor plays back, where every segment ends at a
    // point; keptCursor_: the first kept segment of the frame before not yet passed.
    TrackPlan* plan_ = nullptr;
    size_t keptCursor_ = 0;
    int64_t pointsWalked_ = 0, segmentsReplayed_ = 0;
    // The elevations of the track with its gaps bridged, worked out when a segment's grade first
    // needs them.
    std::vector<double> bridged_;
    std::vector<uint8_t> bridgedKnown_;
};

TrackWalk TrackPainter::walk() const
{
    return {i_, j_, segStart_, previousSegStart_, arrowStart_, pendingSkip_, arrowGap_, arrowPending_, segmentDrawn_,
        stoppedTime_, lastDotX_, lastDotY_, lastEnd_, finished_};
}

void TrackPainter::setWalk(const TrackWalk& w)
{
    i_ = w.i;
    j_ = w.j;
    segStart_ = w.segStart;
    previousSegStart_ = w.previousSegStart;
    arrowStart_ = w.arrowStart;
    pendingSkip_ = w.pendingSkip;
    arrowGap_ = w.arrowGap;
    arrowPending_ = w.arrowPending;
    segmentDrawn_ = w.segmentDrawn;
    stoppedTime_ = w.stoppedTime;
    lastDotX_ = w.lastDotX;
    lastDotY_ = w.lastDotY;
    lastEnd_ = w.lastEnd;
    finished_ = w.finished;
}

void TrackPainter::drawLogged(const std::vector<TrackSprite>& sprites)
{
    for (const TrackSprite& s : sprites) {
        if (s.arrow) {
            drawArrow(static_cast<float>(s.x), static_cast<float>(s.y), s.angle, s.colour);
            restoreSpriteTransform();
        } else {
            sprite(s.x, s.y, s.colour);
        }
    }
}

void TrackPainter::sprite(double x, double y, uint32_t colour)
{
    if (spriteLog_) {
        spriteLog_->push_back({false, static_cast<int>(x), static_cast<int>(y), colour, 0});
        return;
    }
    const gfx::Vec3 centre{kPointSpriteCentre, kPointSpriteCentre, 0};
    const float factor = markerBase_ / look_.width;
    const gfx::Vec3 position{static_cast<float>(x) * factor, static_cast<float>(y) * factor, 0};
    MW_DX_CHECK(dx.spriteBatch->draw(dx.pointTexture, nullptr, &centre, &position, colour));
}

void TrackPainter::restoreSpriteTransform()
{
    const float scale = look_.width / markerBase_;
    dx.spriteBatch->setTransform(gfx::Matrix::scaling(scale, scale, 1));
}

void TrackPainter::finishLine()
{
    dx.lineDrawer->end();
    dx.lineDrawer->setPattern(kLinePatterns[0]);
}

uint32_t TrackPainter::segmentColour(const TrackPoint& a, const TrackPoint& b, bool shaded)
{
    if (overlaySettings.breakTrackSegs && b.newSegment)
        return static_cast<uint32_t>(look_.alpha) << 24;
    if (shaded) {
        // A point without a place or a reading gives no number: its segment takes the scale's first colour.
        const int type = displaySettings.shadeType;
        const double value = type == ShadeGrade ? gradeShade(a, b) : shadeValue(type, a, b);
        const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
        return withAlpha(shadeColor(v), look_.alpha);
    }
    return withAlpha(toDeviceColor(look_.colour & 0xFFFFFFu), look_.alpha);
}

std::optional<double> TrackPainter::elevationAt(int k)
{
    const auto at = static_cast<size_t>(k);
    if (hasMeasuredElevation(points_[at]))
        return points_[at].ele;
    if (bridgedKnown_.empty()) {
        bridged_.reserve(points_.size());
        std::vector<size_t> walk;
        for (size_t i = 0; i < points_.size(); ++i) {
            bridged_.push_back(points_[i].ele);
            if (!deleted(points_[i]))
                walk.push_back(i);
        }
        bridgedKnown_ = bridgeElevationGaps(points_, walk, bridged_);
    }
    return bridgedKnown_[at] ? std::optional<double>(bridged_[at]) : std::nullopt;
}

double TrackPainter::stepGrade(int from, int to, double distance)
{
    if (distance == 0)
        return 0;
    const std::optional<double> low = elevationAt(from), high = elevationAt(to);
    return low && high ? (*high - *low) / distance : 0;
}

double TrackPainter::gradeShade(const TrackPoint& a, const TrackPoint& b)
{
    const ShadeRange& r = shadeRange;
    const double distance = pointDistance(a, b);
    if (distance == 0)
        return 0;
    return onRange(stepGrade(segStart_, j_, distance), r.rangeMinGrade, r.rangeMaxGrade);
}

void TrackPainter::recordReachedWaypoint(const TrackPoint& end)
{
    const int index = profileSettings.profileLayerIndex;
    if (index < 0 || index >= static_cast<int>(layers.size()))
        return;
    const TrackPoint* reached = nullptr;
    for (const Waypoint& waypoint : layers[static_cast<size_t>(index)].waypoints) {
        const int64_t before = end.time - waypoint.position.time;
        if (before >= 0 && before <= kReachedWaypointSeconds)
            reached = &waypoint.position;
    }
    profileMarker.hoverPhotoSlot = -1;
    if (reached != paintInputs.profileMarkerPoint)
        profileMarker.highlightAnimStep = kHighlightSteps;
    paintInputs.profileMarkerPoint = reached;
}

bool TrackPainter::placeProfileMarker(TrackPoint& end)
{
    const double position = profileSettings.profilePosition;
    if (!profileTrack_ || j_ < position)
        return false;
    const TrackPoint& start = points_[static_cast<size_t>(segStart_)];
    const TrackPoint marker = interpolated(end, start, position - std::floor(position));
    profileMarker.profileMarkerPos = marker;
    profileMarker.profileMarkerHeading = gridHeading(start, end);
    const double range = shadeRange.rangeMaxSpeed - shadeRange.rangeMinSpeed;
    const double dt = timeOf(end) - timeOf(start);
    if (range != 0 && start.time != kNoTime && end.time != kNoTime && dt > 0)
        profileMarker.profileMarkerSpeedRatio =
            static_cast<float>((pointDistance(start, end) / dt - shadeRange.rangeMinSpeed) / range);
    if (profileSettings.autoFollow) {
        view.UTMposX = marker.easting;
        view.UTMposY = marker.northing;
        view.UTMzone = marker.zone;
    }
    if (profileSettings.profileLayerIndex != -1)
        recordReachedWaypoint(end);
    end = marker;
    return true;
}

const Layer* TrackPainter::playedLayer() const
{
    const std::vector<Layer>& list = playback.multiPlaySpotMode ? spotLayers : layers;
    return layerIndex_ >= 0 && layerIndex_ < static_cast<int>(list.size()) ? &list[static_cast<size_t>(layerIndex_)]
                                                                           : nullptr;
}

const Track* TrackPainter::playedTrack() const
{
    const Layer* layer = playedLayer();
    return layer && trackIndex_ >= 0 && trackIndex_ < static_cast<int>(layer->tracks.size())
        ? &layer->tracks[static_cast<size_t>(trackIndex_)]
        : nullptr;
}

bool TrackPainter::placePlaybackMarker(TrackPoint& end, bool& stopAfter)
{
    const TrackPoint& start = points_[static_cast<size_t>(segStart_)];
    double offset = 0, origin = 0;
    if (playback.multiOffset) {
        // Started together, each track runs on its own clock: the time elapsed since the start
        // counts from the track's own playback start.
        const Track* track = playedTrack();
        offset = stoppedTime_ + (track ? track->playbackStartTime : timeOf(points_.front()));
        origin = playback.multiPlayStartTime;
    }
    if (playback.skipStoppedTime && start.time > 0 && !isMoving(start, end))
        stoppedTime_ += timeOf(end) - timeOf(start);
    const double now = playback.multiPlayTime - origin;
    if (timeOf(points_.back()) - offset < now)
        return false;
    if (timeOf(end) - offset <= now)
        return true;
    stopAfter = true;
    if (layerIndex_ == -1)
        return true;
    if (timeOf(start) - offset > now)
        return false;
    const double span = timeOf(end) - timeOf(start);
    const double r = span != 0 ? (now - (timeOf(start) - offset)) / span : 0;
    int k = j_ + 1;
    while (k < count_ - 1 && deleted(points_[static_cast<size_t>(k)]))
        ++k;
    k = std::min(k, count_ - 1);
    const TrackPoint& next = points_[static_cast<size_t>(k)];
    const double span2 = timeOf(next) - timeOf(end);
    const double d1 = pointDistance(start, end), d2 = pointDistance(end, next);
    double s1 = span != 0 ? d1 / span : 0, s2 = span2 != 0 ? d2 / span2 : 0;
    if (span == 0 || span2 == 0)
        s1 = s2 = 0;
    double g1 = stepGrade(segStart_, j_, d1), g2 = stepGrade(j_, k, d2);
    if (d1 == 0 || d2 == 0)
        g1 = g2 = 0;
    TrackPoint marker = interpolated(end, start, r);
    const std::optional<double> low = elevationAt(segStart_), high = elevationAt(j_);
    marker.ele = low && high ? *low + (*high - *low) * r : kNoElevation;
    const Layer* layer = playedLayer();
    const Track* track = playedTrack();
    PlaybackMarkers& m = playbackMarkers;
    const auto at = static_cast<size_t>(m.playbackMarkerCount);
    if (m.playbackMarkers.size() <= at) {
        m.playbackMarkers.resize(at + 1);
        m.playbackMarkerLayers.resize(at + 1);
        m.playbackMarkerTracks.resize(at + 1);
        m.playbackMarkerSpeeds.resize(at + 1);
        m.playbackMarkerGrades.resize(at + 1);
    }
    m.playbackMarkers[at] = marker;
    m.playbackMarkerLayers[at] = layer;
    m.playbackMarkerTracks[at] = track;
    m.playbackMarkerSpeeds[at] = static_cast<float>(s1 + (s2 - s1) * r);
    m.playbackMarkerGrades[at] = static_cast<float>(g1 + (g2 - g1) * r);
    if (!haloGuard) {
        m.playbackMarkers[at].time = static_cast<int64_t>(look_.colour);
        ++m.playbackMarkerCount;
    }
    end = marker;
    return true;
}

void TrackPainter::drawDots(TrackPixel a, TrackPixel b, uint32_t colour)
{
    const double d = 1.9 * look_.width;
    double carried = std::hypot(a.x - lastDotX_, a.y - lastDotY_);
    if (carried > d) {
        sprite(a.x, a.y, colour);
        lastDotX_ = a.x;
        lastDotY_ = a.y;
        carried = 0;
    }
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length == 0)
        return;
    const int dots = static_cast<int>(std::ceil(length / d));
    for (int k = 1; k <= dots; ++k) {
        const double t = (k * d - carried) / length;
        if (t > 1)
            break;
        lastDotX_ = static_cast<int>(a.x + t * (b.x - a.x));
        lastDotY_ = static_cast<int>(a.y + t * (b.y - a.y));
        sprite(lastDotX_, lastDotY_, colour);
    }
}

void TrackPainter::markAndJoin(TrackPixel a, TrackPixel b, uint32_t colour, bool lastSegment)
{
    if (editing_) {
        const uint32_t mark = toDeviceColor(static_cast<uint32_t>(defaultColors[kEditMarkSlot].load())) | 0xFF000000u;
        sprite(a.x, a.y, mark);
        if (lastSegment)
            sprite(b.x, b.y, mark);
        return;
    }
    if (look_.pattern == kDotPattern) {
        drawDots(a, b, colour);
        return;
    }
    if (look_.pattern != 0)
        return;
    if (look_.width >= 5) {
        if (a.x != b.x || a.y != b.y)
            sprite(a.x, a.y, colour);
    } else if (look_.width > 2) {
        const int half = static_cast<int>(std::floor(look_.width / 2));
        const uint32_t alpha = look_.alpha | look_.alpha / 4u;
        drawLine(a.x, a.y - half, a.x, a.y + half, withAlpha(colour, alpha));
    }
}

TrackPainter::Turn TrackPainter::segment()
{
    while (i_ < count_ - 1 && deleted(points_[static_cast<size_t>(i_)]))
        ++i_;
    segStart_ = i_;
    if (arrowStart_ == 0)
        arrowStart_ = i_;
    j_ = i_ + (pendingSkip_ ? pendingSkip_ : 1);
    pendingSkip_ = 0;
    j_ = std::min(j_, count_ - 1);
    while (j_ < count_ && deleted(points_[static_cast<size_t>(j_)]))
        ++j_;
    if (j_ >= count_)
        return Turn::Stop;
    if (holdAtMarker_ && profileTrack_ && j_ >= profileSettings.profilePosition)
        return Turn::Held;

    const int interval = overlaySettings.ArrowInterval;
    if (interval > 0 && !force_) {
        arrowGap_ +=
            pointDistance(points_[static_cast<size_t>(j_)], points_[static_cast<size_t>(arrowStart_)]) / view.UTMzoom;
        arrowStart_ = j_;
        if (arrowGap_ > interval) {
            arrowPending_ = true;
            arrowGap_ = 0;
        }
    }

    const TrackPoint& start = points_[static_cast<size_t>(segStart_)];
    TrackPoint end = points_[static_cast<size_t>(j_)];
    const bool reachedMarker = placeProfileMarker(end);
    bool playbackStop = false;
    if (playing_ && !placePlaybackMarker(end, playbackStop))
        return Turn::Abort;
    const bool exact = profileTrack_ || playing_;

    auto skip = [&] {
        arrowPending_ = false;
        previousSegStart_ = segStart_;
        return Turn::Next;
    };
    if (!exact && outsideView(start, end))
        return skip();
    bool startPlaced = false, endPlaced = false;
    const TrackPixel a = pixelOfPoint(start, startPlaced), b = pixelOfPoint(end, endPlaced);
    if (!startPlaced || !endPlaced)
        return skip();
    if (!exact && a.x == b.x && a.y == b.y)
        return Turn::Next;
    if (!exact && j_ <= count_ - 2 && std::abs(a.x - b.x) + std::abs(a.y - b.y) < shortestSegment()) {
        pendingSkip_ = j_ - segStart_ + 1;
        i_ = segStart_;
        return Turn::Merge;
    }
    drawSegment(a, b, start, end);
    previousSegStart_ = segStart_;
    if (reachedMarker || playbackStop)
        return Turn::Abort;
    return Turn::Next;
}

TrackPixel TrackPainter::pixelOfPoint(const TrackPoint& p, bool& placed) const
{
    double x = 0, y = 0;
    placed = grid_.place(p, x, y);
    return placed ? grid_.window(x, y) : TrackPixel{};
}

// segment() for a walk from placed points, where no marker moves an end: the passes that merge a
// segment too short to show with the next run here, one after another, as the calls of
// segment() that return Merge would, without going back to the walk for each point. A segment
// the frame before walked from the same point is drawn again from what was kept where its start
// lies in the view; the walk is kept for the next frame.
TrackPainter::Turn TrackPainter::plannedSegment()
{
    TrackPlan& plan = *plan_;
    while (i_ < count_ - 1 && plan.deleted(i_))
        ++i_;
    segStart_ = i_;
    const std::vector<KeptSegment>& kept = plan.kept;
    while (keptCursor_ < kept.size() && kept[keptCursor_].start < segStart_)
        ++keptCursor_;
    TrackPixel start{};
    if (keptCursor_ < kept.size() && kept[keptCursor_].start == segStart_ && plan.replayable(kept[keptCursor_], start))
        return replay(kept[keptCursor_++], start);

    const TrackPixel a = plan.pixel(segStart_);
    bool keep = TrackPlan::withinReach(a) && plan.steady(segStart_);
    const int shortest = shortestSegment();
    int64_t startCode = -1;
    bool arrowDue = false;
    j_ = segStart_;
    for (;;) {
        j_ = std::min(j_ + 1, count_ - 1);
        while (j_ < count_ && plan.deleted(j_))
            ++j_;
        if (j_ >= count_)
            return Turn::Stop;
        ++pointsWalked_;
        keep = keep && plan.steady(j_);
        if (plan.arrowDue(j_) && !force_) {
            arrowPending_ = true;
            arrowDue = true;
        }
        const bool outside = plan.outside(segStart_, startCode, j_);
        if (outside || !plan.placed(segStart_) || !plan.placed(j_)) {
            if (!outside && keep)
                plan.walked.push_back({segStart_, j_, 0, KeptSegment::Unplaced, arrowDue, false});
            arrowPending_ = false;
            previousSegStart_ = segStart_;
            return Turn::Next;
        }
        const TrackPixel b = plan.pixel(j_);
        if (a.x == b.x && a.y == b.y) {
            if (keep)
                plan.keepSamePixel(segStart_, j_, arrowDue);
            return Turn::Next;
        }
        if (j_ <= count_ - 2 && std::abs(a.x - b.x) + std::abs(a.y - b.y) < shortest)
            continue;
        KeptSegment drawn{segStart_, j_, 0, KeptSegment::Drawn, arrowDue, false};
        drawSegment(a, b, points_[static_cast<size_t>(segStart_)], points_[static_cast<size_t>(j_)], &drawn);
        if (keep)
            plan.walked.push_back(drawn);
        previousSegStart_ = segStart_;
        return Turn::Next;
    }
}

TrackPainter::Turn TrackPainter::replay(const KeptSegment& kept, TrackPixel start)
{
    TrackPlan& plan = *plan_;
    ++segmentsReplayed_;
    j_ = kept.end;
    if (kept.arrowDue)
        arrowPending_ = true;
    switch (kept.kind) {
    case KeptSegment::Unplaced:
        plan.walked.push_back(kept);
        arrowPending_ = false;
        previousSegStart_ = segStart_;
        break;
    case KeptSegment::SamePixel: plan.keepSamePixel(kept.start, kept.end, kept.arrowDue); break;
    case KeptSegment::Drawn:
        plan.walked.push_back(kept);
        drawSegment(start, plan.pixel(j_), points_[static_cast<size_t>(segStart_)], points_[static_cast<size_t>(j_)],
            &plan.walked.back());
        previousSegStart_ = segStart_;
        break;
    }
    return Turn::Next;
}

void TrackPainter::drawSegment(
    TrackPixel a, TrackPixel b, const TrackPoint& start, const TrackPoint& end, KeptSegment* keptColour)
{
    if (!overlaySettings.showTracks && !force_)
        return;
    const bool shaded = look_.shade && hasShadeQuantity(list_, displaySettings.shadeType);
    if (!clipLine(a.x, a.y, b.x, b.y, shaded ? ClipInset::Shaded : ClipInset::Plain))
        return;
    uint32_t colour = 0;
    if (keptColour && keptColour->colourKnown) {
        colour = keptColour->colour;
    } else {
        colour = segmentColour(start, end, shaded);
        if (keptColour) {
            keptColour->colour = colour;
            keptColour->colourKnown = true;
        }
    }
    if (look_.pattern != kDotPattern)
        drawLine(a.x, a.y, b.x, b.y, colour);
    segmentDrawn_ = true;
    markAndJoin(a, b, colour, segStart_ == count_ - 2);
    if (arrowPending_) {
        const uint32_t arrowColour = withAlpha(toDeviceColor(static_cast<uint32_t>(defaultColors[kArrowSlot].load())),
            static_cast<uint32_t>(overlaySettings.ArrowAlpha));
        const double angle =
            turnAngle(points_[static_cast<size_t>(previousSegStart_)], points_[static_cast<size_t>(j_)]);
        if (spriteLog_) {
            spriteLog_->push_back({true, a.x, a.y, arrowColour, angle});
        } else {
            drawArrow(static_cast<float>(a.x), static_cast<float>(a.y), angle, arrowColour);
            restoreSpriteTransform();
        }
        arrowPending_ = false;
    }
}

bool TrackPainter::setUp()
{
    if (count_ == 0)
        return false;
    grid_ = WorldGrid::ofView();
    if (look_.width < 0.5f)
        look_.width = 1.0f;
    const float givenWidth = look_.width;
    if (exporting() && overlaySettings.symbolScale != 1)
        look_.width *= static_cast<float>(overlaySettings.symbolScale);
    if (list_.selected && !haloGuard) {
        haloGuard = true;
        TrackLook halo{
            static_cast<uint32_t>(defaultColors[kHaloSlot].load()), givenWidth + kHaloWidening, kHaloAlpha, 0, false};
        drawTracks(halo, layerIndex_, trackIndex_, force_, list_);
        haloGuard = false;
    }
    arrowGap_ = overlaySettings.ArrowInterval / 2;
    editing_ = !force_ && pointEditingMode(paintInputs.mouseMode);
    markerBase_ = editing_ || look_.pattern == kDotPattern ? 13.0f : 18.0f;
    restoreSpriteTransform();
    startLine();
    profileTrack_ = profileSettings.showProfileMarker && layerIndex_ == profileSettings.profileLayerIndex &&
        trackIndex_ == profileSettings.profileTrackIndex;
    playing_ = playback.multiPlayActive && list_.hasTime;
    if (placedWalks && !profileTrack_ && !playing_ && count_ >= kPlacedWalkMinimum)
        plan_ = &trackPlanFor(look_, force_, list_);
    return true;
}

void TrackPainter::startLine()
{
    dx.lineDrawer->setWidth(look_.width);
    dx.lineDrawer->setPatternScale(2.0f);
    if (look_.pattern < std::size(kLinePatterns))
        dx.lineDrawer->setPattern(kLinePatterns[look_.pattern]);
    dx.lineDrawer->begin();
}

void TrackPainter::walkToEnd()
{
    while (!finished_) {
        const Turn turn = plan_ ? plannedSegment() : segment();
        if (turn == Turn::Abort) {
            finishLine();
            return;
        }
        if (turn == Turn::Stop)
            break;
        if (turn == Turn::Merge)
            continue;
        if (j_ >= count_ - 1)
            break;
        i_ = j_;
    }
    if (plan_) {
        std::swap(plan_->kept, plan_->walked);
        trackPlanCounts().pointsWalked += pointsWalked_;
        trackPlanCounts().segmentsReplayed += segmentsReplayed_;
    }
    finishLine();
    if (!segmentDrawn_)
        drawPointSymbol(2.0f, look_.colour, points_.front());
    dx.spriteBatch->flush();
}

template <typename Passed>
void TrackPainter::walkBeforeMarker(Passed&& passed)
{
    holdAtMarker_ = true;
    while (!finished_) {
        const TrackWalk before = walk();
        const Turn turn = segment();
        if (turn != Turn::Next && turn != Turn::Merge) {
            // Stop, Held (and Abort, which only a playback gives) leave the segment to walkToEnd.
            setWalk(before);
            break;
        }
        if (turn == Turn::Merge)
            continue;
        lastEnd_ = j_;
        if (j_ >= count_ - 1)
            finished_ = true;
        else
            i_ = j_;
        passed();
    }
    holdAtMarker_ = false;
}

void TrackPainter::draw()
{
    if (setUp())
        walkToEnd();
}

// Checkpoints along the profiled track: as many as fit in the memory budget, within bounds; a
// move back walks from the one before the marker.
constexpr size_t kCheckpointBudget = size_t{128} << 20; // bytes
constexpr int kLeastCheckpoints = 8, kMostCheckpoints = 128;
// After a move back, pictures this much closer together are kept along the walk that follows
// (as many as kNearPictures), so that the next move back, a little further, starts close to its
// marker.
constexpr int kNearDivisions = 8;
constexpr size_t kNearPictures = 8;

gfx::SurfacePtr newPicture()
{
    gfx::SurfacePtr picture;
    const gfx::Surface& frame = *dx.backBuffer;
    if (gfx::failed(dx.d3dDevice->createRenderTarget(frame.width(), frame.height(), frame.format(), false, picture)))
        return nullptr;
    return picture;
}

bool copyPicture(const gfx::Surface& from, gfx::Surface& to)
{
    return !gfx::failed(dx.d3dDevice->stretchRect(from, nullptr, to, nullptr, gfx::TextureFilter::None));
}

// The frame as it stands before the profiled track becomes checkpoint 0 and the walked picture.
bool keepFrameBeforeTrack(MarkerFrameState& kept, const TrackWalk& start, int pointCount)
{
    kept.checkpoints.clear();
    kept.nearPictures.clear();
    kept.sprites.clear();
    kept.walked = {};
    KeptWalk base{newPicture(), start, 0};
    kept.walked.picture = newPicture();
    if (!base.picture || !kept.walked.picture || !copyPicture(*dx.backBuffer, *base.picture) ||
        !copyPicture(*base.picture, *kept.walked.picture))
        return false;
    kept.walked.walk = start;
    kept.checkpoints.push_back(std::move(base));
    const size_t pictureBytes = size_t{4} * static_cast<size_t>(std::max(1, dx.backBuffer->width())) *
        static_cast<size_t>(std::max(1, dx.backBuffer->height()));
    kept.checkpointCount = static_cast<int>(
        std::clamp(kCheckpointBudget / pictureBytes, size_t{kLeastCheckpoints}, size_t{kMostCheckpoints}));
    kept.checkpointSpacing = std::max(1, (pointCount + kept.checkpointCount - 1) / kept.checkpointCount);
    return true;
}

// The walked picture brought back to the last checkpoint (or near picture) before the marker, when
// the walk has gone past it; wentBack says whether it had to. False when a picture could not be
// copied.
bool walkBackBeforeMarker(MarkerFrameState& kept, bool& wentBack)
{
    const double position = profileSettings.profilePosition;
    wentBack = kept.walked.walk.lastEnd >= position;
    if (!wentBack)
        return true;
    const KeptWalk* from = &kept.checkpoints.front();
    for (const std::vector<KeptWalk>* pictures : {&kept.checkpoints, &kept.nearPictures})
        for (const KeptWalk& c : *pictures)
            if (c.walk.lastEnd < position && c.walk.lastEnd > from->walk.lastEnd)
                from = &c;
    if (!copyPicture(*from->picture, *kept.walked.picture))
        return false;
    kept.walked.walk = from->walk;
    kept.walked.sprites = from->sprites;
    // The checkpoints further on stay: the walk passes them again drawing the same segments and
    // logging the same sprites.
    kept.sprites.resize(from->sprites);
    return true;
}

// A picture of the walk as it stands among the near pictures, one to a stretch of nearSpacing
// points; when they are all taken, the one farthest from the marker gives up its surface.
void keepNearPicture(MarkerFrameState& kept, const TrackWalk& now, int nearSpacing)
{
    std::vector<KeptWalk>& near = kept.nearPictures;
    for (const KeptWalk& n : near)
        if (n.walk.lastEnd / nearSpacing == now.lastEnd / nearSpacing)
            return;
    KeptWalk picture{nullptr, now, kept.sprites.size()};
    if (near.size() >= kNearPictures) {
        const double position = profileSettings.profilePosition;
        const auto farthest = std::max_element(near.begin(), near.end(), [&](const KeptWalk& a, const KeptWalk& b) {
            return std::abs(a.walk.lastEnd - position) < std::abs(b.walk.lastEnd - position);
        });
        picture.picture = std::move(farthest->picture);
        near.erase(farthest);
    } else {
        picture.picture = newPicture();
    }
    if (picture.picture && copyPicture(*kept.walked.picture, *picture.picture))
        near.push_back(std::move(picture));
}

} // namespace

bool drawProfileTrackOverKept(const TrackLook& look, int layerIndex, int trackIndex, const PointList& list)
{
    MarkerFrameState& kept = markerFrame();
    if (kept.mode == MarkerFrameState::Mode::Off || !dx.lineDrawer || !dx.spriteBatch || list.count() == 0 ||
        list.selected || exporting())
        return false;
    const bool resume = kept.mode == MarkerFrameState::Mode::Resume;
    // A sprite still waiting would be drawn over the track's lines in a whole frame.
    if (!resume && dx.spriteBatch->queued())
        return false;
    TrackPainter painter(look, layerIndex, trackIndex, false, list);
    if (!painter.setUp())
        return false;
    painter.endLine();
    if (!painter.profileTrack() || painter.playing() || painter.editing())
        return false;
    if (!resume && !keepFrameBeforeTrack(kept, painter.walk(), list.count()))
        return false;
    bool wentBack = false;
    if (!walkBackBeforeMarker(kept, wentBack))
        return false;
    const int nearSpacing = std::max(1, kept.checkpointSpacing / kNearDivisions);
    int nextNear = (kept.walked.walk.lastEnd / nearSpacing + 1) * nearSpacing;

    // The whole segments before the marker onto the walked picture, with a checkpoint each
    // spacing of points.
    painter.setWalk(kept.walked.walk);
    painter.logSpritesTo(&kept.sprites);
    dx.d3dDevice->setRenderTarget(kept.walked.picture);
    painter.startLine();
    int64_t walked = 0;
    painter.walkBeforeMarker([&] {
        ++walked;
        const TrackWalk now = painter.walk();
        const int next = static_cast<int>(kept.checkpoints.size()) * kept.checkpointSpacing;
        if (now.lastEnd >= next && kept.checkpoints.size() <= static_cast<size_t>(kept.checkpointCount)) {
            painter.endLine();
            KeptWalk checkpoint{newPicture(), now, kept.sprites.size()};
            if (checkpoint.picture && copyPicture(*kept.walked.picture, *checkpoint.picture))
                kept.checkpoints.push_back(std::move(checkpoint));
            painter.startLine();
        } else if (wentBack && now.lastEnd >= nextNear) {
            nextNear = (now.lastEnd / nearSpacing + 1) * nearSpacing;
            painter.endLine();
            keepNearPicture(kept, now, nearSpacing);
            painter.startLine();
        }
    });
    painter.endLine();
    painter.logSpritesTo(nullptr);
    kept.walked.walk = painter.walk();
    kept.walked.sprites = kept.sprites.size();
    dx.d3dDevice->setRenderTarget(dx.backBuffer);

    // The frame: the walked picture, the sprites of its segments, then the cut segment, as a
    // whole frame leaves them.
    if (!copyPicture(*kept.walked.picture, *dx.backBuffer))
        return false;
    painter.drawLogged(kept.sprites);
    painter.startLine();
    painter.walkToEnd();
    kept.trackSegmentsWalked += walked + 1;
    kept.drawnOverKept = true;
    return true;
}

void drawTracks(const TrackLook& look, int layerIndex, int trackIndex, bool force, const PointList& list)
{
    if (!dx.lineDrawer || !dx.spriteBatch)
        return;
    TrackPainter(look, layerIndex, trackIndex, force, list).draw();
}

#ifdef MW_TEST_HOOKS
namespace test_hooks {
void setPlacedTrackWalks(bool placed) { placedWalks = placed; }
} // namespace test_hooks
#endif

} // namespace terrakit
