#pragma once
// Display settings the host writes through automation methods and the engine reads.
#include <atomic>
#include <cstdint>

namespace terrakit {

enum CoordinateKind : int16_t {
    CoordUTM = 0,
    CoordDegrees = 1,
    CoordDegMin = 2,
    CoordDegMinSec = 3,
    CoordRawDegrees = 4
};
enum UnitSystem : int16_t { UnitsStatute = 0, UnitsMetric = 1, UnitsNautical = 2 };
enum ShadeType : int16_t {
    ShadeElevation = 0,
    ShadeSpeed = 1,
    ShadeGrade = 2,
    ShadeHeartRate = 3,
    ShadeCadence = 4,
    ShadePower = 5,
    ShadeTemperature = 6
};

struct DisplaySettings {
    std::atomic<int16_t> coordType{CoordUTM};
    std::atomic<int16_t> datumIndex{0};
    std::atomic<int16_t> unitSystem{UnitsStatute};
    std::atomic<uint8_t> showScale{1};
    std::atomic<int16_t> utmGridSetting{0};
    std::atomic<int16_t> llGridSetting{0};
    std::atomic<int16_t> shadeType{ShadeElevation};
    std::atomic<double> minSpeed{0.36};   // metres per second: slower is "stopped"
    std::atomic<double> speedLimit{80.0}; // metres per second: faster is a glitch
};

extern DisplaySettings displaySettings;

// Every setting back at its start value.
void resetDisplaySettings();

} // namespace terrakit
