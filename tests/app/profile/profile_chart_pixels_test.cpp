// The profile chart's picture pinned: the plot area as the window draws it, after each choice a
// user makes (axes, shadings, zoom, scroll), compared pixel for pixel with the pictures kept in
// fixtures/chart-*.png. Those were drawn by the window before its chart kept the points of its
// columns between drawings (MW_WRITE_CHART_PICTURES=<folder> writes them anew). Also how often
// the chart is drawn when a profile opens the window, and the chart and overview strip of a ride
// with gaps in its elevations.
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/profile/profile_fixture.h"

#include "app/profile/frmProfile.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace {

using apptest::ProfileWindowTest;
using mapwright::frmProfile;
using mapwright::frmProfileForm;

// The plot area with its two axis lines; the labels beside it are left out (their text is the
// font's business).
QImage plotArea(frmProfileForm& window)
{
    return window.picProfile.Image()
        .copy(0, 0, window.plotWidth() + 1, window.plotHeight() + 2)
        .convertToFormat(QImage::Format_RGB32);
}

void expectKeptPicture(const QImage& picture, const std::string& name)
{
    SCOPED_TRACE(name);
    if (const char* folder = std::getenv("MW_WRITE_CHART_PICTURES")) {
        ASSERT_TRUE(picture.save(QString::fromStdString(std::string(folder) + "/chart-" + name + ".png")));
        return;
    }
    const QImage kept(
        QString::fromStdString(std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/chart-" + name + ".png"));
    ASSERT_FALSE(kept.isNull());
    ASSERT_EQ(picture.size(), kept.size());
    const QImage expected = kept.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            differing += (picture.pixel(x, y) & 0xFFFFFFu) != (expected.pixel(x, y) & 0xFFFFFFu);
    EXPECT_EQ(differing, 0);
}

// One step a user takes in the window, then the picture it leaves.
struct ChartStep {
    const char* name;
    int xAxis, yAxis, shading;
    // Left clicks (zoom in) at these fractions of the plot width, then the scroll bar's value
    // (-1 leaves it).
    std::vector<double> zoomClicks;
    int scroll = -1;
};

const std::vector<ChartStep> kSteps = {
    {"elevation-standard", 0, 0, 0, {}},
    {"heart-rate-vertical", 0, 4, 1, {}},
    {"elevation-horizontal", 0, 0, 2, {}},
    {"speed-speed-shading", 0, 2, 3, {}},
    {"time-pace-none", 1, 3, 4, {}},
    {"time-grade-vertical-zoomed", 1, 1, 1, {0.3, 0.6}},
    {"distance-elevation-scrolled", 0, 0, 0, {}, 31},
};

void takeSteps(frmProfileForm& window, const std::string& file)
{
    for (const ChartStep& step : kSteps) {
        window.XCombo.ListIndex(step.xAxis);
        window.YCombo.ListIndex(step.yAxis);
        window.TypeCombo.ListIndex(step.shading);
        for (double at : step.zoomClicks)
            window.picProfile_MouseUp(forms::vbLeftButton, 0, static_cast<float>(at * window.plotWidth()), 10);
        if (step.scroll >= 0)
            window.PScroll.Value(step.scroll);
        expectKeptPicture(plotArea(window), file + "-" + step.name);
    }
}

class ChartPixels : public ProfileWindowTest {
protected:
    // A ride of n samples with short climbs on a long hill, stops (repeated times and places)
    // and a heart rate that follows the effort: many samples share each column of the chart.
    static std::vector<apptest::Sample> hillyRide(int n)
    {
        std::vector<apptest::Sample> samples;
        int32_t time = 1700000000;
        double dist = 0;
        for (int i = 0; i < n; ++i) {
            const bool stopped = i % 997 < 20;
            if (!stopped) {
                dist += 3.0 + 2.0 * std::sin(i * 0.013);
                time += 1 + i % 3;
            }
            const double ele = 400 + 120 * std::sin(i * 6.28318 / n) + 9 * std::sin(i * 0.021) + (i % 7);
            samples.push_back({ele, dist, time, 100 + (i / 37) % 80});
        }
        return samples;
    }
};

TEST_F(ChartPixels, OpeningTheWindowDrawsTheChartOnceAndHidesTheMarkerOnce)
{
    start();
    ASSERT_FALSE(forms::IsFormLoaded(frmProfile));
    apptest::resetRecordingControl();
    sendProfile(hillyRide(3000), {true, true, true}, "Hills");
    ASSERT_TRUE(frmProfile->Visible());
    // The load selects the three axis choices, the profile's ranges may select them again, and
    // the first size redraws: still one picture, and the map repainted once for its marker.
    EXPECT_EQ(frmProfile->ChartDrawings, 1);
    int markerCalls = 0;
    for (const std::string& member : apptest::calledMembers())
        markerCalls += member == "showProfilePosition";
    EXPECT_EQ(markerCalls, 1);

    // A second profile into the open window: again one picture.
    sendProfile(hillyRide(2000), {true, false, false}, "Hills again");
    EXPECT_EQ(frmProfile->ChartDrawings, 2);
    // A choice the user makes draws at once.
    frmProfile->TypeCombo.ListIndex(mapwright::kShadingVertical);
    EXPECT_EQ(frmProfile->ChartDrawings, 3);
}

TEST_F(ChartPixels, AHillyRideOfManySamplesDrawsAsBefore)
{
    start();
    sendProfile(hillyRide(20000), {true, true, true}, "Hills");
    ASSERT_TRUE(frmProfile->Visible());
    takeSteps(*frmProfile, "hills");
}

// The main window on the engine with the valley ride loaded (gpsbabel made it, see
// profile_under_xvfb_test.cpp), its profile opened as the track menu opens it.
class ChartPixelsOnTheEngine : public apptest::ProfileOnTheEngine {
protected:
    void openValleyRide()
    {
        ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
        ASSERT_NO_FATAL_FAILURE(
            openProfileOf(std::string(MW_SOURCE_DIR) + "/tests/app/profile/fixtures/valley-ride.gpx"));
    }
};

TEST_F(ChartPixelsOnTheEngine, TheValleyRideDrawsAsBefore)
{
    ASSERT_NO_FATAL_FAILURE(openValleyRide());
    takeSteps(*frmProfile, "valley");
}

// A ride over terraces whose points without an elevation lie inside its level stretches, at its
// start and at its end (tests/terrakit/model/data/make_elevation_gap_fixtures.sh): its chart and
// overview strip carry the line across those points as the figures do, so they are those of the
// same ride with every elevation, pixel for pixel, on either axis and in every shading that shows
// elevations.
TEST_F(ChartPixelsOnTheEngine, APointWithoutAnElevationTakesTheLineOfThePointsAroundIt)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheEngine());
    const std::string data = std::string(MW_SOURCE_DIR) + "/tests/terrakit/model/data/";
    struct Look {
        const char* name;
        int xAxis, shading;
    };
    const Look looks[] = {{"standard", mapwright::kAxisDistance, mapwright::kShadingStandard},
        {"vertical", mapwright::kAxisDistance, mapwright::kShadingVertical},
        {"horizontal-time", mapwright::kAxisTime, mapwright::kShadingHorizontal}};
    // Every look's plot area, then the strip.
    auto pictures = [&](const std::string& file) {
        openProfileOf(data + file);
        std::vector<QImage> taken;
        for (const Look& look : looks) {
            frmProfile->XCombo.ListIndex(look.xAxis);
            frmProfile->YCombo.ListIndex(mapwright::kQuantityElevation);
            frmProfile->TypeCombo.ListIndex(look.shading);
            taken.push_back(plotArea(*frmProfile));
        }
        taken.push_back(frmProfile->picMasterProfile.Image().convertToFormat(QImage::Format_RGB32));
        if (const char* folder = std::getenv("MW_WRITE_CHART_PICTURES"))
            for (size_t k = 0; k < taken.size(); ++k)
                taken[k].save(
                    QString::fromStdString(std::string(folder) + "/" + file + "-" + std::to_string(k) + ".png"));
        return taken;
    };
    // Both files loaded before either picture, so that both see one colour range.
    pictures("ride-terraces-gaps.gpx");
    const std::vector<QImage> expected = pictures("ride-terraces.gpx");
    const std::vector<QImage> drawn = pictures("ride-terraces-gaps.gpx");
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        SCOPED_TRACE(k < std::size(looks) ? looks[k].name : "overview strip");
        ASSERT_EQ(drawn[k].size(), expected[k].size());
        int differing = 0;
        for (int y = 0; y < drawn[k].height(); ++y)
            for (int x = 0; x < drawn[k].width(); ++x)
                differing += (drawn[k].pixel(x, y) & 0xFFFFFFu) != (expected[k].pixel(x, y) & 0xFFFFFFu);
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
