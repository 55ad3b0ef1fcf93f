// The folders saves write into, remembered across runs: a save killed in a folder that no later
// run opens leaves its copy only until the next start. The killed save is this test program
// itself, started with a filter for its one case and killed by the save's own seam.
#include "platform/port/save_folders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "platform/port/file_formats.h"
#include "platform/port/safe_file.h"
#include "platform/port/save_copies.h"

#include "tests/support/child_test.h"
#include "tests/support/temp_dir.h"

using testing_support::hiddenNamesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

constexpr const char* kKilledSaveVariable = "MW_KILLED_SAVE_FOLDERS";
// Larger than the writer's buffer, so that it reaches the disk before the kill.
constexpr size_t kRideBytes = 200000;
constexpr long long kBytesBeforeTheKill = 1000;

// The list is forgotten again at the end, as the program forgets it when it ends.
struct ForgetTheList {
    ~ForgetTheList() { port::rememberSaveFoldersIn({}); }
};

// The program's data folder with the list, and a ride in a folder away from it that no later run
// opens.
struct RideAway {
    RideAway()
    {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(away);
        writeFile(ride, "the ride as it was");
    }
    TempDir dir;
    ForgetTheList forget;
    const std::string data = dir.file("data"), away = dir.file("away"), list = data + "/SaveFolders.txt";
    const std::string ride = away + "/ride.gpx";
};

// In the child: the list its order names is remembered, as at a start; what it saves is answered.
std::string rememberTheListOf(const std::string& order)
{
    const size_t line = order.find('\n');
    port::rememberSaveFoldersIn(order.substr(0, line));
    return order.substr(line + 1);
}

TEST(SaveFolders, ChildSavesUntilKilled)
{
    long long bytes = 0;
    std::string order;
    if (!testing_support::killOrderIn(kKilledSaveVariable, bytes, order))
        GTEST_SKIP() << "runs only as the child of AKilledSavesCopyGoesAtTheNextStartThoughItsFolderIsNotOpened";
    const std::string ride = rememberTheListOf(order);
    port::SafeFileWriter::injectFailureAfterBytes(bytes, testing_support::killThisProcess);
    port::saveFileSafely(ride, std::string(kRideBytes, 'x'));
    ADD_FAILURE() << "the save ended before the kill";
}

TEST(SaveFolders, AKilledSavesCopyGoesAtTheNextStartThoughItsFolderIsNotOpened)
{
    RideAway folders;
    const TempDir& dir = folders.dir;
    const std::string &away = folders.away, &list = folders.list, &ride = folders.ride;
    // Hidden files of the user's that only look like a save's copy.
    const std::set<std::string> kept = {".ride.gpx.tmp-Xk3d9", ".notes.tmp-Ab12Cd", ".ride.gpx.bak"};
    for (const std::string& name : kept)
        writeFile(away + "/" + name, "the user's own");

    const int status = testing_support::endOfChildCase("SaveFolders.ChildSavesUntilKilled", kKilledSaveVariable,
        testing_support::killOrder(kBytesBeforeTheKill, list + "\n" + ride));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ended before the kill: " << status;
    EXPECT_EQ(readFile(ride), "the ride as it was");
    ASSERT_EQ(hiddenNamesIn(away).size(), kept.size() + 1) << "the killed save left its copy";
    EXPECT_EQ(readFile(list), away + "\n") << "the list names the folder saved into";

    // The next start, which opens nothing in the folder.
    port::rememberSaveFoldersIn(list);
    EXPECT_EQ(hiddenNamesIn(away), kept);
    for (const std::string& name : kept)
        EXPECT_EQ(readFile(away + "/" + name), "the user's own");

    // A later save into another folder adds it to the list; one into a listed folder does not.
    const std::string more = dir.file("more");
    std::filesystem::create_directories(more);
    ASSERT_TRUE(port::saveFileSafely(more + "/walk.gpx", "walk"));
    ASSERT_TRUE(port::saveFileSafely(ride, "the ride saved again"));
    EXPECT_EQ(readFile(list), away + "\n" + more + "\n");
}

// Copies that saves of every kind killed on their way left in the program's data folder, which
// every start sweeps; hidden files that are no save's copy stay.
TEST(SaveFolders, TheNextStartSweepsAKilledCopyOfEveryKindThatIsSaved)
{
    RideAway folders;
    const std::string& data = folders.data;
    struct Copy {
        const char* name;
        const char* whose;
    };
    const Copy copies[] = {
        {".ride.gpx.tmp-Xk3d9Q", "a track file's"},
        {".Mapwright.ini.tmp-Ab12Cd", "the settings file's"},
        {".MWLog.csv.bak.tmp-Q7r2Zk", "the log book's backup's"},
        {".MWLog.csv-1.bak.tmp-9fGh2L", "the log book's later backup's"},
        {".view.jgw.tmp-Lm4Np6", "a .jpg picture's world file's"},
        {".view.jpgw.tmp-Rs7Tu8", "a .jpeg picture's world file's"},
        {".view.jprj.tmp-Vw9Xy1", "a .jpeg picture's projection file's"},
        {".view.kzw.tmp-Za2Bc3", "a KMZ's world file's"},
        {".profile.jpeg.tmp-Jp3Eg4", "a .jpeg picture's"},
        {".club-spot-board.tmp-Sb5Cd6", "the SPOT board feed's"},
    };
    const std::set<std::string> kept = {".notes.tmp-Ab12Cd", ".view.tif.tmp-Ab12Cd", ".MWLog.csv.bak.tmp-Q7r2"};
    for (const Copy& copy : copies)
        writeFile(data + "/" + copy.name, "cut short");
    // And one of every format that is saved or exported: a format added is swept with no more said.
    std::vector<std::string> formatCopies;
    for (const port::FileFormatRow& format : port::kFileFormats)
        if (format.can(port::kSavesAsOwnFile) || format.can(port::kSavesAsExport))
            formatCopies.push_back(std::string(".walk") + format.extension + ".tmp-Fm7Gh8");
    for (const std::string& name : formatCopies)
        writeFile(data + "/" + name, "cut short");
    for (const std::string& name : kept)
        writeFile(data + "/" + name, "the user's own");

    port::rememberSaveFoldersIn(folders.list);
    const std::set<std::string> left = hiddenNamesIn(data);
    for (const Copy& copy : copies)
        EXPECT_EQ(left.count(copy.name), 0u) << copy.whose << " copy is left: " << copy.name;
    for (const std::string& name : formatCopies)
        EXPECT_EQ(left.count(name), 0u) << "a format's copy is left: " << name;
    for (const std::string& name : kept)
        EXPECT_EQ(readFile(data + "/" + name), "the user's own");
    EXPECT_EQ(left, kept);
}

// A save killed the instant its copy is made, in a folder no earlier save wrote into, leaves an
// empty copy there: the folder is remembered before the copy is made, so the next start sweeps it.
constexpr const char* kKilledAtCopyVariable = "MW_KILLED_AT_COPY";
std::string folderOfTheKill;

void dieWhenACopyIsMadeInTheFolder(const std::string& path)
{
    if (path.rfind(folderOfTheKill + "/", 0) == 0)
        testing_support::killThisProcess();
}

TEST(SaveFolders, ChildKilledAsItsCopyIsMade)
{
    long long unused = 0;
    std::string order;
    if (!testing_support::killOrderIn(kKilledAtCopyVariable, unused, order))
        GTEST_SKIP() << "runs only as the child of ACopyMadeTheInstantOfAKillGoesAtTheNextStart";
    const std::string ride = rememberTheListOf(order);
    folderOfTheKill = ride.substr(0, ride.rfind('/'));
    port::whenHiddenFileMade(dieWhenACopyIsMadeInTheFolder);
    port::saveFileSafely(ride, "the ride saved again");
    ADD_FAILURE() << "the save ended before the kill";
}

TEST(SaveFolders, ACopyMadeTheInstantOfAKillGoesAtTheNextStart)
{
    RideAway folders;
    const std::string &away = folders.away, &list = folders.list, &ride = folders.ride;

    const int status = testing_support::endOfChildCase("SaveFolders.ChildKilledAsItsCopyIsMade", kKilledAtCopyVariable,
        testing_support::killOrder(0, list + "\n" + ride));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ended before the kill: " << status;
    EXPECT_EQ(readFile(ride), "the ride as it was");
    const std::set<std::string> left = hiddenNamesIn(away);
    ASSERT_EQ(left.size(), 1u) << "the killed save left its copy";
    EXPECT_EQ(readFile(away + "/" + *left.begin()), "") << "killed before anything was written";

    port::rememberSaveFoldersIn(list);
    EXPECT_EQ(hiddenNamesIn(away), std::set<std::string>{});
}

} // namespace
