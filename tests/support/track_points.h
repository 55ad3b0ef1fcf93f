#pragma once
// A track point placed by its WGS 84 degrees, with the UTM position a reader would give it.
#include <cstdint>

#include "terrakit/model/geodesy.h"
#include "terrakit/model/records.h"

namespace testing_support {

inline terrakit::TrackPoint wgs84Point(double lat, double lon, double ele = 0)
{
    terrakit::TrackPoint p{};
    int zone = 0;
    terrakit::latLongToUTM(terrakit::kWgs84Ellipsoid, lat, lon, p.northing, p.easting, zone);
    p.zone = static_cast<uint8_t>(zone);
    p.lat = lat;
    p.lon = lon;
    p.ele = ele;
    return p;
}

} // namespace testing_support
