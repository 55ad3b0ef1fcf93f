// The line object's calls that do not touch pixels: creation, begin and end, and the points taken
// through a matrix to the viewport before they are queued as segments (line.cpp).
#include <cmath>

#include "platform/gfx/line.h"

namespace gfx {

HResult Line::create(DevicePtr device, std::shared_ptr<Line>& out)
{
    out.reset();
    if (!device)
        return D3DERR_INVALIDCALL;
    out.reset(new Line(std::move(device)));
    return D3D_OK;
}

Line::~Line() { device_->forgetDeferred(this); }

HResult Line::begin()
{
    if (begun_)
        return D3DERR_INVALIDCALL;
    begun_ = true;
    return D3D_OK;
}

HResult Line::end()
{
    if (!begun_)
        return D3DERR_INVALIDCALL;
    begun_ = false;
    device_->forgetDeferred(this);
    return D3D_OK;
}

HResult Line::drawTransform(const Vec3* points, int count, const Matrix& transform, Color color)
{
    Surface* target;
    Rect clip;
    if (HResult r = prepare(points && count >= 2, target, clip); failed(r) || !target)
        return r;
    const double halfW = clip.width() * 0.5, halfH = clip.height() * 0.5;
    constexpr double kNearW = 1e-6;
    auto toScreen = [&](const Vec4& c, double& x, double& y) {
        x = clip.left + (c.x / c.w + 1.0) * halfW;
        y = clip.top + (1.0 - c.y / c.w) * halfH;
    };
    double distance = 0;
    Vec4 prev = gfx::transform(points[0], transform);
    for (int i = 1; i < count; ++i) {
        Vec4 a = prev, b = gfx::transform(points[i], transform);
        prev = b;
        if (a.w < kNearW && b.w < kNearW)
            continue;
        // Cut the segment where it passes behind the eye.
        auto cut = [&](Vec4& p, const Vec4& q) {
            double t = (kNearW - p.w) / (q.w - p.w);
            p = {static_cast<float>(p.x + (q.x - p.x) * t), static_cast<float>(p.y + (q.y - p.y) * t),
                static_cast<float>(p.z + (q.z - p.z) * t), static_cast<float>(kNearW)};
        };
        if (a.w < kNearW)
            cut(a, b);
        if (b.w < kNearW)
            cut(b, a);
        double x1, y1, x2, y2;
        toScreen(a, x1, y1);
        toScreen(b, x2, y2);
        add(*target, clip, x1, y1, x2, y2, distance, color);
        distance += std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    }
    finishDraw();
    return D3D_OK;
}

} // namespace gfx
