#pragma once
// A file that was read with errors holds more than its layer. Before the layer is saved over it,
// the file is copied into the user's backup folder, so what the reader could not take is kept.
#include <string>

namespace terrakit {

// The folder the copies go to; set with the user's tracks folder ("<tracks>/backup"). Without one
// the copy goes to a "backup" folder beside the file.
void setDamagedFileBackupFolder(const std::string& folder);
std::string damagedFileBackupFolder(const std::string& path);

// Copies the file into the backup folder under its own name, or with "-1", "-2"... before its
// extension when that name holds anything else; the copy appears only whole. The copy's path;
// empty, with the system's reason in error, when it could not be made.
std::string backUpDamagedFile(const std::string& path, std::string* error = nullptr);

} // namespace terrakit
