#pragma once
// Fresh memory is dear to touch page by page (a fault for every 4 KB, and far more under a
// hypervisor): a large array that is about to be filled asks for huge pages, one fault for every
// 2 MB. The kernel gives them where it can and small pages otherwise, so the advice never fails.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

namespace port {

// Advises huge pages for the whole 2 MB pages inside [data, data + bytes).
inline void adviseHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t kHugePage = 2u << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Room for count items of a contiguous array (a vector, a string, a track's points) made at once,
// in huge pages where it is large.
template <typename Items>
void reserveInHugePages(Items& items, size_t count)
{
    items.reserve(count);
    adviseHugePages(items.data(), items.capacity() * sizeof(*items.data()));
}

} // namespace port
