// "Correct elevation using DEM" in a file's window, on the real engine with the user's elevation
// file (tests/app/windows/fixtures/hill-boulder.dem): the status line says how much of the track
// the model covered and what the points past its edge kept.
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "tests/app/support/loaded_files_on_engine.h"

#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/track_windows.h"

namespace elevation_correction_engine_test {

using mapwright::frmMainForm;
using mapwright::frmTrackForm;

const std::string kTrackFixtures = std::string(MW_SOURCE_DIR) + "/tests/app/trackwin/fixtures/";
constexpr int kTrackPoints = 21;

class ElevationCorrection : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        const std::string elevations = apptest::copyHillElevations(dir);
        // Elevations from the user's files, not the downloaded tiles.
        std::ofstream(iniPath, std::ios::app)
            << "[Settings]\r\nDEMDirectory=" << elevations << "\r\n[3d]\r\nForce Download=0\r\n";
    }
    void TearDown() override
    {
        mapwright::CurrentTrackWindow = -1;
        LoadedFilesOnEngine::TearDown();
    }

    // The file loaded, its window opened from its row and its correction button pressed: what the
    // main window's status line then says.
    std::string statusAfterCorrecting(const std::string& file)
    {
        frmMainForm* form = start();
        form->Show();
        const std::string path = kTrackFixtures + file;
        EXPECT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(path), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
            0);
        mapwright::SelectedLayerKey = path;
        form->menus()[mapwright::MenuId::mnuPropertiesSingle].Click();
        const int i = mapwright::FindTrackWindow(path);
        EXPECT_GE(i, 0);
        if (i < 0)
            return {};
        auto* window = dynamic_cast<frmTrackForm*>(mapwright::TrackWindows[static_cast<size_t>(i)].window.get());
        EXPECT_EQ(window->cmd_addelevation.Caption(), "Correct elevation using DEM");
        QTest::mouseClick(window->cmd_addelevation.widget(), Qt::LeftButton);
        for (const auto& box : boxes->asked())
            ADD_FAILURE() << "asked: " << box.prompt;
        return form->StatusBar1.SimpleText();
    }
};

TEST_F(ElevationCorrection, ATrackAcrossTheModelsEdgeIsToldHowMuchOfItWasCorrected)
{
    const std::string said = statusAfterCorrecting("across-the-hill-edge.gpx");
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(said, counts,
        std::regex(
            R"((\d+) of (\d+) points corrected; (\d+) outside the elevation model kept their recorded heights)")))
        << said;
    const int corrected = std::stoi(counts[1]), outside = std::stoi(counts[3]);
    EXPECT_EQ(std::stoi(counts[2]), kTrackPoints);
    EXPECT_EQ(corrected + outside, kTrackPoints);
    // The model's east edge lies at easting 482975: the points from 482000 up to it, some ten.
    EXPECT_GE(corrected, 8) << said;
    EXPECT_LE(corrected, 10) << said;
}

TEST_F(ElevationCorrection, ATrackPastTheModelIsToldItCoversNone)
{
    EXPECT_EQ(statusAfterCorrecting("east-of-the-hill.gpx"), "The elevation model covers none of this track");
}

} // namespace elevation_correction_engine_test
