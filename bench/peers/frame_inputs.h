#pragma once
// The inputs of the 2-D map frame and the 3-D terrain frame, made the same way for the engine's
// device and for every peer library: tile pictures, the track, the label texts, the heights.
// Plain data, no library types, so that each peer program can take them as they are.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace peers {

// 1920 x 1080 frames.
inline constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

// 60 tiles of 256 x 256 in a 10 x 6 grid, each drawn at 192 x 180 pixels (bilinear).
inline constexpr int kTiles = 60, kTileColumns = 10, kTileSide = 256;
inline constexpr float kTileScaleX = 192.0f / 256, kTileScaleY = 180.0f / 256;

// A tile picture (0xFFRRGGBB rows) with some texture to it, so that filtering does real work.
inline std::vector<uint32_t> tilePixels(int width, int height, uint32_t seed)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | ((x * 3 + seed * 40) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | (random() & 0x3F);
    return pixels;
}

struct TrackPoint {
    float x, y;
};

// The 10,001-point track (10,000 segments) wandering over the frame; drawn 4 pixels wide,
// antialiased, in 0xC0FF2020.
inline constexpr uint32_t kTrackColour = 0xC0FF2020u;
inline constexpr float kTrackWidth = 4;
inline std::vector<TrackPoint> trackPoints()
{
    std::vector<TrackPoint> track(10001);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> turn(-0.6f, 0.6f);
    float x = 100, y = 540, heading = 0;
    const float w = kFrameWidth, h = kFrameHeight;
    for (TrackPoint& p : track) {
        p = {x, y};
        heading += turn(random);
        x += 7 * std::cos(heading);
        y += 7 * std::sin(heading);
        if (x < 20 || x > w - 20 || y < 20 || y > h - 20)
            heading += 3.14159f;
        x = std::clamp(x, 10.0f, w - 10.0f);
        y = std::clamp(y, 10.0f, h - 10.0f);
    }
    return track;
}

// 100 labels: a boxed background of two wide lines, six shadow copies of the text and the text,
// in DejaVu Sans Bold whose cell (ascent + descent) is 16 pixels, as the engine asks for its label
// font (the em is then about 13.7 pixels: every program sizes the font by its cell); label i's box
// starts at labelLeft(i), labelTop(i).
inline constexpr int kLabels = 100;
inline constexpr double kLabelCellPixels = 16;
inline std::string labelText(int i) { return "Waypoint " + std::to_string(1000 + i * 37); }
inline int labelLeft(int i) { return 40 + (i % 10) * 180; }
inline int labelTop(int i) { return 60 + (i / 10) * 100; }
inline constexpr int kShadowOffsets[6][2] = {{-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
inline constexpr uint32_t kShadowColour = 0xAFCCCCCCu, kLabelColour = 0xFF1A1A1Au;

// The terrain: 267 x 150 vertices over 1920 x 1080 m (40,050 vertices in 149 strips), heights
// in metres at row i, column j; draped with a 3840 x 2160 texture, linear filtering.
inline constexpr int kTerrainColumns = 267, kTerrainRows = 150;
inline constexpr int kTerrainTextureWidth = 3840, kTerrainTextureHeight = 2160;
inline float terrainHeight(int i, int j) { return 60.0f * std::sin(i * 0.09f) * std::cos(j * 0.05f) + 300.0f; }

// The median milliseconds of one draw() over frames draws, after one untimed draw that touches
// every buffer first (the median, not the best: a frame the user waits for is a typical one).
template <typename Draw>
double medianMilliseconds(int frames, Draw draw)
{
    draw();
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 != 0 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

} // namespace peers
