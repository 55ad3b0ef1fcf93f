// Every menu of the main window opened as the user opens it: the bar's menus below their titles,
// the pop-up menus at the pointer, each on the screen with all its shown entries laid out and none
// of its hidden ones. With MW_MENU_SHOTS naming a folder, each opened menu is saved there as a
// PNG, and the window's top strip with its menu bar; run under Xvfb (QT_QPA_PLATFORM=xcb) with
// MW_XVFB_FBDIR naming its -fbdir folder, the pictures are taken from the server's framebuffer, as
// the screen shows them.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "tests/app/support/main_window_fixture.h"
#include "tests/app/support/xvfb_support.h"

#include "app/main/main_menus.h"

namespace {

using apptest::MainWindowTest;
using mapwright::frmMainForm;
using mapwright::MainMenus;
using mapwright::MenuId;

// Bounds only a hung display reaches.
constexpr int kMaxEventRounds = 2000;

void settleMenu(QWidget* widget)
{
    for (int round = 0; round < kMaxEventRounds; ++round) {
        QApplication::processEvents();
        QWindow* window = widget->windowHandle();
        if (window && window->isExposed())
            break;
    }
    QApplication::processEvents();
}

// What the screen shows of the rectangle: the framebuffer under Xvfb, else the widget's own
// rendering.
QImage shownPictureOf(QWidget* widget, const QRect& onScreen)
{
    if (std::getenv("MW_XVFB_FBDIR") && QGuiApplication::platformName() == "xcb") {
        QImage screen = xvfbtest::framebufferNow();
        if (!screen.isNull())
            return screen.copy(onScreen);
    }
    return widget->grab().toImage();
}

void saveShot(const QImage& picture, const std::string& name)
{
    if (const char* folder = std::getenv("MW_MENU_SHOTS"))
        picture.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class MainMenuShots : public MainWindowTest {
protected:
    // Opens the menu at the point, checks it as shown, saves its picture and closes it.
    void openAndLook(forms::Menu& menu, const QPoint& at, const std::string& name)
    {
        SCOPED_TRACE(name);
        QMenu* shown = menu.submenu();
        shown->popup(at);
        settleMenu(shown);
        ASSERT_TRUE(shown->isVisible());
        const QRect screen = shown->screen()->geometry();
        EXPECT_TRUE(screen.contains(shown->geometry())) << "the whole menu on the screen";
        int laidOut = 0;
        for (QAction* action : shown->actions()) {
            const QRect place = shown->actionGeometry(action);
            if (!action->isVisible()) {
                EXPECT_TRUE(place.isEmpty()) << action->text().toStdString() << " is hidden";
                continue;
            }
            EXPECT_FALSE(place.isEmpty()) << action->text().toStdString();
            if (!action->isSeparator()) {
                const int textWidth = shown->fontMetrics().horizontalAdvance(action->text().remove('&'));
                EXPECT_GE(place.width(), textWidth) << action->text().toStdString() << " shows whole";
                ++laidOut;
            }
        }
        EXPECT_GT(laidOut, 0);
        saveShot(shownPictureOf(shown, shown->geometry()), name);
        shown->hide();
        QApplication::processEvents();
    }
};

TEST_F(MainMenuShots, TheBarAndEveryPopUpOpenWhole)
{
    frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    QWidget* window = form->window();
    settleMenu(window);
    MainMenus& menus = form->menus();

    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const QRect strip(window->mapToGlobal(QPoint(0, 0)), QSize(window->width(), bar->height() + 40));
    saveShot(shownPictureOf(window, strip).copy(0, 0, strip.width(), strip.height()), "menu-bar");

    // The bar's menus below their titles.
    for (MenuId top : {MenuId::mnuFile, MenuId::mnuEdit, MenuId::mnuMap, MenuId::mnuToggles, MenuId::mnuGoto,
             MenuId::mnuAnalysis, MenuId::mnuGPS, MenuId::mnuOptions, MenuId::mnuWindow, MenuId::mnuHelp}) {
        forms::Menu& menu = menus[top];
        const QRect title = bar->actionGeometry(menu.action());
        openAndLook(menu, bar->mapToGlobal(title.bottomLeft()), menu.Name());
    }
    const QPoint pointer = window->mapToGlobal(QPoint(window->width() / 3, window->height() / 4));
    openAndLook(menus[MenuId::mnuShadeTracks], pointer, "mnuShadeTracks");
    openAndLook(menus[MenuId::mnuCombo], pointer, "mnuCombo");

    // The pop-up menus with the titles the map's requests give them.
    menus[MenuId::mnuName].Caption("Track Morning ride (#1) from \"ride.gpx\"");
    menus[MenuId::mnuName2].Caption("Waypoint - Summit from \"ride.gpx\"");
    menus[MenuId::mnuName3].Caption("Merge Tool Menu");
    menus[MenuId::mnuPicName].Caption("view /home/user/Pictures/summit.jpg");
    for (int i = 0; i < 10; ++i) {
        menus(MenuId::mnuChoice, i).Caption("Track #" + std::to_string(i + 1) + " from \"ride.gpx\"");
        menus(MenuId::mnuChoice, i).Visible(i < 3);
    }
    for (MenuId popup : {MenuId::mnuSingleTrack, MenuId::mnuMultiTrack, MenuId::mnuRight, MenuId::mnuRight2,
             MenuId::mnuRight3, MenuId::mnuPictureRightClick, MenuId::mnuChoiceClick})
        openAndLook(menus[popup], pointer, menus[popup].Name());
    openAndLook(menus[MenuId::mnuSingleAnalysis], pointer, "mnuSingleAnalysis");
}

} // namespace
