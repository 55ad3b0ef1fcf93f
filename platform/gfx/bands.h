#pragma once
// The rasterisers' threads: a frame's rows cut into horizontal bands drawn side by side. Every
// rasteriser works out each row from its own y alone, so a band draws exactly the pixels the
// whole frame would have in its rows, and the picture does not depend on how many threads drew it.
#include <functional>

#include "platform/gfx/types.h"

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

} // namespace raster
} // namespace gfx
