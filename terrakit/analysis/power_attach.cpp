/*
 * Lays a power meter's samples over a ride's points and scores a time offset by how well the
 * meter's speed agrees with the speed between the points. attachPowerData answers the span,
 * resample and best-offset commands directly; the others run attachPass once per offset tried.
 * Each pass writes into the layer itself, so after a search the points hold the values of the last
 * offset tried. A caller that wants the best one reads powerBestOffset and runs kPowerAttach with
 * it.
 */
#include "terrakit/analysis/power_attach.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "terrakit/model/geodesy.h"

namespace terrakit {

// Changes only when a tried offset is accepted, so a search that accepts none leaves the earlier
// value; a plain attach with speeds to compare sets it too.
double powerBestOffset = 0;

namespace {

constexpr int kWgs84Row = 23;
// A longer pause between two samples means the meter recorded nothing in between.
constexpr double kPowerGapSeconds = 31;
// A searched offset counts only when the two recordings then share at least this part of the
// shorter one: over a short sliver a steady stretch of one can match a steady stretch of the
// other better than the whole rides match at the true offset.
constexpr double kLeastTrustedOverlap = 0.5;

double sampleTime(const PowerSamples& s, size_t j) { return s[j].ele; }

// Replaces each track's points by one per whole second, the last second excluded: times 100 to 103
// give 100, 101 and 102. Tracks that are empty or span no time stay as they are, and -1 means that
// no track was resampled.
double resampleTracks(Layer& layer)
{
    bool any = false;
    for (Track& t : layer.tracks) {
        auto& pts = t.list.points;
        if (pts.empty() || pts.back().time <= pts.front().time)
            continue;
        any = true;
        int64_t n = pts.back().time - pts.front().time;
        std::vector<TrackPoint> out;
        out.reserve(static_cast<size_t>(n));
        size_t j = 0;
        for (int64_t k = 0; k < n; ++k) {
            int64_t T = pts.front().time + k;
            // T only grows, so j moves forward and never has to start over for the next second.
            while (j + 1 < pts.size() && T > pts[j + 1].time)
                ++j;
            const TrackPoint& a = pts[j];
            const TrackPoint& b = j + 1 < pts.size() ? pts[j + 1] : pts[j];
            double f = (j + 1 >= pts.size() || b.time == a.time)
                ? 0
                : static_cast<double>(T - a.time) / static_cast<double>(b.time - a.time);
            TrackPoint p{};
            p.lon = a.lon + (b.lon - a.lon) * f;
            p.lat = a.lat + (b.lat - a.lat) * f;
            p.ele = a.ele + (b.ele - a.ele) * f;
            p.hr = static_cast<uint8_t>(a.hr + (b.hr - a.hr) * f);
            p.cad = static_cast<uint8_t>(a.cad + (b.cad - a.cad) * f);
            p.power = static_cast<int16_t>(a.power + (b.power - a.power) * f);
            p.time = T;
            int zone = 0;
            // The projected position is computed anew because easting and northing can't be
            // interpolated across a UTM zone boundary.
            latLongToUTM(kWgs84Row, p.lat, p.lon, p.northing, p.easting, zone);
            p.zone = static_cast<uint8_t>(zone);
            out.push_back(p);
        }
        pts = std::move(out);
    }
    return any ? 0 : -1;
}

// Quadratic Lagrange through three samples, in single precision like the meter's own times.
float lagrangePower(const PowerSamples& s, size_t j, double offset, double at)
{
    // Needs j >= 1 and j + 1 < s.size(). Samples of 100, 200 and 200 at 0, 1 and 2 s give 37.5 +
    // 150 - 25 = 162.5 at 0.5 s.
    float x = static_cast<float>(at);
    float t0 = static_cast<float>(offset + sampleTime(s, j - 1));
    float t1 = static_cast<float>(offset + sampleTime(s, j));
    float t2 = static_cast<float>(offset + sampleTime(s, j + 1));
    float p0 = s[j - 1].power, p1 = s[j].power, p2 = s[j + 1].power;
    float l0 = (t0 - t1) * (t0 - t2), l1 = (t1 - t0) * (t1 - t2), l2 = (t2 - t0) * (t2 - t1);
    float v = 0;
    // Two samples with the same time make a denominator zero; such a term is left out instead of
    // dividing by it.
    if (l0 != 0)
        v += p0 * (x - t1) * (x - t2) / l0;
    if (l1 != 0)
        v += p1 * (x - t0) * (x - t2) / l1;
    if (l2 != 0)
        v += p2 * (x - t0) * (x - t1) / l2;
    return v;
}

struct PowerPass {
    double sum = 0;
    int count = 0;
};

// Walks points and samples together, j being the first sample at or after the point. Since j never
// goes back, not even between tracks, the points must be in time order throughout the layer. The
// result holds the summed squared speed differences and their count.
PowerPass attachPass(Layer& layer, const PowerSamples& s, double offset, int pmax, int64_t start)
{
    PowerPass pass;
    size_t n = s.size();
    size_t j = 0;
    bool anyHr = false, anyCad = false;
    for (Track& t : layer.tracks) {
        auto& pts = t.list.points;
        for (size_t i = 0; i < pts.size(); ++i) {
            TrackPoint& p = pts[i];
            double d = static_cast<double>(p.time - start);
            while (j < n && offset + sampleTime(s, j) < d)
                ++j;
            if (j + 1 >= n) {
                p.power = -1;
                // The ride's own heart rate is cleared only if the meter has already supplied one
                // in this pass; cadence is treated likewise.
                if (anyHr)
                    p.hr = 255;
                if (anyCad)
                    p.cad = 255;
                continue;
            }
            if (j == 0) {
                p.power = s[0].power;
            } else {
                int v = std::max(0, static_cast<int>(lagrangePower(s, j, offset, d)));
                // The quadratic can overshoot between samples, so a result above the file's
                // maximum becomes 90 % of it: with pmax 400, 430 turns into 360. The test for a
                // preceding peak sample comes first and wins over the gap test.
                if (s[j - 1].power == pmax)
                    v = pmax;
                else if (sampleTime(s, j) - sampleTime(s, j - 1) > kPowerGapSeconds)
                    v = -1;
                else if (v > pmax)
                    v = static_cast<int>(0.9 * pmax);
                p.power = static_cast<int16_t>(v);
            }
            t.list.hasPower = 1;
            if (j >= 1 && i > 0 && sampleTime(s, j) - sampleTime(s, j - 1) < kPowerGapSeconds) {
                int64_t dt = p.time - pts[i - 1].time;
                // Metres per second become km/h to match the meter's speed; dt is checked because
                // two points may share a time.
                double gps = dt != 0 ? pointDistance(pts[i - 1], p) / static_cast<double>(dt) * 3600 / 1000 : 1;
                double diff = s[j].easting - gps;
                pass.sum += diff * diff;
                ++pass.count;
            }
            if (s[j].cad != 255) {
                p.cad = s[j].cad;
                t.list.hasCad = 1;
                anyCad = true;
            }
            if (s[j].hr != 0) {
                p.hr = s[j].hr;
                t.list.hasHr = 1;
                anyHr = true;
            }
        }
    }
    return pass;
}

const TrackPoint* firstPointOf(const Layer& layer)
{
    for (const Track& t : layer.tracks)
        if (!t.list.points.empty())
            return &t.list.points.front();
    return nullptr;
}

// Not null whenever firstPointOf is not null, which is why attachPowerData checks only the first.
const TrackPoint* lastPointOf(const Layer& layer)
{
    for (auto t = layer.tracks.rbegin(); t != layer.tracks.rend(); ++t)
        if (!t->list.points.empty())
            return &t->list.points.back();
    return nullptr;
}

// Seconds the ride (0 .. gpsSpan after its first point) and the power file moved by offset share.
double sharedSeconds(const PowerSamples& s, double gpsSpan, double offset)
{
    // A ride of 3600 s and a file from 0 to 3000 s moved by 1200 share 1200 to 3600, that is 2400
    // s.
    const double from = std::max(0.0, offset + sampleTime(s, 0));
    const double to = std::min(gpsSpan, offset + sampleTime(s, s.size() - 1));
    return std::max(0.0, to - from);
}

} // namespace

double attachPowerData(int command, Layer& layer, const PowerSamples& samples, double offset)
{
    const TrackPoint* first = firstPointOf(layer);
    switch (command) {
    case kPowerGpsSpan: return first ? static_cast<double>(lastPointOf(layer)->time - first->time) : 0;
    case kPowerFileSpan: return samples.empty() ? 0 : sampleTime(samples, samples.size() - 1) - sampleTime(samples, 0);
    case kPowerResample: return resampleTracks(layer);
    case kPowerBestOffset: return powerBestOffset;
    default: break;
    }
    if (samples.empty() || first == nullptr)
        return 0;
    int pmax = -1;
    for (const TrackPoint& s : samples)
        pmax = std::max<int>(pmax, s.power);
    int64_t start = first->time;
    // The wide search tries 180 offsets 20 s apart, the narrow one 120 offsets 2 s apart, so a
    // narrow search around a wide result covers the steps on both sides of it.
    double range = command == kPowerWideSearch ? 1800 : 120;
    double step = command == kPowerWideSearch ? 20 : 2;
    double best = DBL_MAX;
    const double gpsSpan = static_cast<double>(lastPointOf(layer)->time - start);
    const double leastShared =
        kLeastTrustedOverlap * std::min(gpsSpan, sampleTime(samples, samples.size() - 1) - sampleTime(samples, 0));
    const bool searching = command != kPowerAttach;
    auto tryOffset = [&](double a) {
        PowerPass pass = attachPass(layer, samples, a, pmax, start);
        // The pass has already written its values by now; too short an overlap only keeps the
        // offset from becoming the best.
        if (searching && sharedSeconds(samples, gpsSpan, a) < leastShared)
            return;
        if (pass.count > 0 && pass.sum / pass.count < best) {
            best = pass.sum / pass.count;
            powerBestOffset = a;
        }
    };
    if (command == kPowerAttach)
        tryOffset(offset);
    else
        for (double a = offset - range; a < offset + range; a += step)
            tryOffset(a);
    layer.tracks.front().list.hasPower = 1;
    layer.tracks.front().list.hasCad = 1;
    layer.modified = 1;
    // The root mean square speed error in km/h. If no offset was accepted, best is still DBL_MAX
    // and the result is its enormous root.
    return std::sqrt(best);
}

} // namespace terrakit
