#pragma once
// The CSV report, an export only: every track point with its position, time, distance and
// sensors, then the waypoints. Registered for ".csv".
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// kOk, or kFailed when the file cannot be created or written.
int writeTrack_CSV(const std::string& path, const Layer& layer);

// A text as one CSV field: always in double quotes, inner quotes doubled, and an apostrophe
// before a leading "=", "+", "-" or "@" so that a spreadsheet shows the text instead of running
// it as a formula.
std::string csvTextField(std::string_view text);
// A name as one CSV field (RFC 4180), as it stands unless it holds a comma, a quote or a line
// break; then quoted with inner quotes doubled.
std::string csvNameField(std::string_view text);

} // namespace terrakit
