// Writing BMP, PNG and JPEG to memory and to files, and choosing formats by name and by bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/imaging/image.h"
#include "platform/port/safe_file.h"

#include "tests/platform/imaging/fixture_files.h"

namespace imaging {
namespace {

namespace fs = std::filesystem;

// Red follows x, green y and blue their product, so swapped rows, columns or channels show up. The
// colours are not masked: up to 7 x 5 pixels each fits its byte, with tops of 240, 240 and 216.
Image pattern(int width, int height, bool withAlpha)
{
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t a = withAlpha ? uint32_t((x * 50 + y * 20) & 0xFF) : 0xFF;
            image.pixels.push_back(a << 24 | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | uint32_t(x * y * 9));
        }
    return image;
}

// A flat-coloured picture JPEG keeps to within a step or two.
Image flat(int width, int height, uint32_t color)
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height, color);
    return image;
}

// A folder of its own for one test, removed with its contents when the object leaves scope, which
// also happens when a failed ASSERT returns early.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X in place, so this must be a writable array and not a
        // literal.
        char name[] = "/tmp/mw-imaging-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path_); }
    // An empty name gives the folder itself with a trailing slash, which some tests use.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Encoding, LosslessFormatsRoundTripExactly)
{
    for (FileFormat format : {FileFormat::Bmp, FileFormat::Png})
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(format == FileFormat::Bmp ? "BMP" : "PNG") + (alpha ? " with alpha" : ""));
            const Image source = pattern(7, 5, alpha); // odd width: BMP rows are padded
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(encodeImage(source, format, bytes));
            EXPECT_EQ(detectFormat(bytes.data(), bytes.size()), format);
            const auto back = decodeImage(bytes.data(), bytes.size());
            ASSERT_TRUE(back);
            EXPECT_EQ(back->width, 7);
            EXPECT_EQ(back->height, 5);
            EXPECT_EQ(back->pixels, source.pixels);
        }
}

TEST(Encoding, OpaqueImagesUseThePlainLayouts)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeImage(pattern(3, 2, false), FileFormat::Bmp, bytes));
    // Byte 28 is 14 bytes into the info header, which follows the 14-byte file header.
    EXPECT_EQ(bytes[28], 24);              // bits per pixel
    EXPECT_EQ(bytes.size(), 54u + 2 * 12); // 3 pixels x 3 bytes, padded to 12
    ASSERT_TRUE(encodeImage(pattern(3, 2, true), FileFormat::Bmp, bytes));
    EXPECT_EQ(bytes[28], 32);
    ASSERT_TRUE(encodeImage(pattern(3, 2, false), FileFormat::Png, bytes));
    // Before this byte come 8 bytes of signature, 8 of chunk length and type, 8 of width and
    // height and 1 of bit depth.
    EXPECT_EQ(bytes[25], 2); // IHDR colour type: RGB
    ASSERT_TRUE(encodeImage(pattern(3, 2, true), FileFormat::Png, bytes));
    EXPECT_EQ(bytes[25], 6); // RGBA
}

TEST(Encoding, JpegKeepsFlatColoursAndDropsAlpha)
{
    // Alpha is 0x80 here, yet 0xFF is expected back, as JPEG stores no alpha. The tolerance of 2
    // covers the loss in colour conversion and quantisation.
    const Image source = flat(24, 16, 0x80C86432);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeImage(source, FileFormat::Jpeg, bytes, 95));
    const auto back = decodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixels.size(), source.pixels.size());
    for (uint32_t p : back->pixels) {
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(int(p >> 16 & 0xFF), 0xC8, 2);
        EXPECT_NEAR(int(p >> 8 & 0xFF), 0x64, 2);
        EXPECT_NEAR(int(p & 0xFF), 0x32, 2);
    }
    std::vector<uint8_t> low;
    // The 64 x 64 pattern changes sharply from pixel to pixel, so quality 10 has detail to discard
    // and must come out smaller than quality 100; a flat picture would hardly tell them apart.
    ASSERT_TRUE(encodeImage(pattern(64, 64, false), FileFormat::Jpeg, low, 10));
    ASSERT_TRUE(encodeImage(pattern(64, 64, false), FileFormat::Jpeg, bytes, 100));
    EXPECT_LT(low.size(), bytes.size());
}

TEST(Encoding, RefusesWhatItCannotWrite)
{
    // Filled beforehand so that the failed call must be seen to empty it.
    std::vector<uint8_t> bytes{1, 2, 3};
    // The sides claim 16 pixels and 15 are present.
    Image broken = pattern(4, 4, false);
    broken.pixels.pop_back();
    EXPECT_FALSE(encodeImage(broken, FileFormat::Png, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(encodeImage(Image{}, FileFormat::Bmp, bytes));
    // The picture is valid, so the format alone is the reason to refuse. The first four can be
    // read but not written.
    for (FileFormat other : {FileFormat::Gif, FileFormat::Tga, FileFormat::Pcx, FileFormat::Dds, FileFormat::Unknown})
        EXPECT_FALSE(encodeImage(pattern(2, 2, false), other, bytes));
}

TEST(ImageFiles, SaveByTheNamesEndingAndLoadBack)
{
    TempDir dir;
    const Image source = pattern(6, 4, false);
    struct Case {
        const char* name;
        FileFormat format;
    } cases[] = {{"a.bmp", FileFormat::Bmp}, {"b.PNG", FileFormat::Png}, {"c.Jpg", FileFormat::Jpeg},
        {"d.jpeg", FileFormat::Jpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(saveImageFile(source, dir.file(c.name), &error)) << error;
        const auto bytes = readFile(dir.file(c.name));
        // Checks the content, so a file with the right name but the wrong format fails.
        EXPECT_EQ(detectFormat(bytes.data(), bytes.size()), c.format);
        const auto back = loadImageFile(dir.file(c.name), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width, 6);
        EXPECT_EQ(back->height, 4);
        if (c.format != FileFormat::Jpeg) {
            EXPECT_EQ(back->pixels, source.pixels);
        }
    }
}

TEST(ImageFiles, UnknownEndingWritesNothing)
{
    TempDir dir;
    std::string error;
    EXPECT_FALSE(saveImageFile(pattern(2, 2, false), dir.file("profile.tif"), &error));
    EXPECT_EQ(error, "cannot write images of this type: " + dir.file("profile.tif"));
    // The refusal has to come before the file is created; the name's ending alone decides it.
    EXPECT_FALSE(fs::exists(dir.file("profile.tif")));
}

TEST(ImageFiles, AFailedSaveKeepsThePreviousFile)
{
    TempDir dir;
    const std::string path = dir.file("view.png");
    ASSERT_TRUE(saveImageFile(pattern(8, 8, false), path));
    const auto before = readFile(path);
    // The failure is set through a static call and outlives this test, so it has to be reset with
    // -1 below. The save in between uses EXPECT, which lets the test go on to the reset even when
    // it fails.
    port::SafeFileWriter::injectFailureAfterBytes(10);
    std::string error;
    // A different size and alpha make the new bytes differ from the old, so even a partial
    // overwrite would show.
    EXPECT_FALSE(saveImageFile(pattern(16, 16, true), path, &error));
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(path), before);
    // A default-built iterator marks the end, so this counts entries: view.png alone, with no
    // temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
}

TEST(ImageFiles, LoadingReportsThePath)
{
    TempDir dir;
    std::string error;
    EXPECT_FALSE(loadImageFile(dir.file("missing.png"), &error));
    EXPECT_NE(error.find(dir.file("missing.png")), std::string::npos) << error;
    EXPECT_FALSE(loadImageFile(dir.file(""), &error)); // a folder
    EXPECT_NE(error.find(dir.file("")), std::string::npos) << error;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the file is loaded.
    std::ofstream(dir.file("junk.png")) << "not a picture";
    EXPECT_FALSE(loadImageFile(dir.file("junk.png"), &error));
    EXPECT_EQ(error, dir.file("junk.png") + ": unknown image format");
}

TEST(Formats, FromTheNamesEnding)
{
    // Case does not matter, and the ending must follow a dot in the last path part: "png" has no
    // dot, and in dir.png/x the dot belongs to the folder.
    struct Case {
        const char* name;
        FileFormat format;
    } cases[] = {
        {"x.png", FileFormat::Png},
        {"X.JPG", FileFormat::Jpeg},
        {"x.jpeg", FileFormat::Jpeg},
        {"x.gif", FileFormat::Gif},
        {"x.Bmp", FileFormat::Bmp},
        {"x.pcx", FileFormat::Pcx},
        {"x.tga", FileFormat::Tga},
        {"x.dds", FileFormat::Dds},
        {"x.tif", FileFormat::Unknown},
        {"png", FileFormat::Unknown},
        {"", FileFormat::Unknown},
        {"dir.png/x", FileFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFromFileName(c.name), c.format) << c.name;
}

TEST(Formats, FromTheFirstBytes)
{
    struct Case {
        const char* fixture;
        FileFormat format;
    } cases[] = {
        {"rgb-5x3.png", FileFormat::Png},
        {"grey-5x3.jpg", FileFormat::Jpeg},
        {"palette-trns-5x3.gif", FileFormat::Gif},
        {"rgb-5x3.bmp", FileFormat::Bmp},
        {"rgb-5x3.pcx", FileFormat::Pcx},
        {"rgb-5x3.tga", FileFormat::Tga},
        {"rgb-dxt1-5x3.dds", FileFormat::Dds},
    };
    for (const auto& c : cases) {
        const auto bytes = testing::readFixture(c.fixture);
        EXPECT_EQ(detectFormat(bytes.data(), bytes.size()), c.format) << c.fixture;
    }
    const uint8_t text[] = "Hello, world: not a picture at all";
    // TGA starts with no signature, so ordinary text must be shown not to pass for it.
    EXPECT_EQ(detectFormat(text, sizeof text), FileFormat::Unknown);
    EXPECT_EQ(detectFormat(text, 0), FileFormat::Unknown);
    // Three of the eight signature bytes are not enough.
    const uint8_t shortPng[] = {0x89, 'P', 'N'};
    EXPECT_EQ(detectFormat(shortPng, sizeof shortPng), FileFormat::Unknown);
}

} // namespace
} // namespace imaging
