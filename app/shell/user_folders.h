#pragma once
// The per-user folders the settings, the log and the default data folder are built from.
#include <string>

namespace mapwright {

// Fills LocalAppDataDir ($XDG_DATA_HOME, else ~/.local/share) and MyDocumentsDir (the XDG
// documents folder, else ~/Documents) and makes the per-user folder "Mapwright".
void InitUserFolders();
bool FolderExists(const std::string& path);
// The list of the folders saves have written into, kept across runs in the per-user folder
// (platform/port/save_folders.h).
std::string SaveFoldersListPath();

} // namespace mapwright
