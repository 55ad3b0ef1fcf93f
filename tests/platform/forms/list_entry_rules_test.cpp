// The rules every list keeps for the mouse, swept over each kind of list and each shape of rows a
// window gives it (none, one, several, several with some selected, sorted): a right press chooses
// the row it lands on as a click does or, on a row of the selection or below the rows, changes
// nothing; a double press acts only on a row; no press leaves a row selected that the user did not
// press.
#include <QAbstractItemView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/platform/forms/entry_places.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;

class ListsForm : public Form {
public:
    ListsForm() : Form("frmLists")
    {
        lvwSingle.ColumnHeaders.Add(0, "name", "Name", 2000);
        lvwMulti.ColumnHeaders.Add(0, "name", "Name", 2000);
        lvwMulti.MultiSelect(true);
        for (ListView* list : {&lvwSingle, &lvwMulti}) {
            list->ItemClick = [list](ListItem& Item) { note(list->Name() + "_Click:" + Item.Text()); };
            list->DblClick = [list] { note(list->Name() + "_DblClick"); };
        }
        lstNames.Click = [this] { note("lstNames_Click:" + lstNames.Text()); };
        lstNames.DblClick = [] { note("lstNames_DblClick"); };
        lstMulti.MultiSelect(true);
        lstMulti.Click = [this] { note("lstMulti_Click:" + lstMulti.Text()); };
        lstMulti.DblClick = [] { note("lstMulti_DblClick"); };
        filFiles.Click = [this] { note("filFiles_Click:" + filFiles.FileName()); };
        filFiles.DblClick = [] { note("filFiles_DblClick"); };
    }
    void Form_Load() override
    {
        Move(0, 0, 11000, 5400);
        lvwSingle.Move(120, 120, 2000, 2400);
        lvwMulti.Move(2280, 120, 2000, 2400);
        lstNames.Move(4440, 120, 2000, 2400);
        lstMulti.Move(6600, 120, 2000, 2400);
        filFiles.Move(8760, 120, 2000, 2400);
    }
    ListView lvwSingle{this, "lvwSingle"};
    ListView lvwMulti{this, "lvwMulti"};
    ListBox lstNames{this, "lstNames"};
    ListBox lstMulti{this, "lstMulti"};
    FileListBox filFiles{this, "filFiles"};
};

inline DefaultInstance<ListsForm> frmLists;

// One list as the sweep fills and points at it.
struct Kind {
    const char* name;
    Control& (*control)(ListsForm&);
    bool multi;
    // Fills the list with these texts, in this order.
    std::function<void(ListsForm&, const std::vector<std::string>&, const std::string& folder)> fill;
};

QAbstractItemView* viewOf(Control& control)
{
    if (auto* list = dynamic_cast<ListView*>(&control))
        return list->view();
    return static_cast<QAbstractItemView*>(control.widget());
}

std::string textOf(QAbstractItemView* view, int row)
{
    return view->model()->index(row, 0).data().toString().toStdString();
}

void fillListView(ListView& list, const std::vector<std::string>& texts)
{
    list.ListItems.Clear();
    for (const std::string& text : texts)
        list.ListItems.Add(0, "", text);
}

void fillListBox(ListBox& list, const std::vector<std::string>& texts)
{
    list.Clear();
    for (const std::string& text : texts)
        list.AddItem(text);
}

struct Shape {
    const char* name;
    std::vector<std::string> rows;
    // Rows the user selects first with Ctrl held (lists of several selections only).
    std::vector<int> ctrlClicked;
    bool sorted;
};

class ListEntryRules : public FormsTest { };

TEST_F(ListEntryRules, EveryKindOfListInEveryShapeChoosesOnlyTheRowPressed)
{
    testing_support::TempDir dir;
    const Kind kinds[] = {
        {"lvwSingle", [](ListsForm& f) -> Control& { return f.lvwSingle; }, false,
            [](ListsForm& f, const std::vector<std::string>& t, const std::string&) { fillListView(f.lvwSingle, t); }},
        {"lvwMulti", [](ListsForm& f) -> Control& { return f.lvwMulti; }, true,
            [](ListsForm& f, const std::vector<std::string>& t, const std::string&) { fillListView(f.lvwMulti, t); }},
        {"lstNames", [](ListsForm& f) -> Control& { return f.lstNames; }, false,
            [](ListsForm& f, const std::vector<std::string>& t, const std::string&) { fillListBox(f.lstNames, t); }},
        {"lstMulti", [](ListsForm& f) -> Control& { return f.lstMulti; }, true,
            [](ListsForm& f, const std::vector<std::string>& t, const std::string&) { fillListBox(f.lstMulti, t); }},
        {"filFiles", [](ListsForm& f) -> Control& { return f.filFiles; }, false,
            [](ListsForm& f, const std::vector<std::string>& t, const std::string& folder) {
                std::filesystem::remove_all(folder);
                std::filesystem::create_directories(folder);
                for (const std::string& text : t)
                    std::ofstream(folder + "/" + text) << "x";
                f.filFiles.Path(folder);
                f.filFiles.Refresh();
            }},
    };
    const Shape shapes[] = {
        {"empty", {}, {}, false},
        {"one row", {"a.gpx"}, {}, false},
        {"several", {"a.gpx", "b.gpx", "c.gpx", "d.gpx"}, {}, false},
        {"some selected", {"a.gpx", "b.gpx", "c.gpx", "d.gpx"}, {0, 2}, false},
        {"sorted", {"b.gpx", "d.gpx", "a.gpx", "c.gpx"}, {}, true},
    };
    ListsForm& form = *frmLists;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    int folder = 0;
    for (const Kind& kind : kinds) {
        for (const Shape& shape : shapes) {
            if (shape.sorted && std::string(kind.name).rfind("lvw", 0) != 0)
                continue; // only a list view sorts its rows on the window's word
            if (!shape.ctrlClicked.empty() && !kind.multi)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ", " + shape.name);
            Control& list = kind.control(form);
            QAbstractItemView* view = viewOf(list);
            QWidget* rows = view->viewport();
            std::vector<std::string> texts = shape.rows;
            kind.fill(form, texts, dir.file("files" + std::to_string(folder++)));
            if (shape.sorted) {
                auto& sortable = dynamic_cast<ListView&>(list);
                sortable.SortOrder(lvwDescending);
                sortable.Sorted(true);
                sortable.Sorted(false);
                ASSERT_EQ(textOf(view, 0), "d.gpx");
            }
            const std::string name = kind.name;
            list.MouseDown = [name](int Button, int, float, float) {
                note(name + "_MouseDown:" + std::to_string(Button));
            };
            for (int row : shape.ctrlClicked)
                testinput::click(rows, rowCentre(view, row), Qt::LeftButton, Qt::ControlModifier);
            const int count = view->model()->rowCount();
            const std::vector<int> chosen = selectedRows(view);

            // Below the rows, neither button nor a double press chooses or acts on anything.
            for (const Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
                events().clear();
                testinput::click(rows, belowTheRows(view), button);
                EXPECT_EQ(
                    events(), std::vector<std::string>{name + "_MouseDown:" + (button == Qt::LeftButton ? "1" : "2")});
                EXPECT_EQ(selectedRows(view), chosen);
            }
            events().clear();
            testinput::doublePress(rows, belowTheRows(view));
            EXPECT_EQ(std::count(events().begin(), events().end(), name + "_DblClick"), 0);
            EXPECT_EQ(selectedRows(view), chosen);
            if (count == 0)
                continue;

            // A right press on the last row: kept with the selection it belongs to, else chosen.
            const int last = count - 1;
            const bool inSelection = std::find(chosen.begin(), chosen.end(), last) != chosen.end();
            events().clear();
            testinput::click(rows, rowCentre(view, last), Qt::RightButton);
            if (inSelection) {
                EXPECT_EQ(selectedRows(view), chosen);
                EXPECT_EQ(events(), std::vector<std::string>{name + "_MouseDown:2"});
            } else {
                EXPECT_EQ(selectedRows(view), std::vector<int>{last});
                EXPECT_EQ(
                    events(), (std::vector<std::string>{name + "_Click:" + textOf(view, last), name + "_MouseDown:2"}));
            }
            // A right press on a row of several selected keeps them all.
            if (!shape.ctrlClicked.empty()) {
                for (int row : shape.ctrlClicked)
                    testinput::click(rows, rowCentre(view, row), Qt::LeftButton,
                        row == shape.ctrlClicked.front() ? Qt::NoModifier : Qt::ControlModifier);
                testinput::click(rows, rowCentre(view, shape.ctrlClicked.back()), Qt::RightButton);
                EXPECT_EQ(selectedRows(view), shape.ctrlClicked);
            }

            // A double press on the last row acts once, on that row alone.
            events().clear();
            testinput::doublePress(rows, rowCentre(view, last));
            EXPECT_EQ(std::count(events().begin(), events().end(), name + "_DblClick"), 1);
            EXPECT_EQ(selectedRows(view), std::vector<int>{last});
            list.MouseDown = nullptr;
        }
    }
}

// A row the window removes takes no other row into the selection: the rows left selected are those
// the user chose, and none when the user's row went.
TEST_F(ListEntryRules, RemovingTheChosenRowChoosesNoOther)
{
    ListsForm& form = *frmLists;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    const std::vector<std::string> texts = {"a.gpx", "b.gpx", "c.gpx"};
    fillListView(form.lvwSingle, texts);
    fillListView(form.lvwMulti, texts);
    fillListBox(form.lstNames, texts);
    const struct {
        const char* name;
        Control& list;
        std::vector<int> clicked;
        std::function<void(int)> remove;
        std::vector<int> left;
    } cases[] = {
        {"a list view", form.lvwSingle, {1}, [&](int row) { form.lvwSingle.ListItems.Remove(row + 1); }, {}},
        {"a list view of several selections", form.lvwMulti, {0, 2},
            [&](int row) { form.lvwMulti.ListItems.Remove(row + 1); }, {0}},
        {"a list box", form.lstNames, {1}, [&](int row) { form.lstNames.RemoveItem(row); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractItemView* view = viewOf(c.list);
        for (int row : c.clicked)
            testinput::click(view->viewport(), rowCentre(view, row), Qt::LeftButton,
                row == c.clicked.front() ? Qt::NoModifier : Qt::ControlModifier);
        c.remove(c.clicked.back());
        EXPECT_EQ(selectedRows(view), c.left);
        EXPECT_EQ(view->selectionModel()->currentIndex().isValid(), false);
    }
    EXPECT_EQ(form.lvwSingle.SelectedItem(), nullptr);
    EXPECT_EQ(form.lstNames.ListIndex(), -1);
}

// A run of rows chosen with a click and Shift and a click keeps its other rows when the program
// removes the row the keys are on (the last of the run), as an unload of every chosen file does
// row by row from the end.
TEST_F(ListEntryRules, RemovingTheLastRowOfAChosenRunKeepsTheRestChosen)
{
    ListsForm& form = *frmLists;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.window()));
    fillListView(form.lvwMulti, {"a.gpx", "b.gpx", "c.gpx", "d.gpx"});
    QAbstractItemView* view = viewOf(form.lvwMulti);
    testinput::click(view->viewport(), rowCentre(view, 0));
    testinput::click(view->viewport(), rowCentre(view, 2), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(selectedRows(view), (std::vector<int>{0, 1, 2}));
    for (const std::vector<int>& left : {std::vector<int>{0, 1}, std::vector<int>{0}, std::vector<int>{}}) {
        form.lvwMulti.ListItems.Remove(static_cast<int>(left.size()) + 1);
        EXPECT_EQ(selectedRows(view), left);
    }
    EXPECT_EQ(form.lvwMulti.ListItems.Count(), 1);
}

} // namespace
} // namespace forms_test
