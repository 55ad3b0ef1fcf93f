#pragma once
// The race organisers' check of a rider's log against the course: virtual checkpoints to pass in
// order lap after lap, speed zones with a limit, and the course line. Each rider gets an HTML
// log of every finding with a tally, and a hidden status table.
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// The course of the check, loaded from the race folder before the riders are checked. UI thread.
extern Layer vcpLayer;          // its waypoints: the checkpoints in the order they are due
extern Layer speedZonesLayer;   // each track: one zone's polygon, zones numbered from 1
extern Layer penaltyRouteLayer; // its first track: the course line

// The race-tracking service's web address, before "spot/..." in the log's printable-version link.
extern std::string raceServiceAddress;

// Metres per hour from a to b; 0 when their times are equal.
double speedBetweenPoints(const TrackPoint& a, const TrackPoint& b);
// The first zone (track index) of the layer whose polygon holds p; -1 for none.
int findSpeedZone(const TrackPoint& p, const Layer& zones);

// Writes "<file name>-log.html" and "<file name>-log-status.html" of the rider's first track into
// folder; nothing when the layer has no track. Each replaces its earlier report only whole; a file
// that cannot be written is left as it was and the other one is still written. What failed, in the
// words of a failed write, or empty.
std::string writePenaltyReport(const Layer& rider, const std::string& folder);

} // namespace terrakit
