// The relief window's settings reaching the picture through the real engine: the map data folder
// holds a hill's terrain tiles (tests/terrakit/support/hill_terrain_store.h) and nothing else, the
// user turns the relief on with the window's button and moves its sliders, and the program
// exports the view centred on the hill.
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "terrakit/model/geodesy.h"
#include "terrakit/tiles/map_settings.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/engine_servers.h"
#include "tests/support/http_test_server.h"
#include "tests/terrakit/support/hill_terrain_store.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/windows/frmRelief.h"

namespace relief_on_hilly_ground_test {

using mapwright::frmMainForm;
using mapwright::frmRelief;

constexpr int kPictureWidth = 400, kPictureHeight = 300;
// Metres per pixel: the hill's slopes fill the middle of the picture.
constexpr int kViewMetresPerPixel = 20;
// The light slider's degrees: from the north-west, then from the south-east.
constexpr int kLightNorthWest = 315, kLightSouthEast = 135;
// The darkness slider's ends.
constexpr int kLightestRelief = 60, kDarkestRelief = 200;
// Two channels closer than this count as the same colour.
constexpr int kRoundingStep = 2;
// What an unreachable terrain server may hear while the relief is drawn again and again.
constexpr double kMostRequestsPerSecond = 10;
// How long the connections to an unreachable terrain server are counted.
constexpr int kCountingWindowMs = 3000;

// The pictures of the view and the relief window, whatever the ground is made of.
class ReliefPictures : public apptest::MainWindowTest {
protected:
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmRelief))
            forms::Unload(*frmRelief);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
    frmMainForm* startOnTheHill()
    {
        frmMainForm* form = start();
        EXPECT_TRUE(form->IsLoaded()) << (boxes->asked().empty() ? std::string("no box") : boxes->asked()[0].prompt);
        form->Show();
        // The relief alone, without map tiles (none are stored), which an export would wait for.
        form->menus()[mapwright::MenuId::mnuShowTiles].Click();
        return form;
    }
    QImage exported(const std::string& name)
    {
        const std::string path = dir.file(name + ".png");
        const double status = mapwright::CallControl("exportView",
            {mapwright::TextArg(path), mapwright::I4Arg(kPictureWidth), mapwright::I4Arg(kPictureHeight),
                mapwright::I4Arg(0), mapwright::I4Arg(0), mapwright::I2Arg(-1), mapwright::I4Arg(0),
                mapwright::I4Arg(0), mapwright::I4Arg(-1), mapwright::I4Arg(0)});
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(boxes->asked().empty()) << name << ": " << boxes->asked()[0].prompt;
        if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"); keep && std::filesystem::exists(path))
            std::filesystem::copy_file(
                path, std::string(keep) + "/" + name + ".png", std::filesystem::copy_options::overwrite_existing);
        return QImage(QString::fromStdString(path));
    }
    // Pixels differing by more than a rounding step in the middle of the picture, over the hill
    // and away from the corners where texts are drawn.
    static int differingOverTheHill(const QImage& a, const QImage& b)
    {
        int count = 0;
        for (int y = a.height() / 4; y < 3 * a.height() / 4; ++y)
            for (int x = a.width() / 4; x < 3 * a.width() / 4; ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int most = std::max(
                    {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                count += most > kRoundingStep;
            }
        return count;
    }
    static int middlePixels() { return kPictureWidth / 2 * (kPictureHeight / 2); }
    // Downloading on over an empty tile store, the map tiles hidden, the view where the terrain
    // is hilly; network: the settings file's network section, or none.
    void writeOnlineSettings(const std::string& network)
    {
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("maps"));
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=1\r\nShowTiles=0\r\nUTM Position X=476900\r\nUTM Position "
            "Y=4429300\r\nZone=13\r\nZoom=" +
                std::to_string(kViewMetresPerPixel) + "\r\n" + network +
                "[Settings]\r\nMapDataDirectory=" + dir.file("maps") + "\r\n");
    }
};

// The map data folder holds a hill's terrain tiles and nothing else.
class ReliefOnHillyGround : public ReliefPictures {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        const std::string maps = dir.file("maps");
        std::filesystem::create_directories(maps);
        ASSERT_NO_FATAL_FAILURE(terrakit::testing::writeHillStore(maps));
        double northing = 0, easting = 0;
        int zone = 0;
        terrakit::latLongToUTM(terrakit::kWgs84Ellipsoid, terrakit::testing::kHillLat, terrakit::testing::kHillLon,
            northing, easting, zone);
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        // Offline over the stored tiles alone (any request would go to a closed loopback port),
        // the view on the hill.
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=0\r\nUTM Position X=" + std::to_string(easting) +
                "\r\nUTM Position Y=" + std::to_string(northing) + "\r\nZone=" + std::to_string(zone) +
                "\r\nZoom=" + std::to_string(kViewMetresPerPixel) +
                "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n[Settings]\r\nMapDataDirectory=" +
                maps + "\r\n");
    }
};

// A hill of an elevation file made by GDAL (fixtures/hill-boulder.dem, see make_hill_dem.sh)
// and no stored tile; the view, 100 m to a pixel, holds the whole file.
class ReliefOverAnElevationFile : public ReliefPictures {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        const std::string elevations = dir.file("elevations");
        std::filesystem::create_directories(elevations);
        std::filesystem::copy_file(kElevationFile, elevations + "/hill-boulder.dem");
        std::filesystem::create_directories(dir.file("maps"));
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=0\r\nUTM Position X=" + std::to_string(kFileCentreEasting) +
                "\r\nUTM Position Y=" + std::to_string(kFileCentreNorthing) +
                "\r\nZone=13\r\nZoom=" + std::to_string(kWholeFileMetresPerPixel) +
                "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n[Settings]\r\nDEMDirectory=" +
                elevations + "\r\nMapDataDirectory=" + dir.file("maps") + "\r\n");
    }
    // gdalinfo's statistics of the file: its lowest and highest cell.
    std::pair<double, double> gdalRange()
    {
        const std::string copy = dir.file("stats.dem");
        std::filesystem::copy_file(kElevationFile, copy);
        QProcess gdalinfo;
        gdalinfo.start("gdalinfo", {"-stats", QString::fromStdString(copy)});
        EXPECT_TRUE(gdalinfo.waitForFinished(60000));
        const std::string text = gdalinfo.readAllStandardOutput().toStdString();
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, std::regex("Minimum=([-0-9.]+), Maximum=([-0-9.]+)"))) << text;
        return m.size() == 3 ? std::pair{std::stod(m[1]), std::stod(m[2])} : std::pair{0.0, 0.0};
    }
    static inline const std::string kElevationFile =
        std::string(MW_SOURCE_DIR) + "/tests/app/windows/fixtures/hill-boulder.dem";
    // The file's middle cell and a scale at which its 12 km fit a small window.
    static constexpr double kFileCentreEasting = 476900, kFileCentreNorthing = 4429300;
    static constexpr int kWholeFileMetresPerPixel = 100;
    static constexpr float kCloseOnTheHill = 6;
};

TEST_F(ReliefOnHillyGround, TheButtonTurnsTheReliefOnOverTheStoredHill)
{
    startOnTheHill();
    const QImage off = exported("program_relief_off");
    frmRelief->Show();
    frmRelief->cmdReliefOn.Click();
    EXPECT_TRUE(mapwright::ShadeRelief);
    const QImage on = exported("program_relief_on");
    ASSERT_FALSE(off.isNull());
    ASSERT_EQ(on.size(), off.size());
    EXPECT_GT(differingOverTheHill(off, on), middlePixels() / 4) << "the relief shades the hill";
}

TEST_F(ReliefOnHillyGround, TheLightAndTheDarknessSlidersChangeTheHillAndTheSameSettingGivesTheSamePicture)
{
    startOnTheHill();
    frmRelief->Show();
    frmRelief->cmdReliefOn.Click();
    frmRelief->lightSlider.Value(kLightNorthWest);
    const QImage northWest = exported("program_relief_light_north_west");
    frmRelief->lightSlider.Value(kLightSouthEast);
    const QImage southEast = exported("program_relief_light_south_east");
    frmRelief->lightSlider.Value(kLightNorthWest);
    const QImage northWestAgain = exported("program_relief_light_north_west_again");
    frmRelief->alphaSlider.Value(kLightestRelief);
    const QImage light = exported("program_relief_lightest");
    frmRelief->alphaSlider.Value(kDarkestRelief);
    const QImage dark = exported("program_relief_darkest");
    ASSERT_FALSE(northWest.isNull());
    for (const QImage* picture : {&southEast, &northWestAgain, &light, &dark})
        ASSERT_EQ(picture->size(), northWest.size());
    EXPECT_GT(differingOverTheHill(northWest, southEast), middlePixels() / 10) << "the lit slopes change sides";
    EXPECT_EQ(differingOverTheHill(northWest, northWestAgain), 0) << "the same light, the same picture";
    EXPECT_GT(differingOverTheHill(light, dark), middlePixels() / 2) << "the darkness reaches the whole hill";
}

// gdalinfo -stats of fixtures/hill-boulder.dem gives the range the button must find.
TEST_F(ReliefOverAnElevationFile, GetMinMaxTakesTheRangeOfTheFilesCellsAndSaysWhenThereIsNone)
{
    startOnTheHill();
    const int16_t units = mapwright::Units;
    mapwright::Units = 1;
    frmRelief->Show();
    const auto [lowest, highest] = gdalRange();
    frmRelief->Command1.Click();
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_EQ(mapwright::MinGenEle, lowest);
    EXPECT_EQ(mapwright::MaxGenEle, highest);
    EXPECT_EQ(frmRelief->minbox.Text(), std::to_string(static_cast<int>(lowest)));
    EXPECT_EQ(frmRelief->maxbox.Text(), std::to_string(static_cast<int>(highest)));

    // Far from the file, with no tile stored: no range, and the one found stays.
    mapwright::CallControl("setMapPos",
        {mapwright::R8Arg(300000), mapwright::R8Arg(3500000), mapwright::I2Arg(13), mapwright::TextArg("")});
    frmRelief->Command1.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("No elevation data"), std::string::npos) << boxes->asked()[0].prompt;
    EXPECT_EQ(mapwright::MinGenEle, lowest);
    EXPECT_EQ(mapwright::MaxGenEle, highest);
    EXPECT_EQ(frmRelief->minbox.Text(), std::to_string(static_cast<int>(lowest)));
    mapwright::Units = units;
}

TEST_F(ReliefOverAnElevationFile, TheReliefShadesTheHillOfTheFile)
{
    startOnTheHill();
    // Close enough for the hill's slopes to fill the middle of the picture.
    mapwright::CallControl("SetZoom", {mapwright::R4Arg(kCloseOnTheHill)});
    const QImage off = exported("program_relief_file_off");
    frmRelief->Show();
    frmRelief->cmdReliefOn.Click();
    const QImage on = exported("program_relief_file_on");
    ASSERT_FALSE(off.isNull());
    ASSERT_EQ(on.size(), off.size());
    EXPECT_GT(differingOverTheHill(off, on), middlePixels() / 4) << "the relief shades the hill";
}

// Downloading on but the terrain server out of reach, the map tiles hidden: every request goes
// to a proxy on 127.0.0.1 that drops it. However many frames the relief draws, the server hears fewer than ten requests a
// second.
class ReliefOffline : public ReliefPictures {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(writeOnlineSettings(
            "[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=" + std::to_string(refusing.port()) + "\r\n"));
    }
    // The requests for the terrain tiles' server (the catalogue's "S3 Terrain Elev" row); the
    // view's map tiles asked for at the start go to another.
    size_t terrainRequests() const
    {
        size_t count = 0;
        for (const auto& request : refusing.requests())
            count += request.target.find(kTerrainServer) != std::string::npos;
        return count;
    }
    static constexpr const char* kTerrainServer = "s3.amazonaws.com";
    terrakit::testing::HttpTestServer refusing{
        [](const terrakit::testing::Request&) { return terrakit::testing::Reply::dropConnection(); }};
};

TEST_F(ReliefOffline, FramesAskingForTerrainTilesDoNotBecomeAStreamOfRequests)
{
    // The map tiles hidden: past the first frame only the relief asks for tiles.
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    frmRelief->Show();
    frmRelief->cmdReliefOn.Click();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return terrainRequests() > 0; }, 60000)) << "no terrain asked for";
    const auto began = std::chrono::steady_clock::now();
    const size_t before = terrainRequests();
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame) {
        mapwright::CallControl("forcepaint", {mapwright::BoolArg(true)});
        forms_test::pumpFor(10);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const size_t asked = terrainRequests() - before;
    // One more than the bound allows for a request under way when the count began.
    std::string targets;
    for (const auto& request : refusing.requests())
        targets += request.target + "\n";
    EXPECT_LE(static_cast<double>(asked), kMostRequestsPerSecond * seconds + 1)
        << asked << " requests in " << seconds << " s over " << kFrames << " frames:\n"
        << targets;
}

// Downloading on and every server of the engine on 127.0.0.1: the terrain tiles' server accepts
// each connection and closes it at once, as a host that cannot be reached fails every request
// as soon as it is made; any other server's port is closed.
class TerrainServerClosingEveryConnection : public ReliefPictures {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(writeOnlineSettings(""));
        terrakit::setServerHost(kTerrainServerRow, "127.0.0.1:" + std::to_string(terrain_.port()));
        terrain_.start([this](int fd, int) { terrain_.release(fd); });
    }
    int terrainConnections() const { return terrain_.accepted(); }

private:
    // The catalogue's "S3 Terrain Elev" row.
    static constexpr int kTerrainServerRow = 18;
    static constexpr uint16_t kClosedPort = 9;
    terrakit::testing::http_detail::ConnectionHub terrain_;
    testing_support::EngineServersOnLoopback servers_{kClosedPort};
};

// The program as the user ran it, its redraw timer on: the relief on and the elevation tiles shown
// with the relief window's buttons, the window left open. Each elevation tile waits for the
// terrain tiles it is made of, asking for them again and again while it waits.
TEST_F(TerrainServerClosingEveryConnection, TheReliefAndTheElevationTilesAskFewerThanTenTimesASecond)
{
    frmMainForm* form = forms::NewForm<frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    frmRelief->Show();
    frmRelief->cmdReliefOn.Click();
    frmRelief->cmdSwitch.Click();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return terrainConnections() > 0; }, 60000)) << "no terrain asked for";
    const int before = terrainConnections();
    const auto began = std::chrono::steady_clock::now();
    forms_test::pumpFor(kCountingWindowMs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const int asked = terrainConnections() - before;
    // One more than the bound allows for a request under way when the count began.
    EXPECT_LE(asked, kMostRequestsPerSecond * seconds + 1) << asked << " connections in " << seconds << " s";
}

} // namespace relief_on_hilly_ground_test
