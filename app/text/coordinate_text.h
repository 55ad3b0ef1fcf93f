#pragma once
// Latitudes and longitudes as text in the style of the setting CoordinateType (1 decimal
// degrees with a hemisphere, 2 degrees and minutes, 3 degrees, minutes and seconds, 4 signed
// decimal degrees; 0 is UTM, which callers write themselves), and the readers of typed
// coordinates: tokens are cut at blanks, after every degree, minutes and seconds sign and before a
// hemisphere letter written against its number ("47.5S" reads as "47.5 S").
#include <stdexcept>
#include <string>
#include <vector>

namespace mapwright {

std::string FormatCoordinate(double degrees, bool latitude);
// A number, or a number with one trailing sign or letter; 0 otherwise.
double ParseNumberSuffix(const std::string& token);
// Signed degrees; throws CoordinateTextError for a text without tokens.
double ParseCoordinate(const std::string& text);
bool IsCoordinatePartValid(const std::string& token);
bool IsCoordinateValid(const std::string& text);
// Splits "lat lon" typed in one box by token count: the first half goes to `second`'s partner
// `third`, the second half to `second`; each output begins with a space.
bool SplitCoordinatePair(const std::string& text, std::string& second, std::string& third);

// A number typed into a box, with the box's caption.
struct CaptionedNumber {
    std::string caption;
    double value = 0;
};
// Why a typed position lies off the globe, naming the first box that is off it by its caption
// ("Latitude must be a number -90 to 90."); empty for a position on it. A UTM easting lies 0 to
// 1,000,000 m, a northing within 9,500,000 m of the equator (south negative), and a zone is a
// whole number 1 to 60.
std::string LatLonRangeRefusal(const CaptionedNumber& latitude, const CaptionedNumber& longitude);
std::string UtmRangeRefusal(
    const CaptionedNumber& easting, const CaptionedNumber& northing, const CaptionedNumber& zone);

class CoordinateTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The token rule shared by the readers.
std::vector<std::string> CoordinateTokens(const std::string& text, bool trim);

} // namespace mapwright
