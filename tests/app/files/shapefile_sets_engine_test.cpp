// A layer of tracks and waypoints saved as a shapefile is written as two sets beside the chosen
// name, on the real engine: a later save to the same name asks about those two sets, not about
// the chosen name that is never written, and a No leaves them as they were. GDAL's ogrinfo reads
// the sets back.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/support/temp_dir.h"

#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"

namespace shapefile_sets_engine_test {

using namespace mapwright;

// One track of two points and one waypoint.
constexpr const char* kHutWalk = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="hand" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="47.010000" lon="8.010000"><name>Hütte</name></wpt>
  <trk><name>Hut walk</name><trkseg>
    <trkpt lat="47.000000" lon="8.000000"><ele>1650</ele><time>2024-06-01T08:00:00Z</time></trkpt>
    <trkpt lat="47.010000" lon="8.010000"><ele>1700</ele><time>2024-06-01T08:30:00Z</time></trkpt>
  </trkseg></trk>
</gpx>
)";

// The feature count GDAL's ogrinfo gives of a shape file; -1 when it cannot read it.
int featureCount(const std::string& shapeFile)
{
    QProcess ogrinfo;
    ogrinfo.start("ogrinfo", {"-so", "-al", QString::fromStdString(shapeFile)});
    EXPECT_TRUE(ogrinfo.waitForFinished(30000));
    const QString text = QString::fromUtf8(ogrinfo.readAllStandardOutput());
    const QRegularExpressionMatch count = QRegularExpression("Feature Count: (\\d+)").match(text);
    return ogrinfo.exitCode() == 0 && count.hasMatch() ? count.captured(1).toInt() : -1;
}

class ShapefileSets : public apptest::LoadedFilesOnEngine {
protected:
    void loadAndSelect(frmMainForm* form, const std::string& path)
    {
        EXPECT_EQ(CallControl("addTrack", {TextArg(path), I2Arg(-1), I2Arg(0)}), 0);
        selectOnly(form, path);
    }
};

TEST_F(ShapefileSets, ASaveOverTheTwoSetsOfAnEarlierSaveAsksAboutThemByName)
{
    const std::string ride = dir.file("ride.gpx"), walk = dir.file("walk.gpx"), set = dir.file("set.shp");
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/ride-two-tracks-with-sensors-and-waypoints.gpx", ride);
    testing_support::writeFile(walk, kHutWalk);
    frmMainForm* form = startShown();
    loadAndSelect(form, ride);
    dialogs->files.push_back(forms::FileAnswer{{set}, 3});
    form->menus()[MenuId::mnuSaveAs].Click();
    ASSERT_TRUE(prompts().empty()) << prompts().at(0);
    ASSERT_FALSE(std::filesystem::exists(set)) << "the chosen name itself is not written";
    ASSERT_EQ(featureCount(dir.file("set_points.shp")), 3);
    ASSERT_EQ(featureCount(dir.file("set_lines.shp")), 1);
    const std::string points = testing_support::readFile(dir.file("set_points.dbf"));

    struct Case {
        int answer;
        int pointsAfter;
    };
    loadAndSelect(form, walk);
    for (const Case& c : {Case{forms::vbNo, 3}, Case{forms::vbYes, 1}}) {
        boxes->clear();
        boxes->answer(c.answer);
        dialogs->files.push_back(forms::FileAnswer{{set}, 3});
        form->menus()[MenuId::mnuSaveAs].Click();
        EXPECT_EQ(prompts(),
            std::vector<std::string>{
                "set_lines.shp and set_points.shp already exist.\r\nDo you want to replace them?"});
        EXPECT_EQ(featureCount(dir.file("set_points.shp")), c.pointsAfter);
        EXPECT_EQ(featureCount(dir.file("set_lines.shp")), 1);
        if (c.answer == forms::vbNo) {
            EXPECT_EQ(testing_support::readFile(dir.file("set_points.dbf")), points);
        }
        EXPECT_FALSE(std::filesystem::exists(set));
        EXPECT_GE(FindLayerIndex(walk), 0) << "an export leaves the file its own name";
    }
}

} // namespace shapefile_sets_engine_test
