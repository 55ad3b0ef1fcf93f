#pragma once
// What the profile window derives from the samples in ProfilePoints: the speed and grade at a
// point, the profile's own ranges, and the ratios that place a point's value on the chart
// (its row) and on the shading ramp (its colour).
#include <cstdint>
#include <optional>

#include "app/profile/profile_state.h"

namespace mapwright {

// Metres per hour over the step that ends at point cur; 0 without a step or without time.
double computeSpeed(int32_t cur);
// The mean grade of the up to three steps around point cur (steep steps count as 0).
double computeGrade(int32_t cur);

// The profile's ranges taken in point by point: whether it has times, the heart-rate range and
// its speed, grade and pace ranges. Points 1 to ProfilePointCount - 1 are taken in order, each
// once the record after it is stored, so that the samples' reception can take each in while it
// is at hand.
class ProfileRangeScan {
public:
    // Takes point i in; a point out of order leaves the scan incomplete.
    void add(int32_t i);
    // Whether it took in every point of the profile, in order.
    bool complete() const { return inOrder_ && next_ >= ProfilePointCount; }
    // Sets the ranges and timevalid; elevvalid stays as the control reported it (a track below
    // sea level has elevations all the same).
    void apply(ProfileValidity& valid) const;

private:
    // The control's heart rate for no reading, where the lowest starts; a start above any grade
    // or speed.
    static constexpr double kNoHeartRate = 255;
    static constexpr double kStartHigh = 10000000;
    int32_t next_ = 1;
    bool inOrder_ = true;
    bool timeValid_ = false;
    double heartRateMin_ = kNoHeartRate, heartRateMax_ = 0;
    double gradeMin_ = kStartHigh, gradeMax_ = -kStartHigh;
    double speedMin_ = kStartHigh, speedMax_ = 0;
    // The grades of the steps before, to and after the last point taken in.
    std::optional<double> grades_[3];
};

// Scans the samples once (ProfileRangeScan over every point) and applies the ranges.
void ScanProfileRanges(ProfileValidity& valid);

struct QuantityRange {
    double min = 0, max = 0;
};
// The range that scales the height, and the one that scales the colour, of a quantity.
QuantityRange HeightRange(int16_t quantity);
QuantityRange ColourRange(int16_t quantity);
// The elevation the chart and the overview strip draw at point i: its own, or for a point without
// one the elevation on the straight line, by distance, between the points around it that have one;
// before the first and after the last of those, the nearest one's. A profile without elevations
// keeps the value that stands for none.
double LineElevation(int32_t i);
// The quantity's value at point i, in its stored unit; the elevation is the line's.
double QuantityValue(int16_t quantity, int32_t i);
bool QuantityAvailable(int16_t quantity, const ProfileValidity& valid);

// The metres along the track at a fractional point index (the point's distance and the share of
// the step to the next one), as the control places its marker.
double MetresAtPointIndex(double index);

// 0 for the top row of the chart, 1 for the bottom; pos above the count is moved to it.
double getHeightRatio(int32_t& pos, int16_t quantity, const ProfileValidity& valid);
// At most 1, negative below the colour range: the shading ramp takes its magnitude.
double getColorRatio(int32_t& pos, int16_t quantity, const ProfileValidity& valid);

} // namespace mapwright
