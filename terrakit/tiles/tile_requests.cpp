/*
 * Keeps tile requests in a singly linked list under one lock, from creation at the head until a
 * worker removes them or the queue is cleared. Taking a request only sets its mark and leaves it
 * linked, so lookups still find it while it is being worked on. Linking it again clears the mark,
 * which frees it for the next taker. Functions that take or remove requests lock for themselves,
 * while lookup and insertion rely on a lock the caller holds across both steps.
 */
#include "terrakit/tiles/tile_requests.h"

#include <algorithm>
#include <cassert>

#include "platform/win/sync.h"

#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {

EngineLock requestQueueLock;
TileRequest* requestQueue = nullptr;

namespace {

bool isDegreeMapTileSet(int32_t id)
{
    return (id >= 17 && id <= 27) || (id >= 37 && id <= 45) || (id >= 50 && id <= 56) || id >= kFirstCustomWmsTileSet;
}

// Past the edge of its zone a UTM tile has no imagery, so a placeholder answer for it is final;
// inside the zone a placeholder may be a passing server fault and is asked again.
int32_t noDataRetriesFor(int32_t x, int32_t y, uint8_t zone, int32_t tileSet, bool exportRunning)
{
    // Answered before any UTM arithmetic, because x and y of these sets are not counted in metres.
    if (isDegreeMapTileSet(tileSet))
        return tileSet >= kFirstTemplateTileSet ? 1 : 0;
    if (!isTileSetId(tileSet))
        return 0;
    const double tileMetres = tileSetCatalog[tileSet].tileMetres;
    double lat = 0, lon = 0;
    // The tile's corner goes from metres to degrees and back, letting latLongToUTM choose the
    // zone: a tile keyed to zone 32 whose corner comes back as 33 lies past the edge and gets no
    // retries.
    UTMToLatLong(kWgs84Ellipsoid, y * tileMetres, x * tileMetres, zone, lat, lon);
    double northing = 0, easting = 0;
    int cornerZone = 0;
    latLongToUTM(kWgs84Ellipsoid, lat, lon, northing, easting, cornerZone);
    if (cornerZone != zone)
        return 0;
    return exportRunning ? kNoDataRetriesWhileExporting : kNoDataRetries;
}

bool sameTileKey(const TileRequest& a, const TileRequest& b)
{
    return a.x == b.x && a.y == b.y && a.tileSet == b.tileSet && a.zone == b.zone;
}

// The link that points at the request (the head pointer or a predecessor's next); null when
// the request is not linked.
TileRequest** linkToRequest(const TileRequest* request)
{
    for (TileRequest** link = &requestQueue; *link; link = &(*link)->next) {
        if (*link == request)
            return link;
    }
    return nullptr;
}

void linkRequestAt(TileRequest** link, TileRequest* request)
{
    // Linking a request twice would overwrite its next pointer and could close the list into a
    // loop.
    assert(!linkToRequest(request));
    request->taken = 0;
    request->next = *link;
    *link = request;
}

void deleteLinkedRequests()
{
    EngineGuard guard(requestQueueLock);
    while (TileRequest* request = requestQueue) {
        requestQueue = request->next;
        delete request;
    }
}

bool isDue(const TileRequest& request, uint64_t now) { return request.notBefore <= now; }

} // namespace

void initRequestQueue() { deleteLinkedRequests(); }

void destroyRequestQueue() { deleteLinkedRequests(); }

void clearQueue(bool all)
{
    EngineGuard guard(requestQueueLock);
    TileRequest* request = requestQueue;
    requestQueue = nullptr;
    while (request) {
        TileRequest* next = request->next;
        // A taken request outlives this loop, so it must not keep a pointer to a neighbour that is
        // about to be deleted. Its thread later learns of the clearing when removeRequest returns
        // false.
        request->next = nullptr;
        if (all || !request->taken)
            delete request;
        request = next;
    }
}

bool isLinked(const TileRequest* request)
{
    // Compares addresses only and never reads through the argument.
    for (const TileRequest* linked = requestQueue; linked; linked = linked->next)
        if (linked == request)
            return true;
    return false;
}

void releaseTakenRequests()
{
    EngineGuard guard(requestQueueLock);
    for (TileRequest* request = requestQueue; request; request = request->next)
        request->taken = 0;
}

TileRequest* lookupRequest(uint8_t zone, RequestState& state, int32_t tileSet, int32_t x, int32_t y)
{
    for (TileRequest** link = &requestQueue; *link; link = &(*link)->next) {
        TileRequest* request = *link;
        if (request->x != x || request->y != y || request->tileSet != tileSet || request->zone != zone)
            continue;
        // Tested before the other states, so a failed request stays linked in its place even when
        // it is also taken or at the head.
        if (request->retriesLeft < kTileRequestRetries) {
            state = RequestState::Failed;
        } else if (request->taken || request == requestQueue) {
            state = RequestState::HeadOrTaken;
        } else {
            *link = request->next;
            // From here the caller owns the request; unless it is linked again or deleted, it
            // leaks.
            request->next = nullptr;
            state = RequestState::Unlinked;
        }
        return request;
    }
    state = RequestState::NotQueued;
    return nullptr;
}

void pushFront(TileRequest* request) { linkRequestAt(&requestQueue, request); }

void requeueAfterRun(TileRequest* request)
{
    // With sets 5, 5, 7, 5 queued, a request of set 5 goes in before the 7; only the leading run
    // counts, not the later 5.
    TileRequest** link = &requestQueue;
    if (requestQueue && requestQueue->tileSet == request->tileSet) {
        while (*link && (*link)->tileSet == request->tileSet)
            link = &(*link)->next;
    }
    linkRequestAt(link, request);
}

bool createRequest(int32_t x, int32_t y, uint8_t zone, int32_t tileSet, bool isBatch, bool exportRunning)
{
    auto* request = new TileRequest;
    request->x = x;
    request->y = y;
    request->zone = zone;
    request->tileSet = tileSet;
    request->isBatch = isBatch ? 1 : 0;
    request->noDataRetries = noDataRetriesFor(x, y, zone, tileSet, exportRunning);
    pushFront(request);
    return true;
}

TileRequest* takeRequest()
{
    EngineGuard guard(requestQueueLock);
    const uint64_t now = win::GetTickCount64();
    for (TileRequest* request = requestQueue; request; request = request->next) {
        if (!request->taken && isDue(*request, now)) {
            // Marked under the same lock as the search, so two threads cannot take the same
            // request.
            request->taken = 1;
            return request;
        }
    }
    return nullptr;
}

TileRequest* takeRequestOfOtherSet(int32_t lastFailedTileSet)
{
    EngineGuard guard(requestQueueLock);
    const uint64_t now = win::GetTickCount64();
    TileRequest* chosen = nullptr;
    TileRequest* firstFree = nullptr;
    for (TileRequest* request = requestQueue; request && !chosen; request = request->next) {
        if (request->taken || !isDue(*request, now))
            continue;
        // After a failure in set 5, a queue of 5, 5, 7 yields the 7; with only 5s due, the first
        // free one is kept as fallback.
        if (request->tileSet != lastFailedTileSet)
            chosen = request;
        else if (!firstFree)
            firstFree = request;
    }
    // Any request of the failed set, not the head alone: another thread may hold the head a long
    // while (fetching it, or on its way to put back one it may not fetch), and a thread that finds
    // nothing here pauses, however many requests wait behind it.
    if (!chosen)
        chosen = firstFree;
    if (chosen)
        chosen->taken = 1;
    return chosen;
}

uint64_t nextRequestDueIn()
{
    EngineGuard guard(requestQueueLock);
    const uint64_t now = win::GetTickCount64();
    uint64_t soonest = 0;
    for (const TileRequest* request = requestQueue; request; request = request->next) {
        if (request->taken || isDue(*request, now))
            continue;
        // Never zero, since requests already due were skipped, which leaves 0 free to mean that
        // none waits. At tick 1000, requests due at 1500 and 1200 give 200.
        const uint64_t wait = request->notBefore - now;
        soonest = soonest == 0 ? wait : std::min(soonest, wait);
    }
    return soonest;
}

bool removeRequest(TileRequest* request)
{
    EngineGuard guard(requestQueueLock);
    TileRequest** own = linkToRequest(request);
    if (!own)
        return false;
    *own = request->next;
    // The request itself is not deleted here: its key is still read below, and it stays with the
    // caller.
    request->next = nullptr;
    // Another request of the key would fetch the same tile again.
    for (TileRequest** link = &requestQueue; *link;) {
        TileRequest* other = *link;
        if (!other->taken && sameTileKey(*other, *request)) {
            *link = other->next;
            delete other;
        } else {
            // Advances only when nothing was deleted; after a deletion the link already points at
            // the following request, which must be checked too.
            link = &other->next;
        }
    }
    return true;
}

void lockRequestQueue() { requestQueueLock.lock(); }

void unlockRequestQueue() { requestQueueLock.unlock(); }

} // namespace terrakit
