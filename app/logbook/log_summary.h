#pragma once
// The log book's totals over a range of dates: a record shown like an entry, with sums of the
// distances, climbs, point counts and durations, plain means of the speeds and paces over the
// entries with times and of the grades over those with elevations, and the largest maximum speed.
#include <string>

#include "app/shell/app_records.h"

namespace mapwright {

// Over the entries whose date key lies between the two dates' keys, both included.
LayerRecord SummaryOfLog(const std::string& startDate, const std::string& endDate);

} // namespace mapwright
