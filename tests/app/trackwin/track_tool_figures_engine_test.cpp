// Every track tool on the real engine keeps the figures of the file it works on as its work
// allows: interpolated points lie on the lines between the old ones at the times between theirs,
// so length, moving time, speeds and climbing stay; simplifying, smoothing and splitting change
// them by no more than the points they move or leave out.
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/files/layer_list.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/spline_dialog.h"

namespace track_tool_figures_engine_test {

using namespace mapwright;

// The loop of the fixture: one track of 120 points, 30 s apart.
constexpr int kLoopPoints = 120;

// "h:mm:ss" as seconds; -1 for a text that is no time.
double secondsOf(const std::string& text)
{
    int h = 0, m = 0, s = 0;
    return std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) == 3 ? h * 3600.0 + m * 60.0 + s : -1;
}

// The figures the loaded-file list shows of a file.
struct Figures {
    double length = 0, movingSeconds = 0, averageSpeed = 0, maxSpeed = 0, climb = 0;
};

std::ostream& operator<<(std::ostream& out, const Figures& f)
{
    return out << "{length " << f.length << " m, moving " << f.movingSeconds << " s, average " << f.averageSpeed
               << " m/h, top " << f.maxSpeed << " m/h, climb " << f.climb << " m}";
}

// How far a figure may move, as a share of its value before the tool.
struct Allowance {
    double length, moving, averageSpeed, maxSpeed, climb;
};

// The climb of a file is reckoned on elevations smoothed over neighbouring points: a track with
// many more points between the same elevations reads a climb nearer the unsmoothed one (here 7 %
// more), one with fewer points a smaller one (9 % less).
constexpr double kDenserClimb = 0.1;
constexpr double kFewerPointsClimb = 0.15;
// A split leaves out the steps between its pieces (two of 119 here).
constexpr double kSplitSteps = 0.02;
// A GPX file keeps six decimals of a degree (about a decimetre): on points half a metre apart the
// rounding adds a few millimetres a step.
constexpr double kSixDecimals = 0.005;

class TrackToolFigures : public apptest::LoadedFilesOnEngine {
protected:
    void SetUp() override
    {
        LoadedFilesOnEngine::SetUp();
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", track);
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmAdvancedTrack))
            forms::Unload(*frmAdvancedTrack);
        if (forms::IsFormLoaded(frmSpline))
            forms::Unload(*frmSpline);
        if (forms::IsFormLoaded(frmSnakes))
            forms::Unload(*frmSnakes);
        SelectedLayerKey.clear();
        LoadedFilesOnEngine::TearDown();
    }
    frmMainForm* startWithTrack()
    {
        frmMainForm* form = startShown();
        EXPECT_EQ(CallControl("addTrack", {TextArg(track), I2Arg(-1), I2Arg(0)}), 0);
        return form;
    }
    static Figures figuresOf(const std::string& path)
    {
        const int index = FindLayerIndex(path);
        EXPECT_GE(index, 0);
        if (index < 0)
            return {};
        const LayerRecord& r = Layers[static_cast<size_t>(index)];
        return {r.Length, secondsOf(r.MovingTime), r.AvgSpeed, r.MaxSpeed, r.Climb};
    }

    std::string track = dir.file("loop.gpx");
};

// Runs one action of the Advanced Track Tools on the file, with the value typed in its box.
void runAdvancedTool(frmMainForm* form, int entry, const char* value)
{
    form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
    ASSERT_TRUE(forms::IsFormLoaded(frmAdvancedTrack));
    frmAdvancedTrackForm& tools = *frmAdvancedTrack;
    for (int down = 0; down < entry; ++down)
        QTest::keyClick(tools.typecombo.widget(), Qt::Key_Down);
    ASSERT_EQ(tools.typecombo.ListIndex(), entry);
    apptest::typeOver(tools.distbox, value);
    testinput::click(tools.cmdProceed.widget());
    forms::Unload(tools);
}

// Runs the spline dialog on the file's track with its choice made.
void runSplineDialog(const std::string& track, const std::function<void(frmSplineForm&)>& choose)
{
    OpenSplineDialog(track, 0, kLoopPoints);
    ASSERT_TRUE(forms::IsFormLoaded(frmSpline));
    frmSplineForm& dialog = *frmSpline;
    choose(dialog);
    testinput::click(dialog.cmdOK.widget());
}

TEST_F(TrackToolFigures, EveryTrackToolKeepsTheFiguresItsWorkAllows)
{
    struct Case {
        const char* tool;
        std::function<void(frmMainForm*, const std::string&)> run;
        Allowance allowed;
    };
    const std::vector<Case> cases{
        {"interpolate to half a metre", [](frmMainForm* form, const std::string&) { runAdvancedTool(form, 3, "0.5"); },
            {0.001, 0.002, 0.002, 0.02, kDenserClimb}},
        {"simplify the full file to 60 points",
            [](frmMainForm* form, const std::string&) { runAdvancedTool(form, 2, "60"); },
            {0.01, 0.01, 0.01, 0.05, kFewerPointsClimb}},
        {"simplify the track to 60 points",
            [](frmMainForm*, const std::string& path) {
                runSplineDialog(path, [](frmSplineForm& d) {
                    testinput::click(d.optSimp.widget());
                    apptest::typeOver(d.simpbox, "60");
                });
            },
            {0.01, 0.01, 0.01, 0.05, kFewerPointsClimb}},
        {"spline the track",
            [](frmMainForm*, const std::string& path) {
                runSplineDialog(path, [](frmSplineForm& d) { testinput::click(d.optSpline.widget()); });
            },
            {0.01, 0.002, 0.01, 0.05, kDenserClimb}},
        {"split the track into pieces of 50 points",
            [](frmMainForm*, const std::string& path) {
                runSplineDialog(path, [](frmSplineForm& d) {
                    testinput::click(d.optsplit.widget());
                    apptest::typeOver(d.splitbox, "50");
                });
            },
            {kSplitSteps, kSplitSteps, 0.001, 0.001, 0.05}},
        {"active contour",
            [](frmMainForm* form, const std::string& path) {
                SelectedLayerKey = path;
                form->menus()[MenuId::tmpsnakes].action()->trigger();
                ASSERT_TRUE(forms::IsFormLoaded(frmSnakes));
                testinput::click(frmSnakes->OKButton.widget());
                forms::Unload(*frmSnakes);
            },
            {0.01, 0.01, 0.01, 0.05, 0.05}},
    };
    frmMainForm* form = startWithTrack();
    const Figures before = figuresOf(track);
    ASSERT_GT(before.length, 0);
    ASSERT_GT(before.movingSeconds, 0);
    ASSERT_GT(before.climb, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.tool);
        boxes->clear();
        const std::string path = dir.file("loop-" + std::to_string(i) + ".gpx");
        std::filesystem::copy_file(track, path);
        ASSERT_EQ(CallControl("addTrack", {TextArg(path), I2Arg(-1), I2Arg(0)}), 0);
        selectOnly(form, path);
        c.run(form, path);
        const Figures after = figuresOf(path);
        EXPECT_NEAR(after.length, before.length, c.allowed.length * before.length) << after;
        EXPECT_NEAR(after.movingSeconds, before.movingSeconds, c.allowed.moving * before.movingSeconds) << after;
        EXPECT_NEAR(after.averageSpeed, before.averageSpeed, c.allowed.averageSpeed * before.averageSpeed) << after;
        EXPECT_NEAR(after.maxSpeed, before.maxSpeed, c.allowed.maxSpeed * before.maxSpeed) << after;
        EXPECT_NEAR(after.climb, before.climb, c.allowed.climb * before.climb) << after;

        // The file saved of the changed track, opened again, gives the same figures: its times
        // keep their fractions of a second.
        const std::string saved = dir.file("saved-" + std::to_string(i) + ".gpx");
        const std::string reopened = dir.file("reopened-" + std::to_string(i) + ".gpx");
        ASSERT_EQ(CallControl("saveLayer", {TextArg(path), TextArg(saved)}), 0);
        std::filesystem::copy_file(saved, reopened);
        ASSERT_EQ(CallControl("addTrack", {TextArg(reopened), I2Arg(-1), I2Arg(0)}), 0);
        const Figures again = figuresOf(reopened);
        EXPECT_NEAR(again.length, after.length, kSixDecimals * after.length) << again;
        EXPECT_NEAR(again.movingSeconds, after.movingSeconds, 1) << again;
        EXPECT_NEAR(again.averageSpeed, after.averageSpeed, kSixDecimals * after.averageSpeed) << again;
    }
}

} // namespace track_tool_figures_engine_test
