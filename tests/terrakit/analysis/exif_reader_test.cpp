// Exif orientation: the photos of tests/terrakit/view/fixtures/photos (made by
// make_photo_fixtures.sh there, tagged by exiftool) and hand-built TIFF blocks whose offsets and
// counts lie.
#include "terrakit/analysis/exif_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes exifFixturePhoto(const std::string& name)
{
    const std::string text =
        testing_support::readFile(testing_support::sourcePath("tests/terrakit/view/fixtures/photos/" + name));
    return Bytes(text.begin(), text.end());
}

TEST(ExifOrientation, ReadsTheTagExiftoolWrote)
{
    for (int n = 1; n <= 8; ++n) {
        const Bytes jpeg = exifFixturePhoto("quadrants-o" + std::to_string(n) + ".jpg");
        // Stops at a photo that could not be loaded, which would otherwise look like a wrong
        // orientation.
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(readExifOrientation(jpeg), n) << "quadrants-o" << n;
    }
    EXPECT_EQ(readExifOrientation(exifFixturePhoto("park-plan-300x200.jpg")), 0) << "no Exif segment";
}

// A TIFF block with one directory entry for the orientation tag.
Bytes exifTiffBlock(
    bool motorola, uint16_t type, uint32_t count, uint16_t value, uint32_t directory = 8, uint16_t entries = 1)
{
    // The honest block is 26 bytes: header to 8, entry count to 10, the entry to 22, the next link
    // to 26. The directory offset and the entry count are written as passed while the entry stays
    // in place, which lets a case make either of them lie.
    Bytes b = motorola ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    auto u16 = [&](uint16_t v) {
        if (motorola)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto u32 = [&](uint32_t v) {
        if (motorola) {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        } else {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        }
    };
    u16(42);
    u32(directory);
    u16(entries);
    u16(0x0112);
    u16(type);
    u32(count);
    // The short goes first and two zero bytes fill the field, so the value is at the same offset
    // in both byte orders.
    u16(value);
    u16(0);
    u32(0);
    return b;
}

TEST(ExifOrientation, TiffBlocksThatLie)
{
    Bytes cutEntry = exifTiffBlock(false, 3, 1, 6);
    // Leaves the header, the entry count and 4 of the entry's 12 bytes, so tag and type are there
    // but count and value are gone.
    cutEntry.resize(14);
    struct Case {
        const char* name;
        Bytes block;
        int16_t expected;
    };
    // A value is accepted from 1 to 8, as a single short; everything else here reads as 0. An
    // overstated entry count does not spoil an entry that is really there, hence the 6. An offset
    // of 0xFFFFFFFE plus the 2 bytes of the entry count wraps to 0 in 32 bits, so a bounds check
    // must not add them in that width.
    const std::vector<Case> cases = {
        {"Intel order", exifTiffBlock(false, 3, 1, 6), 6},
        {"Motorola order", exifTiffBlock(true, 3, 1, 8), 8},
        {"value past 8", exifTiffBlock(false, 3, 1, 9), 0},
        {"value 0", exifTiffBlock(false, 3, 1, 0), 0},
        {"not a short", exifTiffBlock(false, 4, 1, 6), 0},
        {"two components", exifTiffBlock(false, 3, 2, 6), 0},
        {"directory past the end", exifTiffBlock(false, 3, 1, 6, 4000), 0},
        {"directory offset near 2^32", exifTiffBlock(false, 3, 1, 6, 0xFFFFFFFEu), 0},
        {"more entries than bytes", exifTiffBlock(false, 3, 1, 6, 8, 0xFFFF), 6},
        {"entries counted but cut", cutEntry, 0},
        {"no byte order", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}, 0},
        {"wrong magic", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, 0},
        {"empty", Bytes{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTiffOrientation(c.block), c.expected) << c.name;
}

// Takes the declared length apart from the body, so a test can overstate or understate it. The
// honest value is the body plus 8: two length bytes and six for the Exif mark.
Bytes exifJpegWithApp1(const Bytes& body, uint16_t declaredLength)
{
    Bytes b{0xFF, 0xD8, 0xFF, 0xE1, uint8_t(declaredLength >> 8), uint8_t(declaredLength)};
    b.insert(b.end(), {'E', 'x', 'i', 'f', 0, 0});
    b.insert(b.end(), body.begin(), body.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

TEST(ExifOrientation, SegmentsThatLie)
{
    const Bytes block = exifTiffBlock(false, 3, 1, 3);
    // 26 + 8 = 34, in a file of 40 bytes with its start, marker and end bytes.
    const auto whole = static_cast<uint16_t>(block.size() + 8);
    EXPECT_EQ(readExifOrientation(exifJpegWithApp1(block, whole)), 3);
    EXPECT_EQ(readExifOrientation(exifJpegWithApp1(block, 0xFFFF)), 0) << "segment longer than the file";
    EXPECT_EQ(readExifOrientation(exifJpegWithApp1(block, 1)), 0) << "length below its own two bytes";
    // The segment cut before the directory entry: what remains of the block is too short.
    EXPECT_EQ(readExifOrientation(exifJpegWithApp1(block, 8 + 12)), 0);
    // A file that ends right after its start marker, then one that does not begin with that
    // marker: both read as no orientation.
    EXPECT_EQ(readExifOrientation(Bytes{0xFF, 0xD8}), 0);
    EXPECT_EQ(readExifOrientation(Bytes{0x89, 'P', 'N', 'G'}), 0);
    // Fill bytes before a marker are skipped.
    Bytes filled = exifJpegWithApp1(block, whole);
    // Goes in behind the two-byte start marker, giving FF D8 FF FF FF E1. JPEG allows extra FF
    // bytes ahead of a marker, so the segment must still be found.
    filled.insert(filled.begin() + 2, {0xFF, 0xFF});
    EXPECT_EQ(readExifOrientation(filled), 3);
}

} // namespace
} // namespace terrakit
