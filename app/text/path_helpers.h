#pragma once
// Lookups by a loaded file's full path: cutting a path into its parts, the file's record in
// Layers, and the registry of open per-file windows. Paths compare exactly (letter case counts).
#include <string>
#include <vector>

#include "platform/forms/form_instance.h"

namespace mapwright {

// Part 0 the drive ("C:" or empty), 1 the folder with its last separator, 2 the name without
// its extension, 3 the extension with its dot. Another part number shows the error box (error
// 1) and gives an empty text.
std::string GetFilename(const std::string& path, int part);

int FindLayerIndex(const std::string& path);
// The last record takes the removed one's place; the count drops by one.
void RemoveLayerRecord(const std::string& path);

// An open per-file window with the file it shows. The window is held by a guarded pointer, so
// an entry whose window has unloaded is seen as empty and never used.
struct TrackWindowEntry {
    std::string key;
    forms::FormPtr<forms::Form> window;
};
extern std::vector<TrackWindowEntry> TrackWindows;
// The entry that the next per-file results belong to; -1 none.
extern int CurrentTrackWindow;

// Registers a window for a path and answers its index.
int AddTrackWindow(const std::string& path, forms::Form* window);
// The index of the open window of that path, -1 if none.
int FindTrackWindow(const std::string& path);
void RemoveTrackWindow(const std::string& path);
// The entries that still hold a loaded window.
int TrackWindowCount();
// Moves every open window of a file to its new path: the entry's key, the window's caption,
// its lblPath caption and its lblName caption (the name without folder and extension).
void MoveTrackWindows(const std::string& oldPath, const std::string& newPath);

} // namespace mapwright
