// The store against an independent reader and writer of its files (tile_index_tool.py, Python's
// struct), and the conversion of the older index format.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/port/safe_file.h"

#include "tests/support/source_tree.h"
#include "tests/terrakit/tiles/tile_store_support.h"

extern char** environ;

namespace terrakit::tile_store_test {
namespace {

using testing_support::readFile;

// The system's interpreter, which the project's set-up installs, before any other on the path.
const char* pythonProgram() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Runs the tool with python3 and answers what it printed; the exit status in `status`.
std::string runIndexTool(const std::vector<std::string>& args, int& status)
{
    std::vector<std::string> argv = {
        pythonProgram(), testing_support::sourcePath("tests/terrakit/tiles/tile_index_tool.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    // The spawn call wants an array of char pointers ending in null. They reach into argv's
    // strings, so argv must not change until the child is started.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    int out[2];
    // Set first, so that a failed pipe or spawn leaves a status that no caller takes for success.
    status = -1;
    // O_CLOEXEC closes both pipe ends in the child at exec, while the copy that adddup2 makes as
    // its standard output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The write end had to be closed before reading: while the parent held it, read would not
    // report the end of the output with 0.
    std::string text;
    char chunk[4096];
    // An interrupted read is tried again; another error ends the loop with what has arrived.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    if (spawned != 0)
        return {};
    // Waiting comes after the reading, because a child that fills the pipe would block and not
    // exit.
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child ended by a signal has no exit code and counts as -1.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class TileStoreInteropTest : public TileStoreTest {
protected:
    std::vector<std::string> tool(const std::vector<std::string>& args)
    {
        int status = -1;
        std::string text = runIndexTool(args, status);
        // A failure here is recorded but the test goes on, and a comparison of the lines can then
        // show what the tool did print.
        EXPECT_EQ(status, 0) << "python3 tile_index_tool.py failed";
        return linesOf(text);
    }
};

TEST_F(TileStoreInteropTest, AStoreWrittenByAnotherProgramIsRead)
{
    struct Tile {
        int32_t tileSet; // as the engine names it
        int32_t storedSet;
        int32_t x, y;
        uint8_t zone;
        size_t length;
    };
    // The second row tells the two ids apart: set 0 of the engine is stored as 9, so the tool
    // writes it as 9 and the store is asked for 0.
    const Tile tiles[] = {
        {15, 15, 5, -7, 3, 1000},
        {0, 9, -120000, 4500000, 33, 257},
        {2365, 2365, 7, 7, 0, 12},
        {15, 15, 6, -7, 3, 900000},
    };
    std::vector<std::string> args = {"write-store", dir.path()};
    for (const Tile& t : tiles)
        args.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.storedSet) + "," +
            std::to_string(t.zone) + "," + std::to_string(t.length));
    tool(args);

    ASSERT_TRUE(initIndexFile());
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.x);
        EXPECT_EQ(read(t.tileSet, t.x, t.y, t.zone), storedBlob(t.x, t.y, t.storedSet, t.zone, t.length));
    }
    // The 9 in the index is a stored id, so asking for 9 as an engine id must not find that tile.
    EXPECT_FALSE(isTileOnDisk(9, -120000, 4500000, 33));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(TileStoreInteropTest, AnotherProgramReadsTheIndexTheStoreWrote)
{
    ASSERT_TRUE(initIndexFile());
    ASSERT_EQ(store(15, 5, -7, 3, 1000), 1000);
    // With DXT1 on, the entry grows: store answers 50, yet the index below records 150 bytes, so
    // the next tile starts at 1000 + 150 = 1150.
    setUseDXT1(true);
    ASSERT_EQ(store(0, -2, 2, 0, 50), 50);
    setUseDXT1(false);
    ASSERT_EQ(store(2365, 300, 400, 0, 64), 64);
    // Invalidating overwrites x, y and zone with 255 but keeps the entry with its offset and
    // length, so the following tile goes to 1150 + 64 = 1214 and doesn't fill the gap.
    invalidateEntry(300, 400, 2365, 0);
    ASSERT_EQ(store(2365, 300, 401, 0, 64), 64);
    closeIndexFiles();

    const std::vector<std::string> expected = {
        "header INDEXV3",
        "5 -7 0 0 1000 15 3 000000 BEGIN_TILE_x=5_y=-7_z=3_s=15_____",
        "-2 2 0 1000 150 9 0 000000 DDS_BEGIN_TILE_x=-2_y=2_z=0_s=9_____",
        "255 255 0 1150 64 2365 255 000000 BEGIN_TILE_x=300_y=400_z=0_s=2365_____",
        "300 401 0 1214 64 2365 0 000000 BEGIN_TILE_x=300_y=401_z=0_s=2365_____",
    };
    EXPECT_EQ(tool({"dump-index", dir.path()}), expected);
}

// One old record per line of the table: type 103 in zone 2 is the third level of custom server
// 2 in the old numbering.
struct OldRecordCase {
    int32_t x, y;
    int type, zone;
    int32_t storedSet;
    int newZone;
    int32_t engineSet; // the id the engine asks for, which is stored as storedSet
};
// Where the old zone held a server's number, as in the first row, it becomes 0 in the new record,
// while types 5 and 100 keep their zones 11 and 7.
const OldRecordCase kOldRecords[] = {
    {10, 20, 103, 2, 115, 0, 115},
    {-4, 8, 5, 11, 5, 11, 8},
    {1, 1, 101, 0, 101, 0, 101},
    {2, 2, 106, 1, 106, 0, 106},
    {3, 3, 100, 7, 100, 7, 100},
};

std::string oldBlob(const OldRecordCase& c)
{
    std::string blob = "BEGIN TILE x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) + " ";
    // Padded to 64 bytes so that record i starts at 64 * i, the offset the converted index is
    // checked against.
    blob.resize(64, '#');
    return blob;
}

// An old index over a data file holding one 64-byte blob per record, and 5 bytes of a torn record.
void writeOldStore(const testing_support::TempDir& dir)
{
    std::vector<std::string> args = {"write-old-index", dir.file("MapIndex.dat")};
    std::string blobs;
    for (const OldRecordCase& c : kOldRecords) {
        // The offset is blobs.size() before the blob is added, so the first record reads
        // "10,20,0,0,64,103,2" and the second starts at 64.
        args.push_back(std::to_string(c.x) + "," + std::to_string(c.y) + ",0," + std::to_string(blobs.size()) + ",64," +
            std::to_string(c.type) + "," + std::to_string(c.zone));
        blobs += oldBlob(c);
    }
    int status = -1;
    runIndexTool(args, status);
    // A fatal assertion leaves just this helper; the calling test carries on.
    ASSERT_EQ(status, 0);
    testing_support::writeFile(dir.file("Maps0.dat"), blobs);
    testing_support::writeFile(dir.file("MapIndex.dat"), readFile(dir.file("MapIndex.dat")) + "\x01\x02\x03\x04\x05");
}

TEST_F(TileStoreInteropTest, AnOldIndexIsConvertedOnceWithABackupCopy)
{
    writeOldStore(dir);
    const std::string old = readFile(dir.file("MapIndex.dat"));
    ASSERT_EQ(old.substr(0, 7), "INDEX32");

    int wakes = 0;
    std::vector<std::string> shown;
    setIndexConversionProgress([&](const std::string& text) { shown.push_back(text); });
    ASSERT_TRUE(initIndexFile());
    // Opening succeeds without converting: the old index waits, and until it is converted its
    // tiles count as not on disk.
    EXPECT_TRUE(indexConvertPending());
    EXPECT_NE(log().find("initIndexFile: Old index file found, converting...\n"), std::string::npos);
    // A wake installed while the conversion waits is run at once.
    setIndexConversionWake([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(isTileOnDisk(115, 10, 20, 0));

    EXPECT_EQ(convertIndexFile(), 0);
    // Both callbacks hold references to this test's locals, so they are taken out before those go
    // out of scope.
    setIndexConversionWake(nullptr);
    setIndexConversionProgress(nullptr);
    EXPECT_FALSE(indexConvertPending());
    EXPECT_EQ(shown, (std::vector<std::string>{"Please wait while upgrading map index file to v3.", ""}));
    // The backup holds the whole records and leaves out the 5 torn bytes.
    EXPECT_EQ(readFile(dir.file("MapIndex.dat.back")), old.substr(0, old.size() - 5));

    std::vector<std::string> expected = {"header INDEXV3"};
    for (size_t i = 0; i < std::size(kOldRecords); ++i) {
        const OldRecordCase& c = kOldRecords[i];
        std::string header = oldBlob(c);
        std::replace(header.begin(), header.end(), ' ', '_');
        expected.push_back(std::to_string(c.x) + " " + std::to_string(c.y) + " 0 " + std::to_string(64 * i) + " 64 " +
            std::to_string(c.storedSet) + " " + std::to_string(c.newZone) + " 000000 " + header);
    }
    EXPECT_EQ(tool({"dump-index", dir.path()}), expected);

    // The store is open on the new index.
    for (const OldRecordCase& c : kOldRecords)
        EXPECT_EQ(read(c.engineSet, c.x, c.y, uint8_t(c.newZone)).size(), 64u) << c.type;
    EXPECT_NE(log().find("convertIndexFile: wrote 5 entries\n"), std::string::npos);
    // Asking again finds nothing left to convert.
    EXPECT_EQ(convertIndexFile(), 0);
    EXPECT_EQ(readFile(dir.file("MapIndex.dat.back")), old.substr(0, old.size() - 5));
}

TEST_F(TileStoreInteropTest, AConversionThatCannotWriteLeavesTheOldIndexInPlace)
{
    writeOldStore(dir);
    const std::string old = readFile(dir.file("MapIndex.dat"));
    std::vector<std::string> shown;
    setIndexConversionProgress([&](const std::string& text) { shown.push_back(text); });
    ASSERT_TRUE(initIndexFile());

    // The backup copy is written; the new index fails part way.
    port::SafeFileWriter::injectFailureAfterBytes(static_cast<long long>(old.size() - 5 + 10));
    // The allowance is the backup's size plus 10 bytes, so the failure falls in the new index.
    EXPECT_EQ(convertIndexFile(), -1);
    // The setting is static, so left on it could fail the later conversion and other writers too.
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    setIndexConversionProgress(nullptr);

    // Compared with its torn bytes included, which shows that the old file was not touched.
    EXPECT_EQ(readFile(dir.file("MapIndex.dat")), old);
    EXPECT_TRUE(indexConvertPending());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "convertIndexFile: Unable to write index entries (0/5)");
    EXPECT_NE(log().find("convertIndexFile: Unable to write index entries"), std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "MapIndex.dat, its backup and Maps0.dat, no temporary file";
    EXPECT_FALSE(isTileOnDisk(115, 10, 20, 0));

    // Once the disk has room the next request converts it.
    EXPECT_EQ(convertIndexFile(), 0);
    EXPECT_EQ(read(115, 10, 20, 0).size(), 64u);
}

} // namespace
} // namespace terrakit::tile_store_test
