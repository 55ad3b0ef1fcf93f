// The info bar's readouts on the real engine follow every change of the view, whatever made it:
// the scale after Advanced Track Tools zooms the map to a double-clicked track (and the zoom Exit
// keeps), and the coordinate under a pointer that stood still while the wheel zoomed the map.
#include <QAbstractItemView>
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"
#include "tests/app/support/tab_click.h"
#include "tests/support/user_input.h"

#include "app/main/main_menus.h"
#include "app/options/frmOptions.h"
#include "app/profile/frmScale.h"
#include "app/trackwin/advanced_tracks.h"

namespace view_readouts_engine_test {

using mapwright::frmMainForm;

constexpr int kWheelNotch = 120;

class ViewReadouts : public apptest::MainWindowOnEngine {
protected:
    frmMainForm* startWithLoop()
    {
        frmMainForm* form = forms::NewForm<frmMainForm>();
        EXPECT_TRUE(form->IsLoaded());
        apptest::showWithBoulderLoop(form);
        forms_test::pumpFor(20);
        return form;
    }

    // The pointer brought to rest a quarter of the way in from the map's corner, where it stays,
    // and the coordinate under it read: the wheel and the zoom keys zoom about the middle, so the
    // ground under the pointer changes. Where it rests.
    static QPoint pointerOffTheMiddle(frmMainForm* form)
    {
        QWidget* map = form->GPS.widget();
        const QPoint pointer(map->width() / 4, map->height() / 4);
        QTest::mouseMove(map, pointer);
        EXPECT_TRUE(forms_test::pumpUntil([&] { return !form->infoCoordText1.empty(); }));
        return pointer;
    }

    // One notch of the wheel turned over the map at the pixel, as the window system delivers it.
    static void turnWheel(QWidget* map, QPoint at, int delta)
    {
        QWheelEvent wheel(QPointF(at), QPointF(map->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map, &wheel);
    }
};

TEST_F(ViewReadouts, ATrackDoubleClickedInTheAdvancedToolsGivesTheScaleShownAndKeptAtExit)
{
    frmMainForm* form = startWithLoop();
    const std::string fitted = form->infoScaleText;
    // The user zooms out a few notches: the scale shown changes with them.
    QWidget* map = form->GPS.widget();
    for (int notch = 0; notch < 4; ++notch)
        turnWheel(map, QPoint(map->width() / 2, map->height() / 2), -kWheelNotch);
    ASSERT_NE(form->infoScaleText, fitted);

    form->menus()[mapwright::MenuId::mnuAdvancedTracks].action()->trigger();
    mapwright::frmAdvancedTrackForm& tools = *mapwright::frmAdvancedTrack;
    if (tools.LayerCombo.ListIndex() < 0)
        tools.LayerCombo.ListIndex(0);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return tools.trackView.ListItems.Count() > 0; }));
    auto* list = qobject_cast<QAbstractItemView*>(tools.trackView.widget());
    ASSERT_NE(list, nullptr);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    forms_test::pumpFor(20);
    EXPECT_EQ(form->infoScaleText, fitted) << "the scale of the track the map was zoomed to";

    forms::Unload(*form);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    const double kept = saved.value("Map State/Zoom").toDouble();
    EXPECT_EQ("1:" + forms::Format(kept, kept > 999 ? "0" : "0.00"), fitted) << "the zoom Exit keeps";
}

TEST_F(ViewReadouts, TheCoordinateUnderAStillPointerFollowsAWheelZoom)
{
    frmMainForm* form = startWithLoop();
    QWidget* map = form->GPS.widget();
    const QPoint pointer = pointerOffTheMiddle(form);
    const std::string first = form->infoCoordText1, second = form->infoCoordText2;
    const std::string scale = form->infoScaleText;

    turnWheel(map, pointer, kWheelNotch);
    forms_test::pumpFor(20);
    ASSERT_NE(form->infoScaleText, scale) << "the wheel zoomed the map";
    EXPECT_NE(form->infoCoordText1, first) << "the first coordinate under the pointer";
    EXPECT_NE(form->infoCoordText2, second) << "the second coordinate under the pointer";
}

// Options opened from its menu entry, changed by `change` on its open window and closed with OK,
// all with the mouse and the keys; false when the dialog never showed.
bool changedInOptions(frmMainForm* form, const std::function<void(mapwright::frmOptionsForm&)>& change)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered || !forms::IsFormLoaded(mapwright::frmOptions) || !mapwright::frmOptions->Visible())
            return;
        answered = true;
        poll.stop();
        change(*mapwright::frmOptions);
        testinput::click(mapwright::frmOptions->cmdOK.widget());
    });
    poll.start();
    form->menus()[mapwright::MenuId::mnuPreferences].action()->trigger();
    forms_test::pumpFor(20);
    return answered && !forms::IsFormLoaded(mapwright::frmOptions);
}

// The tab of the Options page with the units, the coordinates and the grid, counted from 0.
constexpr int kUnitsTab = 1;
// Darker than this grey is the info bar's bold text.
constexpr int kDarkestBarBackground = 100;

// How many pixels wide the text on the picture is, from its first inked column to its last.
int inkedWidth(const QImage& picture)
{
    int first = picture.width(), last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < kDarkestBarBackground) {
                first = std::min(first, x);
                last = x;
            }
    return last - first + 1;
}

// OK in Options shows what it applied at once: the map draws the new grid width, the info bar
// drops the coordinate it wrote in the form just left, and the shading legend writes its ends in
// the units just chosen; none of them waits for the next zoom or move of the pointer.
TEST_F(ViewReadouts, OptionsOkShowsTheGridTheCoordinateFormAndTheUnitsAtOnce)
{
    testing_support::writeFile(iniPath,
        testing_support::readFile(iniPath) + "[Settings]\r\nCoordinateType=0\r\nGrid Setting=3\r\nUnits=0\r\n");
    frmMainForm* form = startWithLoop();
    QWidget* map = form->GPS.widget();
    form->menus()[mapwright::MenuId::mnuScale].action()->trigger();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
    forms_test::pumpFor(20);
    const std::string feet = mapwright::frmScale->maxLabel.Caption();
    ASSERT_NE(feet.find(" ft"), std::string::npos) << feet;

    // The grid drawn wider: the map's picture changes as the dialog closes.
    const QImage before = map->grab().toImage();
    ASSERT_TRUE(changedInOptions(form, [](mapwright::frmOptionsForm& o) {
        apptest::clickTab(o.tbsOptions, kUnitsTab);
        QTest::keyClick(o.gridWidthSlider.widget(), Qt::Key_End);
    }));
    EXPECT_TRUE(map->grab().toImage() != before) << "the map shows the new grid width";

    // The pointer over the map: the bar shows where in UTM.
    testinput::pointerTo(map, {map->width() / 3, map->height() / 3});
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !form->infoZoneText.empty(); }));
    auto scaleWidth = [&] { return static_cast<int>(std::ceil(form->picInfo.TextWidth(form->infoScaleText))); };
    ASSERT_GT(inkedWidth(form->picInfo.widget()->grab().toImage()), scaleWidth());

    // Degrees and metric, chosen with the keys.
    ASSERT_TRUE(changedInOptions(form, [](mapwright::frmOptionsForm& o) {
        apptest::clickTab(o.tbsOptions, kUnitsTab);
        QTest::keyClick(o.coordcombo.widget(), Qt::Key_Down);
        QTest::keyClick(o.units.widget(), Qt::Key_Down);
    }));
    ASSERT_EQ(mapwright::CoordinateType, 1);
    ASSERT_EQ(mapwright::Units, 1);
    // Nothing of the UTM texts is left on the bar: its text is the scale's alone.
    const int inked = inkedWidth(form->picInfo.widget()->grab().toImage());
    EXPECT_LE(inked, scaleWidth()) << "the UTM zone and coordinate are gone";
    EXPECT_GT(inked, 0) << "the scale is drawn";
    const std::string metres = mapwright::frmScale->maxLabel.Caption();
    EXPECT_NE(metres.find(" m"), std::string::npos) << metres;
    EXPECT_EQ(metres.find(" ft"), std::string::npos) << metres;
}

// A zoom key and an arrow key move the map under a pointer that stays where it is: the
// coordinate under it is read again after each.
TEST_F(ViewReadouts, TheCoordinateUnderAStillPointerFollowsAZoomKeyAndAnArrowKey)
{
    frmMainForm* form = startWithLoop();
    QWidget* map = form->GPS.widget();
    pointerOffTheMiddle(form);
    struct Key {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& key : {Key{"the keypad's plus", Qt::Key_Plus, Qt::KeypadModifier},
             Key{"the right arrow", Qt::Key_Right, Qt::NoModifier}}) {
        SCOPED_TRACE(key.what);
        const std::string first = form->infoCoordText1, second = form->infoCoordText2;
        QTest::keyClick(map, key.key, key.modifiers);
        EXPECT_TRUE(forms_test::pumpUntil([&] {
            return form->infoCoordText1 + " " + form->infoCoordText2 != first + " " + second;
        })) << "the coordinate under the pointer never changed from "
            << first << " " << second;
    }
}

} // namespace view_readouts_engine_test
