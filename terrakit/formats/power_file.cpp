/*
 * Turns comma-separated lines into track points, one for each non-blank line after the first,
 * which is taken as a header. forEachPowerLine cuts the text, PowerColumns hands out a line's
 * columns in order, and powerNumber converts them. The point's fields are borrowed for other
 * quantities, so the list is not one of positions.
 */
#include "terrakit/formats/power_file.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "terrakit/formats/number_text.h"
#include "terrakit/formats/read_failure.h"

namespace terrakit {
namespace {

constexpr const char* kPowerReaderName = "readPowerFile";

template <typename T>
std::optional<T> powerNumber(std::string_view field)
{
    // Also removes the carriage return that a CR LF file leaves on a line's last column.
    field = trimBlanks(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // With an integer T, "150.5" is refused, because parsing ends at the point.
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

// The columns of one line in order; reading stops at the first column that is missing or not
// of its kind, leaving that column and the later ones as they were.
class PowerColumns {
public:
    explicit PowerColumns(std::string_view line) : rest_(line) { }

    std::string_view next()
    {
        if (done_)
            return {};
        const size_t comma = rest_.find(',');
        std::string_view field = rest_.substr(0, comma);
        if (comma == std::string_view::npos)
            done_ = true;
        else
            rest_.remove_prefix(comma + 1);
        return field;
    }
    template <typename T>
    bool take(T& into)
    {
        // Once stopped, a line stays stopped, so a later column can't be taken for an earlier one.
        if (stopped_ || done_) {
            stopped_ = true;
            return false;
        }
        const auto value = powerNumber<T>(next());
        stopped_ = !value;
        if (value)
            into = *value;
        return value.has_value();
    }
    bool skip()
    {
        // An empty column counts as missing here too; its content is otherwise free.
        stopped_ = stopped_ || done_ || trimBlanks(next()).empty();
        return !stopped_;
    }

private:
    std::string_view rest_;
    bool done_ = false;
    bool stopped_ = false;
};

template <typename Each>
void forEachPowerLine(std::string_view text, Each&& each)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines are dropped before the callback, so those ahead of the header don't count as
        // the header.
        if (!trimBlanks(line).empty())
            each(line);
    }
}

} // namespace

int readPowerText(PointList& list, std::string_view text)
{
    list.points.clear();
    // Kept across lines: a line that breaks off repeats the last minutes, speed or distance read.
    double minutes = 0, speed = 0, distance = 0;
    bool header = true;
    forEachPowerLine(text, [&](std::string_view line) {
        if (header) {
            header = false;
            return;
        }
        // Set afresh for each line, unlike the three above. After "0.5,x,30,200" the point has 30
        // seconds, speed 30 and power 200, the previous distance, cadence 255 and heart rate 0.
        int watts = -1, cadence = 255, heartRate = 0;
        PowerColumns columns(line);
        if (columns.take(minutes) && columns.skip() && columns.take(speed) && columns.take(watts) &&
            columns.take(distance) && columns.take(cadence))
            columns.take(heartRate);
        TrackPoint& p = list.points.emplace_back();
        // ele carries the time in seconds, easting the speed and northing the distance; users of
        // the list must read them so.
        p.ele = minutes * 60;
        p.easting = speed;
        p.northing = distance;
        p.power = static_cast<int16_t>(watts);
        p.cad = static_cast<uint8_t>(cadence);
        p.hr = static_cast<uint8_t>(heartRate);
    });
    return kOk;
}

int readPowerFile(PointList& list, const std::string& path)
{
    return readWholeTextFile(kPowerReaderName, path, [&](std::string_view text) { return readPowerText(list, text); });
}

} // namespace terrakit
