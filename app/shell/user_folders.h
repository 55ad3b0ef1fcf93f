#pragma once
// The per-user folders the settings, the log and the default data folder are built from.
#include <string>

namespace mapwright {

// Fills LocalAppDataDir ($XDG_DATA_HOME, else ~/.local/share) and MyDocumentsDir (the XDG
// documents folder, else ~/Documents) and makes the per-user folder "Mapwright".
void InitUserFolders();
bool FolderExists(const std::string& path);

} // namespace mapwright
