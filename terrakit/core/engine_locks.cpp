#include "terrakit/core/engine_locks.h"

namespace terrakit {
namespace {
thread_local int locksHeld = 0;
} // namespace

EngineLock sceneLock;
EngineLock poolLock;
EngineLock liveTrackLock;
EngineLock networkLock;

void EngineLock::lock()
{
    section_.enter();
    ++locksHeld;
}

void EngineLock::unlock()
{
    --locksHeld;
    section_.leave();
}

bool EngineLock::try_lock()
{
    if (!section_.tryEnter())
        return false;
    ++locksHeld;
    return true;
}

int engineLocksHeldByThisThread() { return locksHeld; }

} // namespace terrakit
