// Menus: the tree under the menu bar, "&" captions and separators, Checked/Visible/Enabled,
// menu control arrays, hidden top-level pop-up menus and PopupMenu.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using Menus = SampleFormTest;

// Checks the sample form's menus from two sides, the forms properties and the Qt actions behind
// them, and expects both to agree. A test takes the form through frmSample, changes a menu
// property and reads the action or the bar, or triggers an action and reads the event log. The bar
// is looked up among the children of the form's window, so the lookup gives null where there is
// none. Tests that press keys or open a pop-up first show the form and wait until its window is
// active.
QMenuBar* barOf(Form& form) { return form.window()->findChild<QMenuBar*>(); }

TEST_F(Menus, TreeCaptionsAndSeparators)
{
    SampleForm& form = *frmSample;
    QMenuBar* bar = barOf(form);
    ASSERT_NE(bar, nullptr);
    QList<QAction*> top = bar->actions();
    // Asserted rather than expected, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "&File");
    EXPECT_EQ(top[0]->menu(), form.mnuFile.submenu());
    QList<QAction*> file = form.mnuFile.submenu()->actions();
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file[0]->text(), "&Open...");
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_TRUE(file[1]->text().isEmpty()) << "a separator shows its line, not its \"-\"";
    EXPECT_EQ(form.mnuSep.Caption(), "-");
    EXPECT_EQ(form.mnuFile.Children().size(), 3u);
    EXPECT_EQ(form.mnuExit.Caption(), "E&xit");
}

TEST_F(Menus, HiddenTopLevelMenuStaysOffTheBarUntilShown)
{
    SampleForm& form = *frmSample;
    EXPECT_FALSE(form.mnuRight.action()->isVisible());
    EXPECT_FALSE(form.mnuRight.Visible());
    form.mnuRight.Visible(true);
    EXPECT_TRUE(form.mnuRight.action()->isVisible());
}

TEST_F(Menus, MenuBarDisappearsWhenNoTopLevelMenuIsVisible)
{
    SampleForm& form = *frmSample;
    form.Show();
    float withBar = form.ScaleHeight();
    // The right-click menu is hidden from the start, so hiding these two leaves nothing visible on
    // the bar.
    form.mnuFile.Visible(false);
    form.mnuView.Visible(false);
    EXPECT_TRUE(barOf(form)->isHidden());
    EXPECT_GT(form.ScaleHeight(), withBar) << "the inner area grows by the bar's height";
}

TEST_F(Menus, CheckedIsTheEntrysOwnAndClickNeverFlipsIt)
{
    SampleForm& form = *frmSample;
    form.mnuShade(3).Checked(true);
    EXPECT_TRUE(form.mnuShade(3).action()->isChecked());
    // Qt flips a checkable action as it is triggered, so the check mark must be back in place once
    // the click has been handled.
    form.mnuShade(3).action()->trigger();
    EXPECT_TRUE(form.mnuShade(3).Checked());
    EXPECT_TRUE(form.mnuShade(3).action()->isChecked());
    EXPECT_EQ(events(), (std::vector<std::string>{"frmSample.Form_Load", "mnuShade_Click:3"}));
    form.mnuShade(3).Checked(false);
    EXPECT_FALSE(form.mnuShade(3).action()->isChecked());
}

TEST_F(Menus, ArrayEntriesCarryTheirIndexAndCaptions)
{
    SampleForm& form = *frmSample;
    EXPECT_EQ(form.mnuShade.Count(), 8);
    EXPECT_EQ(form.mnuShade(7).Index(), 7);
    EXPECT_EQ(form.mnuShade(7).Caption(), "Shade 7");
    EXPECT_EQ(form.mnuShading.submenu()->actions().size(), 8);
}

TEST_F(Menus, DisabledEntryDoesNotRun)
{
    SampleForm& form = *frmSample;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    form.mnuOpen.Enabled(false);
    // Qt runs a shortcut only in the active window, hence the wait above. The same key is sent
    // again after enabling, which shows that the first press failed because of Enabled and not
    // because it never arrived.
    QTest::keyClick(form.window(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(std::count(events().begin(), events().end(), "mnuOpen_Click"), 0);
    form.mnuOpen.Enabled(true);
    QTest::keyClick(form.window(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(std::count(events().begin(), events().end(), "mnuOpen_Click"), 1);
}

TEST_F(Menus, PopupMenuShowsAHiddenMenuAndRunsThePickedEntry)
{
    SampleForm& form = *frmSample;
    form.Show();
    // A menu pops up over a form that is already active, as it does under the user's click. The
    // window system activates a shown window later, and an activation still on its way when the
    // menu opens would land among the pick's events.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window()));
    form.mnuName.Caption("Track 1");
    QString shownFirst;
    // PopupMenu returns only after the menu closes, so the pick has to be scheduled before the
    // call and runs inside the menu's own loop.
    QTimer::singleShot(20, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        shownFirst = popup->actions().front()->text();
        popup->actions().at(1)->trigger();
        // Triggering an action from code does not close the menu as a real click does; closing it
        // lets PopupMenu return.
        popup->close();
    });
    form.PopupMenu(form.mnuRight);
    note("PopupMenu returned");
    EXPECT_EQ(shownFirst, "Track 1");
    auto& e = events();
    // Only the last two entries are compared, so earlier ones such as the form's load do not
    // matter. Their order shows that the picked entry's handler ran before PopupMenu returned.
    EXPECT_EQ(std::vector<std::string>(e.end() - 2, e.end()),
        (std::vector<std::string>{"mnuDelete_Click", "PopupMenu returned"}));
    EXPECT_FALSE(form.mnuRight.Visible()) << "the menu stays hidden on the bar";
}

} // namespace
} // namespace forms_test
