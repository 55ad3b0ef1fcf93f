// The main window worked with the mouse and the wheel as a user works it: a double press on a
// file row that is already selected, a file row's menu from the right button, a rename tried in
// the file browser, and the wheel passing over the closed tile-set list.
#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/popup_menu.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

#include "app/main/frmMain.h"

namespace {

using apptest::callsTo;
using apptest::reportFile;

class MainWindowInput : public apptest::LoadedFiles {
protected:
    mapwright::frmMainForm* shown()
    {
        mapwright::frmMainForm* form = start();
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->window()));
        return form;
    }
    static bool nameEditorOpen(mapwright::frmMainForm& form)
    {
        auto* editor = form.activeTracks.view()->viewport()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }
};

// The double press centres the map on the file; the first of its presses, on the selected row,
// does not go on to open the name editor, so that the next key is no part of a name.
TEST_F(MainWindowInput, ADoublePressOnTheSelectedFileRowCentresTheMapAndEditsNoName)
{
    mapwright::frmMainForm& form = *shown();
    reportFile("/t/a.gpx");
    reportFile("/t/b.gpx");
    apptest::clickRow(form.activeTracks, 1);
    ASSERT_TRUE(form.activeTracks.ListItems(1).Selected());
    const std::string name = form.activeTracks.ListItems(1).Text();
    apptest::resetRecordingControl();
    apptest::doublePressRow(form.activeTracks, 1);
    EXPECT_EQ(callsTo("setMapPos").size(), 1u);
    // The editor a single press on the selected row opens comes once the double-click time is over.
    forms_test::pumpFor(2 * QApplication::doubleClickInterval());
    EXPECT_FALSE(nameEditorOpen(form));
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_X);
    EXPECT_FALSE(nameEditorOpen(form));
    EXPECT_EQ(form.activeTracks.ListItems(1).Text(), name);
}

// A click on the selected file row followed, within the double-click time, by Up, Down or a click
// on another row opens no name editor on any row: the next keys go into no file's name.
TEST_F(MainWindowInput, TheNameEditorOpensOnNoRowOnceTheSelectionHasMoved)
{
    mapwright::frmMainForm& form = *shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    for (const char* path : {"/t/a.gpx", "/t/b.gpx", "/t/c.gpx"})
        reportFile(path);
    const std::vector<std::string> names = {form.activeTracks.ListItems(1).Text(),
        form.activeTracks.ListItems(2).Text(), form.activeTracks.ListItems(3).Text()};
    QTableView* rows = form.activeTracks.view();
    // The second row chosen with the keys, clicked once more, then the selection moved by `move`.
    const auto clickTheChosenRowThen = [&](const char* move, const std::function<void()>& moving) {
        SCOPED_TRACE(move);
        apptest::clickRow(form.activeTracks, 1);
        QTest::keyClick(rows, Qt::Key_Down);
        apptest::clickRow(form.activeTracks, 2);
        moving();
        forms_test::pumpFor(2 * QApplication::doubleClickInterval());
        EXPECT_FALSE(nameEditorOpen(form));
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_X);
        EXPECT_EQ((std::vector<std::string>{form.activeTracks.ListItems(1).Text(),
                      form.activeTracks.ListItems(2).Text(), form.activeTracks.ListItems(3).Text()}),
            names);
    };
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up})
        clickTheChosenRowThen(key == Qt::Key_Down ? "Down" : "Up", [&] { QTest::keyClick(rows, key); });
    clickTheChosenRowThen("a click on another row", [&] { apptest::clickRow(form.activeTracks, 3); });
}

// A row of the file browser beside the folder list is a file on the disk by its name: it takes no
// new name in place, and "Add File >>" loads the file the row shows.
TEST_F(MainWindowInput, AFileBrowserRowTakesNoNewNameAndAddFileLoadsItsFile)
{
    const std::string folder = dir.file("tracks");
    std::filesystem::create_directories(folder);
    testing_support::writeFile(folder + "/walk.gpx", "<gpx/>");
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    testing_support::writeFile(iniPath, "[Settings]\r\nDefaultTrackDirectory=" + folder + "\r\n");
    mapwright::frmMainForm& form = *shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    ASSERT_TRUE(form.fileView.widget()->isVisible());
    ASSERT_EQ(form.fileView.ListItems.Count(), 1);
    apptest::tryRenamingRow(form.fileView, 1, "zz.gpx");
    EXPECT_EQ(form.fileView.ListItems(1).Text(), "walk.gpx");
    apptest::resetRecordingControl();
    testinput::click(form.cmdAddTrack.widget());
    ASSERT_EQ(callsTo("addTrack").size(), 1u);
    EXPECT_EQ(callsTo("addTrack")[0].args[0], folder + "/walk.gpx");
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
}

// A double press in the file browser loads the file pressed; one on the empty space below the
// files, with Ctrl held or not, loads nothing, whichever file was selected before.
TEST_F(MainWindowInput, ADoublePressInTheFileBrowserLoadsTheFilePressedOnly)
{
    const std::string folder = dir.file("tracks");
    std::filesystem::create_directories(folder);
    for (const char* file : {"/a.gpx", "/b.gpx"})
        testing_support::writeFile(folder + file, "<gpx/>");
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    testing_support::writeFile(iniPath, "[Settings]\r\nDefaultTrackDirectory=" + folder + "\r\n");
    mapwright::frmMainForm& form = *shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    ASSERT_EQ(form.fileView.ListItems.Count(), 2);
    QTableView* files = form.fileView.view();
    const QRect last = files->visualRect(files->model()->index(1, 0));
    const QPoint below(last.center().x(), last.bottom() + last.height());
    ASSERT_LT(below.y(), files->viewport()->height()) << "no empty space below the files";
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
        apptest::clickRow(form.fileView, 1);
        apptest::resetRecordingControl();
        testinput::doublePress(files->viewport(), below, keys);
        EXPECT_TRUE(callsTo("addTrack").empty()) << callsTo("addTrack")[0].args[0];
        EXPECT_EQ(form.fileView.SelectedIndexes(), std::vector<int>{1});
    }
    apptest::doublePressRow(form.fileView, 2);
    ASSERT_EQ(callsTo("addTrack").size(), 1u);
    EXPECT_EQ(callsTo("addTrack")[0].args[0], folder + "/b.gpx");
}

// "Unload File" from the right button's menu unloads the file right-clicked, also when another file
// of the same name from another folder was selected; afterwards no file row is highlighted that
// nobody chose, nor is a name editor opened on one.
TEST_F(MainWindowInput, TheRowMenuUnloadsTheFileRightClickedAndHighlightsNoOther)
{
    mapwright::frmMainForm& form = *shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    const struct {
        std::vector<std::string> loaded;
        std::vector<std::string> left;
    } cases[] = {
        {{"/t/a.gpx", "/t/b.gpx", "/t/c.gpx"}, {"/t/a.gpx", "/t/c.gpx"}},
        {{"/t/loop.gpx", "/u/loop.gpx", "/t/c.gpx"}, {"/t/loop.gpx", "/t/c.gpx"}},
    };
    for (const auto& c : cases) {
        for (const std::string& path : c.loaded)
            reportFile(path);
        ASSERT_EQ(rowKeys(&form), c.loaded);
        apptest::clickRow(form.activeTracks, 1);
        apptest::menuShownFor(
            [&] {
                testinput::click(
                    form.activeTracks.view()->viewport(), apptest::rowPlace(form.activeTracks, 2), Qt::RightButton);
            },
            "Unload File");
        EXPECT_EQ(rowKeys(&form), c.left) << c.loaded[1];
        EXPECT_TRUE(form.activeTracks.SelectedIndexes().empty()) << "a file row nobody chose is highlighted";
        forms_test::pumpFor(2 * QApplication::doubleClickInterval());
        EXPECT_FALSE(nameEditorOpen(form));
        // The rest chosen with a click on the first row (none is chosen now, so no name editor
        // starts) and Shift and a click on the last, and unloaded with the button, for the next case
        // to load its files into an empty list.
        const int rest = form.activeTracks.ListItems.Count();
        apptest::clickRow(form.activeTracks, 1);
        if (rest > 1)
            apptest::clickRow(form.activeTracks, rest, Qt::ShiftModifier);
        ASSERT_EQ(form.activeTracks.SelectedIndexes().size(), static_cast<size_t>(rest));
        testinput::click(form.cmdRemoveTrack.widget());
        ASSERT_EQ(form.activeTracks.ListItems.Count(), 0);
    }
}

// The wheel over the closed tile-set list, which has not the focus, changes no map source.
TEST_F(MainWindowInput, TheWheelOverTheClosedTileSetListChangesNoMapSource)
{
    mapwright::frmMainForm& form = *shown();
    form.activeTracks.SetFocus();
    const int before = form.cmbTileSet.ListIndex();
    apptest::resetRecordingControl();
    testinput::wheel(form.cmbTileSet.widget(), -1);
    testinput::wheel(form.cmbTileSet.widget(), 1);
    testinput::wheel(form.cmbTileSet.widget(), 1);
    EXPECT_EQ(form.cmbTileSet.ListIndex(), before);
    EXPECT_TRUE(callsTo("setTileSet").empty());
}

} // namespace
