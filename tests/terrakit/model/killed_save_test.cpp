// A save killed on its way keeps the old file and leaves its hidden copy beside it. The copy goes
// at the next save of that file and when a run opens a file of its folder; names that only look
// like such a copy, a copy a live save holds and a link in a copy's name stay. The killed save is
// this test program itself, started with a filter for its one case, killed in the middle of
// writing the file by the save's own seam.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"

#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"

namespace terrakit {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr const char* kKilledSaveVariable = "MW_KILLED_SAVE_FILE";
// Past the writer's first 64 KiB, which reach the copy, and before the file's end.
constexpr long long kBytesBeforeKill = 100000;
constexpr int kTrackPoints = 4000;

std::string rideGpx()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
                       "<trk><name>Ride</name><trkseg>\n";
    for (int i = 0; i < kTrackPoints; ++i)
        text += "<trkpt lat=\"47." + std::to_string(100000 + i) + "\" lon=\"8." + std::to_string(200000 + i) +
            "\"><ele>" + std::to_string(400 + i % 50) + "</ele><time>2021-06-01T10:" + std::to_string(10 + i / 600) +
            ":" + std::to_string(10 + i / 10 % 50) + "Z</time></trkpt>\n";
    return text + "</trkseg></trk>\n</gpx>\n";
}

void killThisProcess() { ::raise(SIGKILL); }

TEST(KilledSave, ChildSavesUntilKilled)
{
    const char* path = std::getenv(kKilledSaveVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of AKilledSavesCopyGoesAndNothingElse";
    ASSERT_EQ(AddLayer(path, false, false, true), 0);
    port::SafeFileWriter::injectFailureAfterBytes(kBytesBeforeKill, killThisProcess);
    writeLayerFile(path, "");
    ADD_FAILURE() << "the save ended before the kill";
}

// Runs the child on the file and answers how it ended.
int saveKilledInChild(const std::string& path)
{
    const pid_t pid =
        testing_support::startThisProgramForOneCase("KilledSave.ChildSavesUntilKilled", kKilledSaveVariable, path);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The copies of ride.gpx that saves made, the names the test planted left out.
std::vector<std::string> savesCopiesOfRide(const std::string& folder, const std::set<std::string>& planted)
{
    std::vector<std::string> copies;
    for (const std::string& name : namesIn(folder))
        if (name.rfind(".ride.gpx.tmp-", 0) == 0 && !planted.count(name))
            copies.push_back(name);
    return copies;
}

TEST(KilledSave, AKilledSavesCopyGoesAndNothingElse)
{
    struct Case {
        const char* name;
        bool atNextSave; // else when a run opens the file
    };
    for (const Case c : {Case{"the file's next save", true}, Case{"a run that opens the file", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(initLogFile(dir.file("Mapwright.log")));
        const std::string ride = dir.file("ride.gpx");
        const std::string original = rideGpx();
        writeFile(ride, original);
        const std::string precious = dir.file("precious.txt");
        writeFile(precious, "keep");
        // Names like a copy's that are none, and a link in a copy's name.
        const std::set<std::string> planted = {".ride.gpx.tmp-abc12", ".ride.gpx.tmp-abc1234", ".ride.gpx.tmp-ab_d12",
            "ride.gpx.tmp-abc123", ".notes.odt.tmp-abc123", ".ride.gpx.tmp-lnk123"};
        for (const std::string& name : planted)
            if (name != ".ride.gpx.tmp-lnk123")
                writeFile(dir.file(name), "look-alike");
        std::filesystem::create_symlink(precious, dir.file(".ride.gpx.tmp-lnk123"));
        if (c.atNextSave) // this run opened the folder before the kill
            port::removeStaleSaveCopiesOnceIn(dir.path());

        const int status = saveKilledInChild(ride);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Another file's copy, left by a save of that file killed as well.
        writeFile(dir.file(".other.gpx.tmp-abc123"), "<gpx>");
        EXPECT_EQ(readFile(ride), original) << "the killed save kept the old file";
        const std::vector<std::string> killed = savesCopiesOfRide(dir.path(), planted);
        ASSERT_EQ(killed.size(), 1u);
        const std::string cut = readFile(dir.file(killed[0]));
        EXPECT_EQ(cut.rfind("<?xml", 0), 0u);
        EXPECT_EQ(cut.find("</gpx>"), std::string::npos) << "the copy was cut in the middle of the file";

        port::SafeFileWriter live(ride);
        ASSERT_TRUE(live.write("a save under way"));
        const std::set<std::string> beforeOpening = namesIn(dir.path());
        ASSERT_EQ(AddLayer(ride, false, false, true), 0);
        if (c.atNextSave) {
            EXPECT_EQ(namesIn(dir.path()), beforeOpening)
                << "opening a file of a folder swept in this run sweeps nothing";
            EXPECT_EQ(writeLayerFile(ride, ""), 0);
        }
        const std::vector<std::string> copies = savesCopiesOfRide(dir.path(), planted);
        ASSERT_EQ(copies.size(), 1u) << "the killed save's copy went, the live save's stays";
        EXPECT_NE(copies[0], killed[0]);
        std::set<std::string> expected = planted;
        expected.insert({"ride.gpx", "precious.txt", "Mapwright.log", copies[0]});
        if (c.atNextSave)
            expected.insert(".other.gpx.tmp-abc123");
        EXPECT_EQ(namesIn(dir.path()), expected);
        EXPECT_EQ(readFile(precious), "keep");
        EXPECT_TRUE(live.commit());
        EXPECT_EQ(readFile(ride), "a save under way");
        freeAllLayers();
        closeLogFile();
    }
}

} // namespace
} // namespace terrakit
