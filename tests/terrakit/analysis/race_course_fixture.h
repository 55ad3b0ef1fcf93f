#pragma once
// Points placed by latitude and longitude with their UTM values, for the race check and the
// geometry helpers, which measure on both.
#include <cstdint>
#include <vector>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/records.h"

namespace terrakit::testing {

inline TrackPoint pointAt(double lat, double lon, int64_t time = kNoTime)
{
    TrackPoint p{};
    p.lat = lat;
    p.lon = lon;
    int zone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    p.ele = kNoElevation;
    p.time = time;
    p.hr = kNoHeartRateAlt;
    p.cad = kNoCadence;
    p.power = kNoPower;
    p.temp = kNoTemperature;
    return p;
}

inline Track trackOf(std::vector<TrackPoint> points)
{
    Track t;
    initTrack(t);
    t.list.points = std::move(points);
    t.list.hasTime = 1;
    return t;
}

} // namespace terrakit::testing
