/*
 * Checks how the track readers fail: on a path that is no regular file, and on memory running out
 * partway through a file. One table pairs each reader with a sample and with the way its log line
 * gives the place, and the tests run every row of it. The fixture opens a log for each test, and
 * log() hands its text back between rows. The memory tests arm a countdown that makes a reader's
 * allocation fail, which exists only in builds with MW_TEST_HOOKS, so the fixture disarms it
 * afterwards.
 */
#include "terrakit/formats/read_failure.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "terrakit/core/log.h"
#include "terrakit/formats/fit_reader.h"
#include "terrakit/formats/gpx_reader.h"
#include "terrakit/formats/kml_reader.h"
#include "terrakit/formats/tcx_reader.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/reader_kit.h"

#include "tests/support/temp_dir.h"
#include "tests/terrakit/formats/format_fixtures.h"

using namespace terrakit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

struct ReaderRow {
    const char* reader;
    // A plain function pointer is enough, since every reader in the table takes a path and a
    // layer.
    int (*read)(const std::string&, Layer&);
    std::filesystem::path sample;
    // The XML formats give a line, while FIT is binary and gives a byte offset.
    const char* place; // how the log line says where reading stopped
};

const ReaderRow kReaders[] = {
    {"readTrack_GPX", readTrack_GPX, testing_support::kOutsideFixtures / "ride-with-sensors.gpx", " at line "},
    {"readTrack_KML", readTrack_KML, testing_support::kOutsideFixtures / "ride-with-sensors.kml", " at line "},
    {"readTrack_CRS", readTrack_CRS, testing_support::kOutsideFixtures / "ride-with-sensors-activity.tcx", " at line "},
    {"ReadFitFile", ReadFitFile, testing_support::kFitFixtures / "ten-records-14-byte-header.fit", " at byte "},
};

class ReadFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initLogFile(dir_.file("Mapwright.log"))); }
    void TearDown() override
    {
#ifdef MW_TEST_HOOKS
        // Disarmed first, since a test that stopped at a failed ASSERT may leave the countdown
        // armed, and it would then strike in the next test.
        test_hooks::failReaderAllocationsAfter(-1);
#endif
        // The layer store is global, so layers added by one test would otherwise be seen by the
        // next.
        freeAllLayers();
        closeLogFile();
    }
    std::string log()
    {
        closeLogFile();
        std::string text = readFile(dir_.file("Mapwright.log"));
        initLogFile(dir_.file("Mapwright.log"));
        return text;
    }
    TempDir dir_;
};

TEST(ReadPlaceText, LineAndColumnCountFromOne)
{
    struct Row {
        const char* text;
        size_t offset;
        size_t line, column;
    };
    const Row rows[] = {
        {"<a>", 0, 1, 1},
        {"<a>", 2, 1, 3},
        {"<a>\n<b>", 4, 2, 1},
        {"<a>\r\n<b>\n\n<c>", 10, 4, 1},
        {"short", 99, 1, 6}, // past the end: the end
        {"", 0, 1, 1},
    };
    for (const Row& row : rows) {
        const LineColumn at = lineColumnAt(row.text, row.offset);
        EXPECT_EQ(at.line, row.line) << row.text << " @" << row.offset;
        EXPECT_EQ(at.column, row.column) << row.text << " @" << row.offset;
    }
}

// A named pipe with no writer would block an open for ever; every reader refuses it at once, as
// it refuses a folder.
TEST_F(ReadFailure, ReadersRefuseAnythingButARegularFile)
{
    const std::string pipe = dir_.file("waiting.gpx");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const ReaderRow& row : kReaders) {
        for (const std::string& path : {pipe, dir_.path()}) {
            Layer layer;
            EXPECT_EQ(row.read(path, layer), kFailed) << row.reader << " " << path;
            // The newline is part of the expected text, so the message has to end right after the
            // quoted path.
            EXPECT_NE(log().find(std::string(row.reader) + ": Unable to open '" + path + "'\n"), std::string::npos)
                << row.reader;
        }
    }
}

TEST_F(ReadFailure, ReadersReadTheirSamplesWhole)
{
    // The same samples serve the out-of-memory test, so this shows that a failure there comes from
    // the countdown and not from the file.
    for (const ReaderRow& row : kReaders) {
        Layer layer;
        EXPECT_EQ(row.read(row.sample.string(), layer), kOk) << row.reader;
        ASSERT_GE(layer.numTracks(), 1) << row.reader;
        EXPECT_GT(layer.tracks[0].list.count(), 0) << row.reader;
    }
}

#ifdef MW_TEST_HOOKS
TEST_F(ReadFailure, RunningOutOfMemoryAnswersFailedWithThePlace)
{
    for (const ReaderRow& row : kReaders) {
        Layer layer;
        // Armed anew for each row, because the reader of the row before has used the countdown up.
        test_hooks::failReaderAllocationsAfter(5);
        EXPECT_EQ(row.read(row.sample.string(), layer), kFailed) << row.reader;
        const std::string line = log();
        const std::string expected = std::string(row.reader) + ": Out of memory reading '" + row.sample.string() + "'";
        const size_t at = line.find(expected);
        ASSERT_NE(at, std::string::npos) << row.reader << "\n" << line;
        // The place has to follow the closing quote at once. Only its wording is compared, not the
        // number after it, which depends on where the allocation failed.
        EXPECT_EQ(line.compare(at + expected.size(), std::strlen(row.place), row.place), 0) << line;
    }
}

TEST_F(ReadFailure, TheLayerStoreStaysAsItWasWhenAReaderRunsOutOfMemory)
{
    const std::string ride = (testing_support::kOutsideFixtures / "ride-with-sensors.gpx").string();
    const std::string fit = (testing_support::kFitFixtures / "ten-records-14-byte-header.fit").string();
    test_hooks::failReaderAllocationsAfter(3);
    EXPECT_EQ(AddLayer(ride, false, false, true), kFailed);
    EXPECT_TRUE(layers.empty());
    // Nothing disarms the hook in between, so this success relies on an armed failure striking
    // only once.
    ASSERT_EQ(AddLayer(fit, false, false, true), kOk);
    test_hooks::failReaderAllocationsAfter(3);
    EXPECT_EQ(AddLayer(ride, false, false, true), kFailed);
    // The failed read must neither add a layer nor disturb the FIT layer already there, whose path
    // and 10 points are checked next.
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].path, fit);
    EXPECT_EQ(layers[0].tracks[0].list.count(), 10);
}
#endif

} // namespace
