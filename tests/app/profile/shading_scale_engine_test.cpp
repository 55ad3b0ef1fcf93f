// The shading scale window on the real engine: shading by elevation, speed or grade a file that
// gives the quantity shows its range; a file without elevations has neither elevations nor grades
// and one without times no speeds, and the scale then shows no range rather than one the file does
// not hold.
#include <gtest/gtest.h>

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

} // namespace shading_scale_engine_test
