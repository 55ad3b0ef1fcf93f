// The per-file window on the real engine: waypoints deleted in one file's window and dragged into
// another's are in the files the engine saves, as GPSBabel reads them back.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/support/temp_dir.h"

#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_store.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_windows.h"
#include "app/trackwin/wp_dialog.h"

namespace {

using mapwright::frmMainForm;
using mapwright::frmTrackForm;
using mapwright::MenuId;

const std::string kFixtures = std::string(MW_SOURCE_DIR) + "/tests/app";

class PerFileWindowOnTheEngine : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        mapwright::CurrentTrackWindow = -1;
        LoadedFiles::TearDown();
        apptest::unregisterEngineControl();
    }

    std::string copyFixture(const std::string& relative)
    {
        const std::string to = dir.file(std::filesystem::path(relative).filename().string());
        std::filesystem::copy_file(kFixtures + "/" + relative, to);
        return to;
    }
    frmTrackForm* openFromRowMenu(frmMainForm* form, const std::string& path)
    {
        mapwright::SelectedLayerKey = path;
        form->menus()[MenuId::mnuPropertiesSingle].Click();
        const int i = mapwright::FindTrackWindow(path);
        return i < 0 ? nullptr
                     : dynamic_cast<frmTrackForm*>(mapwright::TrackWindows[static_cast<size_t>(i)].window.get());
    }
    // The main window started with the file loaded, and the file's window opened from its row.
    frmTrackForm* openWindowOf(const std::string& path)
    {
        frmMainForm* form = start();
        EXPECT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(path), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
            0);
        return openFromRowMenu(form, path);
    }
    static std::vector<std::string> names(forms::ListView& list)
    {
        std::vector<std::string> found;
        for (int i = 1; i <= list.ListItems.Count(); ++i)
            found.push_back(list.ListItems(i).Text());
        return found;
    }
    // The waypoint names of a file as GPSBabel reads it.
    static std::vector<std::string> waypointNamesByGpsBabel(const std::string& path)
    {
        QProcess babel;
        babel.start("gpsbabel", {"-i", "gpx", "-f", QString::fromStdString(path), "-o", "unicsv", "-F", "-"});
        EXPECT_TRUE(babel.waitForFinished(30000));
        EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        std::vector<std::string> found;
        const QList<QByteArray> lines = babel.readAllStandardOutput().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (const qsizetype open = lines[i].indexOf('"'); open >= 0)
                found.push_back(lines[i].mid(open + 1, lines[i].indexOf('"', open + 1) - open - 1).toStdString());
        return found;
    }
};

TEST_F(PerFileWindowOnTheEngine, DeletedAndCopiedWaypointsAreInTheSavedFiles)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    const std::string huts = copyFixture("trackwin/fixtures/three-huts.gpx");
    const std::string loop = copyFixture("files/fixtures/boulder-loop.gpx");
    for (const std::string& path : {huts, loop})
        ASSERT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(path), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
            0);

    frmTrackForm* hutsWindow = openFromRowMenu(form, huts);
    frmTrackForm* loopWindow = openFromRowMenu(form, loop);
    ASSERT_TRUE(hutsWindow && loopWindow);
    ASSERT_EQ(names(hutsWindow->wpoints), (std::vector<std::string>{"Upper Hut", "Ridge Hut", "Summit Hut"}));
    EXPECT_EQ(loopWindow->tracks.ListItems.Count(), 1);
    EXPECT_EQ(loopWindow->points.ListItems.Count(), 120);
    EXPECT_EQ(loopWindow->wpoints.ListItems.Count(), 0);
    for (frmTrackForm* w : {hutsWindow, loopWindow})
        w->TabStrip1.SelectedItem(w->TabStrip1.Tabs(3));

    // The middle hut is deleted; the list is refilled from the renumbered file.
    for (int i = 1; i <= 3; ++i)
        hutsWindow->wpoints.ListItems(i).Selected(i == 2);
    hutsWindow->mnuDelWp_Click();
    ASSERT_EQ(names(hutsWindow->wpoints), (std::vector<std::string>{"Upper Hut", "Summit Hut"}));
    EXPECT_EQ(hutsWindow->wpoints.ListItems(2).Key(), "a1");

    // The summit hut is dragged into the loop's window.
    hutsWindow->wpoints.ListItems(1).Selected(false);
    hutsWindow->wpoints.ListItems(2).Selected(true);
    std::unique_ptr<QMimeData> rows(hutsWindow->wpoints.view()->model()->mimeData({}));
    QWidget* site = loopWindow->wpoints.view()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, rows.get(), Qt::LeftButton, {});
    QApplication::sendEvent(site, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, rows.get(), Qt::LeftButton, {});
    QApplication::sendEvent(site, &drop);
    EXPECT_EQ(names(loopWindow->wpoints), std::vector<std::string>{"Summit Hut"});

    for (const std::string& path : {huts, loop})
        EXPECT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(path), mapwright::TextArg("")}), 0) << path;
    EXPECT_EQ(waypointNamesByGpsBabel(huts), (std::vector<std::string>{"Upper Hut", "Summit Hut"}));
    EXPECT_EQ(waypointNamesByGpsBabel(loop), std::vector<std::string>{"Summit Hut"});
}

TEST_F(PerFileWindowOnTheEngine, TheWaypointListShowsAConvertedAndAnEditedWaypointAtOnce)
{
    const std::string loop = copyFixture("files/fixtures/boulder-loop.gpx");
    frmTrackForm* window = openWindowOf(loop);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->points.ListItems.Count(), 120);
    // The waypoint list was seen (and filled) before the user went to the points.
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(3));
    ASSERT_EQ(window->wpoints.ListItems.Count(), 0);
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(2));

    // Convert to waypoint opens the waypoint dialog on the point; its OK adds the waypoint.
    window->points.ListItems(10).Selected(true);
    window->mnuConvWaypoint_Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::WPDialog));
    mapwright::WPDialog->LayerCombo.ListIndex(1); // the loop, after "-New File-"
    mapwright::WPDialog->NameBox.Text("Gate");
    mapwright::WPDialog->OKButton.Click();
    ASSERT_FALSE(forms::IsFormLoaded(mapwright::WPDialog)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(3));
    ASSERT_EQ(names(window->wpoints), std::vector<std::string>{"Gate"}) << "the new waypoint is listed without Refresh";

    window->wpoints.ListItems(1).Selected(true);
    window->mnuEdWp_Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::WPDialog));
    mapwright::WPDialog->NameBox.Text("Spring");
    mapwright::WPDialog->OKButton.Click();
    ASSERT_FALSE(forms::IsFormLoaded(mapwright::WPDialog)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    EXPECT_EQ(names(window->wpoints), std::vector<std::string>{"Spring"}) << "the edit is listed without Refresh";

    ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(loop), mapwright::TextArg("")}), 0);
    EXPECT_EQ(apptest::readSavedGpx(loop).waypoints, std::vector<std::string>{"Spring"});
}

TEST_F(PerFileWindowOnTheEngine, CtrlASelectsABoxsTextSoThatTypingReplacesIt)
{
    const std::string loop = copyFixture("files/fixtures/boulder-loop.gpx");
    frmTrackForm* window = openWindowOf(loop);
    ASSERT_TRUE(window);
    window->TabStrip1.SelectedItem(window->TabStrip1.Tabs(4));
    mapwright::OpenSplineDialog(loop, 0, 120);
    mapwright::frmSpline->optsplit.Value(true);
    const struct {
        const char* box;
        forms::TextBox* text;
    } typedInto[] = {{"file name", &window->Text1}, {"split into", &mapwright::frmSpline->splitbox}};
    for (const auto& b : typedInto) {
        SCOPED_TRACE(b.box);
        QWidget* top = b.text->widget()->window();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        b.text->SetFocus();
        b.text->Text("60");
        QTest::keyClick(b.text->widget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(b.text->widget(), "25");
        EXPECT_EQ(b.text->Text(), "25");
    }
    mapwright::frmSpline->cmdCancle.Click();
}

} // namespace
