// The KML member of a KMZ archive: only regular files are opened, a member name of any length is
// read whole, and a document is bounded by the memory it needs, not by a fixed size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/zip_writer.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::kReaderFixtures;
using testing_support::TempDir;

namespace {

// A KML document of at least `bytes` bytes: one track of as many tuples as that takes.
std::string largeKml(size_t bytes, size_t& tuples)
{
    std::string text = "<kml><Placemark><LineString><coordinates>\n";
    for (tuples = 0; text.size() < bytes; ++tuples)
        text += "8." + std::to_string(100000 + tuples % 800000) + ",47.123456,512.5\n";
    return text + "</coordinates></LineString></Placemark></kml>";
}

// Paths that are not regular files answer at once with a reason: a named pipe would block the
// open for ever, a device read for ever, and a folder throw out of the archive code.
TEST(KmzArchive, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    const std::string pipe = dir.file("pipe.kmz");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.kmz"));
    for (const std::string& path : {pipe, dir.file("folder.kmz"), std::string("/dev/zero"), dir.file("none.kmz")}) {
        std::string document, reason;
        EXPECT_FALSE(extractKmzDocument(path, document, &reason)) << path;
        EXPECT_FALSE(reason.empty()) << path;
        EXPECT_TRUE(document.empty()) << path;
        EXPECT_EQ(AddLayer(path, false, false, true), kFailed) << path;
    }
    EXPECT_TRUE(layers.empty());
}

TEST(KmzArchive, MemberNameOfAnyLength)
{
    std::string document;
    ASSERT_TRUE(extractKmzDocument((kReaderFixtures / "long-member-name.kmz").string(), document));
    Layer layer;
    ASSERT_EQ(readKmlDocument(document, "long.kmz", layer), kOk);
    ASSERT_EQ(layer.numWaypoints(), 1);
    EXPECT_DOUBLE_EQ(layer.waypoints[0].position.lat, 47);
}

// Real files are larger than 10 MB; this one is 12 MB of KML.
TEST(KmzArchive, DocumentLargerThanTenMegabytes)
{
    TempDir dir;
    size_t tuples = 0;
    const std::string kml = largeKml(12'000'000, tuples);
    const std::string path = dir.file("large.kmz");
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zipAddFromMemory(zip.get(), "doc.kml", kml.data(), kml.size()), 0u);
    ASSERT_EQ(zipClose(std::move(zip)), 0u);

    std::string document;
    ASSERT_TRUE(extractKmzDocument(path, document));
    EXPECT_EQ(document.size(), kml.size());
    ASSERT_EQ(AddLayer(path, false, false, true), kOk);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].numTracks(), 1);
    EXPECT_EQ(layers[0].tracks[0].list.count(), static_cast<int>(tuples));
    EXPECT_EQ(layers[0].tracks[0].list.points[0].ele, 512.5);
    freeAllLayers();
}

// Writes a KMZ of one member, doc.kml, holding kml.
void writeKmz(const std::string& path, const std::string& kml)
{
    ZipWriterPtr zip = zipCreate(path);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zipAddFromMemory(zip.get(), "doc.kml", kml.data(), kml.size()), 0u);
    ASSERT_EQ(zipClose(std::move(zip)), 0u);
}

// Sets the sizes a zip's one member declares, in its local header and its central directory entry
// (PKWARE APPNOTE 4.3.7 and 4.3.12).
void declareMemberSizes(std::string& zip, uint32_t compressed, uint32_t inflated)
{
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            zip[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    const size_t local = zip.find("PK\x03\x04");
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    put32(local + 18, compressed);
    put32(local + 22, inflated);
    put32(central + 20, compressed);
    put32(central + 24, inflated);
}

// A member that would inflate as a zip bomb does (64 MiB of blank lines deflate to some 64 kB),
// or to far more than any track file (an entry saying 20 MB inflate to 1 GiB), is refused before
// it is inflated, by a reason that names it; the store opens nothing.
TEST(KmzArchive, BombsAndHugeMembersAreRefusedBeforeInflating)
{
    TempDir dir;
    const std::string bomb = dir.file("bomb.kmz");
    writeKmz(bomb, "<kml>" + std::string(64u << 20, '\n') + "</kml>");
    ASSERT_LT(std::filesystem::file_size(bomb), 1u << 20);

    const std::string huge = dir.file("huge.kmz");
    writeKmz(huge, "<kml><Placemark><Point><coordinates>8,47</coordinates></Point></Placemark></kml>");
    std::string bytes = testing_support::readFile(huge);
    declareMemberSizes(bytes, 20u << 20, 1u << 30);
    testing_support::writeFile(huge, bytes);

    struct Row {
        std::string path;
        const char* says;
    };
    for (const Row& row : {Row{bomb, "as a zip bomb does"}, Row{huge, "to 1073741824 bytes"}}) {
        std::string document, reason;
        EXPECT_FALSE(extractKmzDocument(row.path, document, &reason)) << row.path;
        EXPECT_TRUE(document.empty()) << row.path;
        EXPECT_NE(reason.find("member 'doc.kml' would inflate"), std::string::npos) << reason;
        EXPECT_NE(reason.find(row.says), std::string::npos) << reason;
        EXPECT_EQ(AddLayer(row.path, false, false, true), kFailed) << row.path;
    }
    EXPECT_TRUE(layers.empty());
}

} // namespace
