#pragma once
// The sides of a picture the control renders, in pixels: a typed side is sent rounded to the
// nearest whole number, halves to even, and taken from 1 to 100000.
#include <cmath>

namespace mapwright {

inline constexpr double kSmallestExportSide = 1;
inline constexpr double kLargestExportSide = 100000;

// A typed value as it is sent.
inline double SentExportValue(double typed) { return std::nearbyint(typed); }

inline bool ExportSideTaken(double typed)
{
    const double sent = SentExportValue(typed);
    return sent >= kSmallestExportSide && sent <= kLargestExportSide;
}

} // namespace mapwright
