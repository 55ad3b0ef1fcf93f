#pragma once
// What a picture looks like after DXT1, and how far that is from the picture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/imaging/dxt1.h"

namespace imaging::testing {

// Each block encoded and decoded again (rows of `width`, transparent texels black).
inline std::vector<uint32_t> dxt1RoundTrip(int width, int height, const std::vector<uint32_t>& pixels)
{
    const std::vector<uint8_t> blocks = encodeDxt1(pixels.data(), width, height, width);
    std::vector<uint32_t> out(pixels.size());
    uint32_t texels[16];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            decodeDxt1Block(&blocks[(static_cast<size_t>(y / 4) * ((width + 3) / 4) + x / 4) * 8], texels);
            out[static_cast<size_t>(y) * width + x] = texels[(y % 4) * 4 + x % 4];
        }
    return out;
}

// Per colour channel (alpha left out): the mean and the largest absolute difference.
struct ChannelError {
    double mean = 0;
    int largest = 0;
};

inline ChannelError channelError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    ChannelError e;
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF));
            sum += d;
            e.largest = std::max(e.largest, d);
        }
    e.mean = a.empty() ? 0 : static_cast<double>(sum) / (3.0 * static_cast<double>(a.size()));
    return e;
}

} // namespace imaging::testing
