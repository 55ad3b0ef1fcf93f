#pragma once
// The folders of the settings that the program writes into, the map data folder and the tracks
// folder with its "backup" folder, checked once at start. One that is missing is made where its
// parent is there; one that cannot be (on a drive not mounted now, under a file) is stood in for
// by the data folder under the documents folder for this run only, and the user is told once
// which. The settings file keeps the folder the user chose, so that it is used again once its
// drive is back.
#include <string>

namespace mapwright {

// The data folder "My Mapwright Files" under the documents folder: every folder setting's default.
std::string DataFolder();

// Checks MapDataDirectory and DefaultTrackDirectory, stands in for those that are not there and
// says so in one message.
void CheckSettingsFolders();

// The text a text setting is written back with: the variable's own, but for a folder this run
// stands in for, which keeps the folder the settings named unless the user chose another since.
std::string StoredSettingText(const std::string& variable);

// Forgets the folders stood in for, as a new read of the settings does.
void ForgetFolderStandIns();

} // namespace mapwright
