#pragma once
// Point and waypoint editing: deletion flags, purging, inserting and copying waypoints, sending a
// layer's points to the host, and the whole-layer helpers the device and format code uses.
//
// A deletion only negates a point's easting and northing (so undo can negate them back); every
// walk over points skips negative eastings until purgeDeleted compacts the arrays.
#include <cstdint>
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// Toggles the deletion flag of one point (track >= 0) or waypoint (track < 0) of the layer with
// this path; a negative point refreshes the layer instead. 0 when something was flagged or
// refreshed, -1 when the layer, track or point does not exist.
int flagPointDeleted(const std::string& path, int track, int point);

// Compacts every layer's points and waypoints flagged deleted (negative easting) and drops the
// tracks left without points.
void purgeDeleted();

// Appends (index -1) or overwrites (0 to below numWaypoints) a waypoint of the layer with this
// path. Null texts are empty (desc: left as it is). With display set the position is in the
// display form, else WGS-84 UTM. The waypoint's index, or -1.
int insertWaypoint(double easting, double northing, double ele, int zone, const char* name, const char* comment,
    const char* description, const char* type, const char* link, const char* linkText, const char* symbol,
    const std::string& path, int index, bool display);

// Appends a copy of waypoint `index` of one layer to another and reports it with returnWayPoint.
int copyWaypoint(const std::string& sourcePath, const std::string& targetPath, int index);

// Reports the points of one track (track >= 0) or all waypoints (track < 0) to the host between
// the markers -1 and -2 of returnTrackPoint. Always 0.
int sendPointsToHost(const std::string& path, int track);

// Keeps the first waypoint of each name (letter case counts) and removes the later ones.
void removeDuplicateWaypoints(Layer& layer);

// Names every unnamed track after the layer's file.
void nameUnnamedTracks(Layer& layer);

// True when every track has times that never go before its first point's time.
bool layerTimesValid(const Layer& layer);

} // namespace terrakit
