// The profile window's chart redrawn for a track of 100,000 points at 1600 x 400 pixels, with
// its axes and labels and the cursor reset, as a combo box change or a resize redraws it (goal:
// under 16 ms, one frame). Each shading on its own. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; no map control is behind the window.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

#include "platform/forms/forms.h"

#include "app/profile/frmProfile.h"
#include "app/profile/profile_state.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace {

constexpr int kPoints = 100000;
constexpr int kChartWidth = 1600, kChartHeight = 400;

QApplication& benchApplication()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "profile_chart_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A ride of 100,000 points 5 m apart, one to three seconds each, over rolling hills, with heart
// rates.
void makeLongProfile()
{
    using namespace mapwright;
    ProfilePoints.assign(kPoints + 1, ProfilePoint{});
    for (int i = 0; i < kPoints; ++i) {
        ProfilePoint& p = ProfilePoints[static_cast<size_t>(i)];
        p.Ele = 400 + 150 * std::sin(i / 3000.0) + 5 * std::sin(i / 40.0);
        p.Dist = 5.0 * i;
        p.Time = 1700000000 + 2 * i + (i / 7) % 3 - 1;
        p.HeartRate = 110 + (i / 100) % 60;
    }
    ProfilePointCount = kPoints;
    ProfileReady = true;
    PointsMinElevation = RangeElevMin = 245;
    PointsMaxElevation = RangeElevMax = 555;
    RangeSpeedMin = 0;
    RangeSpeedMax = 36000;
    RangeHRMin = 110;
    RangeHRMax = 170;
}

mapwright::frmProfileForm& chartWindow()
{
    static mapwright::frmProfileForm* form = [] {
        benchApplication();
        // Without a map control every call to it fails; the answers are not looked at.
        auto boxes = std::make_shared<forms::ScriptedMsgBoxes>();
        forms::SetMsgBoxService(boxes);
        mapwright::ResetSettingVariables();
        makeLongProfile();
        mapwright::frmProfileForm& f = *mapwright::frmProfile;
        f.elevvalid = f.timevalid = f.hrvalid = true;
        f.findMinMaxProfile();
        f.picProfile.Width(static_cast<float>(kChartWidth));
        f.picProfile.Height(static_cast<float>(kChartHeight));
        return &f;
    }();
    return *form;
}

void BM_RedrawProfile(benchmark::State& state)
{
    mapwright::frmProfileForm& form = chartWindow();
    mapwright::ProfileType = static_cast<int16_t>(state.range(0));
    mapwright::ProfileYAxis = static_cast<int16_t>(state.range(1));
    for (auto _ : state)
        form.ShowProfile();
    state.SetLabel(std::to_string(static_cast<int>(form.picProfile.ScaleWidth())) + " x " +
        std::to_string(static_cast<int>(form.picProfile.ScaleHeight())));
}
BENCHMARK(BM_RedrawProfile)
    ->ArgNames({"shading", "quantity"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 2})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond);

} // namespace
