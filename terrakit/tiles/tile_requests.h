#pragma once
// The one queue of tiles and photo thumbnails still to be fetched or made: a singly linked list
// whose head is the most urgent request. The tile pass, the elevation tiles, the photo layer and
// batch download add requests; the download threads take them, and put failed ones back. The
// queue only keeps requests; it does no network work.
//
// A linked request belongs to the queue. A download thread that has taken one keeps it alive
// until it is done with it, even when the queue is cleared meanwhile, and then deletes it.
// Requests are allocated with new.
#include <cstdint>
#include <string>

#include "terrakit/core/engine_locks.h"

namespace terrakit {

// Attempts a map tile gets; a request with fewer has failed before.
inline constexpr int32_t kTileRequestRetries = 15;
// How often a UTM-gridded tile's "no data" placeholder answer is asked again, and the smaller
// number while a view export waits for its tiles.
inline constexpr int32_t kNoDataRetries = 25;
inline constexpr int32_t kNoDataRetriesWhileExporting = 5;

struct TileRequest {
    int32_t x = 0; // tile column in key units; the layer id of a photo request
    int32_t y = 0; // tile row in key units; the waypoint id of a photo request
    int32_t tileSet = 0;
    uint8_t zone = 0;  // UTM zone of a UTM-gridded tile, 0 for tiles laid out in degrees
    uint8_t taken = 0; // a download thread works on it
    int32_t retriesLeft = kTileRequestRetries;
    int32_t noDataRetries = 0;
    TileRequest* next = nullptr;
    uint8_t isPhoto = 0;
    std::string photoPath; // file path or "http://" address; empty for none
    uint8_t isBatch = 0;   // counted by batch download when done
    // Millisecond tick before which no download thread takes it (0: at once): a tile whose
    // server failed waits before it is asked again.
    uint64_t notBefore = 0;
};

// Guards requestQueue and every field of a linked request, `taken` included. Lock order:
// sceneLock before it; poolLock and the disk store's index and missing-tile locks after it.
extern EngineLock requestQueueLock;
// The head of the list. The queue holds at most one request per key (x, y, tileSet, zone)
// because callers look a key up before they add it.
extern TileRequest* requestQueue;

// What lookupRequest found for a key.
enum class RequestState {
    NotQueued = 1,
    // Queued behind the head, not taken and never failed: unlinked, for the caller to put back
    // at the head (or to delete when it replaces it).
    Unlinked = 2,
    // At the head, or taken by a download thread, and never failed.
    HeadOrTaken = 3,
    // Failed at least once.
    Failed = 4,
};

// An empty list; anything a previous engine run left linked is deleted.
void initRequestQueue();
// Deletes every linked request. No download thread may run.
void destroyRequestQueue();

// Unlinks every request. A request a download thread has taken stays with that thread, unless
// all is set, which deletes it too and is therefore only for when no download thread runs.
void clearQueue(bool all);

// Whether the request is still in the queue; the caller holds requestQueueLock.
bool isLinked(const TileRequest* request);
// Marks every linked request free to take, after the download threads have stopped.
void releaseTakenRequests();

// The operations below up to takeRequest expect the caller to hold requestQueueLock. A request
// handed to pushFront, requeueAfterRun or createRequest must not be linked.
TileRequest* lookupRequest(uint8_t zone, RequestState& state, int32_t tileSet, int32_t x, int32_t y);
void pushFront(TileRequest* request);
// Puts a failed request behind the requests of its tile set that lead the list, so that its
// siblings are tried before it again; at the head when the head is of another set.
void requeueAfterRun(TileRequest* request);
// A new request for the key at the head. exportRunning lowers the number of "no data" retries:
// an export waits for every tile of its picture.
bool createRequest(int32_t x, int32_t y, uint8_t zone, int32_t tileSet, bool isBatch, bool exportRunning);

// The first request not taken and due, now marked taken; null when none is.
TileRequest* takeRequest();
// The first request not taken and due whose tile set is not the one that failed last; failing
// that the first request not taken and due of that set; else null.
TileRequest* takeRequestOfOtherSet(int32_t lastFailedTileSet);
// Milliseconds until the next request that waits for its time is due; 0 when none waits.
uint64_t nextRequestDueIn();
// Unlinks the request, and deletes other untaken requests of its key (a taken one is left to
// its thread). False when the request was no longer linked because the queue was cleared; then
// nothing else changes.
bool removeRequest(TileRequest* request);

// For callers that look requests up or change them from outside the download code.
void lockRequestQueue();
void unlockRequestQueue();

} // namespace terrakit
