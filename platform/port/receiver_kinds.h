#pragma once
// The kinds of GPS receiver, one row each, read by the engine (the protocol it speaks to the kind,
// and whether over USB rather than a numbered serial port) and by the program (the captions its
// windows' lists give the kind and what they ask of it). A kind's position is its number on both
// sides: what the setting GPSType keeps, a list's entry, and what the host names in a receiver
// job. Adding a kind is a number and a row at the end.
#include <array>
#include <cstddef>
#include <cstdint>

namespace port {

enum ReceiverKindNumber : int16_t { kGarminSerial = 0, kMagellan = 1, kOlderGarminSerial = 2, kGarminUsb = 3 };

// What the engine speaks to a kind: Garmin's protocol (the older units' record layouts), or the
// Magellan protocol, which also reads the NMEA streamers.
enum class ReceiverProtocol : uint8_t { Garmin, OlderGarmin, Magellan };

struct ReceiverKindRow {
    ReceiverKindNumber kind;
    ReceiverProtocol protocol;
    // Reached over USB instead of a numbered serial port (which also leaves the transfer
    // window's following of the unit off).
    bool overUsb = false;
    // The program's: the captions of the Options dialog's list, the transfer window's and the
    // live tracking window's.
    const char* optionsCaption = nullptr;
    const char* transferCaption = nullptr;
    const char* liveCaption = nullptr;
    // The user chooses its serial speed; the others talk at 9600 baud.
    bool takesBaudRate = false;
    // The kind the live window opens on when the transfer window last used this one.
    ReceiverKindNumber liveWindowKind;
};

inline constexpr auto kReceiverKindRows = std::to_array<ReceiverKindRow>({
    {.kind = kGarminSerial,
        .protocol = ReceiverProtocol::Garmin,
        .optionsCaption = "Garmin Serial",
        .transferCaption = "Garmin Serial",
        .liveCaption = "Garmin Serial",
        .liveWindowKind = kGarminSerial},
    {.kind = kMagellan,
        .protocol = ReceiverProtocol::Magellan,
        .optionsCaption = "NMEA/Magellan",
        .transferCaption = "Magellan",
        .liveCaption = "NMEA/Magellan",
        .takesBaudRate = true,
        .liveWindowKind = kMagellan},
    {.kind = kOlderGarminSerial,
        .protocol = ReceiverProtocol::OlderGarmin,
        .optionsCaption = "Older Garmin Serial",
        .transferCaption = "Older Garmin Serial",
        .liveCaption = "Old Garmin",
        .liveWindowKind = kGarminSerial},
    {.kind = kGarminUsb,
        .protocol = ReceiverProtocol::Garmin,
        .overUsb = true,
        .optionsCaption = "Garmin USB",
        .transferCaption = "Garmin USB",
        .liveCaption = "Garmin USB",
        .liveWindowKind = kGarminUsb},
});
inline constexpr int kLastReceiverKind = static_cast<int>(kReceiverKindRows.size()) - 1;

// Every row stands at its number, with the three captions and a live window's kind that is a kind.
constexpr bool ReceiverKindRowsAreWhole()
{
    for (size_t i = 0; i < kReceiverKindRows.size(); ++i) {
        const ReceiverKindRow& row = kReceiverKindRows[i];
        if (row.kind != static_cast<int>(i) || !row.optionsCaption || !row.transferCaption || !row.liveCaption ||
            row.liveWindowKind < 0 || row.liveWindowKind > kLastReceiverKind)
            return false;
    }
    return true;
}
static_assert(ReceiverKindRowsAreWhole(), "a receiver kind's row is out of its place or lacks a caption");

// The row of a kind's number; none for a number no kind has.
constexpr const ReceiverKindRow* FindReceiverKind(int kind)
{
    return kind >= 0 && kind <= kLastReceiverKind ? &kReceiverKindRows[static_cast<size_t>(kind)] : nullptr;
}

} // namespace port
