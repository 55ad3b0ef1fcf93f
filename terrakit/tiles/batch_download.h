#pragma once
// Batch (box) download: every missing tile of the marked levels inside a box the user drew is
// queued in portions, and the progress, an estimate of the time left and the disk space are told
// to the host through returnBatchStatus (tmp 0 for a status line, 1 for a progress line).
//
// The batch functions run on the UI thread (the host's progress poll and the idle threads'
// WM_NEXTBATCH); the download threads only count the tiles they store.
#include <cstdint>

#include "terrakit/model/records.h"

namespace terrakit {

// What computeBatchProgress answers, past the tile count, once the box is done or cancelled.
inline constexpr int kBatchFinishedMargin = 20;

// The box corners (with UTM and latitude/longitude) and its zone, set by the mouse handler.
void setBatchBox(const TrackPoint& first, const TrackPoint& second, uint8_t zone);

// Starts a box download of the sets marked in the two masks (and the elevation levels when
// elevation is set): the number of tiles in the box, or -1 when both masks are -1 (a cancel).
int startBatchDownload(int32_t maskA, int32_t maskB, bool elevation);
// Queues the next portion of the box's missing tiles.
void queueBatchTiles();
// Tiles done so far, or the total + kBatchFinishedMargin when finished or cancelled.
int computeBatchProgress();
// True when every tile of the box is on disk or known missing on its server.
bool verifyBatchTiles();

// For the download threads.
bool batchHasTilesToQueue();
bool batchDownloadUnderWay();
void countBatchTileDownloaded();

} // namespace terrakit
