// Time: window timers by id (re-arming replaces; a procedure that kills its timer runs once),
// the Timer control, DoEvents running posted window messages, and App/Screen.
#include "platform/win/messages.h"

#include "tests/platform/forms/sample_form.h"

namespace forms_test {
namespace {

using Timers = SampleFormTest;

TEST_F(Timers, WindowTimerReArmedByIdFiresOnce)
{
    SampleForm& form = *frmSample;
    win::HWND hwnd = form.hWnd();
    ASSERT_NE(hwnd, 0u);
    int first = 0, second = 0;
    // The counter is raised after the kill, so the procedure must stay alive while it runs, even
    // though its timer is already gone.
    ASSERT_TRUE(SetTimer(hwnd, 1, 40, [&] {
        KillTimer(hwnd, 1);
        ++first;
    }));
    ASSERT_TRUE(SetTimer(hwnd, 1, 10, [&] {
        KillTimer(hwnd, 1);
        ++second;
    })); // replaces id 1
    ASSERT_TRUE(pumpUntil([&] { return second > 0; }));
    // The first timer was due after 40 ms; had it survived the replacement, it would have fired by
    // now.
    pumpFor(100); // well past the first interval
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(Timers, TimersOfDifferentIdsRunSideBySide)
{
    SampleForm& form = *frmSample;
    win::HWND hwnd = form.hWnd();
    std::vector<int> fired;
    // The intervals, 10 and 60 ms, lie far enough apart to fix the order of the entries.
    SetTimer(hwnd, 1, 10, [&] {
        KillTimer(hwnd, 1);
        fired.push_back(1);
    });
    SetTimer(hwnd, 2, 60, [&] {
        KillTimer(hwnd, 2);
        fired.push_back(2);
    });
    ASSERT_TRUE(pumpUntil([&] { return fired.size() == 2; }));
    // Time for a timer that outlived its KillTimer to fire again and add a third entry.
    pumpFor(30);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(Timers, UnloadingTheFormStopsItsWindowTimers)
{
    SampleForm& form = *frmSample;
    // Copied before the unload, because the form is not to be touched after it.
    win::HWND hwnd = form.hWnd();
    int fired = 0;
    // This procedure never kills its timer, so only the unload can stop it.
    SetTimer(hwnd, 7, 10, [&] { ++fired; });
    Unload(form);
    pumpFor(60);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(win::IsWindow(hwnd));
}

TEST_F(Timers, TimerControlTicksWhileEnabled)
{
    SampleForm& form = *frmSample;
    int ticks = 0;
    form.tmrPoll.Tick = [&] { ++ticks; };
    form.tmrPoll.Interval(10);
    // Two ticks show that the timer repeats.
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 2; }));
    form.tmrPoll.Enabled(false);
    int stopped = ticks;
    // Four intervals long, so a timer still running would have ticked.
    pumpFor(40);
    EXPECT_EQ(ticks, stopped);
    // 70000 is beyond 65535, the largest unsigned 16-bit value, and is refused.
    EXPECT_THROW(form.tmrPoll.Interval(70000), RuntimeError);
}

TEST_F(Timers, DoEventsRunsPostedWindowMessages)
{
    int delivered = 0;
    win::HWND target = win::CreateWindow([&](win::HWND, win::UINT message, win::WPARAM, win::LPARAM) -> win::LRESULT {
        // A window procedure may get other messages too, so only the posted one is counted.
        if (message == win::WM_APP + 1)
            ++delivered;
        return 0;
    });
    win::PostMessage(target, win::WM_APP + 1, 0, 0);
    // Posting merely queues the message; a single DoEvents call must deliver it.
    DoEvents();
    EXPECT_EQ(delivered, 1);
    // Destroyed while the counter that its procedure refers to still exists.
    win::DestroyWindow(target);
}

TEST_F(Timers, AppAndScreen)
{
    EXPECT_EQ(App.Title(), "Mapwright");
    EXPECT_EQ(App.Major(), 5);
    EXPECT_EQ(App.Minor(), 8);
    EXPECT_EQ(App.Revision(), 0);
    EXPECT_EQ(App.Path(), QCoreApplication::applicationDirPath().toStdString());
    Screen.MousePointer(vbHourglass);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt stacks override cursors and wants one restore for each, so the second hourglass checks
    // that a single default still clears them all.
    Screen.MousePointer(vbHourglass);
    Screen.MousePointer(vbDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "one restore undoes any number of hourglasses";
    EXPECT_EQ(ToQColor(RGB(255, 0, 0)), QColor(255, 0, 0));
    // The bytes run blue, green, red: FF is blue, 80 green and 00 red.
    EXPECT_EQ(ToQColor(0x00FF8000), QColor(0, 0x80, 0xFF)) << "0x00BBGGRR";
    // System colour constants carry no colour of their own and are looked up in the application's
    // palette.
    EXPECT_EQ(ToQColor(vbButtonFace), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ToQColor(vbHighlight), QApplication::palette().color(QPalette::Highlight));
}

} // namespace
} // namespace forms_test
