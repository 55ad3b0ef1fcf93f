#pragma once
// Training Center files (TCX version 2, also saved as ".crs"): activities and courses as tracks
// with times, heart rate, cadence and power; course points outside any course as waypoints. The
// writer saves a layer back as activities or as courses. Registered for ".crs" and ".tcx".
#include <cstddef>
#include <string>
#include <string_view>

#include "terrakit/model/file_results.h"
#include "terrakit/model/records.h"

namespace terrakit {

// How long activities and courses are read side by side: cut at their points into pieces of about
// pieceBytes, when their text has at least minTrackBytes, on threads (0: one per CPU this thread
// may use, at most eight; with one, everything is read on it). A pieceBytes of 0 reads everything
// on one thread. The layer is the same either way.
struct TcxPieces {
    size_t pieceBytes = 256u << 10;
    size_t minTrackBytes = 1u << 20;
    size_t threads = 0;
};

// kOk, or kFailed when the file cannot be opened or read.
int readTrack_CRS(const std::string& path, Layer& layer);
int readCrsFile(const std::string& path, Layer& layer, const TcxPieces& pieces);
// The same for a document in memory; path becomes the layer's path.
int readCrsDocument(std::string_view document, const std::string& path, Layer& layer);
int readCrsDocument(std::string_view document, const std::string& path, Layer& layer, const TcxPieces& pieces);

// Courses when course is set or the path ends in "s"; activities otherwise. kOk, or kFailed
// when the file cannot be created or written.
int writeTrack_TCX(const std::string& path, bool course, const Layer& layer);

#ifdef MW_TEST_HOOKS
namespace test_hooks {
// How many activities and courses have been read in pieces since the process started.
size_t crsTracksReadInPieces();
} // namespace test_hooks
#endif

} // namespace terrakit
