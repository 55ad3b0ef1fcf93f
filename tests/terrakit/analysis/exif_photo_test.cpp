// The photo reader: capture time and GPS position of the photos in tests/fixtures/photos (made
// by make_photos.sh there with cjpeg and exiftool), the orientation mode, and hand-built TIFF
// blocks whose directories loop, nest without end or hold values shorter than their tags need.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/analysis/exif_reader.h"

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using Bytes = std::vector<uint8_t>;

// 2024-07-14 10:30:00 as UTC: calendar.timegm((2024, 7, 14, 10, 30, 0)) in Python.
constexpr int64_t kFixtureClock = 1720953000;

std::string photoFixture(const std::string& name)
{
    return testing_support::sourcePath("tests/fixtures/photos/" + name);
}

// What one photo should give. The result and the appended flag are separate because a photo can be
// read without error and still add no record. Rows that stop after the flag leave the remaining
// fields zero, and those are not compared.
struct PhotoCase {
    const char* file;
    int result;
    bool appended;
    uint8_t hasGps;
    double latitude, longitude, elevation;
    int64_t time;
    const char* dateText;
};

TEST(ExifPhoto, ReadsTheDateAndPositionExiftoolWrote)
{
    // A result of 1 means no Exif block was reached, 0 that one was read. The camera-make row has
    // a block with neither date nor position, so it adds nothing. A date without a clock still
    // adds a record: its text is kept and its time is 0. An altitude with a zero denominator
    // becomes 0 and leaves the position intact.
    const std::vector<PhotoCase> cases = {
        {"ii-date-gps.jpg", 0, true, 1, 47.25, 8.5, 512.5, kFixtureClock, "2024:07:14 10:30:00"},
        {"mm-date-gps.jpg", 0, true, 1, 47.25, 8.5, 512.5, kFixtureClock, "2024:07:14 10:30:00"},
        {"gps-only-south-west.jpg", 0, true, 1, -33.5, -70.75, 0, 0, ""},
        {"date-only-no-app0.jpg", 0, true, 0, 0, 0, 0, kFixtureClock, "2024:07:14 10:30:00"},
        {"zero-denominator-altitude.jpg", 0, true, 1, 47.25, 8.5, 0, kFixtureClock, "2024:07:14 10:30:00"},
        {"date-cut-short.jpg", 0, true, 0, 0, 0, 0, 0, "2024:07:14"},
        {"camera-make-only.jpg", 0, false},
        {"no-exif.jpg", 1, false},
        {"two-segments-before-exif.jpg", 1, false},
        {"no-such-photo.jpg", 1, false},
    };
    for (const PhotoCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<PhotoRecord> list;
        EXPECT_EQ(readJpegExif(c.file, list, photoFixture(c.file), false), c.result);
        // Fatal on a wrong size, since list[0] is read below.
        ASSERT_EQ(list.size(), c.appended ? 1u : 0u);
        if (!c.appended)
            continue;
        const PhotoRecord& r = list[0];
        EXPECT_EQ(r.fileName, c.file);
        EXPECT_EQ(r.link, photoFixture(c.file));
        EXPECT_EQ(r.hasGps, c.hasGps);
        // The position is computed from separate parts, so rounding is allowed for; 1e-9 degrees
        // is about a tenth of a millimetre on the ground.
        EXPECT_NEAR(r.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(r.longitude, c.longitude, 1e-9);
        EXPECT_DOUBLE_EQ(r.elevation, c.elevation);
        EXPECT_EQ(r.time, c.time);
        EXPECT_EQ(r.dateText.view(), c.dateText);
    }
}

// Runs the body with the process in a zone that keeps summer time, then restores the zone.
template <typename Body>
void inSummerTimeZone(Body body)
{
    const char* before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards the
    // pointer serves as a null test alone.
    const std::string saved = before ? before : "";
    setenv("TZ", "Europe/Zurich", 1);
    // The C library takes up a changed TZ here; the same call is needed again after the old value
    // is back.
    tzset();
    body();
    // An unset TZ and an empty one mean different zones, so a variable that was not there is
    // removed instead of being set to empty text.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ExifPhoto, TheCameraClockIsReadAsUtcWhateverTheMachineZone)
{
    inSummerTimeZone([] {
        std::vector<PhotoRecord> list;
        // A failed ASSERT returns from the lambda alone, so the zone is still restored.
        ASSERT_EQ(readJpegExif("ii-date-gps.jpg", list, photoFixture("ii-date-gps.jpg"), false), 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].time, kFixtureClock);
        // 14 January to 14 July 2024 is 31 + 29 + 31 + 30 + 31 + 30 = 182 days. Read as local
        // time, the two dates would lie an hour off that, because one of them falls in summer
        // time.
        EXPECT_EQ(exifClockTime("2024:01:14 10:30:00"), kFixtureClock - 182 * 86400);
    });
}

TEST(ExifPhoto, DateTexts)
{
    struct DateCase {
        const char* text;
        int64_t time;
    };
    // Zero stands both for the first second of 1970 and for a text that cannot be read, so the
    // returned time alone does not tell the two apart.
    const std::vector<DateCase> cases = {
        {"2024:07:14 10:30:00", kFixtureClock},
        {"1970:01:01 00:00:00", 0},
        {"2024:07:14", 0},
        {"", 0},
        {"date unknown", 0},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(exifClockTime(c.text), c.time) << c.text;
    std::tm parts{};
    ASSERT_TRUE(parseExifDateTime("2024:07:14 10:30:05", parts));
    // std::tm counts years from 1900 and months from 0: 2024 gives 124 and July gives 6.
    EXPECT_EQ(parts.tm_year, 124);
    EXPECT_EQ(parts.tm_mon, 6);
    EXPECT_EQ(parts.tm_sec, 5);
}

TEST(ExifPhoto, OrientationModeAnswersTheFirstDirectorysValue)
{
    std::vector<PhotoRecord> list;
    // With the last argument true, the return value is the orientation itself and no record is
    // appended, which the empty list at the end confirms.
    for (int n = 1; n <= 8; ++n) {
        const std::string name = "quadrants-o" + std::to_string(n) + ".jpg";
        EXPECT_EQ(
            readJpegExif(name, list, testing_support::sourcePath("tests/terrakit/view/fixtures/photos/" + name), true),
            n)
            << name;
    }
    EXPECT_EQ(readJpegExif("ii-date-gps.jpg", list, photoFixture("ii-date-gps.jpg"), true), 0) << "no Orientation";
    // This 1 is the no-Exif result, the same number as the upright orientation 1; a caller cannot
    // tell them apart by the value.
    EXPECT_EQ(readJpegExif("no-exif.jpg", list, photoFixture("no-exif.jpg"), true), 1) << "no Exif block";
    EXPECT_TRUE(list.empty());
}

// A TIFF block built entry by entry in either byte order.
class TiffBuilder {
public:
    // Writes the 8-byte TIFF header: byte order, the number 42 and the offset of the first
    // directory. That offset is 8, so the directory must be the next thing written. Offsets count
    // from the start of the block.
    explicit TiffBuilder(bool motorola) : motorola_(motorola)
    {
        bytes = motorola ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
        u16(42);
        u32(8);
    }
    void u16(uint16_t v)
    {
        if (motorola_)
            bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    // Split into two halves whose order and inner bytes both follow the byte order: 8 becomes 00
    // 00 00 08 for Motorola and 08 00 00 00 for Intel.
    void u32(uint32_t v)
    {
        if (motorola_) {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        } else {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        }
    }
    // One 12-byte directory entry. The last field holds either the value itself, if it fits in
    // four bytes, or its offset. It is written as one 32-bit number, so a 16-bit value in Motorola
    // order has to be passed in the upper half.
    void entry(uint16_t tag, uint16_t format, uint32_t count, uint32_t value)
    {
        u16(tag);
        u16(format);
        u32(count);
        u32(value);
    }
    Bytes bytes;

private:
    bool motorola_;
};

// The photo's keep flag and record after a walk of the block.
struct WalkOutcome {
    int result;
    bool keep;
    PhotoRecord record;
};

WalkOutcome walkBlock(const Bytes& block)
{
    // Value-initialised, so keep starts false and a true afterwards was set by the walk.
    WalkOutcome out{};
    out.result = processExifBlock(block, out.record, out.keep);
    return out;
}

TEST(ExifPhoto, DirectoriesThatLinkBackAreWalkedOnce)
{
    // IFD0 at 8: a GPS link to itself, an Exif link to itself, and its next link to itself.
    TiffBuilder self(false);
    self.u16(3);
    self.entry(34853, 4, 1, 8);
    self.entry(34665, 4, 1, 8);
    // In a GPS directory tag 2 is the latitude. With a count of 0 it offers no component to read
    // when these same bytes are walked as one.
    self.entry(2, 5, 0, 0);
    self.u32(8);
    const WalkOutcome looped = walkBlock(self.bytes);
    EXPECT_EQ(looped.result, 0);

    // Two Exif directories that name each other, the second holding the date.
    TiffBuilder pair(true);
    pair.u16(1);
    pair.entry(34665, 4, 1, 26); // IFD0 at 8 (18 bytes) -> 26
    pair.u32(0);
    pair.u16(2); // at 26
    pair.entry(34665, 4, 1, 8);
    // The text follows the second directory: 26 + 2 for the entry count + 24 for two entries + 4
    // for the next link = 56. The count of 20 is 19 characters and the closing zero.
    pair.entry(36867, 2, 20, 26 + 2 + 24 + 4);
    pair.u32(26);
    for (char c : std::string("2024:07:14 10:30:00"))
        pair.bytes.push_back(uint8_t(c));
    pair.bytes.push_back(0);
    const WalkOutcome twoWay = walkBlock(pair.bytes);
    EXPECT_EQ(twoWay.result, 0);
    // The link back to IFD0 comes before the date entry, so a date found here shows that the walk
    // passes over the repeated directory and carries on with the remaining entries.
    EXPECT_TRUE(twoWay.keep);
    EXPECT_EQ(twoWay.record.time, kFixtureClock);
}

TEST(ExifPhoto, NestingStopsAtTheDepthLimit)
{
    // A chain of Exif directories, each naming the next; the date sits at the end of the chain.
    const int directories = kMaxExifDepth + 4;
    TiffBuilder chain(false);
    for (int i = 0; i < directories; ++i) {
        // A directory with one entry takes 2 + 12 + 4 = 18 bytes, so the chain sits at 8, 26, 44
        // and so on, each link pointing 18 bytes ahead.
        const uint32_t at = 8 + 18 * i;
        chain.u16(1);
        if (i + 1 < directories)
            chain.entry(34665, 4, 1, at + 18);
        else
            chain.entry(36867, 2, 4, 0x34323032); // "2024" in place
        chain.u32(0);
    }
    const WalkOutcome deep = walkBlock(chain.bytes);
    // Reaching the limit is no error: the deeper directories are left out and the block still
    // counts as read.
    EXPECT_EQ(deep.result, 0);
    EXPECT_FALSE(deep.keep) << "the last directory lies deeper than the limit";
}

TEST(ExifPhoto, ValuesShorterThanTheirTagsNeedAreNotReadPastTheirEnd)
{
    struct ShortCase {
        const char* name;
        std::vector<std::array<uint32_t, 4>> gpsEntries; // tag, format, count, value
        double latitude;
        double elevation;
    };
    // A latitude normally has three rationals, 24 bytes, but from offset 60 the 68-byte block
    // holds just one. A single short gives the degrees alone, 47. The count 0x20000001 times 8
    // bytes is 2^32 + 8, which wraps to 8 in 32 bits and would then seem to fit.
    const std::vector<ShortCase> cases = {
        {"latitude of one rational", {{2, 5, 1, 60}}, 0, 0},
        {"latitude of no component", {{2, 5, 0, 0}}, 0, 0},
        {"latitude as one short", {{2, 3, 1, 47}}, 47, 0},
        {"altitude past the block", {{2, 5, 1, 60}, {6, 5, 1, 0xFFFFFFF0u}}, 0, 0},
        {"count near 2^32", {{2, 5, 0x20000001u, 60}}, 0, 0},
        {"format above 12", {{2, 13, 3, 60}}, 0, 0},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder b(false);
        b.u16(1);
        b.entry(34853, 4, 1, 26);
        b.u32(0);
        b.u16(uint16_t(c.gpsEntries.size())); // at 26
        for (const auto& e : c.gpsEntries)
            b.entry(uint16_t(e[0]), uint16_t(e[1]), e[2], e[3]);
        b.u32(0);
        b.u32(0); // the last 8 bytes: a rational 0/0 at offset 60 when entries are one
        // Pads the block to the same 68 bytes whether it has one GPS entry (48 bytes so far) or
        // two (60), so offset 60 always leaves exactly 8 bytes.
        b.bytes.resize(68, 0);
        const WalkOutcome out = walkBlock(b.bytes);
        EXPECT_EQ(out.result, 0);
        EXPECT_DOUBLE_EQ(out.record.latitude, c.latitude);
        EXPECT_DOUBLE_EQ(out.record.elevation, c.elevation);
    }
}

TEST(ExifPhoto, DirectoryCutAtTheBlockEnd)
{
    // One entry; the block ends at the entries' end, two bytes after it, or one byte after it.
    for (size_t extra : {0u, 2u, 1u}) {
        TiffBuilder b(false);
        b.u16(1);
        b.entry(0x010F, 2, 4, 0x6B61744D);
        b.bytes.resize(b.bytes.size() + extra, 0);
        // The entries end at 8 + 2 + 12 = 22. Blocks of 22 and 24 bytes are accepted although the
        // 4-byte next link is missing or cut; the one of 23 is refused.
        EXPECT_EQ(walkBlock(b.bytes).result, extra == 1 ? 1 : 0) << extra;
    }
    EXPECT_EQ(walkBlock(Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}).result, 1);
    EXPECT_EQ(walkBlock(Bytes{'I', 'I', 42, 0, 0xF0, 0, 0, 0}).result, 1) << "IFD0 past the end";
}

TEST(ExifPhoto, ValueFormats)
{
    struct FormatCase {
        int format;
        Bytes little;
        double value;
    };
    // The same byte patterns pin down the sign handling: 200 stays positive in format 1, while
    // 0xFE is -2 in format 6. The rational 3/2 gives 1.5 and 3/0 gives 0 instead of a division by
    // zero. Text and undefined bytes (2 and 7) have no number and give 0.
    const std::vector<FormatCase> cases = {
        {1, {200}, 200},
        {3, {0x34, 0x12}, 0x1234},
        {4, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {5, {3, 0, 0, 0, 2, 0, 0, 0}, 1.5},
        {5, {3, 0, 0, 0, 0, 0, 0, 0}, 0},
        {6, {0xFE}, -2},
        {8, {0xFE, 0xFF}, -2},
        {9, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        {10, {0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, -1.5},
        {11, {0, 0, 0xC0, 0x3F}, 1.5},
        {12, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},
        {2, {'A'}, 0},
        {7, {9}, 0},
    };
    for (const FormatCase& c : cases) {
        EXPECT_DOUBLE_EQ(convertExifValue(c.format, c.little.data(), true), c.value) << c.format;
        const Bytes big = [&] {
            // Each component's bytes reversed; rationals are two 32-bit halves.
            Bytes b = c.little;
            // Reversing all eight bytes of a rational would also swap numerator and denominator
            // and turn 3/2 into 2/3.
            const size_t part = (c.format == 5 || c.format == 10) ? 4 : b.size();
            for (size_t at = 0; at < b.size(); at += part)
                std::reverse(b.begin() + long(at), b.begin() + long(at + part));
            return b;
        }();
        EXPECT_DOUBLE_EQ(convertExifValue(c.format, big.data(), false), c.value) << c.format << " big-endian";
    }
}

TEST(ExifPhoto, OrientationModeRefusesABadHeaderAndIgnoresSubDirectories)
{
    testing_support::TempDir dir;
    auto jpegOf = [&](const std::string& name, const Bytes& tiff) {
        Bytes b{0xFF, 0xD8, 0xFF, 0xE1};
        // The segment length counts its own two bytes and the six of the Exif mark besides the
        // block, so a bare 8-byte header gives 16. It is big-endian whatever order the TIFF block
        // uses.
        const size_t length = tiff.size() + 8;
        b.insert(b.end(), {uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
        b.insert(b.end(), tiff.begin(), tiff.end());
        b.insert(b.end(), {0xFF, 0xD9});
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(dir.file(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
        return dir.file(name);
    };
    std::vector<PhotoRecord> list;
    // A block with a wrong magic number gives -1, apart from the 1 for a photo without Exif.
    EXPECT_EQ(readJpegExif("bad.jpg", list, jpegOf("bad.jpg", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}), true), -1);
    TiffBuilder nested(false);
    nested.u16(1);
    nested.entry(34665, 4, 1, 26);
    nested.u32(0);
    nested.u16(1);
    // This orientation sits in the Exif sub-directory at 26, not in the first directory, so the
    // expected answer is 0 and not 6.
    nested.entry(274, 3, 1, 6);
    nested.u32(0);
    EXPECT_EQ(readJpegExif("nested.jpg", list, jpegOf("nested.jpg", nested.bytes), true), 0);
    TiffBuilder top(true);
    top.u16(1);
    // A short fills the first two of the four value bytes. In Motorola order those are the upper
    // half, so the shift yields 00 08 00 00.
    top.entry(274, 3, 1, 8u << 16);
    top.u32(0);
    EXPECT_EQ(readJpegExif("top.jpg", list, jpegOf("top.jpg", top.bytes), true), 8);
}

} // namespace
} // namespace terrakit
