#pragma once
// The samples of one track for the host's profile chart, as a stream of events: the value
// ranges of the enabled layers, the track's sensor flags, a header and one sample a point.
#include <string>

#include "terrakit/model/records.h"

namespace terrakit {

// Sends the profile of points (elevations smoothed over two points on either side where the
// track has any) under title.
void sendProfile(const PointList& points, const std::string& title);

} // namespace terrakit
