// A waypoint marked with a click on the map, through the real engine: its dialog shows the height
// of the user's elevation file (tests/app/windows/fixtures/hill-boulder.dem, made by GDAL with
// make_hill_dem.sh beside it) at the clicked spot, as GDAL reads it there:
//     gdallocationinfo -valonly -geoloc hill-boulder.dem <easting> <northing>
// without a file, the stored elevation tiles' height (tests/terrakit/support/
// hill_terrain_store.h), and with neither under the click an empty elevation box.
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "terrakit/model/geodesy.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/terrakit/support/hill_terrain_store.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/trackwin/wp_dialog.h"

namespace waypoint_requests_engine_test {

using mapwright::WPDialog;

const std::string kElevationFile = std::string(MW_SOURCE_DIR) + "/tests/app/windows/fixtures/hill-boulder.dem";
// The file's middle cell, on its hill's top; the stored tiles' hill, lower there, stands a few
// kilometres to the south-west.
constexpr double kFileHillTopEasting = 476900, kFileHillTopNorthing = 4429300;
constexpr int kZone = 13;
// A scale at which the window stays on either hill's top.
constexpr int kMetresPerPixel = 20;
// The engine blends the cells around the spot, GDAL gives the nearest: on a hill's top
// neighbouring cells differ by less than this.
constexpr double kCellToCellMetres = 20;

enum class HeightFrom { file, tiles, nothing };

struct GroundUnderTheClick {
    const char* name;
    bool fileInFolder;
    bool tilesStored;
    bool onTheTilesHill; // else on the file's hill
    HeightFrom shown;
};

const GroundUnderTheClick kGrounds[] = {
    {"TheFileBeforeTheTiles", true, true, false, HeightFrom::file},
    {"TheTilesWithoutAFile", false, true, true, HeightFrom::tiles},
    {"NeitherFileNorTiles", false, false, false, HeightFrom::nothing},
};

class WaypointByMapClick : public apptest::MainWindowTest, public ::testing::WithParamInterface<GroundUnderTheClick> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        const GroundUnderTheClick& ground = GetParam();
        const std::string elevations = dir.file("elevations"), maps = dir.file("maps");
        std::filesystem::create_directories(elevations);
        std::filesystem::create_directories(maps);
        if (ground.fileInFolder)
            std::filesystem::copy_file(kElevationFile, elevations + "/hill-boulder.dem");
        if (ground.tilesStored) {
            ASSERT_NO_FATAL_FAILURE(terrakit::testing::writeHillStore(maps));
        }
        double easting = kFileHillTopEasting, northing = kFileHillTopNorthing;
        if (ground.onTheTilesHill) {
            int zone = 0;
            terrakit::latLongToUTM(terrakit::kWgs84Ellipsoid, terrakit::testing::kHillLat, terrakit::testing::kHillLon,
                northing, easting, zone);
            ASSERT_EQ(zone, kZone);
        }
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        // Offline (a request would go to a closed loopback port), the positions in UTM and the
        // elevations in metres.
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=0\r\nShowTiles=0\r\nUTM Position X=" + std::to_string(easting) +
                "\r\nUTM Position Y=" + std::to_string(northing) + "\r\nZone=" + std::to_string(kZone) +
                "\r\nZoom=" + std::to_string(kMetresPerPixel) +
                "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n[Settings]\r\nCoordinateType=0\r\n"
                "Units=1\r\nDEMDirectory=" +
                elevations + "\r\nMapDataDirectory=" + maps + "\r\n");
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(WPDialog))
            forms::Unload(*WPDialog);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }

    // The user picks the waypoint tool and clicks the middle of the map; the dialog it opens.
    mapwright::WPDialogForm* markWaypointInTheMiddle()
    {
        mapwright::frmMainForm* form = forms::NewForm<mapwright::frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        form->Show();
        form->menus()[mapwright::MenuId::mnuMarkWP].Click();
        QWidget* map = form->GPS.widget();
        const QPoint middle(map->width() / 2, map->height() / 2);
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_TRUE(forms_test::pumpUntil([] { return forms::IsFormLoaded(WPDialog) && WPDialog->Visible(); }));
        return forms::IsFormLoaded(WPDialog) ? &*WPDialog : nullptr;
    }

    // The box's number as the user reads it, in the user's number format ("2,198" is 2198).
    static double shownMetres(const std::string& shown)
    {
        bool ok = false;
        const double metres = QLocale().toDouble(QString::fromStdString(shown), &ok);
        EXPECT_TRUE(ok) << "not a number: " << shown;
        return metres;
    }

    // What GDAL reads in the file at the position the dialog shows ("easting northing").
    static double gdalElevationAt(const std::string& shownPosition)
    {
        std::istringstream position(shownPosition);
        std::string easting, northing;
        position >> easting >> northing;
        QProcess gdal;
        gdal.start("gdallocationinfo",
            {"-valonly", "-geoloc", QString::fromStdString(kElevationFile), QString::fromStdString(easting),
                QString::fromStdString(northing)});
        EXPECT_TRUE(gdal.waitForFinished(60000));
        const std::string answer = gdal.readAllStandardOutput().trimmed().toStdString();
        EXPECT_FALSE(answer.empty()) << "no cell at " << shownPosition;
        return answer.empty() ? 0 : std::stod(answer);
    }
};

TEST_P(WaypointByMapClick, TheDialogShowsTheHeightUnderTheClick)
{
    mapwright::WPDialogForm* dialog = markWaypointInTheMiddle();
    ASSERT_NE(dialog, nullptr);
    const std::string shown = dialog->EleBox.Text(), at = dialog->YBox.Text();
    switch (GetParam().shown) {
    case HeightFrom::nothing: EXPECT_EQ(shown, "") << "a missing elevation shown as a height"; break;
    case HeightFrom::file:
        ASSERT_FALSE(shown.empty()) << "no elevation in the box";
        EXPECT_NEAR(shownMetres(shown), gdalElevationAt(at), kCellToCellMetres)
            << "the box shows " << shown << " at " << at;
        break;
    case HeightFrom::tiles:
        ASSERT_FALSE(shown.empty()) << "no elevation in the box";
        EXPECT_NEAR(shownMetres(shown),
            terrakit::testing::hillMetres(terrakit::testing::kHillLat, terrakit::testing::kHillLon), kCellToCellMetres)
            << "the box shows " << shown << " at " << at;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Grounds, WaypointByMapClick, ::testing::ValuesIn(kGrounds),
    [](const ::testing::TestParamInfo<GroundUnderTheClick>& row) { return std::string(row.param.name); });

} // namespace waypoint_requests_engine_test
