// Every fixture decoded and compared pixel for pixel with what Pillow decodes from the same file
// (fixtures/expected-pixels.txt, made by fixtures/make_fixtures.py).
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "platform/imaging/image.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/png_codec.h"

#include "tests/platform/imaging/fixture_files.h"

namespace imaging {
namespace {

using testing::fixturePath;
using testing::readFixture;

// One line of expected-pixels.txt. A scale of 1 means the ordinary decoder and other values the
// scaled JPEG decoder; width and height are those of the decoded result, after scaling.
struct Reference {
    std::string name;
    int scale = 1;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Each line holds a name, scale, width and height, then the pixels in hexadecimal up to the end of
// the line. If the file cannot be opened the list is empty, which CoversEveryFixtureFormat turns
// into a failure.
std::vector<Reference> loadReferences()
{
    std::vector<Reference> refs;
    std::ifstream in(fixturePath("expected-pixels.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Reference r;
        fields >> r.name >> r.scale >> r.width >> r.height;
        std::string hex;
        while (fields >> hex)
            r.pixels.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
        refs.push_back(std::move(r));
    }
    return refs;
}

std::string hex(uint32_t v)
{
    // Eight digits and the terminating zero. Leading zeros are kept, so that alpha is the first
    // two digits in each message.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class PillowReference : public ::testing::TestWithParam<Reference> { };

TEST_P(PillowReference, DecodesTheSamePixels)
{
    const Reference& ref = GetParam();
    const auto bytes = readFixture(ref.name);
    ASSERT_FALSE(bytes.empty()) << ref.name;
    std::string error;
    // Scaled references can come only from JPEG files, since decodeJpegScaled() refuses others.
    const auto image = ref.scale == 1 ? decodeImage(bytes.data(), bytes.size(), &error)
                                      : decodeJpegScaled(bytes.data(), bytes.size(), ref.scale, &error);
    ASSERT_TRUE(image) << error;
    // Size and pixel count are fatal checks because the loop below indexes both pixel lists by the
    // reference's count and divides by its width.
    ASSERT_EQ(image->width, ref.width);
    ASSERT_EQ(image->height, ref.height);
    ASSERT_EQ(image->pixels.size(), ref.pixels.size());
    // Stops after five differences: a wrong decoder would otherwise report nearly the whole
    // picture. Index 7 in a picture 5 wide is reported as pixel (2, 1).
    int mismatches = 0;
    for (size_t i = 0; i < ref.pixels.size() && mismatches < 5; ++i)
        if (image->pixels[i] != ref.pixels[i]) {
            ++mismatches;
            ADD_FAILURE() << "pixel (" << i % ref.width << ", " << i / ref.width << "): " << hex(image->pixels[i])
                          << ", Pillow " << hex(ref.pixels[i]);
        }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PillowReference, ::testing::ValuesIn(loadReferences()),
    [](const ::testing::TestParamInfo<Reference>& info) {
        // GoogleTest wants unique names made of letters, digits and underscores. The scale tells
        // apart several references to one file: grey-5x3.jpg at scale 2 becomes grey_5x3_jpg_2.
        std::string name = info.param.name + "_" + std::to_string(info.param.scale);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Guards the parameterised test above, which checks just what the list contains: a format dropped
// from the list would go unnoticed there.
TEST(PillowReference, CoversEveryFixtureFormat)
{
    std::set<FileFormat> seen;
    for (const auto& ref : loadReferences()) {
        const auto bytes = readFixture(ref.name);
        seen.insert(detectFormat(bytes.data(), bytes.size()));
    }
    // Equality works both ways, so a missing format fails and so does a file recognised as
    // something else.
    EXPECT_EQ(seen,
        (std::set<FileFormat>{FileFormat::Png, FileFormat::Jpeg, FileFormat::Gif, FileFormat::Bmp, FileFormat::Pcx,
            FileFormat::Tga, FileFormat::Dds}));
}

// The 5 x 3 pattern the fixtures were made from, as 0xAARRGGBB: a check that does not lean on
// another decoder.
const uint32_t kPattern[15] = {
    0xFFFF0000,
    0xFF00FF00,
    0xFF0000FF,
    0xFFFFFFFF,
    0xFF000000,
    0xFF0A141E,
    0xFF28323C,
    0xFF46505A,
    0xFF646E78,
    0xFF828C96,
    0xFFC86432,
    0x803264C8,
    0x00010203,
    0x40FAF0E6,
    0xFF808080,
};

TEST(LosslessFixtures, HoldTheSourcePattern)
{
    // The flag says whether the file keeps the pattern's alpha. The others must read opaque with
    // the colours unchanged: entry 11, 0x803264C8, is then expected as 0xFF3264C8.
    struct Case {
        const char* name;
        bool alpha;
    } cases[] = {
        {"rgba-5x3.png", true},
        {"interlaced-rgba-5x3.png", true},
        {"rgba-rle-5x3.tga", true},
        {"rgba-topleft-5x3.tga", true},
        {"rgba-v5-5x3.bmp", true},
        {"rgb-5x3.png", false},
        {"rgb16-5x3.png", false},
        {"rgb-5x3.bmp", false},
        {"topdown-5x3.bmp", false},
        {"rgb-5x3.pcx", false},
        {"rgb-5x3.tga", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = readFixture(c.name);
        const auto image = decodeImage(bytes.data(), bytes.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 5);
        ASSERT_EQ(image->height, 3);
        for (int i = 0; i < 15; ++i) {
            const uint32_t want = c.alpha ? kPattern[i] : kPattern[i] | 0xFF000000;
            // Compared as text so that a failure shows hexadecimal pixels instead of decimal
            // numbers.
            EXPECT_EQ(hex(image->pixels[i]), hex(want)) << "pixel " << i;
        }
    }
}

TEST(Pixels, AreBgraInMemory)
{
    const auto bytes = readFixture("rgb-5x3.png");
    const auto image = decodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    // The pixels are 0xAARRGGBB integers, so this byte order holds on a little-endian machine.
    // Code that hands the memory on as BGRA bytes depends on it.
    const auto* p = reinterpret_cast<const uint8_t*>(image->pixels.data());
    EXPECT_EQ(p[0], 0x00); // first pixel is pure red: B, G, R, A
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0xFF);
}

TEST(GifDecoding, TakesTheFirstFrameOnItsScreen)
{
    auto bytes = readFixture("animated-5x3.gif");
    auto image = decodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(hex(image->pixels[0]), "FFFF0000"); // the second frame is mirrored: cyan here

    bytes = readFixture("palette-trns-5x3.gif");
    image = decodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    // The third pixel of the pattern is blue. Transparency clears its alpha and leaves 0x0000FF in
    // place.
    EXPECT_EQ(hex(image->pixels[2]), "000000FF"); // the transparent index keeps its colour, alpha 0

    bytes = readFixture("offset-frame-9x7.gif");
    image = decodeImage(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    // The size is that of the GIF's screen, not of the frame, which starts at column 3 of row 2.
    // Screen pixels the frame does not cover are transparent black.
    EXPECT_EQ(image->width, 9);
    EXPECT_EQ(image->height, 7);
    EXPECT_EQ(image->pixels[0], 0u);                      // outside the frame
    EXPECT_EQ(hex(image->pixels[2 * 9 + 3]), "FFFF0000"); // the frame's first pixel at (3, 2)
}

TEST(JpegScaling, DividesEachSideRoundingUp)
{
    const auto bytes = readFixture("grey-5x3.jpg");
    // Rounding up keeps a partly filled last column or row: 5 x 3 gives 3 x 2 at scale 2, 2 x 1 at
    // 4 and 1 x 1 at 8, never a side of zero.
    for (int scale : {1, 2, 4, 8}) {
        const auto image = decodeJpegScaled(bytes.data(), bytes.size(), scale);
        ASSERT_TRUE(image) << scale;
        EXPECT_EQ(image->width, (5 + scale - 1) / scale);
        EXPECT_EQ(image->height, (3 + scale - 1) / scale);
    }
    std::string error;
    EXPECT_FALSE(decodeJpegScaled(bytes.data(), bytes.size(), 3, &error));
    EXPECT_EQ(error, "JPEG scale must be 1, 2, 4 or 8");
    // The scale is a valid one here, so the refusal comes from the content, and the message must
    // say so.
    const auto png = readFixture("rgb-5x3.png");
    EXPECT_FALSE(decodeJpegScaled(png.data(), png.size(), 2, &error));
    EXPECT_EQ(error, "not a JPEG file");
}

TEST(JpegInfo, ReadsParametersWithoutDecoding)
{
    // The channels are those stored in the file, 1 for grey and 4 for CMYK, not the four of a
    // decoded pixel.
    struct Case {
        const char* name;
        int width, height, channels;
    } cases[] = {{"blocks-64x64.jpg", 64, 64, 3}, {"grey-5x3.jpg", 5, 3, 1}, {"cmyk-16x16.jpg", 16, 16, 4}};
    for (const auto& c : cases) {
        const auto bytes = readFixture(c.name);
        const auto info = readJpegInfo(bytes.data(), bytes.size());
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->channels, c.channels);
    }
    auto bytes = readFixture("blocks-64x64.jpg"); // written without subsampling
    EXPECT_FALSE(readJpegInfo(bytes.data(), bytes.size())->subsampled);
    Image picture{32, 32, std::vector<uint32_t>(32 * 32, 0xFF336699)};
    // The encoder's output replaces the fixture's bytes, so the truncation check below works on
    // this new file.
    ASSERT_TRUE(encodeImage(picture, FileFormat::Jpeg, bytes)); // libjpeg's default 4:2:0
    EXPECT_TRUE(readJpegInfo(bytes.data(), bytes.size())->subsampled);
    std::string error;
    // The first 40 bytes are too few to reach the picture's parameters. The result must be empty
    // and the error text filled in.
    EXPECT_FALSE(readJpegInfo(bytes.data(), 40, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PngRaw, GivesTheStoredSamplesOfEightBitRgbAndRgba)
{
    auto bytes = readFixture("rgb-5x3.png");
    auto raw = decodePngRaw(bytes.data(), bytes.size());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->channels, 3);
    ASSERT_EQ(raw->bytes.size(), 5u * 3 * 3);
    // Offset 15 is one row of 5 pixels x 3 bytes, with no padding between rows. The pixel there is
    // pattern entry 5, 0xFF0A141E, or 10, 20, 30.
    EXPECT_EQ(std::vector<uint8_t>(raw->bytes.begin() + 15, raw->bytes.begin() + 18),
        (std::vector<uint8_t>{10, 20, 30})); // second row, first pixel: R, G, B

    bytes = readFixture("rgba-5x3.png");
    raw = decodePngRaw(bytes.data(), bytes.size());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->channels, 4);
    // Offset 44 is pixel 11 x 4 bytes, pattern entry 11, 0x803264C8. The order is R, G, B, A,
    // unlike the BGRA of decoded images, and the colour is not multiplied by the alpha of 128.
    EXPECT_EQ(std::vector<uint8_t>(raw->bytes.begin() + 44, raw->bytes.begin() + 48),
        (std::vector<uint8_t>{50, 100, 200, 128}));

    // Valid PNGs that decodePngRaw() still refuses, since it does not convert: palette indices, a
    // single grey channel and 16-bit samples are not 8-bit RGB or RGBA as stored. decodeImage()
    // does read the 16-bit one, as the pattern test shows.
    for (const char* refused : {"palette-trns-5x3.png", "grey-5x3.png", "rgb16-5x3.png"}) {
        bytes = readFixture(refused);
        std::string error;
        EXPECT_FALSE(decodePngRaw(bytes.data(), bytes.size(), &error)) << refused;
        EXPECT_EQ(error, "PNG: not an 8-bit RGB or RGBA PNG") << refused;
    }
}

} // namespace
} // namespace imaging
