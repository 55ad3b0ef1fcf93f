#pragma once
// The undo of a tool that changes every track of one file at once and takes something away
// (stripping times and sensor data, simplifying every track): the file's points as they were are
// kept, so that the next undo puts them back.
//
// UI thread only. The record names its file by layer id; an undo finds the file gone, or changed
// since by an edit the record knows nothing of (a point inserted, elevations assigned), and then
// leaves it as it stands rather than throw that edit away.
#include <functional>
#include <string>

namespace terrakit {

// Runs change on the loaded file at path and makes it the edit the next undo reverses, when it
// changed the file's points. The file is compacted first and after (the points flagged deleted go
// for good, as at a save), so that the record holds the points the file keeps. A path no loaded
// file has: change runs and nothing is recorded.
void changeFileUndoably(const std::string& path, const std::function<void()>& change);

// Puts the recorded file's points, times and date back; false when the file is gone or its points
// are no longer those the change left.
bool undoFileChange();

} // namespace terrakit
