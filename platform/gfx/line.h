#pragma once
// The line object: polylines of any width from 0.5 to hundreds of pixels, drawn at once into
// the device's render target. Each segment is the exact rectangle of its width with flat ends
// (segments of a polyline overlap at the joints, as with D3DX lines); antialiasing weighs each
// pixel by the area the rectangle covers; a 32-bit pattern (bit 0 first, each bit `patternScale`
// pixels long) runs on along the whole polyline of one draw. One thread at a time, like the
// device's draws.
//
// Between begin and end the segments are held back and drawn together, in bands on the raster
// threads, at end or as soon as the device does anything else with pixels (see DeferredDraw);
// the pixels are those of drawing each segment as it came.
#include <memory>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/device.h"
#include "platform/gfx/math.h"

namespace gfx {

class Line final : private DeferredDraw {
public:
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    static HResult create(DevicePtr device, std::shared_ptr<Line>& out);

    void setWidth(float width) { width_ = width; }
    float width() const { return width_; }
    void setPattern(uint32_t pattern) { pattern_ = pattern; }
    uint32_t pattern() const { return pattern_; }
    void setPatternScale(float scale) { patternScale_ = scale; }
    float patternScale() const { return patternScale_; }
    void setAntialias(bool on) { antialias_ = on; }
    bool antialias() const { return antialias_; }
    // OpenGL-style lines: recorded for the engine's set-up; lines here are always measured in
    // target pixels, which is what that style asks for.
    void setGLLines(bool on) { glLines_ = on; }
    bool glLines() const { return glLines_; }

    HResult begin();
    // Target-pixel points; at least two. Lines blend source-over with the colour's alpha.
    HResult draw(const Vec2* points, int count, Color color);
    // Points taken through a 4 x 4 matrix (usually view x projection) to the viewport; the parts
    // of segments behind the eye are cut off.
    HResult drawTransform(const Vec3* points, int count, const Matrix& transform, Color color);
    HResult end();

    HResult onLostDevice() { return D3D_OK; }
    HResult onResetDevice() { return D3D_OK; }

private:
    // One segment as drawn: its own look, and the pattern distance at its start. One cache line
    // each, so that queueing streams whole lines (see raster::streamAppend).
    struct alignas(64) Segment {
        double x1, y1, x2, y2, patternStart;
        float width, patternScale;
        uint32_t pattern;
        Color color;
        bool antialias;
    };
    // The rows a queued segment can touch, kept apart so that a band passing over the segments
    // outside its rows reads a few bytes of each.
    struct SegmentRows {
        int first, end;
    };

    explicit Line(DevicePtr device) : device_(std::move(device)) { }
    // Checks a draw call (pointsGiven: at least two points) and finds its target and clip;
    // target is left null where nothing is drawn (a lost device).
    HResult prepare(bool pointsGiven, Surface*& target, Rect& clip);
    void add(Surface& target, const Rect& clip, double x1, double y1, double x2, double y2, double patternStart,
        Color color);
    // Queued segments drawn at once between begin and end, right away otherwise.
    void finishDraw();
    void drawDeferred() override;

    DevicePtr device_;
    float width_ = 1.0f;
    uint32_t pattern_ = 0xFFFFFFFFu;
    float patternScale_ = 1.0f;
    bool antialias_ = false;
    bool glLines_ = false;
    bool begun_ = false;
    raster::StreamedQueue<Segment> queued_;
    raster::StreamedQueue<SegmentRows> queuedRows_; // one per queued segment
    Surface* queuedTarget_ = nullptr;
    Rect queuedClip_;
};

using LinePtr = std::shared_ptr<Line>;

namespace raster {
// One segment from (x1, y1) to (x2, y2), drawn in the rows of band only (its left and right are
// not used), with every pixel as if it were drawn whole; patternStart is the pattern distance
// at its start.
void drawLineSegment(Surface& target, const Rect& clip, const Rect& band, double x1, double y1, double x2, double y2,
    double width, bool antialias, uint32_t pattern, double patternScale, double patternStart, Color color);
// Asks for the target pixels around (x, y) that a line of that width can touch, in the rows of
// band, to be brought into the cache ahead of drawing there; nothing for lines whose reach is
// wider than a cache line.
void prefetchAround(const Surface& target, const Rect& band, double x, double y, double width);
} // namespace raster

} // namespace gfx
