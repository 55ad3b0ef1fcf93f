#pragma once
// The rasterisers' threads: a frame's rows cut into horizontal bands drawn side by side. Every
// rasteriser works out each row from its own y alone, so a band draws exactly the pixels the
// whole frame would have in its rows, and the picture does not depend on how many threads drew it.
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/port/simd.h"

namespace gfx {

// Threads that draw a frame. Starts at the MW_GFX_THREADS environment switch (a count, or 0 for
// one per core the process may run on) or 1 without it; the program sets it from the cores
// (setRasterThreads(0)).
int rasterThreads();
// 0: one per core; otherwise at least 1.
void setRasterThreads(int count);
// What setRasterThreads(0) chooses: MW_GFX_THREADS where given, otherwise one per core.
int rasterThreadsFromCores();

class Surface;

namespace raster {

// A clear of the render target and/or the depth surface held back until the draw after it, so
// that each band's rows are cleared by the thread that draws them, just before, while they are
// still in its cache: a frame's clear and the draw onto it then go over the pixels once.
struct BandClear {
    Surface* target = nullptr; // null: the target is not cleared
    Surface* depth = nullptr;  // null: the depth surface is not cleared
    Rect area;
    uint32_t color = 0;
    uint16_t depthValue = 0;

    bool empty() const { return !target && !depth; }
    // Whether clearing band by band over bands of area's rows clears all it holds.
    bool coveredBy(const Rect& area) const;
    // The part of the clear in band's rows.
    void clearRows(const Rect& band) const;
    // All of it, in bands on the raster threads.
    void clearAll() const;
};

// Calls draw(band) for bands of area's rows (each at least minRows high, the last excepted) on up
// to rasterThreads() threads, and returns when all are drawn. With one thread, or a call while
// another is drawing, draw(area) runs here alone.
void forEachBand(const Rect& area, int minRows, const std::function<void(const Rect&)>& draw);

// Calls work(i) for i in [0, count) on up to rasterThreads() threads, and returns when all are
// done; the same fallbacks as forEachBand.
void forEachIndex(int count, const std::function<void(int)>& work);

// Leaves new items' bytes unwritten (see streamAppend).
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template <typename U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A queue of plain items refilled draw after draw on the drawing thread and read by the bands.
template <typename T>
using StreamedQueue = std::vector<T, UnwrittenAllocator<T>>;

// Appends item. The queue's memory was last read by the band threads, so an ordinary store
// would wait for each line to be taken back from their caches; streaming stores write past the
// caches without asking. One thread reads its own queue from its cache: there the ordinary store
// is the quicker. Call streamedQueuesReady() before the bands read what was appended.
template <typename T>
inline void streamAppend(StreamedQueue<T>& queue, const T& item)
{
    static_assert(std::is_trivially_copyable_v<T>);
#if MW_USE_SSE2()
    if (queue.size() < queue.capacity() && rasterThreads() > 1) {
        queue.emplace_back();
        T* to = &queue.back();
        if constexpr (sizeof(T) % 16 == 0 && alignof(T) >= 16) {
            for (size_t k = 0; k < sizeof(T) / 16; ++k) {
                __m128i v;
                std::memcpy(&v, reinterpret_cast<const char*>(&item) + 16 * k, 16);
                _mm_stream_si128(reinterpret_cast<__m128i*>(to) + k, v);
            }
            return;
        } else if constexpr (sizeof(T) == 8 && alignof(T) >= 4) {
            long long v;
            std::memcpy(&v, &item, 8);
            _mm_stream_si64(reinterpret_cast<long long*>(to), v);
            return;
        } else {
            *to = item;
            return;
        }
    }
#endif
    queue.push_back(item);
}

// Orders the streaming stores of streamAppend before what follows (the bands' start).
inline void streamedQueuesReady()
{
#if MW_USE_SSE2()
    _mm_sfence();
#endif
}

} // namespace raster
} // namespace gfx
