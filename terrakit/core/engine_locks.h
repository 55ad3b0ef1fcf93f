#pragma once
// The engine's locks. Order: liveTrackLock, sceneLock, the request-queue lock, poolLock, then
// the index and missing-tile locks (the box download checks the store under the queue's lock, and
// a bad stored tile frees its pool slot). All are recursive.
#include "platform/win/sync.h"

namespace terrakit {

// Counts, per thread, how many engine locks it holds, so that message boxes can check that
// none is held while the host's nested loop runs.
class EngineLock {
public:
    void lock();
    void unlock();
    bool try_lock();
    void enter() { lock(); }
    void leave() { unlock(); }

private:
    win::CriticalSection section_;
};

using EngineGuard = std::lock_guard<EngineLock>;

// Guards painting, the layer lists, the view and the device.
extern EngineLock sceneLock;
// Guards the texture pool and the elevation buffers; taken after sceneLock.
extern EngineLock poolLock;
// Guards liveTrack; taken before sceneLock.
extern EngineLock liveTrackLock;
// Guards the trail-network graph while the builder changes it.
extern EngineLock networkLock;

int engineLocksHeldByThisThread();
// Gives back, latest first, the engine locks this thread took after it held `depth` of them.
void releaseEngineLocksAbove(int depth);

} // namespace terrakit
