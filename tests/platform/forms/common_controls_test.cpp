// Toolbar, Slider, TabStrip, ProgressBar and StatusBar: which events come from the user and
// which from code, and the collections by index and key.
#include <QMenu>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "tests/platform/forms/common_form.h"
#include "tests/support/user_input.h"

namespace forms_test {
namespace {

using namespace forms;
using testinput::thumbOf;
using CommonControls = FormsTest;

// Delivers the event at once instead of queuing it. The button is the one that changed and held is
// the state after the event: a drag passes NoButton with the left button held, a release passes
// the left button with none held.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(CommonControls, ToolbarButtonClickComesOnlyFromClicks)
{
    Toolbar& bar = frmCommon->tbrMain;
    ImageList pictures;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    pictures.Add(red, "red");
    bar.ImageList(&pictures);
    // A position of 0 appends. The final 1 picks the first picture of the list, as pictures are
    // counted from 1.
    bar.AddButton(0, "open", "", tbrDefault, 1);
    bar.AddButton(0, "sep", "", tbrSeparator);
    ToolbarButton& grid = bar.AddButton(0, "grid", "Grid", tbrCheck);
    // Position 2 inserts before the separator, so the order becomes open, save, sep, grid, and
    // grid moves from 3 to 4.
    bar.AddButton(2, "save", "Save");
    std::vector<std::string> clicks;
    bar.ButtonClick = [&](ToolbarButton& Button) {
        clicks.push_back(Button.Key() + ":" + std::to_string(Button.Value()));
    };
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    EXPECT_EQ(bar.ButtonCount(), 4);
    EXPECT_EQ(bar.Buttons(2).Key(), "save");
    EXPECT_EQ(bar.Buttons("grid").Index(), 4);
    EXPECT_EQ(RaisedErrorNumber([&] { bar.Buttons("nope"); }), vbErrElementNotFound);
    // A key may be used once in a toolbar, so adding a second "open" raises an error.
    EXPECT_EQ(RaisedErrorNumber([&] { bar.AddButton(0, "open"); }), vbErrKeyNotUnique);
    EXPECT_FALSE(bar.Buttons("open").action()->icon().isNull());

    // Pressing and releasing from code leaves the check button up, so the real click further down
    // turns it on and reports the value 1.
    grid.Value(tbrPressed);
    grid.Value(tbrUnpressed);
    EXPECT_TRUE(clicks.empty()) << "a state set in code raises nothing";

    QWidget* gridWidget = bar.bar()->widgetForAction(grid.action());
    ASSERT_NE(gridWidget, nullptr);
    QTest::mouseClick(gridWidget, Qt::LeftButton);
    QTest::mouseClick(bar.bar()->widgetForAction(bar.Buttons("save").action()), Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<std::string>({"grid:1", "save:0"})) << "a check button is pressed when it reports";
}

TEST_F(CommonControls, ToolbarDropDownMenuReportsTheChosenEntry)
{
    Toolbar& bar = frmCommon->tbrMain;
    ToolbarButton& layers = bar.AddButton(0, "layers", "Layers", tbrDropdown);
    layers.AddButtonMenu("tracks", "Tracks");
    layers.AddButtonMenu("points", "Waypoints");
    std::string chosen;
    bar.ButtonMenuClick = [&](ButtonMenu& entry) { chosen = entry.Key() + ":" + std::to_string(entry.Index()); };
    frmCommon->Show();
    ASSERT_NE(layers.action()->menu(), nullptr);
    // Triggers the action directly, without opening the menu. Qt counts its actions from 0 and
    // Index counts from 1, so the action at 1 reports as "points:2".
    layers.action()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(chosen, "points:2");
    EXPECT_EQ(layers.ButtonMenuCount(), 2);
}

TEST_F(CommonControls, SliderScrollsWhileDraggedAndChangesOnceWhenLetGo)
{
    Slider& zoom = frmCommon->sldZoom;
    zoom.Max(100);
    std::vector<std::string> seen;
    zoom.Scroll = [&] { seen.push_back("scroll"); };
    zoom.Change = [&] { seen.push_back("change:" + std::to_string(zoom.Value())); };
    zoom.Click = [&] { seen.push_back("click"); };
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    QSlider* slider = zoom.slider();
    // The press has to land on the thumb, because the moves that follow are meant to drag it.
    QPoint start = thumbOf(slider);
    sendMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Four moves of 15 pixels end at 60, where the button is then released, so the release adds no
    // movement of its own.
    for (int step = 1; step <= 4; ++step)
        sendMouse(slider, QEvent::MouseMove, start + QPoint(step * 15, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseButtonRelease, start + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);

    ASSERT_GE(seen.size(), 3u);
    // The check asks for two scrolls and not exactly four, as the number depends on how pixels map
    // to slider values.
    int scrolls = static_cast<int>(std::count(seen.begin(), seen.end(), "scroll"));
    EXPECT_GE(scrolls, 2) << "every move of the held thumb scrolls";
    // rfind with position 0 matches only at the start of the string, which makes it a prefix test.
    auto changes =
        std::count_if(seen.begin(), seen.end(), [](const std::string& e) { return e.rfind("change:", 0) == 0; });
    EXPECT_EQ(changes, 1);
    EXPECT_GT(zoom.Value(), 0);
    auto change = std::find(seen.begin(), seen.end(), "change:" + std::to_string(zoom.Value()));
    ASSERT_NE(change, seen.end()) << "the change carries the settled value";
    // Searches from the change onwards, so a scroll reported after it would be found.
    EXPECT_EQ(std::find(change, seen.end(), "scroll"), seen.end()) << "the change comes after the drag";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "click"), 1);

    seen.clear();
    // Assigning the value it already has must raise nothing. The next assignment gives one change,
    // provided the drag did not happen to end on 5.
    zoom.Value(zoom.Value());
    zoom.Value(5);
    EXPECT_EQ(seen, std::vector<std::string>({"change:5"})) << "code changes fire once, and only on a change";
    // A value above Max raises an error and is not cut down to 100.
    EXPECT_EQ(RaisedErrorNumber([&] { zoom.Value(101); }), vbErrInvalidProperty);
}

TEST_F(CommonControls, TabStripClickFollowsTheSelectedTab)
{
    TabStrip& tabs = frmCommon->tabPages;
    tabs.AddTab(0, "map", "Map");
    tabs.AddTab(0, "profile", "Profile");
    // Inserting at 2 gives the order map, list, profile, so profile moves to index 3.
    tabs.AddTab(2, "list", "List");
    std::vector<std::string> clicks;
    tabs.Click = [&] { clicks.push_back(tabs.SelectedItem()->Key()); };
    frmCommon->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCommon->window()));

    EXPECT_EQ(tabs.TabCount(), 3);
    EXPECT_EQ(tabs.Tabs(2).Caption(), "List");
    EXPECT_EQ(tabs.Tabs("profile").Index(), 3);
    EXPECT_EQ(tabs.SelectedItem()->Key(), "map");
    EXPECT_TRUE(clicks.empty()) << "the first tab selects itself without a click";

    // Unlike a toolbar button's value, a selection made in code does raise Click, but the second
    // call selects the tab that is already chosen and adds nothing.
    tabs.SelectedItem(tabs.Tabs("profile"));
    tabs.SelectedItem(tabs.Tabs("profile"));
    QTabBar* bar = tabs.tabBar();
    // Qt counts tabs from 0, so rectangle 1 belongs to "list", the second tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(clicks, std::vector<std::string>({"profile", "list"}));
}

TEST_F(CommonControls, ProgressAndStatusBarsHoldTheirValues)
{
    ProgressBar& progress = frmCommon->prgLoad;
    progress.Max(200);
    // A fractional value checks that the bar keeps what it was given and does not round it to a
    // whole step.
    progress.Value(50.5f);
    EXPECT_FLOAT_EQ(progress.Value(), 50.5f);
    EXPECT_EQ(RaisedErrorNumber([&] { progress.Value(201); }), vbErrInvalidProperty);
    EXPECT_EQ(RaisedErrorNumber([&] { progress.Max(-1); }), vbErrInvalidProperty);

    frmCommon->sbStatus.SimpleText("Loading tracks...");
    EXPECT_EQ(frmCommon->sbStatus.SimpleText(), "Loading tracks...");
    // Reads the Qt status bar itself, so the text is known to be shown and not just stored.
    EXPECT_EQ(static_cast<QStatusBar*>(frmCommon->sbStatus.widget())->currentMessage(), "Loading tracks...");
}

} // namespace
} // namespace forms_test
