#pragma once
// The download threads: they take requests from the tile request queue, fetch the tiles, store
// them in the disk store (as DXT1 when the pool is compressed), and make photo thumbnails. No
// message is sent per tile: the arrival time is recorded and the host's poll repaints.
#include <atomic>
#include <cstdint>

namespace terrakit {

struct DownloadState {
    // Map tile downloading is on; written by toggleDownloading.
    std::atomic<bool> downloadingEnabled{true};
    // Photo thumbnails are made.
    std::atomic<bool> showPhotos{false};
    // Tick (ms) when the last tile or photo was stored.
    std::atomic<uint64_t> lastTileArrival{0};
    std::atomic<int32_t> lastFailedTileSet{-1};
};
DownloadState& downloadState();

// Wakes the threads: work has been queued.
void wakeDownloadThreads();
// Starts the configured number of threads; false when one cannot be started.
bool startDownloadThreads();
// Stops and joins them.
void stopDownloadThreads();
bool downloadThreadsRunning();

} // namespace terrakit
