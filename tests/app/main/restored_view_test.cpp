// The view of the last run brought back with a file of that run reopened, on the real engine: the
// map comes up at the kept zoom, the tile-set box names the kept set, and what Exit writes back
// under [Map State] is what was read, key by key; the file reports the view it opened in, which
// must not take the kept view's place.
#include <QBuffer>
#include <QImage>
#include <QSettings>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <regex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/tile_catalog.h"
#include "terrakit/tiles/tile_requests.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"
#include "tests/support/http_test_server.h"

namespace restored_view_test {

struct MapStateKey {
    const char* key;
    const char* kept; // every value differs from the setting's default
};

// Downloading stays off: the engine's servers are a closed loopback port.
constexpr MapStateKey kMapState[] = {
    {"UTM Position X", "476000"},
    {"UTM Position Y", "4431000"},
    {"Zone", "13"},
    {"TileSet", "38"},
    {"Zoom", "50"},
    {"ShowTracks", "0"},
    {"ShowTrackNames", "0"},
    {"ShowPhotos", "0"},
    {"ShadeTracks", "0"},
    {"ShadeRelief", "1"},
    {"ShowTiles", "1"},
    {"UseUrban", "1"},
    {"GMEnabled", "1"},
    {"ShowWaypoints", "0"},
    {"Downloading", "0"},
};

constexpr double kPositionToleranceMetres = 1.0;

class RestoredView : public apptest::MainWindowOnEngine {
protected:
    // The settings file of a run that closed with the Boulder loop open and the view of the table.
    void writeLastRun(bool fileShown)
    {
        std::string ini = "[Map State]\r\n";
        for (const MapStateKey& row : kMapState)
            ini += std::string(row.key) + "=" + row.kept + "\r\n";
        ini += "[Active Tracks]\r\nTrack0=" + std::string(MW_SOURCE_DIR) +
            "/tests/app/files/fixtures/boulder-loop.gpx\r\nTrackEnabled0=" + (fileShown ? "1" : "0") +
            "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n";
        testing_support::writeFile(iniPath, ini);
    }
};

TEST_F(RestoredView, AReopenedFileLeavesEveryKeptMapStateKeyAsItWas)
{
    for (const bool fileShown : {true, false}) {
        SCOPED_TRACE(fileShown ? "file shown" : "file hidden");
        writeLastRun(fileShown);
        mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
        ASSERT_TRUE(main->IsLoaded());
        main->Show();
        forms_test::pumpFor(20);
        EXPECT_EQ(main->infoScaleText, "1:50.00") << "the scale the info bar shows";
        EXPECT_EQ(main->cmbTileSet.Text(), "Elevation");
        forms::Unload(*main);

        QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
        saved.beginGroup("Map State");
        for (const MapStateKey& row : kMapState) {
            SCOPED_TRACE(row.key);
            const QString written = saved.value(row.key).toString();
            const double kept = std::stod(row.kept);
            if (std::string_view(row.key).rfind("UTM", 0) == 0)
                EXPECT_NEAR(written.toDouble(), kept, kPositionToleranceMetres);
            else
                EXPECT_DOUBLE_EQ(written.toDouble(), kept) << written.toStdString();
        }
    }
}

// A start with downloading on: the map tiles come through a proxy on 127.0.0.1 that answers every
// tile with a plain picture, and the map data folder is empty. The last run kept a view over
// Boulder and a file some eighty kilometres west of it, so a frame drawn anywhere but the kept view
// while the window loads (the engine's own first place, the file's fit) asks for tiles the user
// never sees.
class RestoredViewOnline : public RestoredView {
protected:
    static constexpr double kKeptEasting = 476000, kKeptNorthing = 4431000;
    static constexpr int kKeptZone = 13;
    // Far enough from the kept centre that no tile of the kept view at the default window size
    // reaches it, near enough that the file's own tiles are well beyond it.
    static constexpr double kFarthestSeenKm = 25;

    void writeOnlineLastRun(bool withFile)
    {
        const std::string maps = dir.file("maps");
        std::filesystem::create_directories(maps);
        const std::string track = dir.file("west-of-boulder.gpx");
        testing_support::writeFile(track,
            "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"hand\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>west</name><trkseg>"
            "<trkpt lat=\"40.10\" lon=\"-106.30\"/><trkpt lat=\"40.11\" lon=\"-106.29\"/>"
            "<trkpt lat=\"40.12\" lon=\"-106.30\"/></trkseg></trk></gpx>\n");
        testing_support::writeFile(iniPath,
            "[Map State]\r\nUTM Position X=" + std::to_string(kKeptEasting) +
                "\r\nUTM Position Y=" + std::to_string(kKeptNorthing) + "\r\nZone=" + std::to_string(kKeptZone) +
                "\r\nTileSet=2013\r\nZoom=20\r\nShowTiles=1\r\nDownloading=1\r\n" +
                (withFile ? "[Active Tracks]\r\nTrack0=" + track + "\r\nTrackEnabled0=1\r\n" : std::string()) +
                "[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=" + std::to_string(proxy.port()) +
                "\r\n[Settings]\r\nMapDataDirectory=" + maps + "\r\n");
    }
    static std::string tilePicture()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(Qt::lightGray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        return png.toStdString();
    }
    // The middle of a tile the proxy is asked for, in degrees: a UTM-gridded one
    // ("tile.ashx?S=..&X=..&Y=..&Z=..", the scale code S giving 2^(S-10) metres a pixel, 200 pixels a
    // tile) or a web map tile (".../z/x/y.png").
    static bool tileMiddle(const std::string& target, double& latitude, double& longitude)
    {
        static const std::regex utmKey("S=(\\d+)&T=\\d+&X=(\\d+)&Y=(\\d+)&Z=(\\d+)");
        static const std::regex webKey("/(\\d+)/(\\d+)/(\\d+)\\.png$");
        std::smatch match;
        if (std::regex_search(target, match, utmKey)) {
            const double tileMetres = 200 * std::ldexp(1.0, std::stoi(match[1]) - 10);
            const double easting = (std::stod(match[2]) + 0.5) * tileMetres;
            const double northing = (std::stod(match[3]) + 0.5) * tileMetres;
            terrakit::utmToWgs84LatLon(northing, easting, std::stoi(match[4]), latitude, longitude);
            return true;
        }
        if (std::regex_search(target, match, webKey)) {
            const double tiles = std::ldexp(1.0, std::stoi(match[1]));
            const double x = std::stod(match[2]) + 0.5, y = std::stod(match[3]) + 0.5;
            longitude = x / tiles * 360.0 - 180.0;
            latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / tiles))) * 180.0 / std::numbers::pi;
            return true;
        }
        return false;
    }
    // No map tile is waiting or being fetched. Elevation tiles, which the map's status line asks
    // for, go through the proxy's tunnel, which leads nowhere here.
    static bool noMapTileQueued()
    {
        terrakit::EngineGuard lock(terrakit::requestQueueLock);
        for (const terrakit::TileRequest* request = terrakit::requestQueue; request; request = request->next)
            if (!terrakit::isElevationTileSet(request->tileSet))
                return false;
        return true;
    }

    const std::string picture = tilePicture();
    terrakit::testing::HttpTestServer proxy{
        [this](const terrakit::testing::Request&) { return terrakit::testing::Reply::ok(picture, "image/png"); }};
};

TEST_F(RestoredViewOnline, TheStartFetchesOnlyTheTilesOfTheRestoredView)
{
    double keptLatitude = 0, keptLongitude = 0;
    terrakit::utmToWgs84LatLon(kKeptNorthing, kKeptEasting, kKeptZone, keptLatitude, keptLongitude);
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "a file reopened" : "no file");
        const size_t before = proxy.requests().size();
        writeOnlineLastRun(withFile);
        mapwright::frmMainForm* main = forms::NewForm<mapwright::frmMainForm>();
        ASSERT_TRUE(main->IsLoaded());
        main->Show();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return proxy.requests().size() > before && noMapTileQueued(); }, 60000))
            << proxy.requests().size() - before << " tiles asked for";
        const std::vector<terrakit::testing::Request> asked = proxy.requests();
        for (auto request = asked.begin() + static_cast<long>(before); request != asked.end(); ++request) {
            if (request->method == "CONNECT")
                continue;
            double latitude = 0, longitude = 0;
            ASSERT_TRUE(tileMiddle(request->target, latitude, longitude)) << request->target;
            const double km = terrakit::wgs84GeodesicDistance(keptLatitude, keptLongitude, latitude, longitude) / 1000;
            EXPECT_LT(km, kFarthestSeenKm) << request->target << " lies " << km << " km from the kept view";
        }
        forms::Unload(*main);
    }
}

} // namespace restored_view_test
