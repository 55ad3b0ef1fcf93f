#include "terrakit/view/image_canvas.h"

#include <algorithm>
#include <cmath>

namespace terrakit {

namespace {

constexpr int kSamples = 4;

// Where sample `sample` of a row lies: pixel sample / kSamples, the sample's middle within it.
double sampleX(int sample) { return sample / kSamples + (sample % kSamples + 0.5) / kSamples; }

// The first sample of the pixels x0 to x1 at or after x.
int firstSampleFrom(double x, int x0, int x1)
{
    const int first = x0 * kSamples, end = x1 * kSamples;
    if (!(x > sampleX(first)))
        return first;
    if (!(x <= sampleX(end - 1)))
        return end;
    int sample = std::clamp(static_cast<int>(std::ceil(x * kSamples - 0.5)), first, end - 1);
    while (sample > first && sampleX(sample - 1) >= x)
        --sample;
    while (sampleX(sample) < x)
        ++sample;
    return sample;
}

// Adds to each pixel of x0 to x1 its samples from `from` (on it or after it) to `to` (before it).
void countSpanSamples(double from, double to, int x0, int x1, std::vector<int>& hits)
{
    int sample = firstSampleFrom(from, x0, x1);
    const int end = firstSampleFrom(to, x0, x1);
    for (; sample < end && sample % kSamples != 0; ++sample)
        ++hits[static_cast<size_t>(sample / kSamples - x0)];
    for (; sample + kSamples <= end; sample += kSamples)
        hits[static_cast<size_t>(sample / kSamples - x0)] += kSamples;
    for (; sample < end; ++sample)
        ++hits[static_cast<size_t>(sample / kSamples - x0)];
}

} // namespace

ImageCanvas::ImageCanvas(int width, int height, uint32_t background)
{
    image_.width = width;
    image_.height = height;
    image_.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), background);
}

ImageCanvas ImageCanvas::keyed(int width, int height, uint32_t colourKey)
{
    ImageCanvas canvas(width, height, 0x00000000u);
    canvas.colourKey_ = colourKey;
    return canvas;
}

imaging::Image ImageCanvas::take()
{
    if (colourKey_)
        for (uint32_t& pixel : image_.pixels)
            if ((pixel >> 24) == 0)
                pixel = *colourKey_;
    return std::move(image_);
}

// Source-over with straight alpha: a shape on a transparent ground keeps its colour.
void ImageCanvas::blend(int x, int y, uint32_t argb, double coverage)
{
    uint32_t& pixel =
        image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.width) + static_cast<size_t>(x)];
    const double a = coverage * ((argb >> 24) / 255.0);
    const double behind = (pixel >> 24) / 255.0 * (1 - a);
    const double out = a + behind;
    if (out <= 0)
        return;
    auto channel = [&](int shift) {
        double src = (argb >> shift) & 0xFF, dst = (pixel >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround((src * a + dst * behind) / out)) << shift;
    };
    pixel = static_cast<uint32_t>(std::lround(out * 255)) << 24 | channel(16) | channel(8) | channel(0);
}

template <typename Inside>
void ImageCanvas::cover(double left, double top, double right, double bottom, uint32_t argb, Inside inside)
{
    int x0 = std::max(0, static_cast<int>(std::floor(left)));
    int y0 = std::max(0, static_cast<int>(std::floor(top)));
    int x1 = std::min(image_.width, static_cast<int>(std::ceil(right)));
    int y1 = std::min(image_.height, static_cast<int>(std::ceil(bottom)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
            if (hits)
                blend(x, y, argb, hits / double(kSamples * kSamples));
        }
    }
}

void ImageCanvas::fillRect(double left, double top, double right, double bottom, uint32_t argb)
{
    cover(left, top, right, bottom, argb,
        [&](double x, double y) { return x >= left && x < right && y >= top && y < bottom; });
}

void ImageCanvas::disc(double cx, double cy, double radius, uint32_t argb)
{
    cover(cx - radius, cy - radius, cx + radius, cy + radius, argb,
        [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
}

void ImageCanvas::ring(double cx, double cy, double radius, double width, uint32_t argb)
{
    double inner = radius - width;
    cover(cx - radius, cy - radius, cx + radius, cy + radius, argb, [&](double x, double y) {
        double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= radius * radius && d2 >= inner * inner;
    });
}

void ImageCanvas::polygon(const std::vector<CanvasPoint>& points, uint32_t argb)
{
    if (points.size() < 3)
        return;
    double left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const CanvasPoint& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Even-odd rule, row by row: the edges a row of samples crosses are worked out once for the
    // row, where asking each sample alone would walk every edge.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min(image_.width, static_cast<int>(std::ceil(right)));
    const int y1 = std::min(image_.height, static_cast<int>(std::ceil(bottom)));
    if (x1 <= x0)
        return;
    std::vector<int> hits(static_cast<size_t>(x1 - x0));
    std::vector<double> crossings;
    for (int y = y0; y < y1; ++y) {
        std::fill(hits.begin(), hits.end(), 0);
        for (int sy = 0; sy < kSamples; ++sy) {
            const double ys = y + (sy + 0.5) / kSamples;
            crossings.clear();
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const CanvasPoint& a = points[i];
                const CanvasPoint& b = points[j];
                if ((a.y > ys) != (b.y > ys))
                    crossings.push_back((b.x - a.x) * (ys - a.y) / (b.y - a.y) + a.x);
            }
            std::sort(crossings.begin(), crossings.end());
            // A sample is inside when an odd number of crossings lie to its right: it lies in a
            // span from an even crossing (on it or after it) to the next (before it).
            for (size_t k = 0; k + 1 < crossings.size(); k += 2)
                countSpanSamples(crossings[k], crossings[k + 1], x0, x1, hits);
        }
        for (int x = x0; x < x1; ++x)
            if (const int h = hits[static_cast<size_t>(x - x0)])
                blend(x, y, argb, h / double(kSamples * kSamples));
    }
}

void ImageCanvas::line(double x0, double y0, double x1, double y1, double width, uint32_t argb)
{
    double length = std::hypot(x1 - x0, y1 - y0);
    if (length == 0)
        return;
    double nx = -(y1 - y0) / length * width / 2, ny = (x1 - x0) / length * width / 2;
    polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, argb);
}

} // namespace terrakit
