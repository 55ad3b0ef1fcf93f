#pragma once
// A small antialiased painter for the engine's built-in images: shapes are covered by 4 x 4
// samples per pixel and blended over what is there, alpha included.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/image.h"

namespace terrakit {

struct CanvasPoint {
    double x, y;
};

class ImageCanvas {
public:
    ImageCanvas(int width, int height, uint32_t background);
    // A sheet whose untouched pixels take the colour key when it is taken: shapes are painted on
    // a transparent ground, so their antialiased rims keep their own colour at partial alpha
    // instead of a blend with the key.
    static ImageCanvas keyed(int width, int height, uint32_t colourKey);

    void fillRect(double left, double top, double right, double bottom, uint32_t argb);
    void disc(double cx, double cy, double radius, uint32_t argb);
    void ring(double cx, double cy, double radius, double width, uint32_t argb);
    void polygon(const std::vector<CanvasPoint>& points, uint32_t argb);
    void line(double x0, double y0, double x1, double y1, double width, uint32_t argb);

    imaging::Image& image() { return image_; }
    imaging::Image take();

private:
    template <typename Inside>
    void cover(double left, double top, double right, double bottom, uint32_t argb, Inside inside);
    void blend(int x, int y, uint32_t argb, double coverage);

    imaging::Image image_;
    std::optional<uint32_t> colourKey_;
};

} // namespace terrakit
