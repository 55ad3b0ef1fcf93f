// A process killed while it appends tiles: the store it leaves opens with every tile whose append
// returned readable and nothing misplaced. The child is this test program itself, started with a
// filter for its one case; it reports each append through a pipe, and the parent kills it after
// enough reports, wherever it is then.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_test.h"
#include "tests/terrakit/tiles/tile_store_support.h"

namespace terrakit::tile_store_test {
namespace {

constexpr const char* kKillFolderVariable = "MW_TILE_STORE_KILL_FOLDER";
constexpr int kReportFd = 3;
constexpr uint32_t kReportsBeforeKill = 400;
constexpr int32_t kKillTileSet = 15;

struct KillTile {
    int32_t x, y;
    uint8_t zone;
    size_t length;
};

// The n-th tile the child appends: keys spread over rows, and sizes that differ.
KillTile killTile(uint32_t n)
{
    return {int32_t(n % 97) - 40, int32_t(n / 97), uint8_t(n % 3), 200 + (n * 7919) % 3000};
}

class TileStoreKillTest : public TileStoreTest { };

TEST_F(TileStoreKillTest, ChildAppendsUntilKilled)
{
    const char* folder = std::getenv(kKillFolderVariable);
    if (!folder)
        GTEST_SKIP() << "runs only as the child of AKilledAppendLosesNoWholeTileAndMisplacesNone";
    // Killed, this process never tears down: it leaves no folders of its own behind.
    std::filesystem::remove_all(dir.path());
    std::filesystem::remove_all(logDir.path());
    setMapDataDir(folder);
    ASSERT_TRUE(initIndexFile());
    for (uint32_t n = 0;; ++n) {
        const KillTile t = killTile(n);
        const std::vector<uint8_t> payload = tilePayload(t.x, t.y, kKillTileSet, t.zone, t.length);
        ASSERT_EQ(appendTile(kKillTileSet, t.x, t.y, t.zone, payload.data(), payload.size()), int(t.length));
        if (n % 150 == 149)
            mergeNewEntries();
        if (::write(kReportFd, &n, sizeof n) != ssize_t(sizeof n))
            return; // the parent has gone
    }
}

pid_t startAppendingChild(const std::string& folder, int reportFd)
{
    return testing_support::startThisProgramForOneCase(
        "TileStoreKillTest.ChildAppendsUntilKilled", kKillFolderVariable, folder, reportFd, kReportFd);
}

// Reads reports until `until` have come or the pipe ends; the number of the last one, or -1.
int64_t readReports(int fd, uint32_t until, uint32_t& count)
{
    int64_t last = -1;
    uint32_t n = 0;
    size_t have = 0;
    while (count < until) {
        ssize_t got = ::read(fd, reinterpret_cast<char*>(&n) + have, sizeof n - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += size_t(got);
        if (have == sizeof n) {
            last = n;
            ++count;
            have = 0;
        }
    }
    return last;
}

TEST_F(TileStoreKillTest, AKilledAppendLosesNoWholeTileAndMisplacesNone)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t child = startAppendingChild(dir.path(), pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_GT(child, 0);

    uint32_t reports = 0;
    int64_t lastReported = readReports(pipeFds[0], kReportsBeforeKill, reports);
    const uint32_t reportsBeforeKill = reports;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Appends reported after the kill was decided count as well.
    const int64_t later = readReports(pipeFds[0], UINT32_MAX, reports);
    ::close(pipeFds[0]);
    ASSERT_EQ(reportsBeforeKill, kReportsBeforeKill) << "the child stopped on its own";
    if (later >= 0)
        lastReported = later;
    ASSERT_EQ(int64_t(reports), lastReported + 1);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    ASSERT_TRUE(initIndexFile());
    EXPECT_FALSE(readOnlyStore());
    EXPECT_EQ(indexBytes().size() % 28, 7u) << "every record whole";
    // Every reported tile reads back as stored; the one in flight is either whole or absent.
    for (uint32_t n = 0; n <= uint32_t(lastReported) + 1; ++n) {
        const KillTile t = killTile(n);
        const std::vector<uint8_t> expected = storedBlob(t.x, t.y, kKillTileSet, t.zone, t.length);
        const std::vector<uint8_t> blob = read(kKillTileSet, t.x, t.y, t.zone);
        if (n == uint32_t(lastReported) + 1 && blob.empty())
            continue;
        ASSERT_EQ(blob, expected) << "tile " << n << " of " << lastReported;
    }
    for (const RawRecord& record : indexRecords()) {
        if (record.zone != 255) {
            ASSERT_LE(uint32_t(record.y * 97 + record.x + 40), uint32_t(lastReported) + 1);
        }
    }
    // And the store appends in step after it.
    ASSERT_EQ(store(kKillTileSet, 1000, 1000, 0, 77), 77);
    closeIndexFiles();
    ASSERT_TRUE(initIndexFile());
    EXPECT_EQ(read(kKillTileSet, 1000, 1000, 0).size(), 77u);
}

} // namespace
} // namespace terrakit::tile_store_test
