#pragma once
// A small antialiased painter for the engine's built-in images: shapes are covered by 4 x 4
// samples per pixel and blended over what is there.
#include <cstdint>
#include <vector>

#include "platform/imaging/image.h"

namespace terrakit {

struct CanvasPoint {
    double x, y;
};

class ImageCanvas {
public:
    ImageCanvas(int width, int height, uint32_t background);

    void fillRect(double left, double top, double right, double bottom, uint32_t argb);
    void disc(double cx, double cy, double radius, uint32_t argb);
    void ring(double cx, double cy, double radius, double width, uint32_t argb);
    void polygon(const std::vector<CanvasPoint>& points, uint32_t argb);
    void line(double x0, double y0, double x1, double y1, double width, uint32_t argb);

    imaging::Image& image() { return image_; }
    imaging::Image take() { return std::move(image_); }

private:
    template <typename Inside>
    void cover(double left, double top, double right, double bottom, uint32_t argb, Inside inside);
    void blend(int x, int y, uint32_t argb, double coverage);

    imaging::Image image_;
};

} // namespace terrakit
