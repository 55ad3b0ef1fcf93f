// The speeds the loaded-file list shows on the real engine for files that hold ground without
// times beside a timed ride: the average is the distance ridden in the moving time over that
// time, never above the fastest step, while the length counts every part of the file.
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/support/temp_dir.h"

#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"
#include "app/text/unit_text.h"

namespace {

using namespace mapwright;

// 0.0014 degrees of latitude is about 155.6 m: a minute a step is a steady 5.8 mph.
constexpr double kStepDegrees = 0.0014;
constexpr int kTimedSteps = 10, kUntimedSteps = 9;

std::string pointsNorthFrom(double lat, double lon, int steps, const char* tag, bool timed)
{
    std::string text;
    for (int i = 0; i <= steps; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, "<%s lat=\"%.6f\" lon=\"%.6f\">", tag, lat + i * kStepDegrees, lon);
        text += line;
        if (timed) {
            std::snprintf(line, sizeof line, "<time>2024-05-02T08:%02d:00Z</time>", i);
            text += line;
        }
        text += std::string("</") + tag + ">\n";
    }
    return text;
}

// A timed ride of 0.97 mi, with or without a planned route of 0.87 mi beside it (a route has no
// times), or with the same planned part as an untimed track of its own.
std::string rideFile(const std::string& untimedPart)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>ride</name><trkseg>\n" +
        pointsNorthFrom(40.0, -105.27, kTimedSteps, "trkpt", true) + "</trkseg></trk>\n";
    if (untimedPart == "route")
        gpx += "<rte><name>plan</name>\n" + pointsNorthFrom(40.1, -105.20, kUntimedSteps, "rtept", false) + "</rte>\n";
    else if (untimedPart == "track")
        gpx += "<trk><name>plan</name><trkseg>\n" + pointsNorthFrom(40.1, -105.20, kUntimedSteps, "trkpt", false) +
            "</trkseg></trk>\n";
    return gpx + "</gpx>\n";
}

class FileSpeedsOnTheEngine : public apptest::LoadedFilesOnEngine { };

TEST_F(FileSpeedsOnTheEngine, TheAverageSpeedIsTheTimedDistanceOverTheMovingTime)
{
    const std::string alone = dir.file("ride alone.gpx");
    testing_support::writeFile(alone, rideFile(""));
    frmMainForm* form = forms::NewForm<frmMainForm>();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    form->dropFiles({alone});
    ASSERT_EQ(form->activeTracks.ListItems.Count(), 1);
    const std::string average = cell(form, alone, colAvgSpeed), pace = cell(form, alone, colPace);
    ASSERT_EQ(average.rfind("5.8", 0), 0u) << average;

    const struct {
        const char* name;
        const char* untimedPart;
    } rows[] = {{"a route beside the ride", "route"}, {"an untimed track beside the ride", "track"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(std::string(row.name) + ".gpx");
        testing_support::writeFile(path, rideFile(row.untimedPart));
        form->dropFiles({path});
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !cell(form, path, colAvgSpeed).empty(); }));
        EXPECT_EQ(cell(form, path, colAvgSpeed), average) << "the ride's own average";
        EXPECT_EQ(cell(form, path, colPace), pace) << "the ride's own pace";
        EXPECT_EQ(cell(form, path, colMaxSpeed), cell(form, alone, colMaxSpeed));
        EXPECT_EQ(cell(form, path, colLength).rfind("1.8", 0), 0u)
            << cell(form, path, colLength) << ": the length counts the untimed part too";
    }
}

} // namespace
