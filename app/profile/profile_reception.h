#pragma once
// The main window's handlers of a profile's events: the ranges and the measurements present
// (returnMinMax), the header and the samples (ReturnProfile), and the photo page's picture of
// the chart (exportProfile).
#include <cstdint>
#include <string>

#include "app/shell/control_events.h"

namespace mapwright {

void GPS_returnMinMax(const EventArgs& a);
void GPS_ReturnProfile(const EventArgs& a);
void GPS_exportProfile(const std::string& filename, int32_t width, int32_t height, int32_t options);

} // namespace mapwright
