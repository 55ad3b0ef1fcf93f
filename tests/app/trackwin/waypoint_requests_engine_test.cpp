// A waypoint marked with a click on the map, through the real engine: its dialog shows the height
// of the user's elevation file (tests/app/windows/fixtures/hill-boulder.dem, made by GDAL with
// make_hill_dem.sh beside it) at the clicked spot, as GDAL reads it there:
//     gdallocationinfo -valonly -geoloc hill-boulder.dem <easting> <northing>
// and with neither a file nor an elevation tile under the click the elevation box stays empty.
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/trackwin/wp_dialog.h"

namespace waypoint_requests_engine_test {

using mapwright::WPDialog;

const std::string kElevationFile = std::string(MW_SOURCE_DIR) + "/tests/app/windows/fixtures/hill-boulder.dem";
// The file's middle cell, on the hill's top, and a scale at which the window stays on the hill.
constexpr double kHillTopEasting = 476900, kHillTopNorthing = 4429300;
constexpr int kMetresPerPixel = 20;
// The engine blends the four cells around the spot, GDAL gives the nearest: on the hill's top
// neighbouring cells differ by less than this.
constexpr double kCellToCellMetres = 20;

class WaypointByMapClick : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineClass());
        std::filesystem::create_directories(dir.file("elevations"));
        std::filesystem::create_directories(dir.file("maps"));
        std::filesystem::create_directories(std::filesystem::path(iniPath).parent_path());
        // Offline over an empty tile store (a request would go to a closed loopback port), the
        // positions in UTM and the elevations in metres.
        testing_support::writeFile(iniPath,
            "[Map State]\r\nDownloading=0\r\nShowTiles=0\r\nUTM Position X=" + std::to_string(kHillTopEasting) +
                "\r\nUTM Position Y=" + std::to_string(kHillTopNorthing) +
                "\r\nZone=13\r\nZoom=" + std::to_string(kMetresPerPixel) +
                "\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n[Settings]\r\nCoordinateType=0\r\n"
                "Units=1\r\nDEMDirectory=" +
                dir.file("elevations") + "\r\nMapDataDirectory=" + dir.file("maps") + "\r\n");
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

TEST_F(WaypointByMapClick, TheDialogShowsTheElevationFilesHeightAtTheClick)
{
    std::filesystem::copy_file(kElevationFile, dir.file("elevations") + "/hill-boulder.dem");
    mapwright::WPDialogForm* dialog = markWaypointInTheMiddle();
    ASSERT_NE(dialog, nullptr);
    const std::string shown = dialog->EleBox.Text();
    ASSERT_FALSE(shown.empty()) << "no elevation in the box";
    EXPECT_NEAR(std::stod(shown), gdalElevationAt(dialog->YBox.Text()), kCellToCellMetres)
        << "the box shows " << shown << " at " << dialog->YBox.Text();
}

TEST_F(WaypointByMapClick, WithNoElevationFileAndNoTileTheBoxStaysEmpty)
{
    mapwright::WPDialogForm* dialog = markWaypointInTheMiddle();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->EleBox.Text(), "") << "a missing elevation shown as a height";
}

} // namespace waypoint_requests_engine_test
