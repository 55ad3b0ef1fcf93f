#include "terrakit/tiles/tile_picture.h"

#include <gtest/gtest.h>
#include <string>

namespace terrakit {
namespace {

TEST(TilePicture, TheFirstSignatureAfterTextIsThePicture)
{
    const std::string exifJpeg("\xFF\xD8\xFF\xE1\x00\x10"
                               "Exif\0\0",
        12);
    const std::string png("\x89PNG\r\n\x1A\n", 8);
    const std::string leadIn(80, '\0');
    struct Row {
        const char* name;
        std::string blob;
        size_t start;
    } rows[] = {
        {"HTTP head then an Exif JPEG", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + exifJpeg, 45},
        {"head naming PNG in text", "HTTP/1.1 200 OK\r\nX-Format: PNG\r\n\r\n" + png, 34},
        {"decoded chunked body behind its lead-in", leadIn + png, 80},
        {"store header over the head", std::string("BEGIN TILE x=1 y=2 z=0 s=3     \0", 32) + "\r\n\r\nGIF89a", 36},
        {"no picture", "HTTP/1.1 404 Not Found\r\n\r\n<html>GIF</html>", kNoPicture},
        {"empty", "", kNoPicture},
    };
    for (const Row& row : rows)
        EXPECT_EQ(findTilePicture(reinterpret_cast<const uint8_t*>(row.blob.data()), row.blob.size()), row.start)
            << row.name;
}

} // namespace
} // namespace terrakit
