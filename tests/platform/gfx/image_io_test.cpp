// Loading and saving pictures: surface-to-surface loads with filters and the colour key,
// textures from image files in memory, saving by the file name's ending.
#include "platform/gfx/image_io.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "platform/imaging/dds_codec.h"

#include "tests/platform/gfx/gfx_test_support.h"
#include "tests/platform/imaging/fixture_files.h"
#include "tests/platform/imaging/photo_like.h"

namespace gfx {
namespace {

// Checks the picture loaders and savers by comparing pixels exactly wherever the format allows it.
// A test builds a small picture of known colours, as a surface or as a file encoded in memory,
// sends it through a load or save, and reads the result back as 32-bit values. What DXT1 stores is
// lossy, so those expectations come from sending the same pixels through a block round trip or a
// decoder, not from the source colours. Refusals are checked by their result codes, and in places
// by what they leave behind.
constexpr uint32_t Key = 0xFF424242;
using test::B, test::G, test::R, test::W;

// Fills the surface row by row, so pixels must hold at least w * h entries: with w = 4, entry 6
// lands in row 1, column 2. Values go through the surface's own encode, so callers write plain
// ARGB whatever the 32-bit format.
SurfacePtr surfaceWith(int w, int h, std::vector<uint32_t> pixels, Format format = Format::X8R8G8B8)
{
    auto s = Surface::create(w, h, format, Pool::SystemMem, UsageNone);
    for (int i = 0; i < w * h; ++i)
        s->row(i / w)[i % w] = s->encode(pixels[i]);
    return s;
}

TEST(ImageIo, LoadSurfaceFromSurfaceFiltersAndColourKey)
{
    // The source is two by two: Key and R above G and B. Box averages all four: red is (66 + 255 +
    // 0 + 0) / 4 = 80, or 0x50. With the key set, that pixel turns into 0 before averaging, so
    // alpha becomes 765 / 4 = 191 (0xBF) and each colour 255 / 4, rounded to 64 (0x40). Replacing
    // the key after filtering would miss it, as the average no longer equals Key. Without a filter
    // nothing is scaled: the 3 x 1 target takes the top row and has one pixel left over.
    struct Case {
        const char* name;
        Format dstFormat;
        int dw, dh;
        ImageFilter filter;
        Color key;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"unscaled copy", Format::A8R8G8B8, 2, 2, ImageFilter::None, 0, {Key, R, G, B}},
        {"key becomes transparent black", Format::A8R8G8B8, 2, 2, ImageFilter::None, Key, {0, R, G, B}},
        {"key is lost on a target without alpha", Format::X8R8G8B8, 2, 2, ImageFilter::None, Key,
            {0xFF000000, R, G, B}},
        {"DXT1 target keeps the key through its blocks", Format::DXT1, 2, 2, ImageFilter::Point, Key,
            test::dxt1RoundTrip(2, 2, {0, R, G, B})},
        {"none leaves uncovered pixels transparent", Format::A8R8G8B8, 3, 1, ImageFilter::None, 0, {Key, R, 0}},
        {"point enlarges", Format::A8R8G8B8, 4, 2, ImageFilter::Point, 0, {Key, Key, R, R, G, G, B, B}},
        {"box shrinks to the average", Format::A8R8G8B8, 1, 1, ImageFilter::Box, 0, {0xFF505050}},
        {"default shrinks like box, key included", Format::A8R8G8B8, 1, 1, ImageFilter::Default, Key, {0xBF404040}},
    };
    auto src = surfaceWith(2, 2, {Key, R, G, B});
    // A new target for each case keeps one case's pixels from showing up in the next.
    for (const Case& c : cases) {
        auto dst = Surface::create(c.dw, c.dh, c.dstFormat, Pool::Managed, UsageNone);
        ASSERT_EQ(loadSurfaceFromSurface(*dst, nullptr, *src, nullptr, c.filter, c.key), D3D_OK) << c.name;
        EXPECT_EQ(test::pixelsOf(*dst, dst->bounds()), c.expected) << c.name;
    }
}

TEST(ImageIo, LoadsIntoRectanglesAndRefusesOutsideOnes)
{
    auto src = surfaceWith(4, 1, {R, G, B, W});
    auto dst = surfaceWith(4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, Format::A8R8G8B8);
    // Right and bottom are exclusive: from takes columns 1 and 2 (G, B), and into places them in
    // row 1, columns 2 and 3, the last two of the eight expected values. Both are 2 x 1, so no
    // scaling is involved.
    Rect from{1, 0, 3, 1}, into{2, 1, 4, 2};
    ASSERT_EQ(loadSurfaceFromSurface(*dst, &into, *src, &from, ImageFilter::None, 0), D3D_OK);
    EXPECT_EQ(test::pixelsOf(*dst, dst->bounds()), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, G, B}));
    // Right edge 5 lies past the width of 4. The load must be refused, not clipped to the one
    // column that would fit.
    Rect outside{3, 0, 5, 1};
    EXPECT_EQ(loadSurfaceFromSurface(*dst, &outside, *src, nullptr, ImageFilter::None, 0), D3DERR_INVALIDCALL);
}

std::vector<uint8_t> encoded(int w, int h, std::vector<uint32_t> pixels, imaging::FileFormat format)
{
    imaging::Image image{w, h, std::move(pixels)};
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT: GoogleTest's fatal assertions only compile in functions returning
    // void. A failed encode is reported here, and the test goes on with whatever bytes holds.
    EXPECT_TRUE(imaging::encodeImage(image, format, bytes));
    return bytes;
}

TEST(ImageIo, TextureFromFileInMemoryWithKeyAndPowerOfTwoRounding)
{
    test::DeviceFixture f(4, 4);
    // Three pixels wide, so that rounding up to a power of two changes the width, and with Key at
    // both ends to show that it is replaced wherever it occurs.
    std::vector<uint8_t> bmp = encoded(3, 2, {Key, R, G, B, W, Key}, imaging::FileFormat::Bmp);

    TexturePtr sheet;
    TextureLoadOptions sheetOptions;
    sheetOptions.colorKey = Key;
    sheetOptions.filter = ImageFilter::None;
    ImageInfo info;
    ASSERT_EQ(createTextureFromFileInMemory(*f.device, bmp.data(), bmp.size(), sheetOptions, sheet, &info), D3D_OK);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.format, imaging::FileFormat::Bmp);
    // The width stays 3: rounding happens only when the options ask for it, as the second load
    // does.
    EXPECT_EQ(sheet->width(), 3);
    EXPECT_EQ(sheet->levelCount(), 1);
    EXPECT_EQ(sheet->format(), Format::A8R8G8B8) << "a colour key asks for alpha";
    EXPECT_EQ(test::pixelsOf(*sheet->surfaceLevel(0), {0, 0, 3, 2}), (std::vector<uint32_t>{0, R, G, B, W, 0}));

    TexturePtr map;
    TextureLoadOptions mapOptions;
    // Rounding turns 3 x 2 into 4 x 2. Zero mip levels asks for the full chain, 4 x 2, 2 x 1 and 1
    // x 1, hence the three levels expected below.
    mapOptions.width = mapOptions.height = kSizeRoundUpPow2;
    mapOptions.mipLevels = 0;
    mapOptions.format = Format::DXT1;
    ASSERT_EQ(createTextureFromFileInMemory(*f.device, bmp.data(), bmp.size(), mapOptions, map), D3D_OK);
    EXPECT_EQ(map->width(), 4);
    EXPECT_EQ(map->height(), 2);
    EXPECT_EQ(map->levelCount(), 3);
    // An uncompressed load with the same size and filter options serves as the reference: sending
    // its pixels through a DXT1 round trip must give level 0 of map. This checks the compression
    // without repeating the stretch arithmetic here. No colour key is set in mapOptions, so Key
    // remains an ordinary colour.
    TexturePtr plain;
    mapOptions.format = Format::A8R8G8B8;
    mapOptions.mipLevels = 1;
    ASSERT_EQ(createTextureFromFileInMemory(*f.device, bmp.data(), bmp.size(), mapOptions, plain), D3D_OK);
    EXPECT_EQ(plain->surfaceLevel(0)->row(0)[0], Key) << "stretched to fill: the corner keeps its colour";
    EXPECT_EQ(test::pixelsOf(*map->surfaceLevel(0), {0, 0, 4, 2}),
        test::dxt1RoundTrip(4, 2, test::pixelsOf(*plain->surfaceLevel(0), {0, 0, 4, 2})))
        << "a DXT1 texture holds the same picture through its blocks";

    TexturePtr none;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Unreadable bytes and a missing file give different codes, so a caller can tell them apart.
    // The texture pointer must stay empty after the failed decode.
    EXPECT_EQ(createTextureFromFileInMemory(*f.device, junk, sizeof junk, sheetOptions, none), D3DXERR_INVALIDDATA);
    EXPECT_FALSE(none);
    EXPECT_EQ(createTextureFromFile(*f.device, "/nonexistent/sprites.bmp", sheetOptions, none), D3DERR_NOTFOUND);
}

TEST(ImageIo, LoadSurfaceFromFileInMemoryIntoARectangle)
{
    std::vector<uint8_t> png = encoded(2, 1, {R, 0x80123456}, imaging::FileFormat::Png);
    auto dst = surfaceWith(4, 2, std::vector<uint32_t>(8, 0), Format::A8R8G8B8);
    // Two by one, the same size as the picture, so both pixels arrive unscaled at row 1, columns 1
    // and 2. The second has alpha 0x80, which must survive both the PNG and the load.
    Rect into{1, 1, 3, 2};
    ASSERT_EQ(loadSurfaceFromFileInMemory(*dst, &into, png.data(), png.size(), nullptr, ImageFilter::None, 0), D3D_OK);
    EXPECT_EQ(dst->row(1)[1], R);
    EXPECT_EQ(dst->row(1)[2], 0x80123456u);
    // A GIF signature with no picture behind it must be reported as invalid data.
    const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_EQ(loadSurfaceFromFileInMemory(*dst, nullptr, junk, sizeof junk, nullptr, ImageFilter::None, 0),
        D3DXERR_INVALIDDATA);
}

// Gives each test a fresh temporary directory and removes it afterwards with everything in it, so
// tests can write files without meeting leftovers from another run.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place with the name it picked.
        char pattern[] = "/tmp/gfx-save-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(SaveTest, SavesByTheFileNameEnding)
{
    auto s = surfaceWith(2, 2, {R, G, B, W});
    // The upper-case ending checks that case is ignored when the format is chosen.
    for (const char* name : {"/view.bmp", "/view.PNG"}) {
        std::string path = dir + name;
        ASSERT_EQ(saveSurfaceToFile(path, *s), D3D_OK) << name;
        auto back = imaging::loadImageFile(path);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->pixels, (std::vector<uint32_t>{R, G, B, W})) << name << ": lossless and opaque";
    }
    // JPEG is lossy, so only the file's existence is checked, not its pixels.
    ASSERT_EQ(saveSurfaceToFile(dir + "/view.jpg", *s), D3D_OK);
    EXPECT_TRUE(std::filesystem::exists(dir + "/view.jpg"));
    // An unknown ending is a bad argument and must not leave a file behind. The next save has a
    // valid ending but no directory to write into, which is reported as a general failure instead.
    EXPECT_EQ(saveSurfaceToFile(dir + "/view.tif", *s), D3DERR_INVALIDCALL);
    EXPECT_FALSE(std::filesystem::exists(dir + "/view.tif"));
    EXPECT_EQ(saveSurfaceToFile(dir + "/missing/view.png", *s), E_FAIL);

    std::vector<uint8_t> jpeg;
    // The top row only, so the decoded height must be 1 where the surface has 2.
    Rect half{0, 0, 2, 1};
    ASSERT_EQ(saveSurfaceToMemory(imaging::FileFormat::Jpeg, *s, jpeg, &half), D3D_OK);
    auto decoded = imaging::decodeImage(jpeg.data(), jpeg.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2);
    EXPECT_EQ(decoded->height, 1);
}

// Gives an empty vector when decoding fails, so a comparison with real pixels fails in the test
// instead of dereferencing an empty result.
std::vector<uint32_t> decodedFile(const std::vector<uint8_t>& file)
{
    auto image = imaging::decodeImage(file.data(), file.size());
    return image ? image->pixels : std::vector<uint32_t>{};
}

TEST(ImageIo, Dxt1TargetsShowWhatTheirDdsFileHolds)
{
    // Ten by six: the right and bottom blocks are partly outside.
    const imaging::Image picture = imaging::testing::photoLike(10, 6);
    const auto expected = test::dxt1RoundTrip(10, 6, picture.pixels);
    auto source = surfaceWith(10, 6, picture.pixels);
    std::vector<uint8_t> png;
    ASSERT_TRUE(imaging::encodeImage(picture, imaging::FileFormat::Png, png));
    // Three ways into a DXT1 surface, each with a different filter. Source and target have the
    // same size, so the filter must make no difference and all three must match one expected
    // result. The lambdas capture locals by reference and must run within this test.
    struct Case {
        const char* name;
        std::function<HResult(Surface&)> load;
    } cases[] = {
        {"from a surface",
            [&](Surface& dst) { return loadSurfaceFromSurface(dst, nullptr, *source, nullptr, ImageFilter::None, 0); }},
        {"from an image",
            [&](Surface& dst) { return loadSurfaceFromImage(dst, nullptr, picture, nullptr, ImageFilter::Box, 0); }},
        {"from a PNG file", [&](Surface& dst) {
             return loadSurfaceFromFileInMemory(dst, nullptr, png.data(), png.size(), nullptr, ImageFilter::Point, 0);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dst = Surface::create(10, 6, Format::DXT1, Pool::SystemMem, UsageNone);
        ASSERT_EQ(c.load(*dst), D3D_OK);
        EXPECT_EQ(test::pixelsOf(*dst, dst->bounds()), expected);
        std::vector<uint8_t> dds;
        ASSERT_EQ(saveSurfaceToMemory(imaging::FileFormat::Dds, *dst, dds), D3D_OK);
        // In a DDS file the four-character format code sits at byte 84: 4 bytes of magic, then 80
        // bytes into the header.
        EXPECT_EQ(std::string(dds.begin() + 84, dds.begin() + 88), "DXT1");
        EXPECT_EQ(decodedFile(dds), expected);
    }
}

TEST(ImageIo, Dxt1FilesOfAnotherWriterKeepTheirBlocks)
{
    test::DeviceFixture f(4, 4);
    for (const char* name : {"blocks-dxt1-16x16.dds", "rgb-dxt1-5x3.dds"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = imaging::testing::readFixture(name);
        const auto layout = imaging::readDdsLayout(file.data(), file.size());
        ASSERT_TRUE(layout);
        const std::vector<uint32_t> pixels = decodedFile(file); // checked against another decoder in the imaging tests
        // Sizes round up to whole 4 x 4 blocks of 8 bytes: 16 x 16 gives 4 * 4 * 8 = 128 bytes, 5
        // x 3 gives 2 * 1 * 8 = 16.
        const size_t blockBytes = static_cast<size_t>((layout->width + 3) / 4) * ((layout->height + 3) / 4) * 8;

        auto dxt1 = Surface::create(layout->width, layout->height, Format::DXT1, Pool::SystemMem, UsageNone);
        ASSERT_EQ(loadSurfaceFromFileInMemory(*dxt1, nullptr, file.data(), file.size(), nullptr, ImageFilter::None, 0),
            D3D_OK);
        EXPECT_EQ(test::pixelsOf(*dxt1, dxt1->bounds()), pixels);
        std::vector<uint8_t> saved;
        ASSERT_EQ(saveSurfaceToMemory(imaging::FileFormat::Dds, *dxt1, saved), D3D_OK);
        // Must stop the test on a mismatch, since the comparison below reads as many bytes from
        // layout->data as follow the 128 bytes of magic and header. Comparing bytes shows that the
        // blocks were carried over, where equal pixels could also come from compressing again.
        ASSERT_EQ(saved.size(), 128 + blockBytes);
        EXPECT_TRUE(std::equal(saved.begin() + 128, saved.end(), layout->data)) << "the blocks as they came";

        auto plain = Surface::create(layout->width, layout->height, Format::X8R8G8B8, Pool::SystemMem, UsageNone);
        ASSERT_EQ(loadSurfaceFromFileInMemory(*plain, nullptr, file.data(), file.size(), nullptr, ImageFilter::None, 0),
            D3D_OK);
        EXPECT_EQ(test::pixelsOf(*plain, plain->bounds()), pixels) << "opaque files: the same pixels in 32 bits";

        TexturePtr texture;
        ImageInfo info;
        ASSERT_EQ(createTextureFromFileInMemory(*f.device, file.data(), file.size(), {}, texture, &info), D3D_OK);
        EXPECT_EQ(info.format, imaging::FileFormat::Dds);
        EXPECT_EQ(texture->format(), Format::DXT1) << "the file's own format";
        EXPECT_EQ(test::pixelsOf(*texture->surfaceLevel(0), dxt1->bounds()), pixels);
    }
}

TEST(ImageIo, SavesDdsFilesOf32BitSurfacesAndLoadsThemBack)
{
    const std::vector<uint32_t> pixels{0x80FF0000, 0x00123456, 0xFF00FF00, 0x40FFFFFF};
    for (Format format : {Format::A8R8G8B8, Format::X8R8G8B8}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto s = surfaceWith(2, 2, pixels, format);
        std::vector<uint8_t> dds;
        ASSERT_EQ(saveSurfaceToMemory(imaging::FileFormat::Dds, *s, dds), D3D_OK);
        // The target has an alpha channel, so the comparison also covers the alpha that the file
        // brings back.
        auto back = surfaceWith(2, 2, std::vector<uint32_t>(4, 0), Format::A8R8G8B8);
        ASSERT_EQ(
            loadSurfaceFromFileInMemory(*back, nullptr, dds.data(), dds.size(), nullptr, ImageFilter::None, 0), D3D_OK);
        std::vector<uint32_t> expected = test::pixelsOf(*s, s->bounds());
        // A surface without alpha has to come back opaque, so the source format's alphaFill bits
        // are added to what is expected.
        for (uint32_t& p : expected)
            p |= s->alphaFill();
        EXPECT_EQ(test::pixelsOf(*back, back->bounds()), expected);
    }
}

TEST(ImageIo, SavesARectangleOfADxt1SurfaceAsItsOwnBlocks)
{
    const imaging::Image picture = imaging::testing::photoLike(8, 8);
    auto s = Surface::create(8, 8, Format::DXT1, Pool::SystemMem, UsageNone);
    ASSERT_EQ(loadSurfaceFromImage(*s, nullptr, picture, nullptr, ImageFilter::None, 0), D3D_OK);
    // Five by five, starting off the 4 x 4 block grid, so the surface's blocks cannot be copied as
    // they are. The expected pixels start from what the surface already shows, not from picture,
    // because the rectangle is compressed a second time.
    Rect inner{2, 1, 7, 6};
    std::vector<uint8_t> dds;
    ASSERT_EQ(saveSurfaceToMemory(imaging::FileFormat::Dds, *s, dds, &inner), D3D_OK);
    EXPECT_EQ(decodedFile(dds), test::dxt1RoundTrip(5, 5, test::pixelsOf(*s, inner)));
}

} // namespace
} // namespace gfx
