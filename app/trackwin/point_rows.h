#pragma once
// The point list's rows as the control sends them: each point's numbers kept as they came, its
// cells' texts made only when the list shows, sorts or hands out the row. A track of a million
// points costs some eighty bytes a point instead of a formatted row of eleven texts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/list_view.h"

namespace mapwright {

enum class CoordinateLayout;

// The control's value for a missing elevation.
inline constexpr double kMissingElevation = -1;
// The UTM cells of the point and waypoint lists.
inline constexpr const char* kUtmPositionMask = "0######.00";
inline constexpr const char* kUtmZoneMask = "##";

// One point as the control's returnTrackPoint event gives it.
struct PointValues {
    int32_t track = 0, point = 0;
    double x = 0, y = 0, ele = 0;
    int16_t zone = 0;
    double hr = 0, cad = 0, power = 0, temp = 0;
};

class PointRows : public forms::RowSource {
public:
    // Empties the rows; the next ones read in this layout.
    void clear(CoordinateLayout layout);
    // Room for this many points in all.
    void reserve(int32_t points);
    // Keeps one point; answers its row number in the source.
    int32_t add(const PointValues& values, const std::string& time);
    int32_t count() const { return static_cast<int32_t>(rows_.size()); }
    // The largest track and point numbers kept: the widest texts of the first two columns.
    int32_t largestTrack() const { return largestTrack_; }
    int32_t largestPoint() const { return largestPoint_; }
    // The cell of column position `subItem` as the row was written when filled: the unit and
    // coordinate settings of the moment the row came, whatever they are when it shows.
    std::string cellText(int32_t row, int subItem) const override;

private:
    struct Row {
        PointValues values;
        uint32_t timeAt = 0, timeLength = 0;
    };
    std::string cell(const Row& row, int subItem) const;

    CoordinateLayout layout_{};
    int16_t units_ = 0;
    int16_t coordinateType_ = 0;
    std::vector<Row> rows_;
    int32_t largestTrack_ = 0, largestPoint_ = 0;
    // The time texts one after another.
    std::string times_;
};

} // namespace mapwright
