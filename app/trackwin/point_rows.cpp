/*
 * Stores a track's points as numbers plus one shared string of time texts, and formats a cell only
 * when it is asked for. A fill runs clear, optionally reserve, then add for each point. The first
 * add records the unit and coordinate settings, and cellText formats under those even if the
 * program's settings have changed since.
 */
#include "app/trackwin/point_rows.h"

#include <algorithm>

#include "platform/port/huge_pages.h"

#include "app/text/coordinate_text.h"
#include "app/text/text_style.h"
#include "app/text/unit_text.h"
#include "app/trackwin/frmTrack.h"

namespace mapwright {
namespace {

// Column positions of the two layouts: the elevation's, the others follow it.
constexpr int kUtmElevationAt = 5;
// Both positions must agree with the TPeleIndex that buildPointColumns sets for the same layout,
// or cells land under the wrong headings.
constexpr int kLatLongElevationAt = 4;
// The engine's time text, "Sun Sep 12 05:43:10 2021".
constexpr size_t kTypicalTimeLength = 24;

// The unit and coordinate settings of a fill, put back as they were afterwards.
class SettingsOfFill {
public:
    SettingsOfFill(int16_t units, int16_t coordinateType) : units_(Units), coordinateType_(CoordinateType)
    {
        Units = units;
        CoordinateType = coordinateType;
    }
    // Runs even if formatting throws, so the program's settings are not left at the fill's.
    // Copying is disabled because a copy would restore them a second time.
    ~SettingsOfFill()
    {
        Units = units_;
        CoordinateType = coordinateType_;
    }
    SettingsOfFill(const SettingsOfFill&) = delete;
    SettingsOfFill& operator=(const SettingsOfFill&) = delete;

private:
    int16_t units_, coordinateType_;
};

} // namespace

// Shrinking asks for the memory of a long track to be given back, which clearing alone does not
// do.
void PointRows::clear(CoordinateLayout layout)
{
    layout_ = layout;
    rows_.clear();
    rows_.shrink_to_fit();
    largestTrack_ = largestPoint_ = 0;
    times_.clear();
    times_.shrink_to_fit();
}

void PointRows::reserve(int32_t points)
{
    if (points <= 0)
        return;
    // The rows of a long track fill a hundred megabytes of fresh memory.
    port::reserveInHugePages(rows_, static_cast<size_t>(points));
    // A million points reserve 24,000,000 characters; longer time texts just make the string grow.
    port::reserveInHugePages(times_, static_cast<size_t>(points) * kTypicalTimeLength);
}

int32_t PointRows::add(const PointValues& values, const std::string& time)
{
    // Only the first row after a clear records the settings, so rows filled under other settings
    // need a clear before them.
    if (rows_.empty()) {
        units_ = Units;
        coordinateType_ = CoordinateType;
    }
    Row row;
    row.values = values;
    // The offset is taken before the text is appended: two 24-character times start at 0 and 24.
    // An empty time adds nothing and keeps length 0, which cell shows as no time.
    row.timeAt = static_cast<uint32_t>(times_.size());
    row.timeLength = static_cast<uint32_t>(time.size());
    times_ += time;
    rows_.push_back(row);
    largestTrack_ = std::max(largestTrack_, values.track);
    largestPoint_ = std::max(largestPoint_, values.point);
    return static_cast<int32_t>(rows_.size() - 1);
}

std::string PointRows::cellText(int32_t row, int subItem) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return {};
    if (Units == units_ && CoordinateType == coordinateType_)
        return cell(rows_[static_cast<size_t>(row)], subItem);
    // The formatting functions read the global settings, so these are swapped for the length of
    // this one call.
    SettingsOfFill asFilled(units_, coordinateType_);
    return cell(rows_[static_cast<size_t>(row)], subItem);
}

std::string PointRows::cell(const Row& row, int subItem) const
{
    const PointValues& v = row.values;
    const bool latLong = layout_ == CoordinateLayout::LatLong;
    const int ele = latLong ? kLatLongElevationAt : kUtmElevationAt;
    switch (subItem) {
    case 0: return std::to_string(v.track);
    case 1: return std::to_string(v.point);
    // The layouts show the pair in opposite order: latitude (y) before longitude, but easting (x)
    // before northing.
    case 2: return latLong ? FormatCoordinate(v.y, true) : forms::Format(v.x, kUtmPositionMask);
    case 3: return latLong ? FormatCoordinate(v.x, false) : forms::Format(v.y, kUtmPositionMask);
    default: break;
    }
    // Position 4 is the zone in UTM but the elevation in degrees, hence the layout test. The rest
    // follow the elevation: temperature is at 9 in degrees and 10 in UTM.
    if (subItem == 4 && !latLong)
        return forms::Format(v.zone, kUtmZoneMask);
    if (subItem == ele)
        return v.ele == kMissingElevation ? std::string(kNoElevationData) : FormatElevation(v.ele);
    if (subItem == ele + 1)
        return row.timeLength == 0 ? std::string(kNoTimeData) : times_.substr(row.timeAt, row.timeLength);
    if (subItem == ele + 2)
        return FormatHeartRate(v.hr);
    if (subItem == ele + 3)
        return FormatCadence(v.cad);
    if (subItem == ele + 4)
        return FormatPower(v.power);
    if (subItem == ele + 5)
        return FormatTemperature(v.temp);
    return {};
}

} // namespace mapwright
