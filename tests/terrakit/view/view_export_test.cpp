// The view export against a tile server on 127.0.0.1: pictures checked by Pillow, world files and
// projections by GDAL, KMZ archives by Info-ZIP and Python's zipfile, the KML by xmllint.
#include "terrakit/view/view_export.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/port/numbers.h"
#include "platform/port/paths.h"
#include "platform/port/pending_renames.h"
#include "platform/port/safe_file.h"
#include "platform/port/safe_file_set.h"
#include "platform/port/save_folders.h"

#include "terrakit/formats/zip_writer.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/view/export_writers.h"
#include "terrakit/view/overlay_settings.h"
#include "terrakit/view/tile_pass.h"

#include "tests/support/child_test.h"
#include "tests/support/unanswered_port.h"
#include "tests/terrakit/view/export_fixture.h"

namespace terrakit {
namespace {

using testing::UnansweredPort;
using testing_support::findTool;
using testing_support::runTool;

class ViewExport : public testing::ExportEngineTest {
protected:
    // Only a broken run pauses this often: the export is then cancelled, as a user would.
    static constexpr size_t kPausesOfABrokenRun = 30;
    // Each of the export's pauses lasts until wait returns.
    void pauseUntil(void (*wait)())
    {
        onSleep = [this, wait] {
            wait();
            if (sleeps.size() >= kPausesOfABrokenRun)
                cancelExport();
        };
    }
    // As the control's setDownloading does when the user switches downloading on.
    static void switchDownloadingOnAgain()
    {
        toggleDownloading(true);
        tileFetchState().downloadFailures = 0;
    }
    // A 1000 x 1000 export to path ends with the missing-tiles box and its status, saving nothing.
    void exportEndsForMissingTiles(const std::string& path)
    {
        EXPECT_EQ(exportAs(path, 1000, 1000), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_NE(host.boxes[0].text.find("Map tiles are missing on disk cache"), std::string::npos);
        EXPECT_EQ(statuses().back(), "Failed due to missing tiles and download issue.") << "not called finished";
        EXPECT_FALSE(exporting());
    }
    // Until no queued tile is still waiting for its first try.
    static void waitUntilEveryQueuedTileWasTried()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                EngineGuard lock(requestQueueLock);
                bool untried = false;
                for (const TileRequest* request = requestQueue; request && !untried; request = request->next)
                    untried = request->retriesLeft >= kTileRequestRetries;
                if (!untried)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// "Upper Left  (  486714.000, 3568848.000)" and its kin from gdalinfo's corner list.
bool gdalCorner(const std::string& report, const std::string& corner, double& x, double& y)
{
    const std::regex line(corner + R"(\s*\(\s*(-?[0-9.]+),\s*(-?[0-9.]+)\))");
    std::smatch match;
    if (!std::regex_search(report, match, line))
        return false;
    x = std::stod(match[1]);
    y = std::stod(match[2]);
    return true;
}

TEST_F(ViewExport, ALargerPictureOfTheViewFromTheTileServerWithItsWorldFile)
{
    const std::string path = dir.file("view.png");
    const double centreX = view.UTMposX, centreY = view.UTMposY;
    ASSERT_EQ(exportAs(path, 1000, 1000, 1), 0);

    // The zoom was halved for the picture (0.5 beats 0.4) and is back.
    EXPECT_DOUBLE_EQ(view.UTMzoom, 2 * testing::kExportTopoMetres);
    EXPECT_FALSE(exporting());
    EXPECT_GT(tilesServed(), 0);
    EXPECT_EQ(statuses().front(), "Resizing and creating surfaces.");
    EXPECT_EQ(statuses().back(), "Exporting finished.");
    EXPECT_EQ(progress().front(), 0);
    EXPECT_EQ(progress().back(), 100);
    EXPECT_EQ(dx.backBuffer->width(), 500);
    EXPECT_EQ(dx.viewRect.width(), 500);

    const std::string python = testing::pillowPython();
    if (!python.empty()) {
        // Size, and the tiles' colours at their native size: every sampled pixel is a served colour.
        auto run = runTool({python, "-c",
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
            "print(im.size[0], im.size[1], len(set(im.getpixel((x, y)) for x in range(50, 1000, 100) "
            "for y in range(50, 1000, 100))))",
            path});
        ASSERT_EQ(run.status, 0) << run.output;
        int w = 0, h = 0, colours = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %d %d", &w, &h, &colours), 3) << run.output;
        EXPECT_EQ(w, 1000);
        EXPECT_EQ(h, 1000);
        EXPECT_GE(colours, 9) << "the picture should hold many tiles";
    }
    EXPECT_EQ(testing_support::readFile(dir.file("view.pgw")).substr(0, 11), "16.000000\r\n");

    const std::string gdalinfo = findTool("gdalinfo");
    if (!gdalinfo.empty()) {
        auto run = runTool({gdalinfo, path});
        ASSERT_EQ(run.status, 0) << run.output;
        double left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(gdalCorner(run.output, "Upper Left", left, top)) << run.output;
        ASSERT_TRUE(gdalCorner(run.output, "Lower Right", right, bottom)) << run.output;
        // The picture spans 1,000 pixels of 16 m around the centre, its corner on the 16 m grid.
        EXPECT_NEAR(left, centreX - 8000, 16.5);
        EXPECT_NEAR(top, centreY + 8000, 16.5);
        EXPECT_DOUBLE_EQ(right - left, 16000);
        EXPECT_DOUBLE_EQ(top - bottom, 16000);
    }
    const std::string gdalsrsinfo = findTool("gdalsrsinfo");
    if (!gdalsrsinfo.empty()) {
        auto run = runTool({gdalsrsinfo, "-o", "proj4", dir.file("view.prj")});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("+proj=utm +zone=12"), std::string::npos) << run.output;
    }
}

TEST_F(ViewExport, TheKmzPacksTheMapWithAGroundOverlayThatMatchesTheWorldFile)
{
    const std::string path = dir.file("view.kmz");
    ASSERT_EQ(exportAs(path, 1000, 800, 1), 0);
    // The world file of a KMZ name: "view.kzw".
    const std::string world = testing_support::readFile(dir.file("view.kzw"));
    double size = 0, left = 0, top = 0;
    ASSERT_EQ(std::sscanf(world.c_str(), "%lf\r\n0.0\r\n0.0\r\n%*f\r\n%lf\r\n%lf", &size, &left, &top), 3) << world;

    const std::string kml = dir.file("doc.kml");
    if (!testing::checkKmzWithOutsideReaders(path,
            "assert z.namelist() == ['doc.kml', 'files/MWmap.jpg'], z.namelist()\n"
            "im = Image.open(io.BytesIO(z.read('files/MWmap.jpg')))\nassert im.format == 'JPEG' and im.size == (1000, "
            "800)\n",
            kml))
        return;
    const std::string text = testing_support::readFile(kml);
    EXPECT_NE(text.find("<href><![CDATA[files/MWmap.jpg]]></href>"), std::string::npos);
    EXPECT_NE(text.find("<drawOrder>5</drawOrder>"), std::string::npos);
    EXPECT_NE(text.find("<rotation>0</rotation>"), std::string::npos);
    // West of the central meridian: north from the top-left corner, west from the bottom-left,
    // as cs2cs converts the world file's corners.
    double north = 0, west = 0;
    ASSERT_EQ(
        std::sscanf(text.c_str() + text.find("<north>"), "<north>%lf</north>\n<west>%lf</west>", &north, &west), 2);
    const std::string cs2cs = findTool("cs2cs");
    if (!cs2cs.empty()) {
        auto convert = [&](double x, double y) {
            const std::string input = dir.file("corner.txt");
            testing_support::writeFile(input, port::cformat("%.3f %.3f\n", x, y));
            auto out = runTool({cs2cs, "-f", "%.8f", "+proj=utm", "+zone=12", "+datum=WGS84", "+to", "+proj=longlat",
                "+datum=WGS84", input});
            double lon = 0, lat = 0;
            std::sscanf(out.output.c_str(), "%lf %lf", &lon, &lat);
            return std::pair<double, double>{lon, lat};
        };
        // The world file names the centre of the top-left pixel.
        const auto topLeft = convert(left - size / 2, top + size / 2);
        const auto bottomLeft = convert(left - size / 2, top + size / 2 - 800 * size);
        EXPECT_NEAR(north, topLeft.second, 2e-6);
        EXPECT_NEAR(west, bottomLeft.first, 2e-6);
    }
}

TEST_F(ViewExport, MissingTilesWithDownloadingOffSaveNothing)
{
    downloadState().downloadingEnabled = false;
    exportEndsForMissingTiles(dir.file("missing.jpg"));
    EXPECT_DOUBLE_EQ(view.UTMzoom, 2 * testing::kExportTopoMetres);
    EXPECT_TRUE(sleeps.empty());
}

// A host that lets no message run while the export's events are raised: the download threads give
// up on a server that fails every tile and ask the control to switch downloading off, which this
// host never lets happen. The export ends as it does with downloading off, instead of waiting for
// ever.
TEST_F(ViewExport, TheExportEndsWhenTheThreadsGiveUpThoughTheHostLetsNoMessageRun)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failEveryTile_ = true;
    }
    pauseUntil(waitForQueueToEmpty);
    exportEndsForMissingTiles(dir.file("given-up.png"));
    EXPECT_LT(sleeps.size(), kPausesOfABrokenRun);
    EXPECT_TRUE(downloadState().downloadingEnabled) << "no message of the threads ran";
    switchDownloadingOnAgain();
}

// The tile server's address drops every connection, so each one times out (nothing refuses it),
// and the host lets no message run. Every tile the export needs is tried once and found out of
// reach: the export ends with the missing-tiles box after that one round of tries, instead of
// waiting for every tile's fifteen, or for ever.
TEST_F(ViewExport, AnExportWhoseTileServerCannotBeReachedEndsAfterOneRoundOfTries)
{
    constexpr int kConnectTimeoutMs = 300;
    UnansweredPort unanswered;
    {
        EngineGuard lock(sceneLock);
        mapSettings.utmTileServer = {false, "127.0.0.1", uint16_t(unanswered.port())};
    }
    NetworkSettings settings = networkSettings();
    settings.connectTimeoutMs = kConnectTimeoutMs;
    setNetworkSettings(settings);
    pauseUntil(waitUntilEveryQueuedTileWasTried);
    exportEndsForMissingTiles(dir.file("unreachable.png"));
    EXPECT_EQ(sleeps.size(), 1u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
        "Map tiles are missing on disk cache and could not be downloaded: the map server cannot be reached.");
    switchDownloadingOnAgain();
}

TEST_F(ViewExport, ACancelDuringTheDownloadWaitSavesNothingAndRestoresTheView)
{
    onSleep = [] { cancelExport(); };
    const std::string path = dir.file("cancelled.png");
    EXPECT_EQ(exportAs(path, 1000, 1000, 1), 0);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{2000});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.kmz")));
    EXPECT_EQ(progress().back(), 100);
    EXPECT_EQ(statuses().back(), "Exporting cancelled.");
    EXPECT_DOUBLE_EQ(view.UTMzoom, 2 * testing::kExportTopoMetres);
    EXPECT_FALSE(exporting());
}

TEST_F(ViewExport, TheCancelCallOnlyRaisesTheFlag)
{
    events.clear();
    cancelExport();
    EXPECT_TRUE(exportState.exportCancel);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ViewExport, SizesBeyondTheLimitAreRefused)
{
    for (auto size : {std::pair{100001, 10}, std::pair{-5, 10}, std::pair{10, 100001}}) {
        host.boxes.clear();
        const std::string path = dir.file("refused.png");
        EXPECT_EQ(exportAs(path, size.first, size.second), 0);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Invalid image size.");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(ViewExport, TheSlowExportWarningIsShownOnceAndItsCancelStopsTheExport)
{
    downloadState().downloadingEnabled = false;
    host.answers = {IDCANCEL};
    EXPECT_EQ(exportAs(dir.file("wide.png"), 4000, 100), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("Warning, export may be slow"), std::string::npos);
    EXPECT_EQ(host.boxes[0].style, unsigned(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_FALSE(exporting());

    host.boxes.clear();
    exportAs(dir.file("wide.png"), 4000, 100);
    exportAs(dir.file("wide.png"), 4000, 100);
    int warnings = 0;
    for (const auto& box : host.boxes)
        warnings += box.text.find("Warning, export may be slow") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// An export answers 0 whatever became of its files; its last status tells whether they were
// written, and a box names the first file that was not and the system's reason, once the export
// has ended.
TEST_F(ViewExport, AFailedSaveIsReportedAndAFailedArchiveLeavesNoKmz)
{
    const std::string sized = dir.file("no/such/folder/view.png"), window = dir.file("no/such/folder/window.png");
    for (const auto& [path, width, height] : {std::tuple{sized, 600, 400}, std::tuple{window, 0, 0}}) {
        SCOPED_TRACE(path);
        host.boxes.clear();
        EXPECT_EQ(exportAs(path, width, height, 1), 0);
        EXPECT_EQ(statuses().back(), "Exporting failed.");
        ASSERT_EQ(host.boxes.size(), 1u) << "one box, for the picture, not again for its world file";
        EXPECT_EQ(host.boxes[0].text, "Error writing to \"" + path + "\": No such file or directory");
        EXPECT_EQ(host.boxes[0].style, unsigned(MB_ICONERROR));
    }

    host.boxes.clear();
    const std::string kmz = dir.file("failing.kmz");
    port::SafeFileWriter::injectFailureAfterBytes(100);
    const int16_t result = exportAs(kmz, 600, 400);
    port::SafeFileWriter::injectFailureAfterBytes(-1);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(kmz));
    EXPECT_EQ(statuses().back(), "Exporting failed.");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Error writing to \"" + kmz + "\": No space left on device");

    host.boxes.clear();
    EXPECT_EQ(exportAs(dir.file("written.png"), 600, 400), 0);
    EXPECT_EQ(statuses().back(), "Exporting finished.");
    EXPECT_TRUE(host.boxes.empty()) << "a failure is told once, not again at the next export";
}

// An export killed in the middle of a file leaves that file's hidden copy and nothing else of it:
// the next export of the same name, and a run that opens a file of the folder, remove it. The
// killed export is this test program itself, started with a filter for its one case, killed by
// the save's own seam once the bytes it is given have been written.
constexpr const char* kKilledExportVariable = "MW_KILLED_EXPORT";

// The child's own folders, which a killed process never tears down.
std::string killedChildsFolder;

void removeOwnFolderAndDie()
{
    std::error_code ignored;
    std::filesystem::remove_all(killedChildsFolder, ignored);
    testing_support::killThisProcess();
}

// What the child is told: the bytes written before the kill, whether the world file is asked for,
// and the export's file name.
std::string killedExportOrder(long long bytes, bool worldFile, const std::string& target)
{
    return testing_support::killOrder(bytes, (worldFile ? "1:" : "0:") + target);
}

TEST_F(ViewExport, ChildExportsUntilKilled)
{
    long long bytes = 0;
    std::string order;
    if (!testing_support::killOrderIn(kKilledExportVariable, bytes, order))
        GTEST_SKIP() << "runs only as the child of the killed-export cases";
    killedChildsFolder = dir.path();
    port::SafeFileWriter::injectFailureAfterBytes(bytes, removeOwnFolderAndDie);
    exportAs(order.substr(2), 600, 400, order[0] == '1' ? 1 : 0);
    ADD_FAILURE() << "the export ended before the kill";
}

TEST_F(ViewExport, AKilledExportsCopyGoesAtTheNextExportAndWhenItsFolderIsOpened)
{
    // The same export written whole, for the sizes of its files.
    ASSERT_EQ(exportAs(dir.file("whole.png"), 600, 400, 1), 0);
    const auto pictureBytes = static_cast<long long>(std::filesystem::file_size(dir.file("whole.png")));
    const auto worldBytes = static_cast<long long>(std::filesystem::file_size(dir.file("whole.pgw")));
    constexpr long long kIntoTheFile = 10;
    struct Case {
        const char* name;
        const char* file;     // the export's file name
        long long bytes;      // written before the kill
        const char* copyOf;   // the file whose copy the kill leaves
        bool atTheNextExport; // else when a run opens a file of the folder
        bool kmzWorldFile = false;
    };
    const Case cases[] = {
        {"a KMZ", "view.kmz", kIntoTheFile, "view.kmz", true},
        {"a picture", "view.png", kIntoTheFile, "view.png", true},
        {"its world file", "view.png", pictureBytes + kIntoTheFile, "view.pgw", true},
        {"a KMZ, its folder opened", "view.kmz", kIntoTheFile, "view.kmz", false},
        {"a projection file, its folder opened", "view.png", pictureBytes + worldBytes + kIntoTheFile, "view.prj",
            false},
        {"a KMZ's world file, its folder opened", "view.kmz", kIntoTheFile, "view.kzw", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("case" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        const std::string target = folder + "/" + c.file;
        // A KMZ is asked for without the world file that would be written with it, unless the case
        // is its world file's.
        const bool worldFile = c.kmzWorldFile || !port::endsWithNoCase(target, ".kmz");
        const int status = testing_support::endOfChildCase(
            "ViewExport.ChildExportsUntilKilled", kKilledExportVariable, killedExportOrder(c.bytes, worldFile, target));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the export ended before the kill: " << status;
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("." + std::string(c.copyOf) + ".tmp-", 0) == 0)
                copies.push_back(entry.path().string());
        ASSERT_EQ(copies.size(), 1u) << "the killed export left its copy of " << c.copyOf;

        if (c.atTheNextExport) {
            ASSERT_EQ(exportAs(target, 600, 400, port::endsWithNoCase(target, ".kmz") ? 0 : 1), 0);
            EXPECT_EQ(statuses().back(), "Exporting finished.");
        } else {
            testing_support::writeFile(folder + "/ride.gpx", "<gpx><wpt lat=\"31.5\" lon=\"-111\"/></gpx>");
            ASSERT_EQ(AddLayer(folder + "/ride.gpx", false, false, true), 0);
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        if (std::string(c.file) == "view.kmz" && c.atTheNextExport) {
            const std::string unzip = findTool("unzip");
            if (!unzip.empty()) {
                const auto test = runTool({unzip, "-t", target});
                EXPECT_EQ(test.status, 0) << test.output;
            }
        }
    }
    freeAllLayers();
}

// The files of one export belong together: every file's copy is written before any file is
// replaced, so an export killed anywhere in its files leaves the earlier set whole, never a new
// picture beside the world file of the old one (which a GIS places at the old picture's size and
// place) or a KMZ's new world file beside the old KMZ.
TEST_F(ViewExport, AnExportKilledBetweenItsFilesLeavesTheEarlierSetWhole)
{
    // The same exports written whole, for the sizes of their files.
    ASSERT_EQ(exportAs(dir.file("whole.png"), 600, 400, 1), 0);
    ASSERT_EQ(exportAs(dir.file("whole.kmz"), 600, 400, 1), 0);
    auto bytesOf = [&](const char* name) { return static_cast<long long>(std::filesystem::file_size(dir.file(name))); };
    constexpr long long kIntoTheFile = 10;
    const struct {
        const char* name;
        const char* file;                // the export's file name
        long long bytes;                 // written before the kill
        std::vector<const char*> others; // the set's other files
    } cases[] = {
        {"a picture killed in its world file", "view.png", bytesOf("whole.png") + kIntoTheFile,
            {"view.pgw", "view.prj"}},
        {"a picture killed in its projection file", "view.png",
            bytesOf("whole.png") + bytesOf("whole.pgw") + kIntoTheFile, {"view.pgw", "view.prj"}},
        {"a KMZ killed in the archive after its world files", "view.kmz",
            bytesOf("whole.kzw") + bytesOf("whole.prj") + kIntoTheFile, {"view.kzw", "view.prj"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("set" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        std::map<std::string, std::string> earlier;
        for (const char* name : c.others)
            earlier[name] = std::string("the earlier export's ") + name;
        earlier[c.file] = std::string("the earlier export's ") + c.file;
        for (const auto& [name, text] : earlier)
            testing_support::writeFile(folder + "/" + name, text);

        const std::string target = folder + "/" + c.file;
        const int status = testing_support::endOfChildCase(
            "ViewExport.ChildExportsUntilKilled", kKilledExportVariable, killedExportOrder(c.bytes, true, target));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the export ended before the kill: " << status;
        for (const auto& [name, text] : earlier)
            EXPECT_TRUE(testing_support::readFile(folder + "/" + name) == text) << name << " was replaced";

        // The next export replaces the whole set; the killed one's copies go with it.
        ASSERT_EQ(exportAs(target, 600, 400, 1), 0);
        EXPECT_EQ(statuses().back(), "Exporting finished.");
        for (const auto& [name, text] : earlier)
            EXPECT_TRUE(testing_support::readFile(folder + "/" + name) != text) << name << " was not replaced";
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// A kill between the renames of an export's files, every copy whole by then, leaves the renames
// not yet made to be finished: the next start (which opens nothing in the folder), or the next
// run that opens a file of the folder, makes them before anything else, so that the new picture
// has its own world and projection files beside it, and no hidden file is left. The killed export
// is this test program itself, killed from the set's seam between its renames.
constexpr const char* kKilledRenamesVariable = "MW_KILLED_EXPORT_RENAMES";
size_t renamesBeforeTheKill = 0;

void dieAfterTheRenamesOrdered(size_t renamed)
{
    if (renamed == renamesBeforeTheKill)
        removeOwnFolderAndDie();
}

TEST_F(ViewExport, ChildExportsUntilKilledBetweenRenames)
{
    long long renames = 0;
    std::string order;
    if (!testing_support::killOrderIn(kKilledRenamesVariable, renames, order))
        GTEST_SKIP() << "runs only as the child of AnExportKilledBetweenItsRenamesIsFinishedBeforeAnythingElse";
    killedChildsFolder = dir.path();
    const size_t line = order.find('\n');
    port::rememberSaveFoldersIn(order.substr(0, line));
    renamesBeforeTheKill = static_cast<size_t>(renames);
    port::afterEachRecordedRename(dieAfterTheRenamesOrdered);
    exportAs(order.substr(line + 1), 600, 400, 1);
    ADD_FAILURE() << "the export ended before the kill";
}

TEST_F(ViewExport, AnExportKilledBetweenItsRenamesIsFinishedBeforeAnythingElse)
{
    ASSERT_EQ(exportAs(dir.file("whole.png"), 600, 400, 1), 0);
    const std::string list = dir.file("SaveFolders.txt");
    enum class Next { Start, FileOpened, ExportKilledInItsPicture };
    const struct {
        const char* name;
        Next next;
    } cases[] = {{"the next start", Next::Start}, {"a file of the folder opened", Next::FileOpened},
        {"the next export, itself killed in its picture", Next::ExportKilledInItsPicture}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("renames" + std::to_string(++n)), target = folder + "/view.png";
        std::filesystem::create_directories(folder);
        for (const char* name : {"view.png", "view.pgw", "view.prj"})
            testing_support::writeFile(folder + "/" + name, std::string("the earlier export's ") + name);
        const int status = testing_support::endOfChildCase("ViewExport.ChildExportsUntilKilledBetweenRenames",
            kKilledRenamesVariable, testing_support::killOrder(1, list + "\n" + target));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the export ended before the kill: " << status;
        ASSERT_EQ(testing_support::readFile(target), testing_support::readFile(dir.file("whole.png")))
            << "the picture was renamed before the kill";
        ASSERT_EQ(testing_support::readFile(folder + "/view.pgw"), "the earlier export's view.pgw")
            << "the world file was not";

        if (c.next == Next::Start) {
            port::rememberSaveFoldersIn(list);
            port::rememberSaveFoldersIn({});
        } else if (c.next == Next::FileOpened) {
            testing_support::writeFile(folder + "/ride.gpx", "<gpx><wpt lat=\"31.5\" lon=\"-111\"/></gpx>");
            ASSERT_EQ(AddLayer(folder + "/ride.gpx", false, false, true), 0);
        } else {
            constexpr long long kIntoThePicture = 10;
            const int next = testing_support::endOfChildCase("ViewExport.ChildExportsUntilKilled",
                kKilledExportVariable, killedExportOrder(kIntoThePicture, true, target));
            ASSERT_TRUE(WIFSIGNALED(next) && WTERMSIG(next) == SIGKILL) << "the export ended before the kill: " << next;
        }
        for (const char* name : {"view.png", "view.pgw", "view.prj"}) {
            const std::string whole = std::string("whole") + std::strchr(name, '.');
            EXPECT_TRUE(testing_support::readFile(folder + "/" + name) == testing_support::readFile(dir.file(whole)))
                << name << " is not the killed export's";
        }
        std::set<std::string> hidden = testing_support::hiddenNamesIn(folder);
        // The next export's own copies of its three files, which its kill left.
        if (c.next == Next::ExportKilledInItsPicture) {
            EXPECT_EQ(std::erase_if(hidden, [](const std::string& name) { return name.starts_with(".view."); }), 3u);
        }
        EXPECT_EQ(hidden, std::set<std::string>{});
    }
    freeAllLayers();
}

// A member whose rename fails keeps its earlier file, and the message names the files saved with
// it that were replaced, which no longer belong with it.
TEST_F(ViewExport, ARenameThatFailsNamesTheFilesThatWereReplaced)
{
    const std::string folder = dir.file("refused");
    std::filesystem::create_directories(folder + "/view.pgw");
    EXPECT_EQ(exportAs(folder + "/view.png", 600, 400, 1), 0);
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().text,
        "Error writing to \"" + folder + "/view.pgw\": Is a directory; the files saved with it were replaced: \"" +
            folder + "/view.png\", \"" + folder + "/view.prj\"");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/view.pgw"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/view.prj"));
}

TEST_F(ViewExport, TheWindowSizeExportSavesTheFrameAsItIs)
{
    const std::string path = dir.file("window.JPG");
    ASSERT_EQ(exportAs(path, 0, 0, 1), 0);
    auto picture = imaging::loadImageFile(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 500);
    EXPECT_EQ(picture->height, 400);
    EXPECT_EQ(testing_support::readFile(dir.file("window.JGw")).substr(0, 11), "32.000000\r\n");
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Exporting image.", "Exporting finished."}));
    // A name without a picture ending saves none, but still its world file.
    ASSERT_EQ(exportAs(dir.file("window.tif"), 0, 0, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("window.tif")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("window.tfw")));
}

uint64_t exportFileDigest(const std::string& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

// The saved files of one export, byte for byte, in every picture format: an odd size, so that
// the last tile column and row and the last DXT1 blocks are cut, and the frame's overlays on top.
// A change of these digests is a change of what users get.
TEST_F(ViewExport, ThePicturesOfAnOddSizedExportKeepTheirBytes)
{
    const struct {
        const char* name;
        uint64_t digest;
    } cases[] = {
        {"odd.bmp", 0xA05B3A9465CC5472ull},
        {"odd.png", 0x0A1D4FF7573B1AA3ull},
        {"odd.jpg", 0xA7F8885B00814133ull},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_EQ(exportAs(path, 1003, 757), 0) << c.name;
        const std::string bytes = testing_support::readFile(path);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(exportFileDigest(bytes), c.digest) << c.name << std::hex << " 0x" << exportFileDigest(bytes);
    }
}

// A host whose clipboard holds the profile chart: a red top half over a blue bottom half.
class ClipboardProfileHost : public ScriptedHost {
public:
    bool clipboardPicture(std::vector<uint32_t>& pixels, int& width, int& height) override
    {
        ++asked;
        if (!holdsPicture)
            return false;
        width = 60;
        height = 20;
        pixels.assign(60 * 20, 0xFF0000FFu);
        std::fill_n(pixels.begin(), 60 * 10, 0xFFFF0000u);
        return true;
    }
    bool holdsPicture = true;
    int asked = 0;
};

TEST_F(ViewExport, TheProfileComesFromTheHostsClipboardAloneOrBelowTheMap)
{
    ClipboardProfileHost clipboard;
    setHostServices(&clipboard);
    ExportRequest request;
    request.filename = dir.file("profile.png");
    request.includeProfile = 100;
    EXPECT_EQ(exportView(request), 1);
    auto alone = imaging::loadImageFile(request.filename);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->width, 60);
    EXPECT_EQ(alone->height, 20);
    EXPECT_EQ(alone->pixels[0] | 0xFF000000u, 0xFFFF0000u);
    EXPECT_EQ(alone->pixels[60 * 19] | 0xFF000000u, 0xFF0000FFu);

    request.filename = dir.file("below.png");
    request.includeProfile = 1;
    request.width = 600;
    request.height = 400;
    EXPECT_EQ(exportView(request), 0);
    auto composed = imaging::loadImageFile(request.filename);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->width, 600);
    EXPECT_EQ(composed->height, 420) << "the map with the profile below it";
    EXPECT_EQ(composed->pixels[600 * 419 + 300] | 0xFF000000u, 0xFF0000FFu);

    clipboard.holdsPicture = false;
    request.filename = dir.file("nothing.png");
    request.includeProfile = 100;
    EXPECT_EQ(exportView(request), 1) << "an empty clipboard saves nothing";
    EXPECT_FALSE(std::filesystem::exists(request.filename));
    EXPECT_EQ(clipboard.asked, 3);
    setHostServices(&host);
}

TEST_F(ViewExport, ScaledFontsAndSymbolsComeBack)
{
    ExportRequest request;
    request.filename = dir.file("scaled.png");
    request.width = 1500;
    request.height = 800;
    request.scaleFont = 1;
    request.includeLogo = 1;
    const int fontHeight = dx.labelFonts[0]->desc().height;
    const double iconSize = overlaySettings.WaypointIconSize;
    ASSERT_EQ(exportView(request), 0);
    EXPECT_EQ(dx.labelFonts[0]->desc().height, fontHeight);
    EXPECT_DOUBLE_EQ(overlaySettings.WaypointIconSize, iconSize);
    EXPECT_DOUBLE_EQ(overlaySettings.symbolScale, 1.0);
    EXPECT_FALSE(paintInputs.logoStamp);
    if (const char* keep = std::getenv("MW_KEEP_EXPORT_PICTURE"))
        std::filesystem::copy_file(request.filename, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace terrakit
