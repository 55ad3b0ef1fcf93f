#include "platform/port/pages_made_ahead.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14 on; older kernels refuse it
#endif

namespace port {
namespace {

// A huge page at a time: the writer catches up with none of them while they are made.
constexpr size_t kPiece = size_t{2} << 20;
constexpr uintptr_t kPageMask = 4095;

} // namespace

void PagesMadeAhead::start(void* data, size_t bytes)
{
    stop();
    // Whole pages inside the range: a page shared with other memory is left to its writers.
    const auto first = (reinterpret_cast<uintptr_t>(data) + kPageMask) & ~kPageMask;
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~kPageMask;
    if (!data || end <= first)
        return;
    stopping_ = false;
    thread_ = std::thread([this, first, end] { make(reinterpret_cast<char*>(first), end - first); });
}

void PagesMadeAhead::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PagesMadeAhead::make(char* data, size_t bytes)
{
    for (size_t done = 0; done < bytes && !stopping_; done += kPiece)
        if (::madvise(data + done, std::min(kPiece, bytes - done), MADV_POPULATE_WRITE) != 0)
            return;
}

} // namespace port
