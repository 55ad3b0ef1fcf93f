#pragma once
// A table row for bytes that must decode to exactly these pixels, and its check.
#include <gtest/gtest.h>
#include <vector>

#include "platform/imaging/image.h"

namespace imaging::testing {

struct KnownPixels {
    const char* name;
    std::vector<uint8_t> data;
    int width, height;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows top first
};

inline void expectKnownPixels(const KnownPixels& c)
{
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = decodeImage(c.data.data(), c.data.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->pixels, c.pixels);
}

} // namespace imaging::testing
