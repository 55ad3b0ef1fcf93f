// A photo above the pixel limit still gives a thumbnail: only the scaled output must fit.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include "platform/imaging/image.h"
#include "platform/imaging/image_limits.h"

namespace imaging {
namespace {

// A flat grey JPEG written straight through libjpeg, one shared row, so the test never holds
// the full picture in memory.
std::vector<uint8_t> flatGreyJpeg(int width, int height, uint8_t level)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(width, level);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + length);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

TEST(JpegLargePhoto, ScaledDecodeFitsWhereTheFullOneDoesNot)
{
    const int side = 8200; // 67.2 million pixels, above the limit
    ASSERT_GT(uint64_t(side) * side, kMaxImagePixels);
    const auto bytes = flatGreyJpeg(side, side, 0x80);
    std::string error;
    EXPECT_FALSE(decodeImage(bytes.data(), bytes.size(), &error));
    EXPECT_EQ(error, "JPEG: image too large (8200 x 8200)");
    const auto thumbnail = decodeJpegScaled(bytes.data(), bytes.size(), 8, &error);
    ASSERT_TRUE(thumbnail) << error;
    EXPECT_EQ(thumbnail->width, 1025);
    EXPECT_EQ(thumbnail->height, 1025);
    EXPECT_EQ(thumbnail->pixels[0], 0xFF808080u);
    EXPECT_EQ(thumbnail->pixels.back(), 0xFF808080u);
}

} // namespace
} // namespace imaging
