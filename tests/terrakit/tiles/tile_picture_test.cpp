/*
 * Checks how a picture is found inside a tile's blob and when that picture counts as readable.
 * Both tests run a table of blobs, mostly text such as an HTTP head with picture bytes behind it,
 * through one function and print the row's name on a mismatch. The first compares the offset of
 * the picture's first byte, the second whether the whole picture decodes.
 */
#include "terrakit/tiles/tile_picture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/imaging/image.h"

#include "tests/support/tile_pictures.h"

namespace terrakit {
namespace {

TEST(TilePicture, TheFirstSignatureAfterTextIsThePicture)
{
    // The literal is split after \x10 because the E of Exif is a hex digit and would join the
    // escape. The explicit length of 12 keeps the embedded zero bytes, where the plain constructor
    // would stop at the first.
    const std::string exifJpeg("\xFF\xD8\xFF\xE1\x00\x10"
                               "Exif\0\0",
        12);
    const std::string png("\x89PNG\r\n\x1A\n", 8);
    const std::string leadIn(80, '\0');
    struct Row {
        const char* name;
        std::string blob;
        // Offset of the picture's first byte, or kNoPicture: the first head is 17 + 26 + 2 = 45
        // bytes long, and the store header row gives 32 + 4 = 36.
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

// A tile kept as it arrived is drawn only when its picture decodes whole: anything less must not
// be kept, or the map drops it and asks for it again and again.
TEST(TilePicture, OnlyAPictureThatDecodesWholeIsReadable)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n";
    const std::string png = testing_support::plainPngTile(256, 0xFF3070B0u);
    imaging::Image image;
    image.width = image.height = 256;
    image.pixels.assign(256 * 256, 0xFF80A040u);
    std::vector<uint8_t> jpegBytes;
    ASSERT_TRUE(imaging::encodeImage(image, imaging::FileFormat::Jpeg, jpegBytes));
    const std::string jpeg(jpegBytes.begin(), jpegBytes.end());
    // The end chunk of a PNG: its length, name and checksum.
    constexpr size_t kPngEndBytes = 12;
    // XOR with 0x55 is sure to change the byte, while the length and both ends of the file stay
    // right.
    std::string damaged = png;
    damaged[png.size() / 2] = static_cast<char>(damaged[png.size() / 2] ^ 0x55);
    const struct Row {
        const char* name;
        std::string blob;
        bool readable;
    } rows[] = {
        {"a PNG after its head", head + png, true},
        {"a JPEG after its head", head + jpeg, true},
        {"a PNG cut in half", head + png.substr(0, png.size() / 2), false},
        {"a PNG without its end", head + png.substr(0, png.size() - kPngEndBytes), false},
        {"a PNG with a byte changed", head + damaged, false},
        {"a JPEG cut in half", head + jpeg.substr(0, jpeg.size() / 2), false},
        {"a page, no picture", head + "<html><body>PNG</body></html>", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tilePictureReadable(reinterpret_cast<const uint8_t*>(row.blob.data()), row.blob.size()), row.readable)
            << row.name;
}

} // namespace
} // namespace terrakit
