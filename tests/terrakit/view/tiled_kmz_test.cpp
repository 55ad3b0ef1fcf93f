// The tiled KMZ export of a window that spans 2,400 x 900 native pixels of the topo set, from a
// tile server on 127.0.0.1; the archive read by Info-ZIP and Python's zipfile. An export that
// writes nothing is never called finished, and tiles that cannot be had are explained.
#include "terrakit/view/tiled_kmz.h"

#include <filesystem>
#include <regex>

#include "terrakit/core/display_settings.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/tiles/tile_fetch.h"
#include "terrakit/view/tile_pass.h"

#include "tests/terrakit/view/export_fixture.h"

namespace terrakit {
namespace {

using testing::HttpTestServer;
using testing::Reply;
using testing::Request;
using testing_support::findTool;
using testing_support::runTool;

class TiledKmz : public testing::ExportEngineTest {
protected:
    TiledKmz()
    {
        windowSize = {480, 180};
        windowZoom = 5 * testing::kExportTopoMetres;
    }
    static int16_t tiledExport(const std::string& path, bool countOnly)
    {
        return exportAs(path, 0, 0, 0, countOnly ? -99 : 1, testing::kExportTopoSet);
    }
};

struct TiledKmzBox {
    std::string href;
    double north = 0, west = 0, south = 0, east = 0;
};

std::vector<TiledKmzBox> tiledKmzBoxes(const std::string& kml)
{
    static const std::regex overlay(
        R"(<href><!\[CDATA\[([^\]]+)\]\]></href>\n</Icon>\n<LatLonBox>\n<north>(-?[0-9.]+)</north>\n)"
        R"(<west>(-?[0-9.]+)</west>\n<south>(-?[0-9.]+)</south>\n<east>(-?[0-9.]+)</east>)");
    std::vector<TiledKmzBox> boxes;
    for (auto it = std::sregex_iterator(kml.begin(), kml.end(), overlay); it != std::sregex_iterator(); ++it)
        boxes.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])});
    return boxes;
}

TEST_F(TiledKmz, ThreePicturesWhoseBoxesMeetFromWestToEast)
{
    const std::string path = dir.file("tiles.kmz");
    EXPECT_EQ(tiledExport(path, true), 3);
    EXPECT_FALSE(std::filesystem::exists(path));
    const double zoom = view.UTMzoom;
    const int16_t tileSet = view.TileSet;

    ASSERT_EQ(tiledExport(path, false), 0);
    if (const char* keep = std::getenv("MW_KEEP_TILED_KMZ"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    EXPECT_DOUBLE_EQ(view.UTMzoom, zoom);
    EXPECT_EQ(view.TileSet, tileSet);
    EXPECT_FALSE(exporting());
    EXPECT_EQ(displaySettings.showScale, 0); // as the fixture had it
    EXPECT_EQ(progress().back(), 100);
    const auto said = statuses();
    EXPECT_EQ(said.back(), "Export finished.");
    EXPECT_NE(std::find(said.begin(), said.end(), "Exporting tile MWmap-0-2.jpg\n"), said.end());

    const std::string kmlPath = dir.file("doc.kml");
    if (!testing::checkKmzWithOutsideReaders(path,
            "names = z.namelist()\nassert names == ['MWmap-0-0.jpg', 'MWmap-0-1.jpg', 'MWmap-0-2.jpg', 'doc.kml'], "
            "names\n"
            "for n in names[:3]:\n  im = Image.open(io.BytesIO(z.read(n)))\n  assert im.size == (1000, 1000), im.size\n"
            "  assert len(set(im.getpixel((x, y)) for x in range(100, 1000, 200) for y in range(100, 1000, 200))) >= "
            "4\n",
            kmlPath))
        GTEST_SKIP() << "no Python with Pillow";
    const auto boxes = tiledKmzBoxes(testing_support::readFile(kmlPath));
    ASSERT_EQ(boxes.size(), 3u);
    // One native pixel is about 0.00017 degrees across and 0.00014 degrees up here; each box is
    // north-up on its own, so the tops of a row differ by the grid's turn across the pictures.
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].href, "MWmap-0-" + std::to_string(i) + ".jpg");
        EXPECT_NEAR(boxes[i].east - boxes[i].west, 16000 / 92000.0, 0.01);
        if (i > 0) {
            EXPECT_NEAR(boxes[i].west, boxes[i - 1].east, 2e-4) << "tile " << i;
            EXPECT_NEAR(boxes[i].north, boxes[i - 1].north, 5e-4) << "tile " << i;
        }
    }
}

TEST_F(TiledKmz, ACancelLeavesNoArchiveAndRestoresTheView)
{
    onSleep = [] { cancelExport(); };
    const std::string path = dir.file("cancelled.kmz");
    const double zoom = view.UTMzoom;
    EXPECT_EQ(tiledExport(path, false), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(view.UTMzoom, zoom);
    EXPECT_FALSE(exporting());
    EXPECT_EQ(statuses().back(), "Export cancelled.");
}

TEST_F(TiledKmz, MissingTilesWithDownloadingOffLeaveNoArchive)
{
    downloadState().downloadingEnabled = false;
    const std::string path = dir.file("missing.kmz");
    EXPECT_EQ(tiledExport(path, false), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
        "Map tiles are missing on disk cache and map downloading is disabled.  Please enable it on the toolbar and "
        "export again to auto-download the needed tiles.");
    EXPECT_EQ(statuses().back(), "Export failed: map tiles are missing.");
}

// Downloading is on and the tiles cannot be had: the box names what the server did, not the
// download switch, and the export that wrote nothing is not called finished.
TEST_F(TiledKmz, TilesThatCannotBeHadAreExplainedByTheServerAndTheExportFails)
{
    const struct {
        const char* name;
        Reply (*answer)(const Request&);
        const char* cause;
    } servers[] = {
        {"no answer", [](const Request&) { return Reply::dropConnection(); }, "the map server cannot be reached"},
        {"refusals", [](const Request&) { return Reply::status(403, "Forbidden", "<html>403</html>"); },
            "the map server refuses them (403 Forbidden)"},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        HttpTestServer failing{server.answer};
        {
            EngineGuard lock(sceneLock);
            mapSettings.utmTileServer.port = static_cast<uint16_t>(failing.port());
        }
        host.boxes.clear();
        events.clear();
        // Each pause lasts until the threads have dealt with every tile asked for.
        onSleep = [] { waitForQueueToEmpty(); };
        const std::string path = dir.file("unreachable.kmz");
        EXPECT_EQ(tiledExport(path, false), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text.find("map downloading is disabled"), std::string::npos) << host.boxes[0].text;
        EXPECT_NE(host.boxes[0].text.find(server.cause), std::string::npos) << host.boxes[0].text;
        const auto said = statuses();
        EXPECT_EQ(said.back(), "Export failed: map tiles are missing.");
        EXPECT_EQ(std::find(said.begin(), said.end(), "Export finished."), said.end());
        // The user switches downloading on again, as after any failure.
        toggleDownloading(true);
        tileFetchState().downloadFailures = 0;
    }
}

TEST_F(TiledKmz, AnArchiveThatCannotBeWrittenIsReported)
{
    EXPECT_EQ(tiledExport(dir.file("no/such/folder/tiles.kmz"), false), kTiledKmzNotWritten);
    EXPECT_EQ(statuses().back(), "Export failed: the KMZ could not be written.");
}

TEST_F(TiledKmz, TooManyPicturesAreRefusedWithAMessage)
{
    view.UTMzoom = 16 * 1000; // 480 x 180 columns and rows, beyond the old 200 x 200 tables
    Paint(1);
    const std::string path = dir.file("huge.kmz");
    const int16_t count = tiledExport(path, true);
    EXPECT_GT(count, 200);
    view.UTMzoom = 16 * 20000;
    Paint(1);
    EXPECT_EQ(tiledExport(path, false), kTiledKmzTooMany);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace terrakit
