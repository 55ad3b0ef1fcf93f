// The ZIP writer, checked by its own reading of the bytes and by Info-ZIP's unzip and zipinfo and
// Python's zipfile where they are installed.
#include "terrakit/formats/zip_writer.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/port/safe_file.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit {
namespace {

using testing_support::TempDir;

// Reads two bytes, low one first: 50 4B gives 0x4B50. The casts to uint8_t keep a byte above 0x7F
// from turning negative where char is signed. Neither reader checks the length, so callers must
// stay inside the bytes.
uint32_t zipTestRead16(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

// The low half comes first here too, so 50 4B 03 04 reads as 0x04034B50.
uint32_t zipTestRead32(const std::string& bytes, size_t at)
{
    return zipTestRead16(bytes, at) | zipTestRead16(bytes, at + 2) << 16;
}

std::time_t fixedZipClock() { return 1620050829; } // 2021-05-03 14:07:09 UTC

// Replaces the writer's clock for each test, so the times stored in an archive can be compared
// with a constant. The clock is set without naming an archive and has to be put back afterwards,
// or later tests would inherit it.
class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override { setZipClock(&fixedZipClock); }
    void TearDown() override { setZipClock(nullptr); }
    TempDir dir;
};

// A text that deflates well and a picture-like block that does not.
std::string zipSampleKml()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml>\n";
    for (int i = 0; i < 400; ++i)
        text += "<Placemark><name>point</name></Placemark>\n";
    return text + "</kml>";
}

// A linear congruential generator with a fixed start gives the same bytes on every run. Unsigned
// arithmetic wraps by definition, and the top byte is taken because the low bits of such a
// generator repeat after a few steps.
std::string zipSampleNoise(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(ZipWriterNames, BackslashesBecomeSlashesAndLongNamesAreCut)
{
    EXPECT_EQ(zipMemberName("files\\pic.jpg"), "files/pic.jpg");
    EXPECT_EQ(zipMemberName(std::string(300, 'a')).size(), kZipMaxNameLength);
}

TEST(ZipWriterNames, CompressedArchiveNamesAreStored)
{
    struct Row {
        const char* name;
        bool stored;
    };
    // Only the last extension decides, in either case, so "a.zip.txt" and a bare "zip" are not
    // stored. A picture is still deflated.
    for (const Row& row : {Row{"data.ZIP", true}, Row{"a.gz", true}, Row{"b.tgz", true}, Row{"x.Z", true},
             Row{"x.z", true}, Row{"doc.kml", false}, Row{"README", false}, Row{"zip", false}, Row{"a.zip.txt", false},
             Row{"files/MWmap.jpg", false}})
        EXPECT_EQ(zipStoresUncompressed(row.name), row.stored) << row.name;
}

TEST(ZipWriterNames, DosTimeAndDate)
{
    std::tm local{};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    // DOS time keeps seconds in steps of two, so 9 becomes 4.
    EXPECT_EQ(zipDosTime(local), 14 * 2048 + 7 * 32 + 4);
    // DOS years count from 1980, so 2021 is 41, and months count from 1, so tm_mon 4 becomes 5.
    EXPECT_EQ(zipDosDate(local), 41 * 512 + 5 * 32 + 3);
}

TEST_F(ZipWriterTest, TwoMembersLayOutHeadersDirectoryAndEndRecord)
{
    const std::string path = dir.file("two.kmz");
    const std::string kml = zipSampleKml();
    const std::string stored = zipSampleNoise(5000);
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zipAddFromMemory(zip.get(), "doc.kml", kml.data(), kml.size()), 0u);
    // Given with a backslash; the header below must hold the name with a slash.
    ASSERT_EQ(zipAddFromMemory(zip.get(), "files\\data.ZIP", stored.data(), stored.size()), 0u);
    // Closing takes over the writer, and the file is read only after this has succeeded.
    ASSERT_EQ(zipClose(std::move(zip)), 0u);

    const std::string bytes = testing_support::readFile(path);
    // An end record without a comment is 22 bytes long; a shorter file would make the offsets
    // below run outside it.
    ASSERT_GT(bytes.size(), 22u);
    // First local header: deflated with flag 2, true CRC and sizes, the 17-byte "UT" field.
    EXPECT_EQ(zipTestRead32(bytes, 0), 0x04034b50u);
    EXPECT_EQ(zipTestRead16(bytes, 4), 20u);
    EXPECT_EQ(zipTestRead16(bytes, 6), 2u);
    // Method 8 is deflate.
    EXPECT_EQ(zipTestRead16(bytes, 8), 8u);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(kml.data()), kml.size()));
    EXPECT_EQ(zipTestRead32(bytes, 14), crc);
    // Taken from the header because the size depends on the compressor; each later position is
    // worked out from it.
    const uint32_t compressed = zipTestRead32(bytes, 18);
    EXPECT_LT(compressed, kml.size() / 4);
    EXPECT_EQ(zipTestRead32(bytes, 22), kml.size());
    EXPECT_EQ(zipTestRead16(bytes, 26), 7u);
    // The field is a 4-byte head and the 13 bytes it announces: one flag byte and three 4-byte
    // times.
    EXPECT_EQ(zipTestRead16(bytes, 28), 17u);
    EXPECT_EQ(bytes.substr(30, 7), "doc.kml");
    EXPECT_EQ(bytes.substr(37, 2), "UT");
    EXPECT_EQ(zipTestRead16(bytes, 39), 13u);
    // One bit for each of the three times, all present.
    EXPECT_EQ(static_cast<uint8_t>(bytes[41]), 7u);
    for (size_t at : {42u, 46u, 50u})
        EXPECT_EQ(zipTestRead32(bytes, at), 1620050829u);

    // The deflated data is a raw RFC 1951 stream of the text.
    std::string inflated(kml.size(), '\0');
    z_stream z{};
    // Negative window bits tell zlib to expect no header or checksum around the data.
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    // 54 is the 30-byte header, the 7-byte name and the 17-byte extra field.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 54));
    z.avail_in = compressed;
    z.next_out = reinterpret_cast<Bytef*>(inflated.data());
    z.avail_out = static_cast<uInt>(inflated.size());
    // The output buffer is exactly as long as the text, so the stream can end in this one call
    // only if it holds no more than that.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_EQ(inflated, kml);

    // Second local header: stored, flags 0, at 30 + 7 + 17 + compressed size.
    const size_t second = 30 + 7 + 17 + compressed;
    EXPECT_EQ(zipTestRead32(bytes, second), 0x04034b50u);
    EXPECT_EQ(zipTestRead16(bytes, second + 6), 0u);
    // Method 0 is stored, chosen from the ".ZIP" in the name, so the size in the archive equals
    // the size of the data.
    EXPECT_EQ(zipTestRead16(bytes, second + 8), 0u);
    EXPECT_EQ(zipTestRead32(bytes, second + 18), stored.size());
    EXPECT_EQ(bytes.substr(second + 30, 14), "files/data.ZIP");

    // End record: two members, the directory where it says, holding both offsets.
    const size_t endAt = bytes.size() - 22;
    EXPECT_EQ(zipTestRead32(bytes, endAt), 0x06054b50u);
    EXPECT_EQ(zipTestRead16(bytes, endAt + 8), 2u);
    EXPECT_EQ(zipTestRead16(bytes, endAt + 10), 2u);
    const uint32_t directoryAt = zipTestRead32(bytes, endAt + 16);
    // The directory must reach right up to the end record, with no gap and no overlap.
    EXPECT_EQ(zipTestRead32(bytes, endAt + 12), endAt - directoryAt);
    EXPECT_EQ(zipTestRead32(bytes, directoryAt), 0x02014b50u);
    EXPECT_EQ(zipTestRead16(bytes, directoryAt + 4), 0x0B17u);
    // The directory's copy of the time field is shorter: a 4-byte head, the flags and one time.
    EXPECT_EQ(zipTestRead16(bytes, directoryAt + 30), 9u);
    EXPECT_EQ(zipTestRead32(bytes, directoryAt + 38), 0x80000000u);
    // The first member starts at the very beginning of the file.
    EXPECT_EQ(zipTestRead32(bytes, directoryAt + 42), 0u);
    // A directory entry is 46 bytes plus its name of 7 and its extra field of 9; the second
    // follows directly.
    const size_t secondCentral = directoryAt + 46 + 7 + 9;
    EXPECT_EQ(zipTestRead32(bytes, secondCentral), 0x02014b50u);
    EXPECT_EQ(zipTestRead32(bytes, secondCentral + 42), second);
}

TEST_F(ZipWriterTest, RefusalsAndFailures)
{
    const std::string path = dir.file("refusals.zip");
    const char byte = 'x';
    // A missing archive, an empty name, missing data and a size of 0 are each refused with the
    // same code.
    EXPECT_EQ(zipAddFromMemory(nullptr, "a", &byte, 1), kZipBadArgument);
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zipAddFromMemory(zip.get(), "", &byte, 1), kZipBadArgument);
    EXPECT_EQ(zipAddFromMemory(zip.get(), "a", nullptr, 1), kZipBadArgument);
    EXPECT_EQ(zipAddFromMemory(zip.get(), "a", &byte, 0), kZipBadArgument);
    uint32_t code = 0;
    // The second argument is optional and receives the reason when the returned pointer is empty.
    EXPECT_FALSE(zipCreate(dir.file("no/such/folder/x.zip"), &code));
    EXPECT_EQ(code, kZipCannotCreate);
    // Refused calls do not count as failures of the archive, so closing it still succeeds, even
    // with no member in it.
    EXPECT_EQ(zipClose(std::move(zip)), 0u);
}

TEST_F(ZipWriterTest, AFullDiskFailsTheMemberRefusesLaterOnesAndLeavesThePreviousFile)
{
    const std::string path = dir.file("full.kmz");
    testing_support::writeFile(path, "previous");
    // Noise hardly shrinks, so the compressed data is sure to pass the 1000 bytes at which writing
    // will fail.
    const std::string noise = zipSampleNoise(200000);
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    // The limit is set on the class and not on one writer, so it must be lifted with -1 before
    // anything else is written.
    port::SafeFileWriter::injectFailureAfterBytes(1000);
    EXPECT_EQ(zipAddFromMemory(zip.get(), "files/MWmap.jpg", noise.data(), noise.size()), kZipWriteFailed);
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    // Writing would work again by now; the refusal shows that the archive remembers its earlier
    // failure.
    EXPECT_EQ(zipAddFromMemory(zip.get(), "doc.kml", "a", 1), kZipEarlierFailure);
    // Closing reports the write failure and leaves the file that was there before in place.
    EXPECT_EQ(zipClose(std::move(zip)), kZipWriteFailed);
    EXPECT_EQ(testing_support::readFile(path), "previous");
}

TEST_F(ZipWriterTest, AnAbandonedArchiveNeverAppears)
{
    const std::string path = dir.file("abandoned.kmz");
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    // The member goes in without error, so only the abandoning can explain why no file is there.
    ASSERT_EQ(zipAddFromMemory(zip.get(), "doc.kml", "<kml/>", 6), 0u);
    zipAbandon(std::move(zip));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Several members, one above the compressor's buffers, as other programs read them.
TEST_F(ZipWriterTest, OutsideReadersAcceptTheArchive)
{
    const std::string path = dir.file("outside.kmz");
    const std::string kml = zipSampleKml();
    // A stretch that deflates well lies between two that do not, so the compressor has to cope
    // with a change of data inside one member.
    const std::string big = zipSampleNoise(300000) + zipSampleKml() + zipSampleNoise(70000);
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zipAddFromMemory(zip.get(), "doc.kml", kml.data(), kml.size()), 0u);
    ASSERT_EQ(zipAddFromMemory(zip.get(), "files\\MWmap.jpg", big.data(), big.size()), 0u);
    // This is ordinary text under a ".zip" name, so the name alone must decide that it is stored.
    ASSERT_EQ(zipAddFromMemory(zip.get(), "inner.zip", kml.data(), kml.size()), 0u);
    ASSERT_EQ(zipClose(std::move(zip)), 0u);

    const std::string unzip = testing_support::findTool("unzip");
    // A tool that is not installed gives an empty path, and its checks are skipped without failing
    // the test.
    if (!unzip.empty()) {
        auto run = testing_support::runTool({unzip, "-t", path});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("No errors detected"), std::string::npos) << run.output;
    }
    const std::string zipinfo = testing_support::findTool("zipinfo");
    if (!zipinfo.empty()) {
        auto run = testing_support::runTool({zipinfo, "-v", path});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("files/MWmap.jpg"), std::string::npos);
        // 0x5455 is "UT" read low byte first, since "U" is 0x55 and "T" is 0x54.
        EXPECT_NE(run.output.find("ID 0x5455 (universal time)"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("2021 May 3"), std::string::npos) << run.output;
    }
    const std::string python = testing_support::findTool("python3");
    if (!python.empty()) {
        // testzip checks every CRC; the sizes, the methods and the UT field are compared too.
        const std::string script = "import sys, zipfile, struct\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "assert z.testzip() is None\n"
                                   "i = {m.filename: m for m in z.infolist()}\n"
                                   "assert list(i) == ['doc.kml', 'files/MWmap.jpg', 'inner.zip'], list(i)\n"
                                   "assert i['doc.kml'].compress_type == 8 and i['inner.zip'].compress_type == 0\n"
                                   "assert i['files/MWmap.jpg'].file_size == int(sys.argv[2])\n"
                                   "assert i['doc.kml'].extra[:2] == b'UT'\n"
                                   "assert struct.unpack('<I', i['doc.kml'].extra[5:9])[0] == 1620050829\n"
                                   "print('ok')\n";
        // With -c the script's own arguments start at index 1, so the path is argv[1] and the
        // expected size argv[2].
        auto run = testing_support::runTool({python, "-c", script, path, std::to_string(big.size())});
        EXPECT_EQ(run.status, 0) << run.output;
    }
}

} // namespace
} // namespace terrakit
