#pragma once
// The kinds of receiver the setting GPSType names: the kinds' rows that the engine reads too
// (platform/port/receiver_kinds.h), each with the captions the windows' lists give it and what
// each window asks of it: the Options dialog and the live tracking window name the Magellan kind
// with the NMEA streamers it also reads, the live window the older Garmin units shorter. The
// windows fill their lists from the rows and the settings' validation keeps GPSType within them.
#include "platform/port/receiver_kinds.h"

namespace mapwright {

using GpsReceiverKind = port::ReceiverKindNumber;
using port::kGarminSerial;
using port::kGarminUsb;
using port::kMagellan;
using port::kOlderGarminSerial;
using ReceiverKind = port::ReceiverKindRow;
inline constexpr const auto& kReceiverKinds = port::kReceiverKindRows;
using port::FindReceiverKind;
using port::kLastReceiverKind;

// The kind a settings file without a valid one starts with.
inline constexpr GpsReceiverKind kDefaultReceiverKind = kMagellan;

constexpr bool TakesBaudRate(int kind) { return FindReceiverKind(kind) && FindReceiverKind(kind)->takesBaudRate; }
constexpr bool IsUsbKind(int kind) { return FindReceiverKind(kind) && FindReceiverKind(kind)->overUsb; }
// Spoken to in Garmin's protocol: routes and waypoints uploaded, a track download merged through
// the merge dialog, the port's device checked before a job.
constexpr bool IsGarminKind(int kind)
{
    return FindReceiverKind(kind) && FindReceiverKind(kind)->protocol != port::ReceiverProtocol::Magellan;
}
// The kind the live window opens on when the transfer window last used `kind`; NMEA/Magellan for
// a number no kind has.
constexpr int LiveWindowKindOf(int kind)
{
    return FindReceiverKind(kind) ? FindReceiverKind(kind)->liveWindowKind : kMagellan;
}

} // namespace mapwright
