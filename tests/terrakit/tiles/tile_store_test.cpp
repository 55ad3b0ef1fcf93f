/*
 * Drives the tile store's free functions against a real folder and checks both what lookups and
 * reads return and the raw bytes left on disk. A stored tile is a blob in a numbered data file
 * plus a 28-byte record in MapIndex.dat, and a lookup may find it in the sorted part of the index
 * or among the entries appended since. Tests close and open the store to move entries from one to
 * the other and to prove that a result comes from the files. The fixture gives one folder per
 * test, not per table row, so loops over rows close the store and then remove or rewrite its files
 * before the next initIndexFile().
 */
#include "terrakit/tiles/tile_store.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/without_permission_override.h"
#include "tests/terrakit/tiles/tile_store_support.h"

namespace terrakit::tile_store_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Compared for equality with the text the host recorded, so the wording and even the two spaces
// before "If not" count.
constexpr const char* kReadOnlyBoxText =
    "Couldn't open Maps.dat for writing. Switching to read-only mode and disabling map download.  If not running "
    "Mapwright from a CD-Rom or other read-only source, try deleting map*.dat to start anew.";

// The logical length: a file grown by resizeFile counts in full although it takes hardly any disk
// space.
uint64_t sizeOf(const std::string& path) { return std::filesystem::file_size(path); }

// Growing leaves a hole that reads as zeros. A failed assertion returns from this helper alone;
// the calling test goes on.
void resizeFile(const std::string& path, uint64_t size)
{
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

// The filler written over a torn record: x and y are -1 here, while an invalidated record carries
// 255 in both. They share zone 255, so code that skips records naming no tile can go by the zone.
RawRecord noTileRecord()
{
    RawRecord record;
    record.x = record.y = -1;
    record.zone = 255;
    return record;
}

// Expects the mark left by invalidation. A filler from noTileRecord() does not pass, since its x
// and y are -1.
void expectNamesNoTile(const RawRecord& record)
{
    EXPECT_EQ(record.x, 255);
    EXPECT_EQ(record.y, 255);
    EXPECT_EQ(record.zone, 255);
}

// Tries a real open because permission bits do not bind a privileged user. Without O_CREAT a
// missing file gives false and is not created.
bool openableForWriting(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// A lower file-size limit for this process, with SIGXFSZ ignored, so that a write crossing it
// is cut short and the next one fails: a disk that fills up in the middle of a write.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so the log and both store files are under it while
    // the object lives. With the limit 10 bytes past the end of a file, a 28-byte write puts down
    // 10 bytes and the attempt to write the other 18 fails with EFBIG.
    explicit FileSizeLimit(uint64_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Done before the limit drops: by default SIGXFSZ ends the process, and the test with it,
        // instead of letting the write return an error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit goes down. An unprivileged process could not raise a lowered hard
        // limit again, and the destructor has to restore the old value.
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undone in reverse: the limit is back before the signal regains its old action, so no write
    // meets both the low limit and a deadly signal.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another object's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(TileStoreTest, AFreshFolderGetsAHeaderOnlyIndexAndAnEmptyDataFileZero)
{
    ASSERT_TRUE(initIndexFile());
    EXPECT_EQ(indexBytes(), "INDEXV3");
    ASSERT_TRUE(std::filesystem::exists(dir.file("Maps0.dat")));
    EXPECT_EQ(sizeOf(dir.file("Maps0.dat")), 0u);
    EXPECT_FALSE(readOnlyStore());
    EXPECT_FALSE(isTileOnDisk(15, 1, 2, 0));
    EXPECT_TRUE(host.boxes.empty());
}

// Three bytes are fewer than the 7 of the header. The file must be neither taken for an older
// index to convert nor appended to: with "IND" left in front, records would not start at byte 7
// and the tile stored here would be lost on reopening.
TEST_F(TileStoreTest, AnIndexCutShortInsideItsHeaderStartsAgainEmpty)
{
    writeFile(dir.file("MapIndex.dat"), "IND");
    writeFile(dir.file("Maps0.dat"), "");
    ASSERT_TRUE(initIndexFile());
    EXPECT_FALSE(indexConvertPending());
    EXPECT_EQ(indexBytes(), "INDEXV3");
    ASSERT_EQ(store(15, 1, 2, 0, 64), 64);
    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    EXPECT_EQ(read(15, 1, 2, 0).size(), 64u);
}

struct BlobCase {
    const char* name;
    bool dxt1;
    int32_t tileSet;
    size_t payloadBytes;
    std::string start; // the stored blob's first bytes
    size_t storedBytes;
    int32_t storedTileSet;
};

// Checks one tile in three places: through the store, as the whole of Maps0.dat and as the fields
// of its index record, then reads it again after a reopening.
TEST_F(TileStoreTest, AppendedTilesAreStoredWithTheirHeaderAndReadBack)
{
    // The starts that hold a zero byte need an explicit length, as a plain literal would end at
    // it. With DXT1 on, the 37 characters of text and 63 zeros make a block of 100 bytes, so 1000
    // bytes of payload are stored as 1100. With it off the size stays 1000, and the 33 characters
    // and their zero replace the first 34 bytes.
    const std::vector<BlobCase> cases = {
        {"dxt1 header block before the payload", true, 15, 1000,
            std::string("DDS BEGIN TILE x=5 y=-7 z=3 s=15     ") + std::string(63, '\0'), 1100, 15},
        {"header and its zero over the payload", false, 15, 1000,
            std::string("BEGIN TILE x=5 y=-7 z=3 s=15     \0", 34), 1000, 15},
        {"header names the remapped tile set", false, 0, 1000, std::string("BEGIN TILE x=5 y=-7 z=3 s=9     \0", 33),
            1000, 9},
        {"payload shorter than the header", false, 15, 10, "BEGIN TILE", 10, 15},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.name);
        closeIndexFiles();
        std::filesystem::remove(dir.file("MapIndex.dat"));
        std::filesystem::remove(dir.file("Maps0.dat"));
        setUseDXT1(c.dxt1);
        ASSERT_TRUE(initIndexFile());

        std::vector<uint8_t> payload = tilePayload(5, -7, c.storedTileSet, 3, c.payloadBytes);
        // The return value is the number of payload bytes taken, not of bytes stored: 1000 in the
        // DXT1 case, although the record's size is 1100.
        ASSERT_EQ(appendTile(c.tileSet, 5, -7, 3, payload.data(), payload.size()), int(c.payloadBytes));
        std::vector<uint8_t> expected = bytesOf(c.start);
        // With DXT1 on the whole payload follows the block. With it off the payload resumes where
        // the header ended, at byte 34 in the second case; for the 10-byte payload that is its
        // end, so nothing is added.
        expected.insert(expected.end(), payload.begin() + (c.dxt1 ? 0 : std::ptrdiff_t(c.start.size())), payload.end());
        ASSERT_EQ(expected.size(), c.storedBytes);

        EXPECT_EQ(read(c.tileSet, 5, -7, 3), expected);
        EXPECT_EQ(bytesOf(readFile(dir.file("Maps0.dat"))), expected);
        const std::vector<RawRecord> records = indexRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].x, 5);
        EXPECT_EQ(records[0].y, -7);
        EXPECT_EQ(records[0].fileNumber, 0);
        EXPECT_EQ(records[0].offset, 0u);
        EXPECT_EQ(records[0].size, c.storedBytes);
        EXPECT_EQ(records[0].storedTileSet, c.storedTileSet);
        EXPECT_EQ(records[0].zone, 3);
        // The three bytes after the zone are part of the record on disk and must be written as
        // zeros, not as whatever memory held.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].padding), 3), std::string(3, '\0'));

        closeIndexFiles();
        ASSERT_TRUE(initIndexFile());
        EXPECT_EQ(read(c.tileSet, 5, -7, 3), expected);
    }
}

// Three tiles go through a reopening into the sorted part, and two are appended afterwards and
// stay new entries, so one table exercises both searches.
TEST_F(TileStoreTest, LookupsSearchTheSortedPartAndTheNewEntriesWithTheRemappedTileSet)
{
    ASSERT_TRUE(initIndexFile());
    ASSERT_EQ(store(15, 10, 20, 0, 300), 300);
    ASSERT_EQ(store(0, -3, 4, 12, 300), 300); // kept as tile set 9
    ASSERT_EQ(store(2365, 100, -100, 0, 300), 300);
    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    ASSERT_EQ(store(15, 10, 21, 0, 300), 300);
    // Same x, y and zone as the tile of set 0 above; only the stored numbers, 9 and 6, tell the
    // two apart. A lookup of set 0 must find the first and one of set 9 the second, while one of
    // set 6 must miss, because 6 is itself remapped before the search.
    ASSERT_EQ(store(9, -3, 4, 12, 300), 300); // kept as tile set 6

    struct Row {
        const char* name;
        int32_t tileSet, x, y;
        uint8_t zone;
        bool stored;
    };
    const Row rows[] = {
        {"sorted part", 15, 10, 20, 0, true},
        {"sorted part, remapped set", 0, -3, 4, 12, true},
        {"sorted part, template set", 2365, 100, -100, 0, true},
        {"new entry", 15, 10, 21, 0, true},
        {"new entry, remapped set", 9, -3, 4, 12, true},
        {"other zone", 15, 10, 20, 1, false},
        {"other column", 15, 11, 20, 0, false},
        {"other row", 15, 10, 22, 0, false},
        {"other tile set", 16, 10, 20, 0, false},
        {"set whose stored number is another's", 6, -3, 4, 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isTileOnDisk(row.tileSet, row.x, row.y, row.zone), row.stored);
        const std::vector<uint8_t> blob = read(row.tileSet, row.x, row.y, row.zone);
        if (row.stored) {
            // The blob's text and its byte pattern both depend on the stored tile set, so
            // returning the other tile at the same position would fail here.
            EXPECT_EQ(blob, storedBlob(row.x, row.y, tileSetRemap[size_t(row.tileSet)], row.zone, 300));
        } else {
            EXPECT_TRUE(blob.empty());
        }
    }
}

// Keys in an order far from the sorted one.
std::vector<std::array<int32_t, 2>> scrambledKeys(int count)
{
    // For a count of 1500 the factor 7919 shares no divisor with it, so x takes each value from
    // -750 to 749 once and no key repeats; y runs from 0 to 16. Key 0 is (-750, 0) and key 1 is
    // (-331, 14). A count divisible by 7919 would give the same x throughout.
    std::vector<std::array<int32_t, 2>> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({(i * 7919) % count - count / 2, (i * 31) % 17});
    return keys;
}

// The merge after tile 600 leaves 601 entries sorted and the other 899 new, so the lookups below
// must cover both. The point of the rest is that sorting the entries in memory must not lose track
// of where each record lies in the file.
TEST_F(TileStoreTest, MergedEntriesAreFoundAndKeepTheirOwnRecords)
{
    ASSERT_TRUE(initIndexFile());
    const auto keys = scrambledKeys(1500);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(store(20, keys[i][0], keys[i][1], 0, 40), 40);
        if (i == 600)
            mergeNewEntries();
    }
    for (const auto& key : keys)
        ASSERT_TRUE(isTileOnDisk(20, key[0], key[1], 0)) << key[0] << "," << key[1];
    // Just outside the keys in use: y ends at 16 and x starts at -750.
    EXPECT_FALSE(isTileOnDisk(20, 0, 17, 0));
    EXPECT_FALSE(isTileOnDisk(20, -751, 0, 0));
    mergeNewEntries();
    EXPECT_NE(log().find("Time to sort index file: "), std::string::npos);

    // Every record stays where it was appended: the invalidated one is the one rewritten.
    invalidateEntry(keys[700][0], keys[700][1], 20, 0);
    // The file keeps the order of appending, so record i belongs to key i. Key 700 is (50, 8), far
    // from position 700 in sorted order; an invalidation that took the sorted position for the
    // file position would overwrite another tile's record.
    const std::vector<RawRecord> records = indexRecords();
    ASSERT_EQ(records.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 700) {
            expectNamesNoTile(records[i]);
        } else {
            ASSERT_EQ(records[i].x, keys[i][0]) << i;
            ASSERT_EQ(records[i].y, keys[i][1]) << i;
        }
    }
    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(read(20, keys[i][0], keys[i][1], 0).size(), i == 700 ? 0u : 40u) << i;
}

// A record left incomplete at the end is overwritten and filled up to 28 bytes, not cut off. Three
// records and 10 stray bytes make 101 bytes, and the repair brings the file to 119, which is 7 + 4
// * 28, so the next record starts on a boundary.
TEST_F(TileStoreTest, ATornLastRecordBecomesAFillerAndLaterRecordsStayInStep)
{
    ASSERT_TRUE(initIndexFile());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(store(15, i, 0, 0, 500), 500);
    closeIndexFiles();
    const std::string whole = indexBytes();
    ASSERT_EQ(whole.size(), kHeaderBytes + 28 * 3);
    writeFile(dir.file("MapIndex.dat"), whole + std::string(10, '\x5A'));

    ASSERT_TRUE(initIndexFile());
    const std::string repaired = indexBytes();
    ASSERT_EQ(repaired.size(), kHeaderBytes + 28 * 4);
    EXPECT_EQ(repaired.substr(0, whole.size()), whole);
    // With an empty header rawIndex gives the bare 28 bytes of the filler, so a stray 0x5A that
    // survived the repair would show.
    EXPECT_EQ(repaired.substr(whole.size()), rawIndex({noTileRecord()}, ""));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(15, i, 0, 0).size(), 500u) << i;

    // Appended after the filler, merged, then invalidated: its own record is the one rewritten.
    ASSERT_EQ(store(15, 9, 9, 0, 500), 500);
    mergeNewEntries();
    invalidateEntry(9, 9, 15, 0);
    // Slot 3 is the filler, so the tile appended after it is record 4. Its offset is 1500, after
    // three blobs of 500 bytes: the filler takes a place in the index but no room in the data
    // file. A position count that left the filler out would rewrite slot 3 instead.
    const std::vector<RawRecord> records = indexRecords();
    ASSERT_EQ(records.size(), 5u);
    expectNamesNoTile(records[4]);
    EXPECT_EQ(records[4].offset, 1500u);
    EXPECT_EQ(indexBytes().substr(0, repaired.size()), repaired);

    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    EXPECT_FALSE(isTileOnDisk(15, 9, 9, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(isTileOnDisk(15, i, 0, 0)) << i;
}

// Invalidation overwrites x, y and zone in place. File number, offset, size and tile set stay, the
// blob's bytes stay in the data file, and the neighbouring records are compared byte for byte,
// padding included.
TEST_F(TileStoreTest, AnInvalidatedTileIsForgottenAndItsRecordNamesNoTile)
{
    for (bool fromSortedPart : {true, false}) {
        SCOPED_TRACE(fromSortedPart ? "in the sorted part" : "among the new entries");
        closeIndexFiles();
        std::filesystem::remove(dir.file("MapIndex.dat"));
        std::filesystem::remove(dir.file("Maps0.dat"));
        ASSERT_TRUE(initIndexFile());
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(store(15, i, 7, 2, 200), 200);
        if (fromSortedPart) {
            closeIndexFiles();
            ASSERT_TRUE(initIndexFile());
        }
        const std::vector<RawRecord> before = indexRecords();
        const std::string blobs = readFile(dir.file("Maps0.dat"));

        invalidateEntry(1, 7, 15, 2);
        EXPECT_FALSE(isTileOnDisk(15, 1, 7, 2));
        EXPECT_TRUE(read(15, 1, 7, 2).empty());
        const std::vector<RawRecord> after = indexRecords();
        ASSERT_EQ(after.size(), 3u);
        expectNamesNoTile(after[1]);
        EXPECT_EQ(after[1].fileNumber, before[1].fileNumber);
        EXPECT_EQ(after[1].offset, before[1].offset);
        EXPECT_EQ(after[1].size, before[1].size);
        EXPECT_EQ(after[1].storedTileSet, before[1].storedTileSet);
        EXPECT_EQ(std::memcmp(&after[0], &before[0], sizeof(RawRecord)), 0);
        EXPECT_EQ(std::memcmp(&after[2], &before[2], sizeof(RawRecord)), 0);
        EXPECT_EQ(readFile(dir.file("Maps0.dat")), blobs);
        EXPECT_EQ(read(15, 0, 7, 2).size(), 200u);
        EXPECT_EQ(read(15, 2, 7, 2).size(), 200u);

        closeIndexFiles();
        ASSERT_TRUE(initIndexFile());
        EXPECT_FALSE(isTileOnDisk(15, 1, 7, 2));
        // The key is free again: storing it once more succeeds and the new copy is the one read
        // back.
        ASSERT_EQ(store(15, 1, 7, 2, 200), 200);
        EXPECT_EQ(read(15, 1, 7, 2).size(), 200u);
    }
}

TEST_F(TileStoreTest, TheMissingListKeepsKeysAsGiven)
{
    // markTileMissing, isTileMissing and invalidateEntry take x, y, tile set, zone, while
    // isTileOnDisk, appendTile and the fixture's helpers take the tile set first. All are
    // integers, so the compiler does not catch a swap.
    markTileMissing(40, -40, 0, 5);
    markTileMissing(41, -40, 2300, 0);
    struct Row {
        const char* name;
        int32_t x, y, tileSet;
        uint8_t zone;
        bool missing;
    };
    // Set 0 is stored as 9, yet a tile marked under 0 must not be reported missing under 9: this
    // list, unlike the index, compares the number the caller gave.
    const Row rows[] = {
        {"marked", 40, -40, 0, 5, true},
        {"marked template tile", 41, -40, 2300, 0, true},
        {"tile set not remapped", 40, -40, 9, 5, false},
        {"other zone", 40, -40, 0, 6, false},
        {"other column", 41, -40, 0, 5, false},
        {"other row", 40, -41, 0, 5, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isTileMissing(row.x, row.y, row.tileSet, row.zone), row.missing) << row.name;
    EXPECT_FALSE(isTileOnDisk(0, 40, -40, 5));
}

TEST_F(TileStoreTest, AStoreThatCannotBeWrittenServesItsTilesAndStoresNothing)
{
    // Either file being unwritable is enough to make the whole store read-only, so each is locked
    // in turn while the other stays writable.
    for (const char* lockedFile : {"MapIndex.dat", "Maps0.dat"}) {
        SCOPED_TRACE(lockedFile);
        closeIndexFiles();
        std::filesystem::remove(dir.file("MapIndex.dat"));
        std::filesystem::remove(dir.file("Maps0.dat"));
        host.boxes.clear();
        ASSERT_TRUE(initIndexFile());
        ASSERT_EQ(store(15, 3, 3, 0, 400), 400);
        closeIndexFiles();
        ASSERT_EQ(::chmod(dir.file(lockedFile).c_str(), 0444), 0);
        const std::string index = indexBytes();
        const std::string blobs = readFile(dir.file("Maps0.dat"));
        // The fixture's counter runs on through the rows, so the later check compares against this
        // value and not against zero.
        const int failuresBefore = postedDownloadFailures();

        testing_support::WithoutPermissionOverride unprivileged;
        // If the open still succeeds, the store would open for writing too and the expectations
        // below would say nothing about it.
        if (openableForWriting(dir.file(lockedFile)))
            GTEST_SKIP() << "this user writes files whatever their permissions say";
        ASSERT_TRUE(initIndexFile());
        EXPECT_TRUE(readOnlyStore());
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, kReadOnlyBoxText);
        EXPECT_EQ(host.boxes[0].title, "Mapwright");
        EXPECT_EQ(host.boxes[0].style, unsigned(MB_ICONERROR));
        EXPECT_EQ(postedDownloadFailures(), failuresBefore + 1);

        EXPECT_EQ(read(15, 3, 3, 0).size(), 400u);
        EXPECT_EQ(store(15, 4, 4, 0, 400), -1) << "a tile the store cannot keep is no success";
        EXPECT_FALSE(isTileOnDisk(15, 4, 4, 0));
        // In a read-only store the entry is dropped from memory alone: the lookup misses at once,
        // while the index file compared below keeps its old bytes.
        invalidateEntry(3, 3, 15, 0);
        EXPECT_FALSE(isTileOnDisk(15, 3, 3, 0));
        EXPECT_EQ(indexBytes(), index);
        EXPECT_EQ(readFile(dir.file("Maps0.dat")), blobs);
        closeIndexFiles();
        ::chmod(dir.file(lockedFile).c_str(), 0644);
    }
}

TEST_F(TileStoreTest, ADataFileBeyondItsSizeLimitGetsNoMoreTiles)
{
    struct Row {
        const char* name;
        uint64_t dataFileBytes;
        int32_t firstFile;
        uint64_t firstOffset;
        uint64_t secondOffset; // the second tile always goes to file 1
    };
    // The size is compared before a tile is appended, and a file at exactly 655360000 bytes still
    // takes one. In the first row tile one lands at that offset in file 0, which is then 655360600
    // bytes long, so tile two opens file 1 at offset 0. In the second row both go to file 1, at 0
    // and 600.
    const Row rows[] = {
        {"at the limit: one more tile, then the next file", 655360000, 0, 655360000, 0},
        {"just past the limit", 655360001, 1, 0, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        closeIndexFiles();
        std::filesystem::remove(dir.file("MapIndex.dat"));
        // The previous row left tiles in this file, which would shift the offsets expected here.
        std::filesystem::remove(dir.file("Maps1.dat"));
        writeFile(dir.file("Maps0.dat"), "");
        ASSERT_TRUE(initIndexFile());
        closeIndexFiles();
        resizeFile(dir.file("Maps0.dat"), row.dataFileBytes); // sparse: no disk space taken
        ASSERT_TRUE(initIndexFile());

        ASSERT_EQ(store(15, 8, 8, 0, 600), 600);
        ASSERT_EQ(store(15, 9, 8, 0, 600), 600);
        const std::vector<RawRecord> records = indexRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].fileNumber, row.firstFile);
        EXPECT_EQ(records[0].offset, row.firstOffset);
        EXPECT_EQ(records[1].fileNumber, 1);
        EXPECT_EQ(records[1].offset, row.secondOffset);
        EXPECT_EQ(sizeOf(dir.file("Maps1.dat")), row.secondOffset + 600);
        closeIndexFiles();
        ASSERT_TRUE(initIndexFile());
        for (int32_t x : {8, 9})
            EXPECT_EQ(read(15, x, 8, 0), storedBlob(x, 8, 15, 0, 600)) << x;
    }
}

TEST_F(TileStoreTest, ABadEntryCountsAsNotStoredAndIsInvalidated)
{
    struct Row {
        const char* name;
        void (*spoil)(RawRecord& record, uint64_t dataFileBytes);
        uint64_t growDataFileTo; // 0: leave it
        // True when isTileOnDisk already refuses the entry by its numbers and the file's size;
        // false when the numbers are plausible and only reading the blob shows that it is not this
        // tile's.
        bool seenByLookup;
    };
    // Two tiles of 500 bytes make a data file of 1000. Offset 1010 starts past its end, and offset
    // 900 would run to 1400. Growing the file to 2000000 bytes lets a blob of 900101 bytes at
    // offset 500 fit, so only its size can condemn it. Offset 0 leads to the header of tile x=0,
    // and offset 100 into the middle of that tile's blob.
    const Row rows[] = {
        {"offset past the end of its file", [](RawRecord& r, uint64_t end) { r.offset = uint32_t(end + 10); }, 0, true},
        {"blob running past the end", [](RawRecord& r, uint64_t end) { r.offset = uint32_t(end - 100); }, 0, true},
        {"file number past the data files", [](RawRecord& r, uint64_t) { r.fileNumber = 1000; }, 0, true},
        {"negative file number", [](RawRecord& r, uint64_t) { r.fileNumber = -1; }, 0, true},
        {"size zero", [](RawRecord& r, uint64_t) { r.size = 0; }, 0, true},
        {"size beyond any tile", [](RawRecord& r, uint64_t) { r.size = 900101; }, 2000000, true},
        {"blob of another tile", [](RawRecord& r, uint64_t) { r.offset = 0; }, 0, false},
        {"bytes that are no blob's start", [](RawRecord& r, uint64_t) { r.offset = 100; }, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        closeIndexFiles();
        std::filesystem::remove(dir.file("MapIndex.dat"));
        std::filesystem::remove(dir.file("Maps0.dat"));
        ASSERT_TRUE(initIndexFile());
        ASSERT_EQ(store(15, 0, 5, 0, 500), 500);
        ASSERT_EQ(store(15, 1, 5, 0, 500), 500);
        closeIndexFiles();
        std::vector<RawRecord> records = indexRecords();
        row.spoil(records[1], sizeOf(dir.file("Maps0.dat")));
        writeFile(dir.file("MapIndex.dat"), rawIndex(records));
        if (row.growDataFileTo)
            resizeFile(dir.file("Maps0.dat"), row.growDataFileTo);

        ASSERT_TRUE(initIndexFile());
        EXPECT_EQ(isTileOnDisk(15, 1, 5, 0), !row.seenByLookup);
        // Whichever check catches it, after this read the entry must be gone from lookups and its
        // record marked in the file, with the other tile still readable and no box shown.
        EXPECT_TRUE(read(15, 1, 5, 0).empty());
        EXPECT_FALSE(isTileOnDisk(15, 1, 5, 0));
        expectNamesNoTile(indexRecords()[1]);
        EXPECT_EQ(read(15, 0, 5, 0).size(), 500u);
        EXPECT_NE(log().find("Bad index entry for tile x=1 y=5"), std::string::npos);
        EXPECT_TRUE(host.boxes.empty());
    }
}

TEST_F(TileStoreTest, AWriteCutShortLeavesNoTornRecordAndTheNextTileLandsInStep)
{
    struct Row {
        const char* name;
        size_t fillerRecords;   // makes the index the larger file
        uint64_t dataFileBytes; // makes the data file the larger one
        bool indexWriteCut;     // else the blob write is cut
        const char* box;
        const char* logLine;
    };
    // The size limit covers both files, so the one whose write is to fail must be the larger. With
    // 1000 fillers the index is 28035 bytes after the first tile and the limit 28045, far above
    // the data file's 600. In the second row the data file reaches 60300 and the limit 60310,
    // while the index has 35 bytes.
    const Row rows[] = {
        {"index record cut", 1000, 0, true, "Fatal Error: Couldn't write to MapIndex.dat, disk full?",
            "Unable to write to MapIndex.dat!\n"},
        {"blob cut", 0, 60000, false, "Fatal Error: Couldn't write to Maps.dat, disk full?",
            "Unable to write to Maps.dat!\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        closeIndexFiles();
        host.boxes.clear();
        // The user switched downloading on again after the last row's failure.
        downloadState().gaveUp = false;
        writeFile(dir.file("MapIndex.dat"), rawIndex(std::vector<RawRecord>(row.fillerRecords, noTileRecord())));
        writeFile(dir.file("Maps0.dat"), "");
        resizeFile(dir.file("Maps0.dat"), row.dataFileBytes);
        ASSERT_TRUE(initIndexFile());
        ASSERT_EQ(store(15, 1, 1, 0, 300), 300);
        const uint64_t indexBefore = sizeOf(dir.file("MapIndex.dat"));
        const uint64_t dataBefore = sizeOf(dir.file("Maps0.dat"));
        const int failuresBefore = postedDownloadFailures();
        {
            // Leaves room for 10 bytes of the 28-byte record or of the 300-byte blob, so the write
            // starts and then fails. The limit ends with this block, before the next tile is
            // stored.
            FileSizeLimit limit((row.indexWriteCut ? indexBefore : dataBefore) + 10);
            EXPECT_EQ(store(15, 2, 2, 0, 300), -1);
        }
        EXPECT_EQ(sizeOf(dir.file("MapIndex.dat")), indexBefore);
        // Checked only for a cut blob. When the record is the one cut, the test makes no demand on
        // the length of the data file.
        if (!row.indexWriteCut) {
            EXPECT_EQ(sizeOf(dir.file("Maps0.dat")), dataBefore);
        }
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, row.box);
        EXPECT_EQ(host.boxes[0].style, unsigned(MB_ICONERROR));
        EXPECT_EQ(postedDownloadFailures(), failuresBefore + 1);
        EXPECT_NE(log().find(row.logLine), std::string::npos);
        EXPECT_FALSE(isTileOnDisk(15, 2, 2, 0));

        // Stored without reopening, so the running store itself must have put its write position
        // back; the reopening further down then proves that the files agree.
        ASSERT_EQ(store(15, 3, 3, 0, 300), 300);
        closeIndexFiles();
        const std::vector<RawRecord> records = indexRecords();
        // The fillers and tiles 1 and 3: the failed tile 2 leaves no record behind, not even a
        // filler.
        ASSERT_EQ(records.size(), row.fillerRecords + 2);
        EXPECT_EQ(records.back().x, 3);
        ASSERT_TRUE(initIndexFile());
        EXPECT_FALSE(isTileOnDisk(15, 2, 2, 0));
        for (int32_t i : {1, 3})
            EXPECT_EQ(read(15, i, i, 0), storedBlob(i, i, 15, 0, 300)) << i;
    }
}

} // namespace
} // namespace terrakit::tile_store_test

namespace terrakit::tile_store_test {
namespace {

// Dropping whole tile sets reaches tiles merged into the sorted index and tiles appended since,
// and the drop lasts across a reopening.
TEST_F(TileStoreTest, DroppingTileSetsInvalidatesOnlyTheirTiles)
{
    // Sets 2039 and 2060 lie just outside the range and 2040 and 2059 on its ends, so an
    // off-by-one at either end shows.
    ASSERT_TRUE(initIndexFile());
    for (int32_t set : {2039, 2040, 2059, 2060})
        ASSERT_EQ(store(set, 1, 2, 0, 64), 64);
    mergeNewEntries();
    ASSERT_EQ(store(2045, 3, 4, 0, 64), 64);
    // Both ends belong to the range. The three are 2040 and 2059 from the sorted part and 2045
    // from the new entries; the second call finds nothing left to count.
    EXPECT_EQ(invalidateTileSets(2040, 2059), 3u);
    EXPECT_EQ(invalidateTileSets(2040, 2059), 0u) << "already gone";
    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    EXPECT_TRUE(isTileOnDisk(2039, 1, 2, 0));
    EXPECT_FALSE(isTileOnDisk(2040, 1, 2, 0));
    EXPECT_FALSE(isTileOnDisk(2045, 3, 4, 0));
    EXPECT_FALSE(isTileOnDisk(2059, 1, 2, 0));
    EXPECT_TRUE(isTileOnDisk(2060, 1, 2, 0));
}

} // namespace
} // namespace terrakit::tile_store_test
