// The shading scale window on the real engine: shading by elevation, speed or grade a file that
// gives the quantity shows its range; a file without elevations has neither elevations nor grades
// and one without times no speeds, and the scale then shows no range rather than one the file does
// not hold. Its scale bar after a file across the 180th meridian is opened.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"

#include "app/main/main_menus.h"
#include "app/profile/frmScale.h"
#include "app/shell/control_call.h"

namespace shading_scale_engine_test {

using mapwright::frmMainForm;
using mapwright::MenuId;

// The Shading menu's entries.
constexpr int kShadeByElevation = 1, kShadeBySpeed = 2, kShadeByGrade = 3;

// A short walk due north, with or without an elevation and a time at each point.
std::string walk(bool elevations, bool times)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><trkseg>\n";
    for (int i = 0; i <= 10; ++i) {
        gpx += "<trkpt lat=\"" + std::to_string(47.0 + 0.0005 * i) + "\" lon=\"8.0\">";
        if (elevations)
            gpx += "<ele>" + std::to_string(400 + 3 * i * (i % 2 ? 1 : 0)) + "</ele>";
        if (times)
            gpx += "<time>2024-05-02T08:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00Z</time>";
        gpx += "</trkpt>\n";
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

class ShadingScale : public apptest::MainWindowOnEngine { };

TEST_F(ShadingScale, EachQuantityShowsItsRangeOnlyWhereTheFileGivesIt)
{
    const struct {
        const char* name;
        bool elevations;
        bool times;
    } rows[] = {{"elevations without times", true, false}, {"times without elevations", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(std::string(row.name) + ".gpx");
        testing_support::writeFile(path, walk(row.elevations, row.times));
        mapwright::startOptions().arguments = {path};
        frmMainForm* main = forms::NewForm<frmMainForm>();
        ASSERT_TRUE(main->IsLoaded());
        main->Show();
        main->menus()[MenuId::mnuScale].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
        const struct {
            const char* quantity;
            int entry;
            bool given;
        } quantities[] = {{"elevation", kShadeByElevation, row.elevations}, {"speed", kShadeBySpeed, row.times},
            {"grade", kShadeByGrade, row.elevations}};
        for (const auto& q : quantities) {
            SCOPED_TRACE(q.quantity);
            main->menus()(MenuId::mnuShade, q.entry).Click();
            forms_test::pumpFor(20);
            const std::string top = mapwright::frmScale->maxLabel.Caption();
            const std::string bottom = mapwright::frmScale->minLabel.Caption();
            if (q.given) {
                EXPECT_NE(top, "");
                EXPECT_NE(top, bottom);
            } else {
                EXPECT_EQ(top, "") << "the file does not give it: no top of its range";
                EXPECT_EQ(bottom, "") << "the file does not give it: no bottom of its range";
            }
        }
        forms::Unload(*main);
        std::filesystem::remove(iniPath);
        apptest::registerEngineControl(iniPath);
    }
}

// The distance a scale label names, in metres: "1.72 mi", "905 ft", "2,700.00 mi".
double labelMetres(std::string label)
{
    label.erase(std::remove(label.begin(), label.end(), ','), label.end());
    size_t used = 0;
    const double number = std::stod(label, &used);
    const std::string unit = label.substr(used);
    if (unit.find("mi") != std::string::npos)
        return number * 1609.344;
    if (unit.find("ft") != std::string::npos)
        return number * 0.3048;
    if (unit.find("km") != std::string::npos)
        return number * 1000;
    return number;
}

// A ride of 13.6 miles across the 180th meridian, opened as a user opens a file: the view is
// fitted to the ride's own 0.2 degrees of longitude, not to the whole world its plain extent
// spans, so the scale bar covers a part of the ride rather than thousands of miles.
TEST_F(ShadingScale, ARideAcrossTheDateLineOpensAtItsOwnScale)
{
    mapwright::startOptions().arguments = {std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/date-line-ride.gpx"};
    frmMainForm* main = forms::NewForm<frmMainForm>();
    ASSERT_TRUE(main->IsLoaded());
    main->Show();
    main->menus()[MenuId::mnuScale].Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
    forms_test::pumpFor(20);
    const std::string shown = mapwright::frmScale->scalelabel.Caption();
    const double metres = labelMetres(shown);
    EXPECT_LT(metres, 13.6 * 1609.344) << shown << ": the bar is a part of the window the ride fills";
    EXPECT_GT(metres, 100) << shown;
}

} // namespace shading_scale_engine_test
