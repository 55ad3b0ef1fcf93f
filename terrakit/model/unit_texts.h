#pragma once
// Unit and time texts shown to the user: distances, speeds, temperatures, percentages and
// coordinates in the host's unit and coordinate settings, clock times and durations. Numbers
// are written with a decimal point whatever the process locale; the degree sign is UTF-8.
#include <cstdint>
#include <string>

namespace terrakit {

// The texts of a value the data does not give: a time or a duration, and any other.
inline constexpr const char* kNoTimeData = "No Time Data";
inline constexpr const char* kNoData = "No Data";

// Statute: feet below a quarter mile ("1318.6 ft"), else "0.25 mi"; nautical "0.81 nm";
// metric "1.50 km".
std::string printDistance(double metres);
// As printDistance with four decimals for miles, nautical miles and kilometres.
std::string printDistanceFine(double metres);
// "36.0 kph", "22.4 mph" or "19.4 nts".
std::string printSpeed(double metresPerHour);
// "20.0° C" or, in statute units, "68.0° F"; exactly -500 (no sample) gives "No temp".
std::string printTemperature(double celsius);
// "50.0 %" for 0.5.
std::string printPercent(double fraction);
// One coordinate's absolute value in the coordType form: "12.500°", "12°30.00'", "12°30'0\"",
// "12.5000"; empty for an unknown form. Minutes and seconds are rounded to what is shown
// first, so they never read 60.
std::string printCoordinate(double degrees);

// The local time as the C library's ctime writes it, without the line end
// ("Tue Jun  1 14:30:45 2010"); empty for -1.
std::string timeToText(int64_t time);
// As timeToText, with the fraction's three decimals after the seconds when it lies strictly
// between 0 and 1 ("Tue Jun  1 14:30:45.123 2010").
std::string pointTimeToText(int64_t time, float fraction);
// The text of a duration where 0 or less stands for none: kNoTimeData, else "h:mm:ss", with
// "1 day " or "N days " before it from a day on.
std::string printDuration(int64_t seconds);
// A duration that the data may not give: when it does, its text as above with 0 as "0:00:00"
// (below 0 reads as 0); else kNoTimeData.
std::string printDuration(int64_t seconds, bool given);

} // namespace terrakit
