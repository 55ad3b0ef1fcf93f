// The info bar's readouts on the real engine follow every change of the view, whatever made it:
// the scale after Advanced Track Tools zooms the map to a double-clicked track (and the zoom Exit
// keeps), and the coordinate under a pointer that stood still while the wheel zoomed the map.
#include <QAbstractItemView>
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/main_window_on_engine.h"

#include "app/main/main_menus.h"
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
    // A quarter of the way in from the corner: the wheel zooms about the middle, so the ground
    // under the pointer changes.
    const QPoint pointer(map->width() / 4, map->height() / 4);
    QTest::mouseMove(map, pointer);
    ASSERT_TRUE(forms_test::pumpUntil([&] { return !form->infoCoordText1.empty(); }));
    const std::string first = form->infoCoordText1, second = form->infoCoordText2;
    const std::string scale = form->infoScaleText;

    turnWheel(map, pointer, kWheelNotch);
    forms_test::pumpFor(20);
    ASSERT_NE(form->infoScaleText, scale) << "the wheel zoomed the map";
    EXPECT_NE(form->infoCoordText1, first) << "the first coordinate under the pointer";
    EXPECT_NE(form->infoCoordText2, second) << "the second coordinate under the pointer";
}

} // namespace view_readouts_engine_test
