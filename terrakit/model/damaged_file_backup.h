#pragma once
// Copies kept in the user's backup folder before a save replaces a file. A file that was read
// with errors holds more than its layer: it is copied before the layer is saved over it, so what
// the reader could not take is kept. A file this run did not write (a live track's file from an
// earlier run) is copied before a save replaces it.
#include <string>

namespace terrakit {

// The folder the copies go to; set with the user's tracks folder ("<tracks>/backup"). Without one
// the copy goes to a "backup" folder beside the file.
void setDamagedFileBackupFolder(const std::string& folder);
std::string damagedFileBackupFolder(const std::string& path);

// Copies the file into the backup folder under its own name, or with "-1", "-2"... before its
// extension when that name holds anything else; the copy appears only whole. The copy's path;
// empty, with the system's reason in error, when it could not be made.
std::string keepBackupCopy(const std::string& path, std::string* error = nullptr);

// Notes that this run wrote the file: replacing it again replaces the run's own work.
void noteWrittenThisRun(const std::string& path);
// Copies the file into the backup folder (as keepBackupCopy) when it exists and this run did
// not write it. True when no copy was needed or it was made; false, with the system's reason in
// error, when it could not be made.
bool backUpUnlessWrittenThisRun(const std::string& path, std::string* error = nullptr);

} // namespace terrakit
