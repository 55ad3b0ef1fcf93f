// Saving a loaded file into a format that keeps less than it holds, on the real engine: the
// save names what goes and asks first, a No writes nothing, and a Yes writes what the format keeps
// while the loaded file stays marked changed, so that Save, Save All and Exit ask again. The files
// are read back by GPSBabel where it reads the format, else by the program's own reader.
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/model/format_registry.h"
#include "terrakit/model/records.h"

#include "tests/app/support/gpsbabel_columns.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/trackwin/wp_dialog.h"

namespace save_kept_data_engine_test {

using namespace mapwright;
using apptest::dataRows;
using apptest::filledColumn;
using apptest::gpsbabelRows;

const std::string kFixtures = std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/";

// What a file holds as a reader gives it back.
struct ReadBack {
    int trackPoints = 0;
    int waypoints = 0;
    int withHeartRate = 0;
    int withPower = 0;
    bool operator==(const ReadBack&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadBack& r)
{
    return out << "{track points " << r.trackPoints << ", waypoints " << r.waypoints << ", heart rates "
               << r.withHeartRate << ", powers " << r.withPower << "}";
}

// GPSBabel reads the laps of a training file as waypoints: only where the format has waypoints
// of its own are they counted.
ReadBack readByGpsbabel(const char* format, const std::string& path)
{
    const std::vector<std::string> points = gpsbabelRows(format, path, true);
    const int waypoints = std::string(format) == "gtrnctr" ? 0 : dataRows(gpsbabelRows(format, path, false));
    return {dataRows(points), waypoints, filledColumn(points, "Heartrate"), filledColumn(points, "Power")};
}

ReadBack readByOwnReader(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    terrakit::Layer layer;
    const terrakit::TrackReader read = terrakit::formatFor(extension).read;
    EXPECT_NE(read, nullptr) << extension;
    if (!read)
        return {};
    read(path, layer);
    ReadBack back;
    back.waypoints = layer.numWaypoints();
    for (const terrakit::Track& track : layer.tracks)
        for (const terrakit::TrackPoint& p : track.list.points) {
            ++back.trackPoints;
            back.withHeartRate += track.list.hasHr && terrakit::hasHeartRate(p) ? 1 : 0;
            back.withPower += track.list.hasPower && terrakit::hasPower(p) ? 1 : 0;
        }
    return back;
}

// GPSBabel's reader of a format, where it reads all the format keeps (it reads no power of a
// course).
const char* gpsbabelFormatOf(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".gpx")
        return "gpx";
    if (extension == ".tcx")
        return "gtrnctr";
    if (extension == ".kml")
        return "kml";
    return nullptr;
}

ReadBack readBack(const std::string& path)
{
    const char* format = gpsbabelFormatOf(path);
    return format ? readByGpsbabel(format, path) : readByOwnReader(path);
}

// The ride of the fixture: two tracks of 8 and 6 points with heart rate, cadence and temperature,
// and three waypoints.
constexpr int kRidePoints = 14;
constexpr int kRideWaypoints = 3;
// The powered ride: one track of 6 points with heart rate, cadence and power.
constexpr int kPoweredPoints = 6;

class SavingWhatAFormatKeeps : public apptest::LoadedFilesOnEngine {
protected:
    // The fixture copied to path, loaded and its row alone selected.
    void load(frmMainForm* form, const std::string& fixture, const std::string& path)
    {
        std::filesystem::copy_file(kFixtures + fixture, path);
        EXPECT_EQ(CallControl("addTrack", {TextArg(path), I2Arg(-1), I2Arg(0)}), 0);
        selectOnly(form, path);
    }
    frmMainForm* startWith(const std::string& fixture, const std::string& path)
    {
        frmMainForm* form = startShown();
        load(form, fixture, path);
        return form;
    }
    static bool modified(const std::string& path)
    {
        const int index = FindLayerIndex(path);
        return index >= 0 && Layers[static_cast<size_t>(index)].Modified;
    }
};

// Save As into each format the dialog offers: a format that keeps all the file holds is written
// without a question; one that keeps less names what goes first. No writes nothing and leaves the
// file as it was; Yes writes what the format keeps, and the loaded file, now known by the new
// name, stays marked changed.
TEST_F(SavingWhatAFormatKeeps, SaveAsNamesWhatTheFormatCannotKeepAndKeepsTheFileChanged)
{
    struct Case {
        const char* fixture;
        const char* loadedAs;
        const char* savedAs;
        int filterIndex;
        std::string question; // empty: none is asked
        bool yes;
        ReadBack written;
    };
    const std::vector<Case> cases{
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "copy.gpx", 1, "", true,
            {kRidePoints, kRideWaypoints, kRidePoints, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.upt", 8,
            "ride has 2 tracks; a .upt file keeps waypoints only. Save anyway?", true, {0, kRideWaypoints, 0, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.mxf", 11,
            "ride has 2 tracks; a .mxf file keeps waypoints only. Save anyway?", true, {0, kRideWaypoints, 0, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.tcx", 5,
            "ride has 3 waypoints, temperature values; a .tcx file keeps tracks, heart rate, cadence and power "
            "only. Save anyway?",
            true, {kRidePoints, 0, kRidePoints, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.txf", 10,
            "ride has 3 waypoints, heart rate, cadence and temperature values; a .txf file keeps tracks only. Save "
            "anyway?",
            true, {kRidePoints, 0, 0, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.log", 7,
            "ride has 3 waypoints, heart rate, cadence and temperature values; a .log file keeps tracks only. Save "
            "anyway?",
            true, {kRidePoints, 0, 0, 0}},
        {"ride-two-tracks-with-sensors-and-waypoints.gpx", "ride.gpx", "ride.kml", 2,
            "ride has heart rate, cadence and temperature values; a .kml file keeps tracks and waypoints only. Save "
            "anyway?",
            false, {}},
        {"ride-with-power.tcx", "powered.tcx", "powered.gpx", 1,
            "Warning, this file has Power values, which are only saved in .TCX and .CRS formats.  Save anyway?", true,
            {kPoweredPoints, 0, kPoweredPoints, 0}},
        {"ride-with-power.tcx", "powered.tcx", "powered.crs", 4, "", true,
            {kPoweredPoints, 0, kPoweredPoints, kPoweredPoints}},
    };
    frmMainForm* form = startShown();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loadedAs) + " saved as " + c.savedAs);
        const std::string folder = dir.file(std::string("as-") + c.savedAs);
        std::filesystem::create_directories(folder);
        const std::string loaded = folder + "/" + c.loadedAs, target = folder + "/" + c.savedAs;
        load(form, c.fixture, loaded);
        const std::string before = testing_support::readFile(loaded);
        boxes->clear();
        boxes->answer(c.yes ? forms::vbYes : forms::vbNo);
        dialogs->files.push_back(forms::FileAnswer{{target}, c.filterIndex});
        form->menus()[MenuId::mnuSaveAs].Click();

        const std::vector<std::string> expected =
            c.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.question};
        EXPECT_EQ(prompts(), expected);
        EXPECT_EQ(testing_support::readFile(loaded), before) << "the loaded file's own file is left as it was";
        if (!c.yes) {
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_GE(FindLayerIndex(loaded), 0) << "still known by its own name";
            EXPECT_FALSE(modified(loaded));
        } else {
            ASSERT_TRUE(std::filesystem::exists(target));
            EXPECT_EQ(readBack(target), c.written);
            EXPECT_EQ(FindLayerIndex(loaded), -1) << "known by the new name";
            EXPECT_EQ(modified(target), !c.question.empty()) << "changed while the file keeps less than it holds";
        }
    }
}

// A loaded file that holds more than its file asks again at every save, and at Exit: Save
// Selected and Save All name what goes, a No leaves the file as it is, and the program's end
// offers to save it.
TEST_F(SavingWhatAFormatKeeps, AFileThatHoldsMoreThanItsFileIsAskedAboutAtEverySaveAndAtExit)
{
    const std::string loaded = dir.file("ride.gpx"), waypointsOnly = dir.file("ride.upt");
    frmMainForm* form = startWith("ride-two-tracks-with-sensors-and-waypoints.gpx", loaded);
    const std::string question = "ride has 2 tracks; a .upt file keeps waypoints only. Save anyway?";
    boxes->answer(forms::vbYes);
    dialogs->files.push_back(forms::FileAnswer{{waypointsOnly}, 8});
    form->menus()[MenuId::mnuSaveAs].Click();
    ASSERT_EQ(prompts(), std::vector<std::string>{question});
    ASSERT_TRUE(modified(waypointsOnly));
    const std::string written = testing_support::readFile(waypointsOnly);

    struct Step {
        MenuId menu;
        int answer;
    };
    for (const Step& step : {Step{MenuId::mnuSaveSel, forms::vbNo}, Step{MenuId::mnuSaveAll, forms::vbNo},
             Step{MenuId::mnuSaveAll, forms::vbYes}}) {
        boxes->clear();
        boxes->answer(step.answer);
        selectOnly(form, waypointsOnly);
        form->menus()[step.menu].Click();
        EXPECT_EQ(prompts(), std::vector<std::string>{question});
        EXPECT_TRUE(modified(waypointsOnly)) << "the tracks are still in no file";
        EXPECT_EQ(readBack(waypointsOnly), (ReadBack{0, kRideWaypoints, 0, 0}));
    }
    EXPECT_EQ(testing_support::readFile(waypointsOnly), written);

    boxes->clear();
    boxes->answer(forms::vbCancel);
    form->menus()[MenuId::mnuExit].Click();
    EXPECT_EQ(prompts(), std::vector<std::string>{"Save changes to " + waypointsOnly + "?"});
    EXPECT_TRUE(form->IsLoaded());
}

// A waypoint placed into a new file of a format that keeps no waypoints is named when the file is
// saved, and the file stays changed until it is saved in a format that keeps it.
TEST_F(SavingWhatAFormatKeeps, AWaypointInANewFileThatKeepsNoneIsAskedAboutWhenItIsSaved)
{
    const std::string loop = dir.file("ride.gpx"), newFile = dir.file("wptcx.tcx");
    frmMainForm* form = startWith("ride-two-tracks-with-sensors-and-waypoints.gpx", loop);
    CoordinateType = 0;
    SavedCoordinateType = 0;
    SendCoordinateType();
    OpenWaypointDialog(WaypointRequest{});
    WPDialogForm& dialog = *WPDialog;
    dialog.LayerCombo.ListIndex(0);
    ASSERT_EQ(dialog.LayerCombo.Text(), kNewFileEntry);
    dialog.NameBox.Text("Spring");
    dialog.YBox.Text("476543.21 4429876.54");
    dialog.ZoneBox.Text("13");
    dialogs->files.push_back(forms::FileAnswer{{newFile}, 5});
    testinput::click(dialog.OKButton.widget());
    ASSERT_FALSE(forms::IsFormLoaded(WPDialog)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    ASSERT_TRUE(modified(newFile));

    boxes->clear();
    boxes->answer(forms::vbNo);
    selectOnly(form, newFile);
    form->menus()[MenuId::mnuSaveSel].Click();
    EXPECT_EQ(prompts(),
        std::vector<std::string>{"wptcx has 1 waypoint; a .tcx file keeps tracks, heart rate, cadence and power only. "
                                 "Save anyway?"});
    EXPECT_TRUE(modified(newFile));

    const std::string kept = dir.file("wptcx.gpx");
    boxes->clear();
    dialogs->files.push_back(forms::FileAnswer{{kept}, 1});
    form->menus()[MenuId::mnuSaveAs].Click();
    EXPECT_TRUE(prompts().empty()) << prompts().at(0);
    EXPECT_FALSE(modified(kept));
    EXPECT_EQ(readBack(kept), (ReadBack{0, 1, 0, 0}));
}

} // namespace save_kept_data_engine_test
