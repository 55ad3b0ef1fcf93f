#pragma once
// Operations the file methods hand their work to, by their final names, whose own code (the GPS
// jobs) is not in the engine yet. Each logs that it cannot run and answers -1, so that no method
// reports a success that did not happen; each moves to its own room when that room is built.
#include <cstdint>
#include <string>

namespace terrakit {

// Hands the GPS thread a job (6 reads the track files of a mass-storage receiver's folder).
int16_t setGpsJob(int16_t job, int16_t port, const std::string& path, int16_t kind, int16_t baud, bool mergeActive,
    bool downloadSaved, bool mergeSaved);

} // namespace terrakit
