// The view of the last run brought back with a file of that run reopened, on the real engine: the
// map comes up at the kept zoom, the tile-set box names the kept set, and what Exit writes back
// under [Map State] is what was read, key by key; the file reports the view it opened in, which
// must not take the kept view's place.
#include <QSettings>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"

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

} // namespace restored_view_test
