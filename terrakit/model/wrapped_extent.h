#pragma once
// A latitude and longitude extent that may run past +-180 degrees, so that positions on both sides
// of the 180th meridian give a narrow box instead of the whole world: the extent of a layer, of a
// track's points, that the view is fitted to.
#include <algorithm>
#include <cmath>

namespace terrakit {

struct WrappedExtent {
    double north = 0, south = 0, east = 0, west = 0;
    bool fed = false;

    // Widens the extent by one position: the longitude, or its copy 360 degrees away when that
    // lies nearer the extent's centre.
    void feed(double lat, double lon)
    {
        if (!fed) {
            north = south = lat;
            east = west = lon;
            fed = true;
            return;
        }
        const double centre = (east + west) / 2;
        const double other = lon > 0 ? lon - 360 : lon + 360;
        if (std::fabs(other - centre) < std::fabs(lon - centre))
            lon = other;
        east = std::max(east, lon);
        west = std::min(west, lon);
        north = std::max(north, lat);
        south = std::min(south, lat);
    }
};

} // namespace terrakit
