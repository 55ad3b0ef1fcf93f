#pragma once
// Internal numbers of the custom WMS servers: a server's number keys its tiles in the disk tile
// store and its entry in the control, so no two servers may share one.
#include <cstdint>
#include <optional>

namespace mapwright {

// The control's table holds numbers 0 to 255.
inline constexpr int kLastWmsInternalNumber = 255;

// The number for a new server: the server count when no server holds it (the usual case, a list
// never shortened), else the lowest number no server holds; none when all are taken.
std::optional<int16_t> FreeWmsInternalNumber();

} // namespace mapwright
