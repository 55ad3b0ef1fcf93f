#pragma once
// Measured values as the user reads them: the engine's internal units (metres, square metres,
// metres per hour, seconds, degrees Celsius, fractions) turned into text in the unit system of
// the setting Units (0 statute, 1 metric, 2 nautical), and three readers that turn such text
// back. Numbers use the user's decimal separator.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace mapwright {

// The feet in a metre as the waypoint and relief dialogs convert the heights typed into them
// (rounded to 3.28, as those texts have always been read).
inline constexpr double kDialogFeetPerMetre = 3.28;
// An elevation in metres as a dialog's elevation box shows it under Units (feet for the statute
// units), to the whole unit: the ends of a box's range are given so.
double WholeDialogElevation(double metres);
// The dialog boxes' elevation unit per metre under Units.
double DialogElevationUnitsPerMetre();

// The text of every missing value.
inline constexpr const char* kNoData = "No Data";
// The text of a missing time or duration, wherever a point or a track has none.
inline constexpr const char* kNoTimeData = "No Time Data";
// A track point's missing elevation in the per-file window's list.
inline constexpr const char* kNoElevationData = "No Elevation Data";
// The number that stands for a distance, elevation, speed or index the data does not give;
// the texts below read it as kNoData.
inline constexpr double kMissingValue = -1;

std::string FormatDistance(double metres);
std::string FormatDistanceFine(double metres);
std::string FormatArea(double squareMetres);
std::string FormatElevation(double metres);
std::string FormatSpeed(double metresPerHour, bool pace);
// The same in the unit system given rather than the setting's (a dialog shows a choice not yet
// applied).
std::string FormatSpeedIn(double metresPerHour, bool pace, int16_t units);
std::string FormatPace(double minutesPerKm);
std::string FormatDuration(double seconds);
std::string FormatPercent(double fraction);
std::string FormatHeartRate(double bpm);
std::string FormatCadence(double rpm);
std::string FormatPower(double watts);
std::string FormatTemperature(double celsius);
std::string FormatAbsNumber(double value);
// A stored number as the user reads and types it back: the shortest text in the user's syntax
// (no group separators, never an exponent) that reads back to the value; a value a float holds
// exactly, as engines keep elevations, reads back to that float ("78.6", never "78.5999984741211").
std::string FormatStoredNumber(double value);

// A text the two raising readers cannot take: no value is returned.
class UnitTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Metres from FormatDistance's text (or an elevation text).
double ParseDistanceText(const std::string& text);
// Metres from FormatElevation's text; -1 for "No Data" or an empty text.
double ParseElevationText(const std::string& text);
// Metres per hour from FormatSpeed's text (pace flag clear) or a bare number; 0 when unreadable.
double ParseDistanceValue(const std::string& text);

// Metres from a distance or a climb as a user types it: a number alone counts in the unit the
// setting Units shows (km, mi or nm for a distance; m or ft for a climb); a number followed by
// "km", "mi", "nm", "m" or "ft" (any letter case, with or without a space) counts in that unit.
// Nothing for any other text. A climb that is empty or "No Data" is -1.
std::optional<double> ReadTypedDistance(const std::string& text);
// A typed climb that stands for no value: empty (or blank) or "No Data".
bool IsNoDataText(const std::string& text);
std::optional<double> ReadTypedClimb(const std::string& text);
// Metres per hour from a speed as a user types it: a number alone counts in the speed unit the
// setting Units shows (kph, mph or knots); a number followed by "kph", "km/h", "mph", "knots",
// "kn", "kts" or "nts" counts in that unit. Nothing for any other text.
std::optional<double> ReadTypedSpeed(const std::string& text);

} // namespace mapwright
