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

} // namespace
