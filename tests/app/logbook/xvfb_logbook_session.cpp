// Runs inside an X session of its own (xvfb-run) and uses the log book as a person would, with the
// keyboard and the mouse (xdotool): a TCX file opened from the File menu, Analysis > Log Book,
// "Add all loaded files to Log", the calendar paged back to the ride's month with PageUp, the
// ride's day pressed, "Edit Stats" with the activity typed in, OK; then the month shows the ride
// with its picture. Each step's screenshot is kept as PNG.
//     xvfb_logbook_session <program> <folder for the PNGs> <tcx file> <yyyy> <mm> <dd>
// Prints one "step <name>: ..." line per step and "exit: <status>" at the end; a failed step ends
// the session with "failed: <why>" and status 1.
#include <QDate>
#include <QPoint>
#include <QString>
#include <functional>

#include "tests/app/support/xvfb_driver.h"

namespace xvfb_logbook_session {
using namespace xvfbtest;

namespace {

// The pause between keys this session gives the program, in milliseconds.
constexpr int kKeyDelay = 40;

using LogSession = DriverSession;

// Keeps the screen, then fails as every driver does.
int fail(LogSession& s, const std::string& why)
{
    s.save(screenNow(), "failed");
    return s.fail(why);
}

int dayIndex(const QDate& date) { return QDate(date.year(), date.month(), 1).dayOfWeek() % 7 + date.day() - 1; }

// The activity pictures are drawn in one dark blue ink.
int inkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() > 110 && c.red() < 90 && c.green() < 120;
        }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    LogSession s;
    if (const int status =
            beginDriver(s, argc, argv, 6, "xvfb_logbook_session <program> <png folder> <tcx> <yyyy> <mm> <dd>", 1))
        return status;
    const std::string program = argv[1], tcx = argv[3];
    const QDate ride(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (!s.launch({program}))
        return fail(s, "the program showed no window");
    s.deadline = Clock::now() + 3 * kGiveUpAfter;
    s.settled(s.main);
    s.focus(s.main);

    // File > Open with the path typed into the dialog.
    xcb_window_t dialog = XCB_WINDOW_NONE;
    if (!pressKeys({"ctrl+o"}, kKeyDelay) ||
        !s.waitUntil([&] { return (dialog = s.other(300, 200)) != XCB_WINDOW_NONE; }))
        return fail(s, "File > Open showed no dialog");
    s.settled(dialog);
    if (!answerFileDialog(s, dialog, tcx, kKeyDelay))
        return fail(s, "opening the TCX file");
    s.save(s.settled(s.main), "1-opened");
    std::printf("step 1-opened: done\n");

    // Analysis > Log Book.
    s.focus(s.main);
    xcb_window_t calendar = XCB_WINDOW_NONE;
    if (!pressKeys({"alt+a"}, kKeyDelay) || !s.waitUntil([&] { return s.other(100, 50) != XCB_WINDOW_NONE; }) ||
        !pressKeys({"l"}, kKeyDelay) || !s.waitUntil([&] { return (calendar = s.other(500, 600)) != XCB_WINDOW_NONE; }))
        return fail(s, "Analysis > Log Book showed no window");
    const QImage opened = s.settled(calendar);
    s.save(opened, "2-log-book");
    std::printf("step 2-log-book: %dx%d\n", opened.width(), opened.height());

    if (!clickControl(s, calendar, "cmdAddActive"))
        return fail(s, "pressing \"Add all loaded files to Log\"");
    s.settled(calendar);
    const QDate today = QDate::currentDate();
    const int monthsBack = (today.year() - ride.year()) * 12 + today.month() - ride.month();
    std::vector<std::string> pageUps(static_cast<size_t>(monthsBack), "Prior");
    if (monthsBack > 0 && !pressKeys(pageUps, kKeyDelay))
        return fail(s, "paging back to the ride's month");
    const QImage month = s.settled(calendar);
    s.save(month, "3-ride-month");
    std::printf("step 3-ride-month: %d months back\n", monthsBack);

    // The ride's day selects it; "Edit Stats" opens the editor, where Tab reaches the activity.
    const int rideDay = dayIndex(ride);
    xcb_window_t editor = XCB_WINDOW_NONE;
    if (!clickControl(s, calendar, "Command1", rideDay) || !clickControl(s, calendar, "cmdEdit") ||
        !s.waitUntil([&] { return (editor = s.other(150, 150, calendar)) != XCB_WINDOW_NONE; }))
        return fail(s, "\"Edit Stats\" showed no editor");
    s.save(s.settled(editor), "4-editor");
    std::vector<std::string> tabs(8, "Tab");
    if (!pressKeys(tabs, kKeyDelay) || !pressKeys({"ctrl+a"}, kKeyDelay) || !typeText("Cycling") ||
        !pressKeys({"Tab", "space"}, kKeyDelay) || !s.waitUntil([&] { return !s.shows(editor); }))
        return fail(s, "typing the activity and pressing OK");
    const QImage shown = s.settled(calendar);
    s.save(shown, "5-ride-with-picture");
    const QPoint centre = s.inWindow(calendar, s.placeOf(calendar, "Command1", rideDay)).center();
    const int ink = inkPixels(shown, QRect(centre.x() - 20, centre.y() - 34, 40, 30));
    std::printf("step 5-ride-with-picture: %d ink pixels\n", ink);

    // The log book writes its file as it closes; then the program ends with its main window.
    askToClose(s.display, calendar);
    if (!s.waitUntil([&] { return !s.shows(calendar); }))
        return fail(s, "the log book did not close");
    if (!s.closeProgram())
        return fail(s, "the program did not end");
    return 0;
}

} // namespace xvfb_logbook_session
