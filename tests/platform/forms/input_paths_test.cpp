// What the user's own input raises: a double press, Enter and Escape, the wheel and the arrow
// keys, sent as the window system sends them, against the events a window's handlers count on.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/platform/forms/entry_places.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;

class InputForm : public Form {
public:
    InputForm() : Form("frmInput")
    {
        cmdDay.Caption("4");
        cmdDay.MouseDown = [](int Button, int, float, float) { note("cmdDay_MouseDown:" + std::to_string(Button)); };
        cmdDay.Click = [] { note("cmdDay_Click"); };
        cmdDay.DblClick = [] { note("cmdDay_DblClick"); };
        cmdOther.Caption("Other");
        cmdOther.Click = [] { note("cmdOther_Click"); };
        cmdDefault.Caption("OK");
        cmdDefault.Click = [] { note("cmdDefault_Click"); };
        cmdClose.Caption("Close");
        cmdClose.Click = [] { note("cmdClose_Click"); };
        cboSearch.KeyDown = [this](int& KeyCode, int) {
            if (KeyCode == vbKeyReturn) {
                note("cboSearch_Enter:" + cboSearch.Text());
                cboSearch.AddItem(cboSearch.Text());
            }
        };
        cboSearch.Click = [this] { note("cboSearch_Click:" + cboSearch.Text()); };
        cboSet.Click = [this] { note("cboSet_Click:" + std::to_string(cboSet.ListIndex())); };
        for (const char* item : {"Topo", "Aerial", "Urban", "Relief"})
            cboSet.AddItem(item);
        lvwRows.ColumnHeaders.Add(0, "name", "Name", 2000);
        for (const char* row : {"first", "second", "third"})
            lvwRows.ListItems.Add(0, "", row);
        lvwRows.ItemClick = [](ListItem& Item) { note("lvwRows_ItemClick:" + Item.Text()); };
        lvwRows.DblClick = [] { note("lvwRows_DblClick"); };
        mnuFile.Click = [] { note("mnuFile_Click"); };
        mnuOpen.Click = [] { note("mnuOpen_Click"); };
        dirFolders.Click = [] { note("dirFolders_Click"); };
        for (const char* name : {"first", "second", "third"})
            lstNames.AddItem(name);
        lstNames.Click = [this] { note("lstNames_Click:" + lstNames.Text()); };
        filFiles.Click = [this] { note("filFiles_Click:" + filFiles.FileName()); };
        dirFolders.Change = [this] { note("dirFolders_Change:" + dirFolders.Path()); };
    }
    void Form_Load() override
    {
        Move(0, 0, 7200, 8400);
        lstNames.Move(120, 4680, 2000, 1800);
        filFiles.Move(2280, 4680, 2000, 1800);
        cmdDay.Move(120, 120, 900, 600);
        cmdOther.Move(1200, 120, 900, 600);
        cmdDefault.Move(2400, 120, 900, 600);
        cmdClose.Move(3600, 120, 900, 600);
        cboSearch.Move(120, 960, 3000, 330);
        cboSet.Move(120, 1560, 3000, 330);
        txtName.Move(3600, 960, 2000, 330);
        txtNotes.Move(3600, 1560, 2000, 600);
        lvwRows.Move(120, 2160, 4000, 2400);
        dirFolders.Move(4320, 2160, 2400, 2400);
    }

    CommandButton cmdDay{this, "cmdDay"};
    CommandButton cmdOther{this, "cmdOther"};
    CommandButton cmdDefault{this, "cmdDefault"};
    CommandButton cmdClose{this, "cmdClose"};
    ComboBox cboSearch{this, "cboSearch", -1, vbComboDropdown};
    ComboBox cboSet{this, "cboSet", -1, vbComboDropdownList};
    TextBox txtName{this, "txtName"};
    TextBox txtNotes{this, "txtNotes", -1, TextBox::MultiLine};
    ListView lvwRows{this, "lvwRows"};
    DirListBox dirFolders{this, "dirFolders"};
    ListBox lstNames{this, "lstNames"};
    FileListBox filFiles{this, "filFiles"};
    Menu mnuFile{this, "mnuFile", "&File"};
    Menu mnuOpen{&mnuFile, "mnuOpen", "&Open"};
};

inline DefaultInstance<InputForm> frmInput;

class InputPaths : public FormsTest {
protected:
    InputForm& shown()
    {
        InputForm& form = *frmInput;
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.window()));
        form.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.window()));
        events().clear();
        return form;
    }
    static QComboBox* comboOf(ComboBox& box) { return static_cast<QComboBox*>(box.widget()); }
};

TEST_F(InputPaths, ASecondQuickPressOfACommandButtonIsAPressAndAClickAgain)
{
    InputForm& form = shown();
    testinput::doublePress(form.cmdDay.widget());
    EXPECT_EQ(events(),
        (std::vector<std::string>{
            "cmdDay_MouseDown:1", "cmdDay_Click", "cmdDay_MouseDown:1", "cmdDay_DblClick", "cmdDay_Click"}));
}

TEST_F(InputPaths, EnterInAnEditableListIsOneKeyAndNoChoice)
{
    InputForm& form = shown();
    form.cboSearch.SetFocus();
    // The keys go where the window system sends them: to the window, which hands them to the
    // widget with the focus.
    QWindow* window = form.window()->windowHandle();
    for (const char* text : {"S1", "S2", "S1"}) {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window, *c);
        QTest::keyClick(window, Qt::Key_Return);
    }
    // Typed into the text itself, Enter is the same one key.
    QTest::keyClick(comboOf(form.cboSearch)->lineEdit(), Qt::Key_Return);
    // Leaving the text that names an entry chooses none either.
    testinput::click(form.txtName.widget());
    EXPECT_EQ(events(),
        (std::vector<std::string>{
            "cboSearch_Enter:S1", "cboSearch_Enter:S2", "cboSearch_Enter:S1", "cboSearch_Enter:S1"}));
    EXPECT_EQ(form.cboSearch.ListIndex(), -1) << "Enter chooses no entry of the list";
}

TEST_F(InputPaths, EscapeOnAnOpenListClosesTheListOnly)
{
    InputForm& form = shown();
    form.cmdClose.Cancel(true);
    testinput::click(form.cboSet.widget());
    QComboBox* combo = comboOf(form.cboSet);
    ASSERT_TRUE(pumpUntil([&] { return combo->view()->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !combo->view()->isVisible(); }));
    EXPECT_TRUE(events().empty()) << events().front();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(events(), std::vector<std::string>{"cmdClose_Click"});
}

TEST_F(InputPaths, TheWheelOverAClosedListWithoutTheFocusLeavesItsValue)
{
    InputForm& form = shown();
    form.cboSet.ListIndex(1);
    form.txtName.SetFocus();
    events().clear();
    testinput::wheel(form.cboSet.widget(), -1);
    EXPECT_EQ(form.cboSet.ListIndex(), 1);
    EXPECT_TRUE(events().empty());
    // With the focus the wheel steps the choice, as it does for a user who clicked it first.
    form.cboSet.SetFocus();
    testinput::wheel(form.cboSet.widget(), -1);
    EXPECT_EQ(form.cboSet.ListIndex(), 2);
    EXPECT_EQ(events(), std::vector<std::string>{"cboSet_Click:2"});
}

TEST_F(InputPaths, EnterClicksTheFocusedButtonBeforeTheDefaultOne)
{
    InputForm& form = shown();
    form.cmdDefault.Default(true);
    form.cmdOther.SetFocus();
    QTest::keyClick(form.cmdOther.widget(), Qt::Key_Return);
    QTest::keyClick(form.cmdOther.widget(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(form.cmdOther.widget(), Qt::Key_Space);
    form.txtName.SetFocus();
    QTest::keyClick(form.txtName.widget(), Qt::Key_Return);
    EXPECT_EQ(
        events(), (std::vector<std::string>{"cmdOther_Click", "cmdOther_Click", "cmdOther_Click", "cmdDefault_Click"}));
}

// With a default button in the form, Enter (the main key or the keypad's) goes first to the
// control with the focus: a multi-line box takes it as a line break, a folder list opens the
// folder and an open drop-down list takes the entry and closes, none of them clicking the default
// button as well; a single-line box and an editable list hear the key, then the default button is
// clicked.
TEST_F(InputPaths, EnterReachesTheFocusedControlBeforeTheDefaultButton)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.file("alpha"));
    InputForm& form = shown();
    form.cmdDefault.Default(true);
    form.txtName.KeyDown = [](int& KeyCode, int) {
        if (KeyCode == vbKeyReturn)
            note("txtName_Enter");
    };
    auto* folders = static_cast<QListWidget*>(form.dirFolders.widget());
    QComboBox* sets = comboOf(form.cboSet);
    const struct {
        const char* control;
        // Takes the focus to the control as a user does, and types there.
        std::function<void()> work;
        std::vector<std::string> heard;
        // What the control shows once the key is in, and what it must show.
        std::function<std::string()> shows;
        std::string expected;
    } rows[] = {
        {"a multi-line text box",
            [&] {
                form.txtNotes.Text("");
                testinput::click(form.txtNotes.widget());
                QTest::keyClick(form.txtNotes.widget(), Qt::Key_A);
            },
            {}, [&] { return form.txtNotes.Text(); }, "a\r\n"},
        {"a single-line text box", [&] { testinput::click(form.txtName.widget()); },
            {"txtName_Enter", "cmdDefault_Click"}, [&] { return form.txtName.Text(); }, ""},
        {"an editable list",
            [&] {
                form.cboSearch.Text("");
                testinput::click(form.cboSearch.widget());
                QTest::keyClicks(comboOf(form.cboSearch)->lineEdit(), "S1");
            },
            {"cboSearch_Enter:S1", "cmdDefault_Click"}, [&] { return form.cboSearch.Text(); }, "S1"},
        {"a folder list",
            [&] {
                form.dirFolders.Path(dir.path());
                testinput::click(
                    folders->viewport(), folders->visualItemRect(folders->item(folders->count() - 1)).center());
            },
            {"dirFolders_Change:" + dir.file("alpha")}, [&] { return form.dirFolders.Path(); }, dir.file("alpha")},
        {"an open drop-down list",
            [&] {
                form.cboSet.ListIndex(0);
                testinput::click(form.cboSet.widget());
                ASSERT_TRUE(pumpUntil([&] { return sets->view()->isVisible(); }));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            },
            {"cboSet_Click:1"}, [&] { return std::string(sets->view()->isVisible() ? "open" : "closed"); }, "closed"},
    };
    for (const auto& [name, modifiers] :
        {std::pair{"Enter", Qt::NoModifier}, std::pair{"keypad Enter", Qt::KeypadModifier}}) {
        const Qt::Key key = modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(name) + " in " + row.control);
            row.work();
            events().clear();
            // The window system sends the key to the window with the keyboard, which hands it on.
            QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
            EXPECT_TRUE(pumpUntil([&] { return row.shows() == row.expected; })) << row.shows();
            EXPECT_EQ(events(), row.heard);
        }
    }
    form.txtName.KeyDown = nullptr;
}

// Several lines pasted into a box of one line (a text box, an editable list's text, a list row's
// name) give it their first line, the text after the caret staying, as the classic single-line
// edit does: no line break reaches what the windows keep one value to a line. A multi-line box
// takes them all, and text set by code is kept as it comes.
TEST_F(InputPaths, SeveralLinesPastedIntoABoxOfOneLineGiveItTheirFirstLine)
{
    InputForm& form = shown();
    std::vector<std::string> changes;
    form.txtName.Change = [&] { changes.push_back(form.txtName.Text()); };
    const auto pasteInto = [](QWidget* editor, const char* copied) {
        QApplication::clipboard()->setText(QString::fromUtf8(copied));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    };
    const struct {
        const char* box;
        std::function<QWidget*()> open;
        std::function<std::string()> shows;
        std::string expected;
    } rows[] = {
        {"a single-line text box",
            [&]() -> QWidget* {
                form.txtName.Text("XY");
                testinput::click(form.txtName.widget());
                QTest::keyClick(form.txtName.widget(), Qt::Key_End);
                QTest::keyClick(form.txtName.widget(), Qt::Key_Left);
                return form.txtName.widget();
            },
            [&] { return form.txtName.Text(); }, "XTopo MapsY"},
        {"an editable list",
            [&]() -> QWidget* {
                form.cboSearch.Text("");
                testinput::click(form.cboSearch.widget());
                return comboOf(form.cboSearch)->lineEdit();
            },
            [&] { return form.cboSearch.Text(); }, "Topo Maps"},
        {"a list row's name",
            [&]() -> QWidget* {
                // A row chosen afresh: a click on the selected one would wait for a second click.
                const auto clickRow = [&](int row) {
                    testinput::click(form.lvwRows.view()->viewport(),
                        form.lvwRows.view()->visualRect(form.lvwRows.view()->model()->index(row, 0)).center());
                };
                clickRow(1);
                clickRow(0);
                QTest::keyClick(form.lvwRows.view(), Qt::Key_F2);
                QWidget* editor = QApplication::focusWidget();
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                return editor;
            },
            [&] {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                return form.lvwRows.ListItems(1).Text();
            },
            "Topo Maps"},
        {"a multi-line text box",
            [&]() -> QWidget* {
                form.txtNotes.Text("");
                testinput::click(form.txtNotes.widget());
                return form.txtNotes.widget();
            },
            [&] { return form.txtNotes.Text(); }, "Topo Maps\r\nsecond line\r\nthird"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        QWidget* editor = row.open();
        ASSERT_TRUE(editor);
        pasteInto(editor, "Topo Maps\nsecond line\r\nthird");
        EXPECT_EQ(row.shows(), row.expected);
    }
    for (const std::string& seen : changes)
        EXPECT_EQ(seen.find_first_of("\r\n"), std::string::npos) << "a Change saw a line break: " << seen;
    form.txtName.Text("set\nby code");
    EXPECT_EQ(form.txtName.Text(), "set\nby code");
    form.txtName.Change = nullptr;
}

TEST_F(InputPaths, ArrowKeysInAListViewRaiseItemClickForTheRowTheyReach)
{
    InputForm& form = shown();
    auto* table = static_cast<QTableView*>(form.lvwRows.widget());
    testinput::click(table->viewport(), table->visualRect(table->model()->index(0, 0)).center());
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(events(),
        (std::vector<std::string>{"lvwRows_ItemClick:first", "lvwRows_ItemClick:second", "lvwRows_ItemClick:third",
            "lvwRows_ItemClick:first"}));
}

TEST_F(InputPaths, ADoublePressOnTheSelectedRowOpensNoLabelEditor)
{
    InputForm& form = shown();
    auto* table = static_cast<QTableView*>(form.lvwRows.widget());
    const QPoint second = table->visualRect(table->model()->index(1, 0)).center();
    testinput::click(table->viewport(), second);
    testinput::doublePress(table->viewport(), second);
    pumpFor(2 * QApplication::doubleClickInterval());
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    EXPECT_FALSE(editor && editor->isVisible()) << "no label editor is open";
    EXPECT_NE(std::find(events().begin(), events().end(), "lvwRows_DblClick"), events().end());
}

// The rows of any list as the tests point at them.
struct ListUnderTest {
    const char* name;
    Control& control;
    QAbstractItemView* view;
};

// Every list keeps one rule for the right button and one for a double press: a right press on a
// row outside the selection chooses it exactly as a click does (its Click or ItemClick runs before
// MouseDown, where a window opens its menu); on a row of the selection, or below the rows, it
// changes nothing. A double press raises DblClick only on the row under the pointer; one on the
// empty space below the rows is a press there and acts on nothing.
TEST_F(InputPaths, EveryListChoosesTheRightPressedRowAndActsOnADoublePressedRowOnly)
{
    testing_support::TempDir dir;
    for (const char* file : {"first.gpx", "second.gpx", "third.gpx"})
        std::ofstream(dir.file(file)) << "x";
    InputForm& form = shown();
    form.filFiles.Path(dir.path());
    const ListUnderTest lists[] = {
        {"lvwRows", form.lvwRows, form.lvwRows.view()},
        {"lstNames", form.lstNames, static_cast<QAbstractItemView*>(form.lstNames.widget())},
        {"filFiles", form.filFiles, static_cast<QAbstractItemView*>(form.filFiles.widget())},
    };
    const auto chose = [](const std::string& list, const std::string& row) {
        return list == "lvwRows" ? "lvwRows_ItemClick:" + row
            : list == "filFiles" ? "filFiles_Click:" + row + ".gpx"
                                 : list + "_Click:" + row;
    };
    for (const ListUnderTest& list : lists) {
        SCOPED_TRACE(list.name);
        const std::string name = list.name;
        list.control.MouseDown = [name](int Button, int, float, float) {
            note(name + "_MouseDown:" + std::to_string(Button));
        };
        list.control.DblClick = [name] { note(name + "_DblClick"); };
        QWidget* rows = list.view->viewport();
        testinput::click(rows, rowCentre(list.view, 0));
        ASSERT_EQ(selectedRows(list.view), std::vector<int>{0});

        events().clear();
        testinput::click(rows, rowCentre(list.view, 1), Qt::RightButton);
        EXPECT_EQ(events(), (std::vector<std::string>{chose(name, "second"), name + "_MouseDown:2"}));
        EXPECT_EQ(selectedRows(list.view), std::vector<int>{1});

        for (const QPoint at : {rowCentre(list.view, 1), belowTheRows(list.view)}) {
            events().clear();
            testinput::click(rows, at, Qt::RightButton);
            EXPECT_EQ(events(), std::vector<std::string>{name + "_MouseDown:2"});
            EXPECT_EQ(selectedRows(list.view), std::vector<int>{1});
        }

        events().clear();
        testinput::doublePress(rows, belowTheRows(list.view));
        EXPECT_EQ(std::count(events().begin(), events().end(), name + "_DblClick"), 0);
        EXPECT_EQ(selectedRows(list.view), std::vector<int>{1});

        events().clear();
        testinput::doublePress(rows, rowCentre(list.view, 2));
        EXPECT_EQ(std::count(events().begin(), events().end(), name + "_DblClick"), 1);
        EXPECT_EQ(selectedRows(list.view), std::vector<int>{2});
        list.control.MouseDown = nullptr;
        list.control.DblClick = nullptr;
    }
}

// In a list of several selected rows, a right press on one of them keeps them all for the menu's
// commands; one on a row outside them makes that row the selection alone.
TEST_F(InputPaths, ARightPressInsideASelectionOfSeveralRowsKeepsThemAll)
{
    InputForm& form = shown();
    form.lvwRows.MultiSelect(true);
    QAbstractItemView* view = form.lvwRows.view();
    testinput::click(view->viewport(), rowCentre(view, 0));
    testinput::click(view->viewport(), rowCentre(view, 1), Qt::LeftButton, Qt::ControlModifier);
    events().clear();
    testinput::click(view->viewport(), rowCentre(view, 0), Qt::RightButton);
    EXPECT_EQ(selectedRows(view), (std::vector<int>{0, 1}));
    EXPECT_TRUE(events().empty()) << events().front();
    testinput::click(view->viewport(), rowCentre(view, 2), Qt::RightButton);
    EXPECT_EQ(selectedRows(view), std::vector<int>{2});
    EXPECT_EQ(events(), std::vector<std::string>{"lvwRows_ItemClick:third"});
    form.lvwRows.MultiSelect(false);
}

// A click on the selected row opens its label editor once the double-click time has passed, on
// that row; a key or a click that moves the selection meanwhile opens none, on no row.
TEST_F(InputPaths, TheLabelEditorOpensOnlyOnTheRowClickedWhileItIsStillChosen)
{
    InputForm& form = shown();
    auto* table = static_cast<QTableView*>(form.lvwRows.widget());
    QWidget* rows = table->viewport();
    const int interval = QApplication::doubleClickInterval();
    // Long enough that the keys and clicks below come well within it.
    constexpr int kDoubleClickMs = 1000;
    QApplication::setDoubleClickInterval(kDoubleClickMs);
    const auto editorRow = [&] {
        auto* editor = rows->findChild<QLineEdit*>();
        return editor && editor->isVisible() ? table->indexAt(editor->geometry().center()).row() : -1;
    };
    const struct {
        const char* after;
        std::function<void()> meanwhile;
        int editedRow;
    } cases[] = {
        {"nothing", [] {}, 1},
        {"Down", [&] { QTest::keyClick(table, Qt::Key_Down); }, -1},
        {"Up and Down back",
            [&] {
                QTest::keyClick(table, Qt::Key_Up);
                QTest::keyClick(table, Qt::Key_Down);
            },
            -1},
        {"a click on another row", [&] { testinput::click(rows, rowCentre(table, 2)); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // The second row chosen with the keys, then clicked once.
        testinput::click(rows, rowCentre(table, 0));
        QTest::keyClick(table, Qt::Key_Down);
        testinput::click(rows, rowCentre(table, 1));
        c.meanwhile();
        if (c.editedRow >= 0)
            EXPECT_TRUE(pumpUntil([&] { return editorRow() == c.editedRow; }));
        else
            pumpFor(kDoubleClickMs * 3 / 2);
        EXPECT_EQ(editorRow(), c.editedRow);
        if (editorRow() >= 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(InputPaths, OpeningAMenuTitleClicksIt)
{
    InputForm& form = shown();
    auto* bar = form.window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    testinput::click(bar, bar->actionGeometry(form.mnuFile.action()).center());
    ASSERT_TRUE(pumpUntil([&] { return form.mnuFile.submenu()->isVisible(); }));
    EXPECT_EQ(events(), std::vector<std::string>{"mnuFile_Click"});
    QTest::keyClick(form.mnuFile.submenu(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !form.mnuFile.submenu()->isVisible(); }));
}

TEST_F(InputPaths, TheArrowKeysClickAFolderAndEnterOpensIt)
{
    testing_support::TempDir dir;
    for (const char* folder : {"alpha", "beta"})
        std::filesystem::create_directories(dir.file(folder));
    InputForm& form = shown();
    form.dirFolders.Path(dir.path());
    events().clear();
    auto* list = static_cast<QListWidget*>(form.dirFolders.widget());
    testinput::click(list->viewport(), list->visualItemRect(list->item(list->count() - 2)).center());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(form.dirFolders.ListIndex(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(events(),
        (std::vector<std::string>{"dirFolders_Click", "dirFolders_Click", "dirFolders_Change:" + dir.file("beta")}));
    EXPECT_EQ(form.dirFolders.Path(), dir.file("beta"));
}

// GotFocus and LostFocus follow the focus between the controls; a window switch or an open
// drop-down list does not move it.
TEST_F(InputPaths, FocusEventsFollowTheControlsOnly)
{
    InputForm& form = shown();
    form.txtName.GotFocus = [] { note("txtName_GotFocus"); };
    form.txtName.LostFocus = [] { note("txtName_LostFocus"); };
    form.cboSet.GotFocus = [] { note("cboSet_GotFocus"); };
    form.cboSet.LostFocus = [] { note("cboSet_LostFocus"); };
    testinput::click(form.txtName.widget());
    EXPECT_EQ(events(), std::vector<std::string>{"txtName_GotFocus"});
    events().clear();
    Form& other = *NewForm<Form>("frmOther");
    other.Show();
    other.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.window()));
    form.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    EXPECT_TRUE(events().empty()) << events().front();
    testinput::click(form.cboSet.widget());
    QComboBox* combo = comboOf(form.cboSet);
    ASSERT_TRUE(pumpUntil([&] { return combo->view()->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !combo->view()->isVisible() && combo->hasFocus(); }));
    EXPECT_EQ(events(), (std::vector<std::string>{"txtName_LostFocus", "cboSet_GotFocus"}));
    Unload(other);
}

} // namespace
} // namespace forms_test
