#pragma once
// Operations the file and edit methods hand their work to, by their final names, whose own code
// (the point editor, the undo of the last edit, the merge tool, the click choices and the GPS
// jobs) is not in the engine yet. Each logs that it cannot run and answers -1, so that no method
// reports a success that did not happen; each moves to its own room when that room is built.
#include <cstdint>
#include <string>

namespace terrakit {

// The Insert key: new points between the selected ones.
int16_t insertPointsAtSelection();
// The Delete key, and the deletion of a whole track: flags the selected points deleted.
int16_t deleteSelectedPoints();
// Takes back the last point edit.
int16_t undoLastEdit();
// One step of the merge tool on the file.
int16_t applyMergeFunction(int16_t kind, const std::string& path);
// The host's answer to a click-choice popup.
int16_t applyClickChoice(int16_t choice);
// Hands the GPS thread a job (6 reads the track files of a mass-storage receiver's folder).
int16_t setGpsJob(int16_t job, int16_t port, const std::string& path, int16_t kind, int16_t baud, bool mergeActive,
    bool downloadSaved, bool mergeSaved);

} // namespace terrakit
