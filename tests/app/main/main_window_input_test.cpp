// The main window worked with the mouse and the wheel as a user works it: a double press on a
// file row that is already selected, and the wheel passing over the closed tile-set list.
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/platform/forms/forms_fixture.h"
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
