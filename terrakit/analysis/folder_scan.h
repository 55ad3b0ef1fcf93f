#pragma once
// The GPX files of a folder, for the batch tools and the race check, which walk them in turn.
#include <string>
#include <vector>

namespace terrakit {

// The names (without folder) that the last listGpxFiles found. UI thread only.
extern std::vector<std::string> folderFiles;

// Fills folderFiles with the regular files of the folder whose extension is ".gpx" in any case,
// sorted by name. 0 when at least one was found; -1 when none was or the folder cannot be read.
int listGpxFiles(const std::string& folder);

} // namespace terrakit
