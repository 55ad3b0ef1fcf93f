#pragma once
// The kinds of receiver the setting GPSType names, in the control's order, each with the caption
// the windows' lists give it: the Options dialog and the live tracking window name the Magellan
// kind with the NMEA streamers it also reads, the live window the older Garmin units shorter. The
// windows fill their lists from this table and the settings' validation keeps GPSType within it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace mapwright {

enum GpsReceiverKind : int { kGarminSerial = 0, kMagellan = 1, kOlderGarminSerial = 2, kGarminUsb = 3 };

struct ReceiverKind {
    GpsReceiverKind kind;
    const char* optionsCaption;
    const char* transferCaption;
    const char* liveCaption;
};

inline constexpr std::array<ReceiverKind, 4> kReceiverKinds{{
    {kGarminSerial, "Garmin Serial", "Garmin Serial", "Garmin Serial"},
    {kMagellan, "NMEA/Magellan", "Magellan", "NMEA/Magellan"},
    {kOlderGarminSerial, "Older Garmin Serial", "Older Garmin Serial", "Old Garmin"},
    {kGarminUsb, "Garmin USB", "Garmin USB", "Garmin USB"},
}};
// A list's position is the kind's number.
constexpr bool ReceiverKindsInOrder()
{
    for (size_t i = 0; i < kReceiverKinds.size(); ++i)
        if (kReceiverKinds[i].kind != static_cast<int>(i))
            return false;
    return true;
}
static_assert(ReceiverKindsInOrder());
inline constexpr int kLastReceiverKind = static_cast<int>(kReceiverKinds.size()) - 1;
// The kind a settings file without a valid one starts with.
inline constexpr GpsReceiverKind kDefaultReceiverKind = kMagellan;

inline bool IsGarminKind(int kind) { return kind == kGarminSerial || kind == kOlderGarminSerial || kind == kGarminUsb; }

} // namespace mapwright
