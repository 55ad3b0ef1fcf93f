#pragma once
// The kinds of receiver the setting GPSType names, in the control's order (the engine's own
// numbers are terrakit/devices/receiver_kinds.h), each with the captions the windows' lists give
// it and what each window asks of it: the Options dialog and the live tracking window name the Magellan
// kind with the NMEA streamers it also reads, the live window the older Garmin units shorter. The
// windows fill their lists from this table and the settings' validation keeps GPSType within it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace mapwright {

enum GpsReceiverKind : int { kGarminSerial = 0, kMagellan = 1, kOlderGarminSerial = 2, kGarminUsb = 3 };

// What the windows ask of a kind: the lists' captions, whether the user chooses its serial speed
// (the others talk at 9600 baud), whether it is reached over USB instead of a numbered serial
// port (which also leaves the transfer window's following of the unit off), whether it speaks
// Garmin's protocol (routes and waypoints uploaded, a track download merged through the merge
// dialog, the port's device checked before a job), and the kind the live window opens on when
// the transfer window last used this one.
struct ReceiverKind {
    GpsReceiverKind kind;
    const char* optionsCaption;
    const char* transferCaption;
    const char* liveCaption;
    bool takesBaudRate = false;
    bool overUsb = false;
    bool garminProtocol = false;
    GpsReceiverKind liveWindowKind;
};

inline constexpr auto kReceiverKinds = std::to_array<ReceiverKind>({
    {.kind = kGarminSerial,
        .optionsCaption = "Garmin Serial",
        .transferCaption = "Garmin Serial",
        .liveCaption = "Garmin Serial",
        .garminProtocol = true,
        .liveWindowKind = kGarminSerial},
    {.kind = kMagellan,
        .optionsCaption = "NMEA/Magellan",
        .transferCaption = "Magellan",
        .liveCaption = "NMEA/Magellan",
        .takesBaudRate = true,
        .liveWindowKind = kMagellan},
    {.kind = kOlderGarminSerial,
        .optionsCaption = "Older Garmin Serial",
        .transferCaption = "Older Garmin Serial",
        .liveCaption = "Old Garmin",
        .garminProtocol = true,
        .liveWindowKind = kGarminSerial},
    {.kind = kGarminUsb,
        .optionsCaption = "Garmin USB",
        .transferCaption = "Garmin USB",
        .liveCaption = "Garmin USB",
        .overUsb = true,
        .garminProtocol = true,
        .liveWindowKind = kGarminUsb},
});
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

// The row of a kind's number; none for a number no kind has (a list with no entry chosen).
constexpr const ReceiverKind* FindReceiverKind(int kind)
{
    return kind >= 0 && kind <= kLastReceiverKind ? &kReceiverKinds[static_cast<size_t>(kind)] : nullptr;
}
constexpr bool TakesBaudRate(int kind) { return FindReceiverKind(kind) && FindReceiverKind(kind)->takesBaudRate; }
constexpr bool IsUsbKind(int kind) { return FindReceiverKind(kind) && FindReceiverKind(kind)->overUsb; }
constexpr bool IsGarminKind(int kind) { return FindReceiverKind(kind) && FindReceiverKind(kind)->garminProtocol; }
// The kind the live window opens on when the transfer window last used `kind`; NMEA/Magellan for
// a number no kind has.
constexpr int LiveWindowKindOf(int kind)
{
    return FindReceiverKind(kind) ? FindReceiverKind(kind)->liveWindowKind : kMagellan;
}

} // namespace mapwright
