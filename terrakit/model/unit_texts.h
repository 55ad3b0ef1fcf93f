#pragma once
// Unit and time texts shown to the user.
#include <cstdint>
#include <string>

namespace terrakit {

// "No time data" for 0; "h:mm:ss", with "N day(s) " before it from a day on.
std::string printDuration(int64_t seconds);

} // namespace terrakit
