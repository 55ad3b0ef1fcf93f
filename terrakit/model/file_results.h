#pragma once
// The answers of the layer store, the format readers and writers, and the control members that
// hand them to the host. The host tells them apart by value, so the values never change; a
// reader may answer a negative code of its own, which the store passes on for KML and KMZ only.
// Readers answer them as int, the store and the control as the host's 16-bit integer.

namespace terrakit {

inline constexpr int kOk = 0;
// The file was opened and listed, but it ends early (cut short): what was read is shown, the log
// says where the text ended and how much was read, and saving over the file asks first.
inline constexpr int kReadWithErrors = 1;
// The file could not be opened, read, parsed or written, no format serves its extension, or the
// layer named is not in the list.
inline constexpr int kFailed = -1;
// A KML network link whose linked document the server would not give; the host says so
// rather than blaming the file.
inline constexpr int kLinkedDocumentUnavailable = -3;
// A live track save with no point recorded (none yet, recording off, or cleared): nothing was
// written and the file is as it was.
inline constexpr int kNothingRecorded = -5;
// The file is loaded already: it is shown again instead of read twice.
inline constexpr int kAlreadyLoaded = -33;
// The user declined to save power values in a format that would drop them.
inline constexpr int kPowerWarningDeclined = -100;
// The user declined a question asked before saving (the same answer to the host as above, so
// that every host that keeps quiet on it keeps quiet on both).
inline constexpr int kSaveDeclined = kPowerWarningDeclined;
// Written after the user agreed that the target's format leaves part of the layer out: the layer
// holds more than its file, so it stays marked modified. (Not 1, which the host reads as a file
// loaded in part.)
inline constexpr int kSavedInPart = 2;

} // namespace terrakit
