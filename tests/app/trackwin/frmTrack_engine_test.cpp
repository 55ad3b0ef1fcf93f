// The per-file window on the real engine: waypoints deleted in one file's window and dragged into
// another's are in the files the engine saves, as GPSBabel reads them back; a long track's point
// list shows its first rows and answers the user while the rest arrive, whatever the user does
// meanwhile.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "terrakit/model/layer_store.h"
#include "terrakit/model/records.h"

#include "tests/app/support/engine_control.h"
#include "tests/app/support/gpsbabel_columns.h"
#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/loaded_files_on_engine.h"
#include "tests/app/support/popup_menu.h"
#include "tests/app/support/saved_gpx.h"
#include "tests/app/support/tab_click.h"
#include "tests/support/temp_dir.h"

#include "app/analysis/frmLap.h"
#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_store.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_windows.h"
#include "app/trackwin/wp_dialog.h"

namespace {

using mapwright::frmMainForm;
using mapwright::frmTrackForm;
using mapwright::MenuId;

const std::string kFixtures = std::string(MW_SOURCE_DIR) + "/tests/app";

class PerFileWindowOnTheEngine : public apptest::LoadedFilesOnEngine {
protected:
    void TearDown() override
    {
        mapwright::CurrentTrackWindow = -1;
        LoadedFilesOnEngine::TearDown();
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
    // The file's window opened from its row, shown and active in front of the main window.
    frmTrackForm* openInFrontOfTheMainWindow(const std::string& path)
    {
        frmTrackForm* window = openWindowOf(path);
        frmMainForm* form = mapwright::MainWindow();
        if (!window || !form)
            return nullptr;
        form->Show();
        window->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
        return window;
    }
    // A receiver's long track: the loaded-file tests' loop made denser by GPSBabel 1.8,
    //   gpsbabel -i gpx -f boulder-loop.gpx -x interpolate,distance=0.0005k -o gpx -F long-loop.gpx
    std::string makeLongLoop()
    {
        const std::string path = dir.file("long-loop.gpx");
        QProcess babel;
        babel.start("gpsbabel",
            {"-i", "gpx", "-f", QString::fromStdString(kFixtures + "/files/fixtures/boulder-loop.gpx"), "-x",
                "interpolate,distance=0.0005k", "-o", "gpx", "-F", QString::fromStdString(path)});
        EXPECT_TRUE(babel.waitForFinished(60000));
        EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        return path;
    }
    // The number of points of the window's first track, as its track list says.
    static int firstTrackPoints(frmTrackForm& window) { return std::stoi(window.tracks.ListItems(1).SubItems(2)); }

    // What was seen in the first pause of a fill, when the event loop ran in its midst.
    struct InPause {
        bool ran = false;
        int rows = 0;
        bool firstRowPainted = false;
    };
    // "Show Points (Fill Table)" pressed on the window's first track, Yes to the large-table
    // question; `meanwhile` is what the user does in the fill's first pause.
    InPause showPointsWhile(frmTrackForm& window, const std::function<void()>& meanwhile)
    {
        InPause seen;
        QTimer::singleShot(0, [&] {
            seen.ran = true;
            QTableView* view = window.points.view();
            seen.rows = view->model()->rowCount();
            seen.firstRowPainted = view->isVisible() && rowPainted(*view, 0);
            meanwhile();
        });
        boxes->answer(forms::vbYes);
        window.TabStrip1.SelectedItem(window.TabStrip1.Tabs(2));
        window.tracks.ListItems(1).Selected(true);
        testinput::click(window.cmdRefresh.widget());
        for (int i = 0; i < 100 && !seen.ran; ++i)
            forms::DoEvents();
        return seen;
    }
    // Some text drawn in the Pt# cell of the row (0-based), in the pixels the list paints.
    static bool rowPainted(QTableView& view, int row)
    {
        const QImage cell = view.viewport()->grab(view.visualRect(view.model()->index(row, 1))).toImage();
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (qGray(cell.pixel(x, y)) < 128)
                    return true;
        return false;
    }
    // The Pt# cells of the point list from top to bottom.
    static std::vector<int> pointNumbers(forms::ListView& list)
    {
        std::vector<int> numbers;
        for (int i = 1; i <= list.ListItems.Count(); ++i)
            numbers.push_back(std::stoi(list.CellText(i, 1)));
        return numbers;
    }
    static std::vector<int> oneTo(int count)
    {
        std::vector<int> numbers(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            numbers[static_cast<size_t>(i)] = i + 1;
        return numbers;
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

    // The middle hut is deleted. Its row goes; the file is not compacted yet (Undo could bring
    // the hut back), so the others keep their numbers until the window next names a row.
    for (int i = 1; i <= 3; ++i)
        hutsWindow->wpoints.ListItems(i).Selected(i == 2);
    hutsWindow->mnuDelWp_Click();
    ASSERT_EQ(names(hutsWindow->wpoints), (std::vector<std::string>{"Upper Hut", "Summit Hut"}));
    EXPECT_EQ(hutsWindow->wpoints.ListItems(2).Key(), "a2");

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

// Three waypoints, Gate, Spring and Summit, and three tracks, North, Middle and South, of eight
// points each; point k of a track lies at its own longitude, -105.2 less k thousandths.
std::string threeTracksGpx()
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const char* mark : {"Gate", "Spring", "Summit"})
        gpx += std::string("<wpt lat=\"40.05\" lon=\"-105.21\"><name>") + mark + "</name></wpt>\n";
    const char* const names[] = {"North", "Middle", "South"};
    for (int t = 0; t < 3; ++t) {
        gpx += std::string("<trk><name>") + names[t] + "</name><trkseg>\n";
        for (int k = 1; k <= 8; ++k)
            gpx += "<trkpt lat=\"" + std::to_string(40.03 - 0.01 * t) + "\" lon=\"" +
                std::to_string(-105.2 - 0.001 * k) + "\"><ele>1650</ele></trkpt>\n";
        gpx += "</trkseg></trk>\n";
    }
    return gpx + "</gpx>\n";
}

// The point numbers (k above) of a saved file's tracks, read back from their longitudes.
std::vector<std::vector<int>> savedPointNumbers(const std::string& path)
{
    std::vector<std::vector<int>> tracks;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"trk")
            tracks.emplace_back();
        else if (xml.name() == u"trkpt" && !tracks.empty())
            tracks.back().push_back(
                static_cast<int>(std::lround((-105.2 - xml.attributes().value("lon").toDouble()) * 1000)));
    }
    return tracks;
}

void rightClickRow(forms::ListView& list, int row)
{
    testinput::click(list.view()->viewport(), apptest::rowPlace(list, row), Qt::RightButton);
}

// The right button's menu acts on the row right-clicked when that row was not selected: it becomes
// the selection first (the waypoint list has always done so). Afterwards no row is highlighted
// that nobody chose, so that a Delete key pressed next deletes nothing unseen. Read in the file
// saved afterwards.
TEST_F(PerFileWindowOnTheEngine, TheRightButtonsMenuDeletesTheRowRightClicked)
{
    const std::string path = dir.file("three-tracks.gpx");
    testing_support::writeFile(path, threeTracksGpx());
    frmTrackForm* window = openWindowOf(path);
    ASSERT_TRUE(window);
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    apptest::clickTab(window->TabStrip1, 1);
    ASSERT_EQ(window->points.ListItems.Count(), 8);

    apptest::clickRow(window->points, 2);
    const std::vector<std::string> pointMenu =
        apptest::menuShownFor([&] { rightClickRow(window->points, 6); }, "Delete Point(s)");
    EXPECT_NE(std::find(pointMenu.begin(), pointMenu.end(), "Delete Point(s)"), pointMenu.end());
    EXPECT_EQ(window->points.ListItems.Count(), 7);
    EXPECT_TRUE(window->points.SelectedIndexes().empty()) << "a point row nobody chose is highlighted";

    apptest::clickRow(window->tracks, 2);
    QTest::keyClick(window->tracks.view(), Qt::Key_Up);
    ASSERT_EQ(window->tracks.SelectedIndexes(), std::vector<int>{1});
    apptest::menuShownFor([&] { rightClickRow(window->tracks, 2); }, "Delete Track");
    EXPECT_EQ(names(window->tracks), (std::vector<std::string>{"North", "South"}));
    EXPECT_TRUE(window->tracks.SelectedIndexes().empty()) << "a track row nobody chose is highlighted";

    apptest::clickTab(window->TabStrip1, 2);
    apptest::clickRow(window->wpoints, 1);
    apptest::menuShownFor([&] { rightClickRow(window->wpoints, 2); }, "Delete Point(s)");
    EXPECT_EQ(names(window->wpoints), (std::vector<std::string>{"Gate", "Summit"}));
    EXPECT_TRUE(window->wpoints.SelectedIndexes().empty()) << "a waypoint row nobody chose is highlighted";

    ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(path), mapwright::TextArg("")}), 0);
    EXPECT_EQ(apptest::readSavedGpx(path).waypoints, (std::vector<std::string>{"Gate", "Summit"}));
    EXPECT_EQ(apptest::readSavedGpx(path).trackNames, (std::vector<std::string>{"North", "South"}));
    EXPECT_EQ(
        savedPointNumbers(path), (std::vector<std::vector<int>>{{1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}}));
}

// Whatever the window's menus delete (a track, a track's point, a waypoint) comes back with the
// main window's Undo (Ctrl+Z): in the window's list at once, and in the file saved afterwards.
TEST_F(PerFileWindowOnTheEngine, WhatTheWindowDeletesComesBackWithUndo)
{
    const std::string path = dir.file("three-tracks.gpx");
    testing_support::writeFile(path, threeTracksGpx());
    frmTrackForm* window = openInFrontOfTheMainWindow(path);
    ASSERT_TRUE(window);
    frmMainForm* form = mapwright::MainWindow();
    const std::vector<std::string> allTracks{"North", "Middle", "South"};
    const std::vector<std::string> allWaypoints{"Gate", "Spring", "Summit"};
    const std::vector<std::vector<int>> allPoints{oneTo(8), oneTo(8), oneTo(8)};
    struct Row {
        const char* what;
        int tab;
        forms::ListView frmTrackForm::*list;
        int row;
        const char* entry;
    };
    for (const Row& row : {Row{"a track", 1, &frmTrackForm::tracks, 2, "Delete Track"},
             Row{"a point", 1, &frmTrackForm::points, 6, "Delete Point(s)"},
             Row{"a waypoint", 2, &frmTrackForm::wpoints, 2, "Delete Point(s)"}}) {
        SCOPED_TRACE(row.what);
        forms::ListView& list = window->*row.list;
        window->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == window->window(); }));
        apptest::clickTab(window->TabStrip1, row.tab);
        const int rows = list.ListItems.Count();
        apptest::menuShownFor([&] { rightClickRow(list, row.row); }, row.entry);
        ASSERT_EQ(list.ListItems.Count(), rows - 1) << "the row went";

        // The user goes back to the map's window (the window manager hands it the keys).
        form->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == form->window(); }));
        QTest::keyClick(form->window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        forms_test::pumpFor(20);
        EXPECT_EQ(names(window->tracks), allTracks);
        EXPECT_EQ(names(window->wpoints), allWaypoints);
        EXPECT_EQ(pointNumbers(window->points), oneTo(8));

        ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(path), mapwright::TextArg("")}), 0);
        EXPECT_EQ(apptest::readSavedGpx(path).trackNames, allTracks);
        EXPECT_EQ(apptest::readSavedGpx(path).waypoints, allWaypoints);
        EXPECT_EQ(savedPointNumbers(path), allPoints);
    }
}

// What a strip takes from a loaded file's points, or leaves them, as the engine holds them: times,
// heart rates, cadences, powers and temperatures, and each track's flags of what it gives.
struct PointFigures {
    std::vector<int64_t> times;
    std::vector<int> heartRates, cadences, powers;
    std::vector<float> temperatures;
    std::vector<std::string> flags;
    bool operator==(const PointFigures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PointFigures& f)
{
    out << "{" << f.times.size() << " points, flags";
    for (const std::string& flag : f.flags)
        out << " " << flag;
    return out << "}";
}

PointFigures figuresIn(const std::string& path)
{
    PointFigures f;
    const int index = terrakit::findLayerByPath(path.c_str());
    EXPECT_GE(index, 0) << path;
    if (index < 0)
        return f;
    for (const terrakit::Track& track : terrakit::layers[static_cast<size_t>(index)].tracks) {
        const terrakit::PointList& list = track.list;
        for (const terrakit::TrackPoint& p : list.points) {
            f.times.push_back(p.time);
            f.heartRates.push_back(p.hr);
            f.cadences.push_back(p.cad);
            f.powers.push_back(p.power);
            f.temperatures.push_back(p.temp);
        }
        f.flags.push_back(std::to_string(list.hasTime) + std::to_string(list.hasHr) + std::to_string(list.hasCad) +
            std::to_string(list.hasPower) + std::to_string(list.hasTemp));
    }
    return f;
}

// The main window made active as the user makes it, and its Undo (Ctrl+Z) pressed.
void undoInTheMainWindow(frmMainForm& form)
{
    form.window()->activateWindow();
    ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == form.window(); }));
    QTest::keyClick(form.window()->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
}

// Each strip button of the Properties page takes its figures from every track of the file at once,
// and the main window's Undo gives them all back; the temperature is not among them. Read in the
// engine's file, and in the GPX file saved afterwards as GPSBabel reads it.
TEST_F(PerFileWindowOnTheEngine, WhatEachStripButtonTakesComesBackWithUndo)
{
    const std::string tcx = copyFixture("files/fixtures/ride-with-power.tcx");
    const std::string gpx = copyFixture("files/fixtures/ride-two-tracks-with-sensors-and-waypoints.gpx");
    frmMainForm* form = start();
    form->Show();
    for (const std::string& path : {tcx, gpx})
        ASSERT_EQ(
            mapwright::CallControl("addTrack", {mapwright::TextArg(path), mapwright::I2Arg(-1), mapwright::I2Arg(0)}),
            0);
    struct Case {
        std::string path;
        forms::CommandButton frmTrackForm::*button;
        bool timesGo;
    };
    for (const Case& c : {Case{tcx, &frmTrackForm::cmd_strip, true}, Case{gpx, &frmTrackForm::Command1, false}}) {
        SCOPED_TRACE(c.path);
        frmTrackForm* window = openFromRowMenu(form, c.path);
        ASSERT_TRUE(window);
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        const PointFigures before = figuresIn(c.path);
        testinput::click((window->*c.button).widget());
        const PointFigures stripped = figuresIn(c.path);
        const size_t points = before.times.size();
        EXPECT_EQ(stripped.heartRates, std::vector<int>(points, terrakit::kNoHeartRateAlt));
        EXPECT_EQ(stripped.cadences, std::vector<int>(points, terrakit::kNoCadence));
        EXPECT_EQ(stripped.powers, std::vector<int>(points, terrakit::kNoPower));
        EXPECT_EQ(stripped.times == before.times, !c.timesGo);
        EXPECT_EQ(stripped.temperatures, before.temperatures);

        ASSERT_NO_FATAL_FAILURE(undoInTheMainWindow(*form));
        EXPECT_EQ(figuresIn(c.path), before);
    }

    testinput::click(openFromRowMenu(form, gpx)->Command1.widget());
    ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(gpx), mapwright::TextArg("")}), 0);
    const std::vector<std::string> stripped = apptest::gpsbabelRows("gpx", gpx, true);
    const int points = apptest::dataRows(stripped);
    EXPECT_EQ(apptest::filledColumn(stripped, "Heartrate"), 0);
    EXPECT_EQ(apptest::filledColumn(stripped, "Temperature"), points) << "the temperature stays in the file";
    ASSERT_NO_FATAL_FAILURE(undoInTheMainWindow(*form));
    ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(gpx), mapwright::TextArg("")}), 0);
    const std::vector<std::string> undone = apptest::gpsbabelRows("gpx", gpx, true);
    for (const char* column : {"Heartrate", "Cadence", "Temperature", "Time"})
        EXPECT_EQ(apptest::filledColumn(undone, column), points) << column;
}

// After points are deleted, the track's row shows the track as it now is (its length and its number
// of points) without a refill, which would lose the Undo; after Undo, the whole track again. The
// measure is what Refresh shows for the shortened track.
TEST_F(PerFileWindowOnTheEngine, ATrackRowShowsItsTrackAsAPointDeletionAndItsUndoLeaveIt)
{
    const std::string path = dir.file("three-tracks.gpx");
    testing_support::writeFile(path, threeTracksGpx());
    frmTrackForm* window = openInFrontOfTheMainWindow(path);
    ASSERT_TRUE(window);
    frmMainForm* form = mapwright::MainWindow();
    apptest::clickTab(window->TabStrip1, 1);
    ASSERT_EQ(window->points.ListItems.Count(), 8);
    // The first track's row: its length and its number of points.
    const auto northRow = [&] {
        return std::make_pair(window->tracks.ListItems(1).SubItems(1), window->tracks.ListItems(1).SubItems(2));
    };
    const auto deleteLastPoint = [&] {
        window->window()->activateWindow();
        ASSERT_TRUE(forms_test::pumpUntil([&] { return QApplication::activeWindow() == window->window(); }));
        apptest::menuShownFor([&] { rightClickRow(window->points, 8); }, "Delete Point(s)");
    };
    const auto whole = northRow();
    ASSERT_EQ(whole.second, "8");

    ASSERT_NO_FATAL_FAILURE(deleteLastPoint());
    const auto shortened = northRow();
    EXPECT_EQ(shortened.second, "7");
    EXPECT_NE(shortened.first, whole.first) << "the length of the whole track";

    ASSERT_NO_FATAL_FAILURE(undoInTheMainWindow(*form));
    EXPECT_EQ(northRow(), whole);

    ASSERT_NO_FATAL_FAILURE(deleteLastPoint());
    EXPECT_EQ(northRow(), shortened);
    testinput::click(window->cmdRefresh.widget());
    EXPECT_EQ(northRow(), shortened) << "as the file's own rows give it";
}

// A deletion leaves the file uncompacted (for Undo) and its rows as they were numbered; a save then
// compacts it. The next deletion still takes the row the user right-clicks, in every list. Read in
// the file saved afterwards.
TEST_F(PerFileWindowOnTheEngine, AfterADeletionAndASaveTheNextDeletionTakesTheRowChosen)
{
    const std::string path = dir.file("three-tracks.gpx");
    testing_support::writeFile(path, threeTracksGpx());
    frmTrackForm* window = openWindowOf(path);
    ASSERT_TRUE(window);
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    const auto save = [&] {
        ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(path), mapwright::TextArg("")}), 0);
    };
    struct Row {
        const char* what;
        int tab;
        forms::ListView frmTrackForm::*list;
        int first, second;
        const char* entry;
    };
    for (const Row& row : {Row{"tracks", 1, &frmTrackForm::tracks, 2, 2, "Delete Track"},
             Row{"points", 1, &frmTrackForm::points, 2, 5, "Delete Point(s)"},
             Row{"waypoints", 2, &frmTrackForm::wpoints, 1, 2, "Delete Point(s)"}}) {
        SCOPED_TRACE(row.what);
        forms::ListView& list = window->*row.list;
        apptest::clickTab(window->TabStrip1, row.tab);
        apptest::menuShownFor([&] { rightClickRow(list, row.first); }, row.entry);
        save();
        apptest::menuShownFor([&] { rightClickRow(list, row.second); }, row.entry);
        save();
    }
    EXPECT_EQ(apptest::readSavedGpx(path).trackNames, std::vector<std::string>{"North"});
    EXPECT_EQ(savedPointNumbers(path), (std::vector<std::vector<int>>{{1, 3, 4, 5, 7, 8}}));
    EXPECT_EQ(apptest::readSavedGpx(path).waypoints, std::vector<std::string>{"Spring"});
}

// A double press on the empty space below a list's rows moves the map nowhere, with or without Ctrl
// (which keeps the rows selected before selected); one on a row still goes to it. Every list whose double press moves the map: the
// per-file window's three, the loaded files, Advanced Track Tools' tracks and the laps. Read in the
// engine's view.
TEST_F(PerFileWindowOnTheEngine, ADoublePressBelowTheRowsMovesTheMapNowhere)
{
    const std::string path = dir.file("three-tracks.gpx");
    testing_support::writeFile(path, threeTracksGpx());
    frmMainForm* form = start();
    form->Show();
    ASSERT_EQ(
        mapwright::CallControl("addTrack", {mapwright::TextArg(path), mapwright::I2Arg(-1), mapwright::I2Arg(0)}), 0);
    frmTrackForm* window = openFromRowMenu(form, path);
    ASSERT_TRUE(window);
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    struct Case {
        const char* list;
        std::function<forms::ListView&()> shown;
    };
    const Case cases[] = {
        {"track list",
            [&]() -> forms::ListView& {
                apptest::clickTab(window->TabStrip1, 1);
                return window->tracks;
            }},
        {"point list", [&]() -> forms::ListView& { return window->points; }},
        {"waypoint list",
            [&]() -> forms::ListView& {
                apptest::clickTab(window->TabStrip1, 2);
                return window->wpoints;
            }},
        {"loaded files", [&]() -> forms::ListView& { return form->activeTracks; }},
        {"Advanced Track Tools",
            [&]() -> forms::ListView& {
                form->menus()[MenuId::mnuAdvancedTracks].action()->trigger();
                mapwright::frmAdvancedTrack->Show();
                return mapwright::frmAdvancedTrack->trackView;
            }},
        {"laps",
            [&]() -> forms::ListView& {
                form->menus()[MenuId::cmdLap].action()->trigger();
                mapwright::frmLapForm& laps = *mapwright::frmLap;
                laps.Show();
                laps.typecombo.ListIndex(0);
                laps.unitcombo.ListIndex(1);
                laps.distbox.Text("0.5");
                return laps.laps;
            }},
    };
    // The map's centre, as the engine holds it.
    const auto centre = [] {
        double x = 0, y = 0;
        int16_t zone = 0;
        mapwright::CallControl("getUTMPos", {mapwright::RefArg(&x), mapwright::RefArg(&y), mapwright::RefArg(&zone)});
        return std::pair{std::lround(x), std::lround(y)};
    };
    // Some 20 km east of the tracks, where no row's double press leaves the view.
    const double kAsideEasting = 500000, kAsideNorthing = 4430000;
    const int kTracksZone = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        forms::ListView& list = c.shown();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.view()->window()));
        ASSERT_GE(list.ListItems.Count(), 1);
        apptest::clickRow(list, 1);
        mapwright::CallControl("setMapPos",
            {mapwright::R8Arg(kAsideEasting), mapwright::R8Arg(kAsideNorthing), mapwright::I2Arg(kTracksZone),
                mapwright::TextArg("")});
        const auto aside = centre();
        QTableView* table = list.view();
        const QRect last = table->visualRect(table->model()->index(table->model()->rowCount() - 1, 0));
        const QPoint below(last.center().x(), last.bottom() + last.height());
        ASSERT_LT(below.y(), table->viewport()->height()) << "no empty space below the rows";
        // Ctrl held, as when adding to the selection: the row selected before stays selected.
        testinput::doublePress(table->viewport(), below, Qt::ControlModifier);
        ASSERT_EQ(list.SelectedIndexes(), std::vector<int>{1});
        EXPECT_EQ(centre(), aside) << "the map moved to the row selected before, Ctrl held";
        testinput::doublePress(table->viewport(), below);
        EXPECT_EQ(centre(), aside) << "the map moved to a row selected before";
        apptest::doublePressRow(list, 1);
        EXPECT_NE(centre(), aside) << "a double press on the row went nowhere";
    }
    forms::Unload(*mapwright::frmLap);
    forms::Unload(*mapwright::frmAdvancedTrack);
}

// Waypoints often share a name ("Water" at every spring): a selected one elsewhere in the list is
// not the one right-clicked, and the menu's Delete keeps it. Read in the file saved afterwards.
TEST_F(PerFileWindowOnTheEngine, TheWaypointMenuDeletesOnlyTheRowRightClickedAmongRowsOfOneName)
{
    const std::string path = dir.file("springs.gpx");
    testing_support::writeFile(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<wpt lat=\"40.01\" lon=\"-105.21\"><name>Water</name></wpt>\n"
        "<wpt lat=\"40.02\" lon=\"-105.22\"><name>Camp</name></wpt>\n"
        "<wpt lat=\"40.03\" lon=\"-105.23\"><name>Water</name></wpt>\n"
        "</gpx>\n");
    frmTrackForm* window = openWindowOf(path);
    ASSERT_TRUE(window);
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    apptest::clickTab(window->TabStrip1, 2);
    ASSERT_EQ(names(window->wpoints), (std::vector<std::string>{"Water", "Camp", "Water"}));

    apptest::clickRow(window->wpoints, 1);
    const std::vector<std::string> menu =
        apptest::menuShownFor([&] { rightClickRow(window->wpoints, 3); }, "Delete Point(s)");
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Edit Waypoint"), menu.end());
    EXPECT_EQ(names(window->wpoints), (std::vector<std::string>{"Water", "Camp"}));

    ASSERT_EQ(mapwright::CallControl("saveLayer", {mapwright::TextArg(path), mapwright::TextArg("")}), 0);
    const apptest::SavedGpx saved = apptest::readSavedGpx(path);
    ASSERT_EQ(saved.waypoints, (std::vector<std::string>{"Water", "Camp"}));
    EXPECT_DOUBLE_EQ(saved.marks[0].lat, 40.01) << "the Water kept is the one not right-clicked";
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

// The first pause of a long track's fill comes once its first screen of rows is in, whatever the
// machine's speed: the event loop runs there, the list shows those rows painted, and a key the
// user pressed is answered before the fill ends.
TEST_F(PerFileWindowOnTheEngine, ALongTracksFirstRowsShowAndAKeyIsAnsweredWhileItFills)
{
    frmTrackForm* window = openWindowOf(makeLongLoop());
    ASSERT_TRUE(window);
    ASSERT_EQ(window->cmdRefresh.Caption(), mapwright::kShowPointsCaption);
    const int total = firstTrackPoints(*window);
    ASSERT_GE(total, mapwright::kLargeTrackPoints);

    const InPause seen = showPointsWhile(*window, [&] {
        QCoreApplication::postEvent(
            window->points.view(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier));
    });
    EXPECT_GT(seen.rows, 0);
    EXPECT_LT(seen.rows, total) << "the rows showed before the fill ended";
    EXPECT_TRUE(seen.firstRowPainted);
    const size_t selected = window->points.SelectedIndexes().size();
    EXPECT_GT(selected, 0u);
    EXPECT_LT(selected, static_cast<size_t>(total)) << "Ctrl+A selected the rows there were while the fill went on";
    EXPECT_EQ(pointNumbers(window->points), oneTo(total));
    EXPECT_TRUE(window->points.Visible());
}

// Show Points pressed again in a pause replaces the running fill; another window's fill run in
// a pause takes its own rows. Either way each list holds its track's points once, in order.
TEST_F(PerFileWindowOnTheEngine, ShowPointsAgainOrAnotherWindowsFillInAPauseLeavesEachListWhole)
{
    const std::string longLoop = makeLongLoop();
    const std::string loop = copyFixture("files/fixtures/boulder-loop.gpx");
    frmTrackForm* window = openWindowOf(longLoop);
    ASSERT_EQ(
        mapwright::CallControl("addTrack", {mapwright::TextArg(loop), mapwright::I2Arg(-1), mapwright::I2Arg(0)}), 0);
    frmTrackForm* other = openFromRowMenu(mapwright::MainWindow(), loop);
    ASSERT_TRUE(window && other);
    other->TabStrip1.SelectedItem(other->TabStrip1.Tabs(2));
    const int total = firstTrackPoints(*window);
    const int otherTotal = firstTrackPoints(*other);

    for (frmTrackForm* pressed : {window, other}) {
        SCOPED_TRACE(pressed == window ? "the same window" : "another window");
        // A selected row is gone once its list has been filled again.
        other->points.ListItems(5).Selected(true);
        const InPause seen = showPointsWhile(*window, [&] { testinput::click(pressed->cmdRefresh.widget()); });
        EXPECT_LT(seen.rows, total);
        EXPECT_EQ(pointNumbers(window->points), oneTo(total));
        EXPECT_EQ(pointNumbers(other->points), oneTo(otherTotal));
        EXPECT_EQ(other->points.SelectedIndexes().empty(), pressed == other);
    }
}

TEST_F(PerFileWindowOnTheEngine, ClosingTheWindowInAPauseStopsItsFill)
{
    const std::string path = makeLongLoop();
    frmTrackForm* window = openWindowOf(path);
    ASSERT_TRUE(window);
    const int total = firstTrackPoints(*window);
    const InPause seen = showPointsWhile(*window, [&] { testinput::click(window->cmdCancel.widget()); });
    EXPECT_LT(seen.rows, total);
    EXPECT_EQ(mapwright::FindTrackWindow(path), -1);
    EXPECT_EQ(mapwright::TrackWindowCount(), 0);

    frmTrackForm* again = openFromRowMenu(mapwright::MainWindow(), path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->points.ListItems.Count(), 0) << "no row of the closed window's fill reached the new one";
    EXPECT_EQ(again->cmdRefresh.Caption(), mapwright::kShowPointsCaption);
}

TEST_F(PerFileWindowOnTheEngine, UnloadingTheFileInAPauseLeavesTheTrackAsItWasAskedFor)
{
    const std::string path = makeLongLoop();
    frmTrackForm* window = openWindowOf(path);
    ASSERT_TRUE(window);
    const int total = firstTrackPoints(*window);
    const InPause seen = showPointsWhile(*window, [&] {
        selectOnly(mapwright::MainWindow(), path);
        mapwright::MainWindow()->menus()[MenuId::mnuRemoveSingle].Click();
    });
    EXPECT_LT(seen.rows, total);
    EXPECT_EQ(mapwright::FindLayerIndex(path), -1);
    EXPECT_EQ(pointNumbers(window->points), oneTo(total));
}

// The program does not end inside the fill's call of the control, which would take the engine
// away under it: the close is carried out once the call has returned.
TEST_F(PerFileWindowOnTheEngine, QuittingInAPauseEndsTheProgramOnceTheFillHasReturned)
{
    frmTrackForm* window = openWindowOf(makeLongLoop());
    ASSERT_TRUE(window);
    frmMainForm* form = mapwright::MainWindow();
    const int total = firstTrackPoints(*window);
    bool closedAtOnce = true;
    const InPause seen = showPointsWhile(*window, [&] { closedAtOnce = forms::Unload(*form); });
    EXPECT_LT(seen.rows, total);
    EXPECT_FALSE(closedAtOnce);
    for (int i = 0; i < 1000 && !forms::Forms().empty(); ++i)
        forms::DoEvents();
    EXPECT_TRUE(forms::Forms().empty());
}

} // namespace
