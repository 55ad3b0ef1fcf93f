#pragma once
// The bytes the allocator has handed out and not had back: the sanitizers' own count where they
// replace the allocator, the C library's otherwise. Resident pages would also count what a freed
// block leaves behind.
#include <cstddef>
#include <malloc.h>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace testing_support {

// True where the count is the sanitizers' (exact); the C library's also counts the freed blocks
// its per-thread caches hold.
inline bool sanitizersCountTheHeap() { return __sanitizer_get_current_allocated_bytes != nullptr; }

inline size_t liveHeapBytes()
{
    if (sanitizersCountTheHeap())
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

} // namespace testing_support
