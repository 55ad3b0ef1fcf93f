#pragma once
// A map engine with a tile server on 127.0.0.1 for the export tests: the topo set (UTM-gridded,
// 16 m pixels, 200-pixel tiles) served as one colour per tile, fetched by the download threads
// into a disk store in the test's folder. The export's 2-second download pauses wait for the
// request queue to empty instead.
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/imaging/image.h"

#include "terrakit/core/engine_locks.h"
#include "terrakit/tiles/download_threads.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"
#include "terrakit/tiles/texture_pool.h"
#include "terrakit/tiles/tile_requests.h"
#include "terrakit/tiles/tile_store.h"
#include "terrakit/view/view_export.h"

#include "tests/support/http_test_server.h"
#include "tests/support/map_engine_fixture.h"
#include "tests/terrakit/formats/outside_tool.h"

namespace terrakit::testing {

inline constexpr int16_t kExportTopoSet = 3;
inline constexpr double kExportTopoMetres = 16;

// A distinct colour per tile key.
inline uint32_t exportTileColour(int x, int y)
{
    const uint32_t r = 40 + static_cast<uint32_t>(x * 53 % 200);
    const uint32_t g = 40 + static_cast<uint32_t>(y * 97 % 200);
    return 0xFF000000u | r << 16 | g << 8 | 0xA0u;
}

// The system's Python with Pillow, when it is there.
inline std::string pillowPython()
{
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (::access(candidate, X_OK) != 0)
            continue;
        if (testing_support::runTool({candidate, "-c", "import PIL"}).status == 0)
            return candidate;
    }
    return {};
}

// Reads a KMZ as Info-ZIP, GDAL's ogrinfo and Python's zipfile do: every CRC checked, then the check lines of
// Python (z is the archive; Image, io at hand), then doc.kml is written to kmlPath and checked by
// xmllint. False when there is no Python with Pillow (kmlPath is then not written).
inline bool checkKmzWithOutsideReaders(const std::string& path, const std::string& checks, const std::string& kmlPath)
{
    if (const std::string unzip = testing_support::findTool("unzip"); !unzip.empty()) {
        auto run = testing_support::runTool({unzip, "-t", path});
        EXPECT_EQ(run.status, 0) << run.output;
    }
    if (const std::string ogrinfo = testing_support::findTool("ogrinfo"); !ogrinfo.empty()) {
        auto run = testing_support::runTool({ogrinfo, "-ro", path});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("successful"), std::string::npos) << run.output;
    }
    const std::string python = pillowPython();
    if (python.empty())
        return false;
    auto run = testing_support::runTool({python, "-c",
        "import sys, io, zipfile\nfrom PIL import Image\nz = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n" +
            checks + "open(sys.argv[2], 'wb').write(z.read('doc.kml'))\n",
        path, kmlPath});
    EXPECT_EQ(run.status, 0) << run.output;
    if (const std::string xmllint = testing_support::findTool("xmllint"); !xmllint.empty()) {
        auto lint = testing_support::runTool({xmllint, "--noout", kmlPath});
        EXPECT_EQ(lint.status, 0) << lint.output;
    }
    return run.status == 0;
}

// The export's status texts, in order.
inline std::vector<std::string> exportStatuses(const testing_support::RecordingSink& events)
{
    std::vector<std::string> out;
    for (const EngineEvent& e : events.events)
        if (e.id == EventId::returnExportStatus)
            out.push_back(std::get<std::string>(e.args[0]));
    return out;
}

class ExportEngineTest : public MapEngineTest {
protected:
    void SetUp() override
    {
        sink.size = windowSize;
        MapEngineTest::SetUp();
        savedNetwork_ = networkSettings();
        startTilePool(true);
        setMapDataDir(dir.path());
        ASSERT_TRUE(initIndexFile());
        mapSettings.utmTileServer = {false, "127.0.0.1", uint16_t(server_.port())};
        NetworkSettings settings;
        settings.numDownloadThreads = 2;
        settings.httpTimeoutMs = 30000;
        setNetworkSettings(settings);
        ASSERT_TRUE(initNetwork());
        downloadState().downloadingEnabled = true;
        downloadState().gaveUp = false;
        ASSERT_TRUE(startDownloadThreads());
        exportState.exportWarned = false;
        exportState.exportCancel = false;
        setExportSleep([this](uint32_t ms) {
            sleeps.push_back(ms);
            if (onSleep)
                onSleep();
            else
                waitForQueueToEmpty();
        });

        view.TileSet = kExportTopoSet;
        view.geographicTiles = 0;
        view.UTMzone = 12;
        view.UTMposX = 494714.44;
        view.UTMposY = 3560850.84;
        view.UTMzoom = windowZoom;
        selectTileLevel(false);
        Paint(1);
    }
    void TearDown() override
    {
        setExportSleep(nullptr);
        stopDownloadThreads();
        // The download threads' view as a frame outside an export leaves it.
        publishDownloadView({});
        shutdownNetwork();
        setNetworkSettings(savedNetwork_);
        closeIndexFiles();
        stopTilePool();
        MapEngineTest::TearDown();
    }

    static void waitForQueueToEmpty()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                EngineGuard lock(requestQueueLock);
                if (!requestQueue)
                    return;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The export as the host calls it.
    static int16_t exportAs(const std::string& filename, int width, int height, int worldFile = 0, int16_t tileset = 1,
        int32_t exporttileset = -1)
    {
        ExportRequest request;
        request.filename = filename;
        request.width = width;
        request.height = height;
        request.includeWorldFile = worldFile;
        request.tileset = tileset;
        request.drawOrder = 5;
        request.exporttileset = exporttileset;
        return exportView(request);
    }
    static void cancelExport() { exportAs("", -1, -1); }

    std::vector<std::string> statuses() const { return exportStatuses(events); }
    std::vector<int16_t> progress() const
    {
        std::vector<int16_t> out;
        for (const EngineEvent& e : events.events)
            if (e.id == EventId::exportProgress)
                out.push_back(std::get<int16_t>(e.args[0]));
        return out;
    }
    int tilesServed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_;
    }

    // The window and its zoom, set by a test's constructor.
    gfx::Point windowSize{500, 400};
    double windowZoom = 2 * kExportTopoMetres;
    std::vector<uint32_t> sleeps;
    std::function<void()> onSleep;
    NetworkSettings savedNetwork_;
    std::mutex mutex_;
    int served_ = 0;
    // Set by a test whose server fails every tile.
    bool failEveryTile_ = false;
    HttpTestServer server_{[this](const Request& request) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failEveryTile_)
                return Reply::status(500, "Internal Server Error");
        }
        static const std::regex key("X=(-?\\d+)&Y=(-?\\d+)");
        std::smatch match;
        if (!std::regex_search(request.target, match, key))
            return Reply::status(400, "Bad Request");
        imaging::Image image;
        image.width = image.height = 200;
        image.pixels.assign(200 * 200, exportTileColour(std::stoi(match[1]), std::stoi(match[2])));
        std::vector<uint8_t> png;
        imaging::encodeImage(image, imaging::FileFormat::Png, png);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++served_;
        }
        return Reply::ok(std::string(png.begin(), png.end()), "image/png");
    }};
};

} // namespace terrakit::testing
