// The maintenance panel's "Subtract 7 hours" on the real engine: the chosen file's first track is
// saved with every point's time seven hours earlier, as its caption says, read back as another
// program reads the file.
#include <QDateTime>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/status_line.h"
#include "app/windows/frmDebug.h"

namespace maintenance_engine_test {

using mapwright::frmDebug;

// This is 25200 seconds, the unit pointTimes returns, so a point saved at 100000 must come back at
// 74800.
constexpr int64_t kSevenHours = 7 * 3600;

// The time of every track point of a GPX file, in seconds since 1970, in file order.
std::vector<int64_t> pointTimes(const std::string& path)
{
    // The reader is walked one token at a time, with inPoint remembering whether it stands inside
    // a track point. A time element elsewhere, such as one in the file's metadata, is therefore
    // not counted as a point's time.
    std::vector<int64_t> times;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    bool inPoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end tag is looked at before the test for start elements below, which skips every
        // other kind of token and would leave the flag set after the first point.
        if (xml.isEndElement() && xml.name() == u"trkpt")
            inPoint = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"trkpt")
            inPoint = true;
        else if (inPoint && xml.name() == u"time")
            times.push_back(QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs).toSecsSinceEpoch());
    }
    // A parse error also ends the loop, because atEnd() turns true on one. Without this check a
    // file broken halfway would pass for one with fewer points.
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return times;
}

class MaintenancePanelOnTheEngine : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The engine is registered before a test body calls start(); a fatal failure inside the
        // helper ends the set-up here instead of letting the test run on.
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        // A failed assertion can leave a test with the panel still open, so it is unloaded here,
        // before the base fixture's tear-down. The engine's registration is taken back last, in
        // the reverse order of SetUp.
        if (forms::IsFormLoaded(frmDebug))
            forms::Unload(*frmDebug);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
};

TEST_F(MaintenancePanelOnTheEngine, SubtractSevenHoursMovesTheFirstTrackSevenHoursEarlier)
{
    const std::string loop = dir.file("loop.gpx");
    // The test works on a copy in its temporary folder, so nothing it does can alter the fixture
    // in the source tree.
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", loop);
    const std::vector<int64_t> before = pointTimes(loop);
    ASSERT_FALSE(before.empty());

    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    ASSERT_EQ(mapwright::LoadFileSaying(loop, {}), mapwright::kAddTrackLoaded);
    mapwright::ShowDebugDialog();
    // Both captions are checked before the click, so that a renumbered button or another chosen
    // file stops the test rather than running a different command.
    ASSERT_EQ(frmDebug->pathlabel.Caption(), "Path: " + loop);
    ASSERT_EQ(frmDebug->Command(4).Caption(), "Subtract 7 hours");
    frmDebug->Command(4).Click();

    const std::string saved = dir.file("loop-moved.gpx");
    ASSERT_EQ(mapwright::SaveFileSaying(loop, saved), 0);
    const std::vector<int64_t> after = pointTimes(saved);
    // The loop indexes both lists with the same i, so unequal lengths must stop the test before it
    // reads past the shorter one.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] - kSevenHours) << "point " << i;
}

// Every command of the panel that changes the chosen file marks it changed where the program's
// end looks: the file's row, and the question at Exit, which offers to save the change.
TEST_F(MaintenancePanelOnTheEngine, EveryChangeAFileCommandMakesIsAskedAboutAtExit)
{
    // The button is the index into the panel's Command array; the caption guards that index before
    // the click.
    struct Case {
        int button;
        const char* caption;
    };
    const std::vector<Case> cases{
        {4, "Subtract 7 hours"}, {3, "Strip Time Stamps from Selected File"}, {9, "Smooth Elevation"}};
    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    std::vector<std::string> paths;
    // The files load in the order of the cases, as loop-4.gpx, loop-3.gpx and loop-9.gpx. The
    // combo's entry i below and the questions at the end both rely on that order.
    for (const Case& c : cases) {
        const std::string path = dir.file("loop-" + std::to_string(c.button) + ".gpx");
        std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", path);
        ASSERT_EQ(mapwright::LoadFileSaying(path, {}), mapwright::kAddTrackLoaded);
        paths.push_back(path);
    }
    mapwright::ShowDebugDialog();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        frmDebug->LayerCombo.ListIndex(static_cast<int>(i));
        ASSERT_EQ(frmDebug->pathlabel.Caption(), "Path: " + paths[i]);
        ASSERT_EQ(frmDebug->Command(c.button).Caption(), c.caption);
        testinput::click(frmDebug->Command(c.button).widget());
        // The row is found by path and not by i, so the check does not assume that the combo and
        // Layers share their indexes.
        const int index = mapwright::FindLayerIndex(paths[i]);
        ASSERT_GE(index, 0) << c.caption;
        EXPECT_TRUE(mapwright::Layers[static_cast<size_t>(index)].Modified) << c.caption;
    }
    forms::Unload(*frmDebug);

    // Boxes asked so far are forgotten, so the list read below holds just those of the exit. One
    // No is queued for each file before the click, since the questions come while Click() runs.
    boxes->clear();
    for (size_t i = 0; i < cases.size(); ++i)
        boxes->answer(forms::vbNo);
    form->menus()[mapwright::MenuId::mnuExit].Click();
    std::vector<std::string> asked;
    for (const forms::MsgBoxRequest& box : boxes->asked())
        asked.push_back(box.prompt);
    std::vector<std::string> expected;
    for (const std::string& path : paths)
        expected.push_back("Save changes to " + path + "?");
    // Comparing whole lists also fails on a question that is missing, repeated, extra or out of
    // load order.
    EXPECT_EQ(asked, expected);
}

} // namespace maintenance_engine_test
