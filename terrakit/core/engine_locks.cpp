#include "terrakit/core/engine_locks.h"

#include <cstddef>

namespace terrakit {
namespace {
// The engine locks this thread holds, in the order it took them, one entry per recursive take.
// A guard whose body ended by a jump (its destructors skipped) gives back what the body took.
constexpr int kMaxHeld = 256;
thread_local EngineLock* held[kMaxHeld];
thread_local int locksHeld = 0;

void noteTaken(EngineLock* lock)
{
    if (locksHeld < kMaxHeld)
        held[locksHeld] = lock;
    ++locksHeld;
}

// Locks are given back in any order: the latest take of this lock leaves the list.
void noteGiven(EngineLock* lock)
{
    int top = locksHeld < kMaxHeld ? locksHeld : kMaxHeld;
    for (int i = top - 1; i >= 0; --i) {
        if (held[i] != lock)
            continue;
        for (int j = i; j + 1 < top; ++j)
            held[j] = held[j + 1];
        break;
    }
    --locksHeld;
}
} // namespace

EngineLock sceneLock;
EngineLock poolLock;
EngineLock liveTrackLock;
EngineLock networkLock;

void EngineLock::lock()
{
    section_.enter();
    noteTaken(this);
}

void EngineLock::unlock()
{
    noteGiven(this);
    section_.leave();
}

bool EngineLock::try_lock()
{
    if (!section_.tryEnter())
        return false;
    noteTaken(this);
    return true;
}

int engineLocksHeldByThisThread() { return locksHeld; }

void releaseEngineLocksAbove(int depth)
{
    while (locksHeld > depth && locksHeld <= kMaxHeld)
        held[locksHeld - 1]->unlock();
}

} // namespace terrakit
