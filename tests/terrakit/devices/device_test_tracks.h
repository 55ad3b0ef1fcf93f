#pragma once
// A short track for the device tests: points 0.001 degrees apart going north from 46 N 7 E, ten
// seconds apart, with elevations and their UTM positions.
#include <string>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/records.h"

namespace terrakit::testing {

inline Track deviceTestTrack(const std::string& name, int points, int64_t start)
{
    Track t;
    initTrack(t);
    t.name = name;
    for (int i = 0; i < points; ++i) {
        TrackPoint p{};
        p.lat = 46.0 + i * 0.001;
        p.lon = 7.0;
        double northing = 0, easting = 0;
        int zone = 0;
        latLongToUTM(23, p.lat, p.lon, northing, easting, zone);
        p.northing = northing;
        p.easting = easting;
        p.zone = static_cast<uint8_t>(zone);
        p.ele = 1000 + i;
        p.time = start + i * 10;
        t.list.points.push_back(p);
    }
    t.list.hasEle = 1;
    t.list.hasTime = 1;
    return t;
}

} // namespace terrakit::testing
