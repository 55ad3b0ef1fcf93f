// The canvas's polygons: each pixel covered by as many of its 4 x 4 samples as lie inside by the
// even-odd rule, a sample on a crossing counting as past it, whatever the edges' places.
#include "terrakit/view/image_canvas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace terrakit {
namespace {

constexpr int kSamplesAcross = 4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Whether a point lies inside by the even-odd rule: an odd number of the crossings of its row lie
// to its right, a crossing at the point itself counting as to its left.
bool insideEvenOdd(const std::vector<CanvasPoint>& points, double x, double y)
{
    int right = 0;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const CanvasPoint& a = points[i];
        const CanvasPoint& b = points[j];
        if ((a.y > y) != (b.y > y) && (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x > x)
            ++right;
    }
    return right % 2 == 1;
}

// The alpha a pixel gets from its samples inside, painted opaque on a transparent ground.
uint32_t expectedAlpha(const std::vector<CanvasPoint>& points, int px, int py)
{
    int inside = 0;
    for (int sy = 0; sy < kSamplesAcross; ++sy)
        for (int sx = 0; sx < kSamplesAcross; ++sx)
            inside += insideEvenOdd(points, px + (sx + 0.5) / kSamplesAcross, py + (sy + 0.5) / kSamplesAcross);
    return static_cast<uint32_t>(std::lround(inside / double(kSamplesAcross * kSamplesAcross) * 255));
}

TEST(ImageCanvasPolygon, EveryPixelIsCoveredByItsSamplesInsideByTheEvenOddRule)
{
    const struct {
        const char* name;
        std::vector<CanvasPoint> points;
    } cases[] = {
        {"edges through sample middles", {{0.125, 0}, {1.625, 0}, {1.625, 2}, {0.125, 2}}},
        {"edges on pixel borders", {{1, 1}, {4, 1}, {4, 3}, {1, 3}}},
        {"a bow tie crossing itself", {{0, 0}, {6, 5}, {6, 0}, {0, 5}}},
        {"a star whose middle is outside", {{3, 0}, {4.8, 5.5}, {0.1, 2}, {5.9, 2}, {1.2, 5.5}}},
        {"reaching past the canvas on every side", {{-2.3, 1.1}, {3.7, -1.9}, {8.4, 2.6}, {2.2, 7.8}}},
        {"a sliver thinner than a sample", {{0.3, 0.2}, {5.7, 4.9}, {5.8, 4.9}, {0.4, 0.2}}},
    };
    for (const auto& c : cases) {
        ImageCanvas canvas(6, 5, 0x00000000u);
        canvas.polygon(c.points, kOpaqueWhite);
        const imaging::Image& image = canvas.image();
        std::string wrong;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint32_t alpha = image.pixels[static_cast<size_t>(y * image.width + x)] >> 24;
                if (alpha != expectedAlpha(c.points, x, y))
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        EXPECT_EQ(wrong, "") << c.name;
    }
    ImageCanvas pinned(4, 1, 0x00000000u);
    pinned.polygon({{0.125, 0}, {1.625, 0}, {1.625, 1}, {0.125, 1}}, kOpaqueWhite);
    EXPECT_EQ(pinned.image().pixels[0] >> 24, 255u) << "every sample from the edge on";
    EXPECT_EQ(pinned.image().pixels[1] >> 24, 128u) << "two of four across: the one on the far edge is out";
    EXPECT_EQ(pinned.image().pixels[2] >> 24, 0u);
}

} // namespace
} // namespace terrakit
