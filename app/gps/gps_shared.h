#pragma once
// What the GPS windows share beyond the control's calls: the receiver's drive the control last
// named, and whether a transfer is under way.
#include <string>

namespace mapwright {

// The folder of a receiver found as a removable drive during the last transfer (the room keeps it
// from the control's event returnRemoveableDrivePath).
extern std::string RemovableDrivePath;
// A transfer with the receiver is under way: the closing questions ask before it is cut off
// (through the main window's entry receiverTransferUnderWay).
extern bool GPSTransferActive;

// Whether the next file whose figures arrive, the download being saved, goes into the training
// log book (the log book's entry logNextLoadedFile).
void LogNextLoadedFile(bool log);

} // namespace mapwright
