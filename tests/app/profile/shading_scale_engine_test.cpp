// The shading scale window on the real engine: shading by grade a file that has grades shows
// their range; a file without elevations has no grades, and the scale shows no range rather
// than one the file does not hold.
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

constexpr int kShadeByGrade = 3; // the Shading menu's entry

// A short walk due north, with or without an elevation at each point.
std::string walk(bool elevations)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><trkseg>\n";
    for (int i = 0; i <= 10; ++i) {
        gpx += "<trkpt lat=\"" + std::to_string(47.0 + 0.0005 * i) + "\" lon=\"8.0\">";
        if (elevations)
            gpx += "<ele>" + std::to_string(400 + 3 * i * (i % 2 ? 1 : 0)) + "</ele>";
        gpx += "<time>2024-05-02T08:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00Z</time></trkpt>\n";
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

class ShadingScale : public apptest::MainWindowOnEngine { };

TEST_F(ShadingScale, GradesShowTheirRangeAndAFileWithoutElevationsShowsNone)
{
    const struct {
        const char* name;
        bool elevations;
        bool ranged;
    } rows[] = {{"with elevations", true, true}, {"without elevations", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(std::string(row.name) + ".gpx");
        testing_support::writeFile(path, walk(row.elevations));
        mapwright::startOptions().arguments = {path};
        frmMainForm* main = forms::NewForm<frmMainForm>();
        ASSERT_TRUE(main->IsLoaded());
        main->Show();
        main->menus()(MenuId::mnuShade, kShadeByGrade).Click();
        main->menus()[MenuId::mnuScale].Click();
        ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
        forms_test::pumpFor(20);
        const std::string top = mapwright::frmScale->maxLabel.Caption();
        const std::string bottom = mapwright::frmScale->minLabel.Caption();
        if (row.ranged) {
            EXPECT_NE(top.find('%'), std::string::npos) << top;
            EXPECT_NE(top, bottom);
        } else {
            EXPECT_EQ(top, "") << "no grades, no top of their range";
            EXPECT_EQ(bottom, "") << "no grades, no bottom of their range";
        }
        forms::Unload(*main);
        std::filesystem::remove(iniPath);
        apptest::registerEngineControl(iniPath);
    }
}

} // namespace shading_scale_engine_test
