#pragma once
// The numbered keys and lists of the settings file that belong to the loaded files and the map
// sources: the loaded-file list's columns ([ListViewNew]), the files open at exit ([Active
// Tracks]), the calibrated user maps ([User Maps]) and the custom WMS servers ([CustomWMS]).
// An open-ended list ends at its first absent key; the writer deletes the key after its last
// entry, so a longer list left by an earlier save ends at the same place.
#include <string>
#include <vector>

namespace mapwright {

class CSetting;
class frmMainForm;

// The main window whose list the writer reads (the column widths and the list's order).
void setSettingsListOwner(frmMainForm* form);

// Reads [ListViewNew] into ListColumns and [CustomWMS] into WmsServers and WmsServerCount.
void GetSettingsLists(const CSetting& store);
// The writers, one section each, so the settings file keeps its order of sections.
void SaveListColumns(CSetting& store);
void SaveActiveTracks(CSetting& store);
void SaveUserMaps(CSetting& store);
void SaveCustomWms(CSetting& store);

// The files of [Active Tracks] in order with their shown flag, up to the first absent key.
struct SavedTrack {
    std::string path;
    bool enabled = true;
};
std::vector<SavedTrack> ReadActiveTracks(const CSetting& store);
// The user maps of [User Maps] into UserMaps and UserMapCount.
void ReadUserMaps(const CSetting& store);

} // namespace mapwright
