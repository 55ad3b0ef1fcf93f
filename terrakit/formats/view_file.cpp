/*
 * Turns the text of a view-parameter file into checked values and formats such values as text
 * again. parseViewFile splits each line at its first equals sign, finds the key in a table and
 * lets setViewValue convert and check the first word after it. It works on a copy, which replaces
 * the caller's values only when no value was refused.
 */
#include "terrakit/formats/view_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/port/numbers.h"

namespace terrakit {
namespace {

enum class ViewKey { kPosX, kPosY, kZone, kZoom, kWidth, kHeight, kTileSet, kInterval, kSize, kAlpha, kIcon };

struct ViewKeyName {
    const char* name;
    ViewKey key;
};

constexpr ViewKeyName kViewKeys[] = {{"UTMposX", ViewKey::kPosX}, {"UTMposY", ViewKey::kPosY},
    {"UTMzone", ViewKey::kZone}, {"UTMzoom", ViewKey::kZoom}, {"WindowWidth", ViewKey::kWidth},
    {"WindowHeight", ViewKey::kHeight}, {"TileSet", ViewKey::kTileSet}, {"ArrowInterval", ViewKey::kInterval},
    {"ArrowSize", ViewKey::kSize}, {"ArrowAlpha", ViewKey::kAlpha}, {"WaypointIconSize", ViewKey::kIcon}};

// The first word of a value, as the C library's conversions read it.
double viewReal(const std::string& word) { return port::cstrtod(word.c_str()); }
// strtoll gives 0 for a word without digits and the nearest limit on overflow. The ranges that
// start at 1 refuse that 0.
long long viewInteger(const std::string& word) { return std::strtoll(word.c_str(), nullptr, 10); }

bool viewIntegerIn(long long value, long long low, long long high) { return value >= low && value <= high; }
bool viewPositive(double value) { return std::isfinite(value) && value > 0; }

// The value is stored before it is checked, so v must be a copy that the caller can discard when
// the answer is false.
bool setViewValue(ViewKey key, const std::string& word, ViewParameters& v, bool (*isTileSet)(int))
{
    const double real = viewReal(word);
    const long long integer = viewInteger(word);
    switch (key) {
    case ViewKey::kPosX: v.utmPosX = real; return std::isfinite(real);
    case ViewKey::kPosY: v.utmPosY = real; return std::isfinite(real);
    case ViewKey::kZoom: v.utmZoom = real; return viewPositive(real);
    // Checked after narrowing, because a tiny double such as 1e-60 becomes 0 as a float.
    case ViewKey::kSize: v.arrowSize = static_cast<float>(real); return viewPositive(v.arrowSize);
    case ViewKey::kIcon: v.waypointIconSize = real; return viewPositive(real);
    default: break;
    }
    // The range checks below use the wide integer and not this one: 4294967297 would narrow to 1
    // and pass as a zone.
    const auto narrow = static_cast<int>(integer);
    switch (key) {
    case ViewKey::kZone: v.utmZone = narrow; return viewIntegerIn(integer, 1, 60);
    case ViewKey::kWidth: v.windowWidth = narrow; return viewIntegerIn(integer, 1, kMaxViewWindowSide);
    case ViewKey::kHeight: v.windowHeight = narrow; return viewIntegerIn(integer, 1, kMaxViewWindowSide);
    case ViewKey::kTileSet:
        v.tileSet = narrow;
        // The range is tested first, so isTileSet sees only ids that narrowing left unchanged.
        // Without a function to ask, no tile set is accepted.
        return viewIntegerIn(integer, 0, 32767) && isTileSet && isTileSet(narrow);
    case ViewKey::kInterval: v.arrowInterval = narrow; return viewIntegerIn(integer, 1, kMaxArrowInterval);
    case ViewKey::kAlpha: v.arrowAlpha = narrow; return viewIntegerIn(integer, 0, 255);
    default: return false;
    }
}

} // namespace

int parseViewFile(std::string_view text, ViewParameters& view, bool (*isTileSet)(int id))
{
    ViewParameters read = view;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const size_t equals = line.find('=');
        // Lines without a key are passed over, among them the title line that viewFileText writes.
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string key(line.substr(0, equals));
        std::string_view rest = line.substr(equals + 1);
        // The carriage return counts as a blank, so a CR LF file reads the same: "UTMzone= 12\r"
        // gives the word "12".
        const size_t start = rest.find_first_not_of(" \t\r");
        rest = start == std::string_view::npos ? std::string_view{} : rest.substr(start);
        const std::string word(rest.substr(0, rest.find_first_of(" \t\r")));
        // A key that matches no name is ignored, so unknown settings do not make the file fail.
        for (const ViewKeyName& k : kViewKeys)
            if (::strcasecmp(key.c_str(), k.name) == 0 && !setViewValue(k.key, word, read, isTileSet))
                return kFailed;
    }
    view = read;
    return kOk;
}

// The window size comes from the arguments; the optional sides in v are not read.
std::string viewFileText(const ViewParameters& v, int windowWidth, int windowHeight)
{
    // Without the locale: a decimal comma would end the number when the file is read back.
    return port::cformat(
        "Mapwright viewport parameters\nUTMposX=%f\nUTMposY=%f\nUTMzone=%d\nUTMzoom=%f\nWindowWidth=%d\n"
        "WindowHeight=%d\nTileSet=%d\nArrowInterval=%d\nArrowSize=%.2f\nArrowAlpha=%d\nWaypointIconSize=%.2f\n",
        v.utmPosX, v.utmPosY, v.utmZone, v.utmZoom, windowWidth, windowHeight, v.tileSet, v.arrowInterval,
        static_cast<double>(v.arrowSize), v.arrowAlpha, v.waypointIconSize);
}

} // namespace terrakit
