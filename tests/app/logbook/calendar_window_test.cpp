/*
 * Drives the log book's calendar window and its entry editor, mostly with simulated mouse and key
 * input, sometimes by calling a button's handler directly. The tests share the application's
 * global state: the LogBook table with LogCount and CurrentLogEntry, the Units setting, and
 * MWLog.csv in the tracks folder. A typical test fills the table, shows July 2010, presses a day
 * button at a chosen clock time, and then checks the table, the window's texts, the scripted
 * message boxes or the file. The press time matters, because two quick presses of the same day
 * count as a double press.
 */
#include <QPixmap>
#include <gtest/gtest.h>

#include "platform/port/numbers.h"

#include "tests/app/logbook/log_book_fixture.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/csv_rows.h"
#include "tests/support/user_input.h"

#include "app/logbook/activity_pictures.h"
#include "app/logbook/frmCalander.h"
#include "app/logbook/frmCalendarEdit.h"
#include "app/logbook/log_book.h"
#include "app/main/main_menus.h"
#include "app/text/unit_text.h"

using namespace mapwright;
using apptest::typeOver;
using logbooktest::readFile;

namespace {

// The fixture's file is dated 07-04-2010: a Sunday, button 4 of July 2010 (the 1st is a Thursday).
constexpr int kJuly4 = 7;
// Button indexes count from 0 with Sunday first, so July 1 sits at 4 and day d at 4 + d - 1: the
// 4th is 4 + 3 = 7 and the 5th is 8.
constexpr int kJuly5 = 8;

// Starts the application with an empty log book, a tracks folder of the test's own and a press
// clock that the test sets by hand. What it replaces is process-wide, so TearDown has to put the
// clock back and empty the table for the next test.
class CalendarWindow : public apptest::LoadedFiles {
protected:
    void SetUp() override
    {
        LoadedFiles::SetUp();
        savedClock_ = LogBookPressClock();
        // The clock lambda holds this fixture's address and reads `now` at the time of each press,
        // so it must be replaced again before the fixture is destroyed.
        LogBookPressClock() = [this] { return now; };
        logbooktest::clearLogBook();
        main = start();
        tracks = dir.file("tracks");
        std::filesystem::create_directories(tracks);
        // Set after start(), so this folder holds for the test body whatever start-up left in the
        // variable.
        DefaultTrackDirectory = tracks;
    }
    void TearDown() override
    {
        // The base class is torn down while the test clock is still installed; the saved clock and
        // the empty table come back after that.
        LoadedFiles::TearDown();
        LogBookPressClock() = savedClock_;
        logbooktest::clearLogBook();
        // One test sets this global to choose an activity; 0 keeps that choice out of the tests
        // that follow.
        Icon = 0;
    }

    // Builds a record of 5000 metres whose path is derived from its name, so two names give two
    // different files. The fields not set here keep the defaults of LayerRecord, and the tests on
    // level ground rely on the elevation figures then reading as 0.
    LayerRecord entryOn(const std::string& date, const std::string& name, const std::string& type = "Hiking")
    {
        LayerRecord e;
        e.Name = name;
        e.Date = date;
        e.Path = "/t/" + name + ".gpx";
        e.MovingTime = name + " moving";
        e.TotalTime = "1:00:00";
        e.ActivityType = type;
        e.Length = 5000;
        return e;
    }
    // Sets the month before showing the window and waits until it is exposed, so that the clicks
    // that follow meet a window on screen. The wait is checked with EXPECT because an ASSERT
    // returns without a value, which a function returning a reference cannot do.
    frmCalanderForm& calendarOnJuly2010()
    {
        frmCalanderForm& calendar = *frmCalander;
        calendar.showMonth({2010, 7});
        calendar.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(calendar.window()));
        return calendar;
    }
    // A press of the day's button with the mouse, the clock reading `at`.
    void press(frmCalanderForm& calendar, int index, uint64_t at)
    {
        // The clock has to be set before the click, since the press handler reads it while the
        // click is being delivered.
        now = at;
        testinput::click(calendar.Command1(index).widget());
    }
    // Counts the recorded setMapPos calls, which stand for the map being centred;
    // resetRecordingControl() starts the count anew.
    static size_t centredCount() { return apptest::callsTo("setMapPos").size(); }
    // QPixmap has no comparison by content, so the pixels are compared through QImage.
    static bool samePicture(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }

    // Stays at the time of the last press, so a loop can pass `now + 1000` and keep successive
    // presses too far apart to pair.
    uint64_t now = 10000;
    frmMainForm* main = nullptr;
    std::string tracks;

private:
    std::function<uint64_t()> savedClock_;
};

// Pins the limit from both sides: 10000 to 10299 is 299 ms and centres the map, while 20000 to
// 20300 is exactly 300 ms and does not.
TEST_F(CalendarWindow, ADoublePressCentresTheMapBelow300MsOnly)
{
    apptest::reportFile("/t/a.gpx");
    AppendLogEntry(Layers[0]);
    frmCalanderForm& calendar = calendarOnJuly2010();
    // Forgets the calls made while the file was reported and the window opened, so the counts
    // below come from the presses alone.
    apptest::resetRecordingControl();
    press(calendar, kJuly4, 10000);
    EXPECT_EQ(CurrentLogEntry, 0);
    press(calendar, kJuly4, 10299);
    EXPECT_EQ(centredCount(), 1u);
    // A third quick press starts a new pair.
    press(calendar, kJuly4, 10400);
    // This press is only 101 ms after the previous one, but that one already completed a pair, so
    // the count stays at 1.
    EXPECT_EQ(centredCount(), 1u);
    press(calendar, kJuly4, 20000);
    press(calendar, kJuly4, 20300);
    EXPECT_EQ(centredCount(), 1u);
    // Two different days never make a pair.
    press(calendar, kJuly5, 30000);
    press(calendar, kJuly4, 30100);
    // The presses are 100 ms apart, well inside the limit, so it is the change of day that keeps
    // them from pairing.
    EXPECT_EQ(centredCount(), 1u);
    // The loaded file is only fitted, never loaded again.
    EXPECT_TRUE(apptest::callsTo("addTrack").empty());
}

// The two presses of a double press as the window system reports them (the second one a double
// click), the clock standing still between them.
TEST_F(CalendarWindow, ARealDoublePressOnADayCentresTheMap)
{
    apptest::reportFile("/t/a.gpx");
    AppendLogEntry(Layers[0]);
    frmCalanderForm& calendar = calendarOnJuly2010();
    apptest::resetRecordingControl();
    // Nothing moves `now` from its initial 10000, so both presses read the same time and the gap
    // is 0 ms.
    testinput::doublePress(calendar.Command1(kJuly4).widget());
    EXPECT_EQ(centredCount(), 1u);
    EXPECT_EQ(CurrentLogEntry, 0);
}

// Page Down and Page Up turn the month by one, whichever control has the focus: the window's key
// handler consumes them, and the month and year lists never take them as well.
TEST_F(CalendarWindow, PageDownAndPageUpTurnOneMonthWhereverTheFocusIs)
{
    frmCalanderForm& calendar = *frmCalander;
    calendar.showMonth({2010, 12});
    calendar.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(calendar.window()));
    // Key events sent to a window go on to its focused control, which needs the window to be
    // active and not merely visible.
    calendar.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(calendar.window()));
    // The month list counts from 0, so January reads 0 and December 11. Year and month are
    // compared together because each step here crosses a year end.
    const auto shown = [&] { return std::make_pair(calendar.Comboyear.Text(), calendar.ComboMonth.ListIndex()); };
    for (forms::ComboBox* list : {&calendar.ComboMonth, &calendar.Comboyear}) {
        SCOPED_TRACE(list->Name());
        calendar.showMonth({2010, 12});
        // The click opens the drop-down as a user would. It is then closed with Escape, because an
        // open popup would receive the Page keys itself.
        testinput::click(list->widget());
        ASSERT_TRUE(forms_test::pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(forms_test::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        // The key goes to the native window handle, not to a widget, so Qt routes it through focus
        // and shortcuts as it does a real key. Sending it straight to the list would skip the
        // routing under test.
        QTest::keyClick(calendar.window()->windowHandle(), Qt::Key_PageDown);
        // One step from December 2010 is January 2011. Had the list acted on the key as well, the
        // month or year would be off from this pair.
        EXPECT_EQ(shown(), std::make_pair(std::string("2011"), 0));
        // Puts the focus back on the same list, so Page Up is tried from the same place as Page
        // Down.
        list->SetFocus();
        QTest::keyClick(calendar.window()->windowHandle(), Qt::Key_PageUp);
        EXPECT_EQ(shown(), std::make_pair(std::string("2010"), 11));
    }
}

// Covers how a day button shows its entries: the caption begins with the first entry's name, a
// shared picture stands for several entries, and an underline marks an entry that has no file.
TEST_F(CalendarWindow, TheMonthShowsEntriesWithTheirPictures)
{
    AppendLogEntry(entryOn("07-04-2010", "first", "Cycling"));
    AppendLogEntry(entryOn("07-04-2010", "second"));
    LayerRecord typed = entryOn("07-10-2010", "typed", "Running");
    // The text "NULL" as path is how an entry typed by hand, with no track file behind it, is held
    // in the table.
    typed.Path = "NULL";
    AppendLogEntry(typed);
    AppendLogEntry(entryOn("07-20-2010", "car", "Driving"));
    AppendLogEntry(entryOn("07-21-2010", "ride", "Cycling"));
    frmCalanderForm& calendar = calendarOnJuly2010();
    EXPECT_EQ(calendar.lmonthname.Caption(), "July 2010");
    EXPECT_TRUE(calendar.Command1(kJuly4).Caption().starts_with("first\r\n"));
    EXPECT_TRUE(samePicture(calendar.Command1(kJuly4).Picture(), SeveralEntriesPicture()));
    EXPECT_TRUE(calendar.showsSeveralEntries(kJuly4));
    // July 1 is button 4, so day d is 4 + (d - 1): the 10th is 13, the 20th is 23 and the 21st is
    // 24.
    const int july10 = 4 + 9, july20 = 4 + 19, july21 = 4 + 20;
    EXPECT_TRUE(calendar.Command1(july10).FontUnderline());
    EXPECT_FALSE(calendar.Command1(kJuly4).FontUnderline());
    EXPECT_TRUE(samePicture(calendar.Command1(july10).Picture(), ActivityPicture("Running")));
    // Driving has no picture of its own here, so its day shows the blank one.
    EXPECT_TRUE(samePicture(calendar.Command1(july20).Picture(), BlankActivityPicture()));
    EXPECT_TRUE(samePicture(calendar.Command1(july21).Picture(), ActivityPicture("Cycling")));
    // Guards the two checks above it: if the cycling picture were itself blank, they could not
    // tell a picture from none.
    EXPECT_FALSE(samePicture(ActivityPicture("Cycling"), BlankActivityPicture()));
    // With July 1 at button 4, June 30 is button 3 and June 27 is button 0, drawn grey as a day of
    // the neighbouring month.
    EXPECT_EQ(calendar.Command1(0).Caption(), "27");
    EXPECT_EQ(calendar.Command1(0).BackColor(), 0x808080u);
    EXPECT_EQ(calendar.Command1(july21).ToolTipText(), "07-21-2010");
    // A press on a day with two entries steps through them and enables "Next Entry".
    press(calendar, kJuly4, 1000);
    EXPECT_EQ(CurrentLogEntry, 1);
    EXPECT_TRUE(calendar.cmdnext.Enabled());
    // Four seconds after the last press, so this is a second single press: it steps from entry 1
    // round to entry 0, and does not centre the map.
    press(calendar, kJuly4, 5000);
    EXPECT_EQ(CurrentLogEntry, 0);
    EXPECT_EQ(calendar.Frame1.Caption(), "Cycling: first - 07-04-2010 (0 points)");
    calendar.cmdnext_Click();
    EXPECT_EQ(CurrentLogEntry, 1);
    // A grey day switches the month and keeps the selection.
    press(calendar, 0, 9000);
    EXPECT_EQ(calendar.shownMonth().month, 6);
    EXPECT_EQ(CurrentLogEntry, 1);
    // Runs only when the variable names a folder for the screenshot. The month is set again
    // because the grey press above left the window on June, and the short pump gives it time to
    // repaint.
    if (const char* shots = std::getenv("MW_LOGBOOK_SHOTS")) {
        calendar.showMonth({2010, 7});
        calendar.Show();
        forms_test::pumpFor(200);
        calendar.window()->grab().save(QString::fromUtf8(shots) + "/calendar_offscreen.png");
    }
}

// A day's figures read "No Data" where the file gave no elevations, and a measured 0 where it gave
// level ground.
TEST_F(CalendarWindow, AnEntryWithoutElevationsReadsNoDataWhereALevelOneReadsZero)
{
    const int16_t savedUnits = Units;
    // Units is read when texts are formatted; with 1 the climb appears in metres, as the expected
    // lines below have it.
    Units = 1;
    LayerRecord level = entryOn("07-04-2010", "level");
    LayerRecord unmeasured = entryOn("07-05-2010", "unmeasured");
    // -1 marks a figure as not measured, which must stay distinct from a measured 0.
    unmeasured.Climb = unmeasured.Descend = unmeasured.UpDist = unmeasured.DownDist = unmeasured.FlatDist = -1;
    AppendLogEntry(level);
    AppendLogEntry(unmeasured);
    frmCalanderForm& calendar = calendarOnJuly2010();
    const std::pair<int, const char*> days[] = {
        {kJuly4, "0 m  total ascent (0 m  descent) - 0.0 %  uphill grade, 0.0 %  downhill grade "},
        {kJuly5, "No Data total ascent (No Data descent) - No Data uphill grade, No Data downhill grade "},
    };
    uint64_t at = 1000;
    for (const auto& [day, line] : days) {
        SCOPED_TRACE(day);
        // The time is advanced before use, so the presses fall at 2000 and 3000.
        press(calendar, day, at += 1000);
        // The line is searched with its line breaks on both sides, so extra text before or after
        // it would fail the check.
        EXPECT_NE(calendar.LayerStats.Text().find(std::string("\r\n") + line + "\r\n"), std::string::npos)
            << calendar.LayerStats.Text();
    }
    Units = savedUnits;
}

// With AddNextLayerToLog set, the next summary that arrives is logged at once and written to the
// file. Icon 2 supplies the activity "Cycling".
TEST_F(CalendarWindow, TheFileLoadedLastIsCopiedWithTheActivityOfTheSetting)
{
    apptest::reportFile("/t/a.gpx");
    apptest::reportFile("/t/b.gpx");
    Icon = 2;
    AddNextLayerToLog = true;
    // The first file's summary arrives again: it, not the last record of the table, is logged.
    apptest::reportFile("/t/a.gpx");
    // A single entry shows that the two reports made before the flag was set logged nothing.
    ASSERT_EQ(LogCount, 1);
    EXPECT_EQ(LogBook[0].Path, "/t/a.gpx");
    EXPECT_EQ(LogBook[0].ActivityType, "Cycling");
    EXPECT_NE(readFile(tracks + "/MWLog.csv").find("\"/t/a.gpx\""), std::string::npos);
}

TEST_F(CalendarWindow, NotesTypedBeforeAnAddAreNotLostByTheReRead)
{
    AppendLogEntry(entryOn("07-04-2010", "first"));
    // Puts the entry on disk first, because adding a layer reads the file again and would
    // otherwise not find it there.
    ASSERT_TRUE(writeLogfile());
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly4, 1000);
    ASSERT_EQ(CurrentLogEntry, 0);
    // The notes are only in the text box at this point. The add has to store them before it reads
    // the file, or the old, empty notes would replace them.
    calendar.dbox.Text("felt strong");
    apptest::reportFile("/t/a.gpx");
    addLayerToLog(0);
    ASSERT_EQ(LogCount, 2);
    EXPECT_EQ(LogBook[0].Notes, "felt strong");
    EXPECT_NE(readFile(tracks + "/MWLog.csv").find("felt strong"), std::string::npos);
    // Adding the same file again adds nothing.
    addLayerToLog(0);
    EXPECT_EQ(LogCount, 2);
}

// The editor is opened for index 1, then index 0 is removed, which moves "second" down to index 0.
// Storing at the index remembered from the opening would miss the entry, so the edit has to follow
// the entry itself.
TEST_F(CalendarWindow, AnEditStoresIntoItsEntryEvenAfterAnEarlierOneWasRemoved)
{
    AppendLogEntry(entryOn("07-04-2010", "first"));
    AppendLogEntry(entryOn("07-05-2010", "second"));
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly5, 1000);
    ASSERT_EQ(CurrentLogEntry, 1);
    calendar.cmdEdit_Click();
    frmCalendarEditForm& editor = *frmCalendarEdit;
    EXPECT_EQ(editor.Caption(), "Edit Log Entry");
    EXPECT_EQ(editor.Text1.Text(), "second");
    // Selects the other day's entry while the editor stays open, so that the removal hits "first"
    // and not the entry being edited.
    press(calendar, kJuly4, 5000);
    calendar.cmdRemove_Click();
    ASSERT_EQ(LogCount, 1);
    editor.Text1.Text("second, renamed");
    editor.cmdOK_Click();
    ASSERT_EQ(LogCount, 1);
    EXPECT_EQ(LogBook[0].Name, "second, renamed");
    EXPECT_EQ(LogBook[0].Path, "/t/second.gpx");
    // The distance box was left as shown: the exact distance stays, not that of the rounded text.
    EXPECT_EQ(LogBook[0].Length, 5000);
}

// The log grows from 0 to 1 while the editor is open, so the new entry belongs at index 1. A
// position fixed when the editor opened would overwrite the entry added in between.
TEST_F(CalendarWindow, ANewEntryIsAppendedWhenConfirmedAfterTheLogGrew)
{
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly5, 1000);
    calendar.cmdNew_Click();
    frmCalendarEditForm& editor = *frmCalendarEdit;
    EXPECT_EQ(editor.Caption(), "Add new entry to logbook");
    EXPECT_EQ(editor.Text6.Text(), "07-05-2010");
    EXPECT_EQ(editor.Text3.Text(), "0:00:00");
    apptest::reportFile("/t/a.gpx");
    addLayerToLog(0);
    ASSERT_EQ(LogCount, 1);
    // The name is still empty here: OK reports it and leaves the editor open, so the same form can
    // be completed and confirmed again.
    editor.cmdOK_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Entry must have a name.");
    editor.Text1.Text("swim");
    editor.cmdOK_Click();
    ASSERT_EQ(LogCount, 2);
    EXPECT_EQ(LogBook[0].Path, "/t/a.gpx");
    EXPECT_EQ(LogBook[1].Name, "swim");
    EXPECT_EQ(LogBook[1].Path, "NULL");
    EXPECT_EQ(LogBook[1].Date, "07-05-2010");
    EXPECT_EQ(LogBook[1].Length, 0);
    // The open calendar is refreshed by the store: the day is now underlined as one holding an
    // entry typed by hand.
    EXPECT_TRUE(calendar.Command1(kJuly5).FontUnderline());
}

TEST_F(CalendarWindow, ANewEntrysDistanceAndClimbAreReadWithOrWithoutTheirUnits)
{
    const int16_t savedUnits = Units;
    // The foot is taken as 1 / 3.2808 m, not 0.3048 m. The two differ by about 0.0017 m over 450
    // ft, more than the 1e-6 allowed below, so this factor has to match the program's.
    constexpr double kMile = 1609.344, kFoot = 1 / 3.2808;
    // A typed unit wins over the setting, which decides only for a bare number: with Units 0,
    // "12.5 km" is 12500 m but "12.5" is 12.5 miles, or 20116.8 m. Letter case and the space
    // before the unit make no difference.
    const struct {
        int16_t units;
        const char* distance;
        const char* climb;
        double metres, climbed;
    } cases[] = {
        {1, "12.5", "1500", 12500, 1500},
        {1, "450", "450", 450000, 450},
        {1, "12.5 km", "1500 m", 12500, 1500},
        {1, "8 mi", "300 ft", 8 * kMile, 300 * kFoot},
        {0, "12.5 km", "450 m", 12500, 450},
        {0, "12.5", "450", 12.5 * kMile, 450 * kFoot},
        {0, "3.5MI", "120ft", 3.5 * kMile, 120 * kFoot},
    };
    int written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.distance) + " / " + c.climb);
        Units = c.units;
        frmCalanderForm& calendar = calendarOnJuly2010();
        press(calendar, kJuly5, now + 1000);
        calendar.cmdNew_Click();
        frmCalendarEditForm& editor = *frmCalendarEdit;
        // Lets pending events of the newly opened editor run before text is typed into it.
        forms_test::pumpFor(10);
        typeOver(editor.Text1, "typed " + std::to_string(written));
        typeOver(editor.Text2, c.distance);
        typeOver(editor.Text5, c.climb);
        editor.cmdOK.Click();
        // OK closes the editor only when the entry was accepted; on a refusal the message shown
        // becomes part of the failure text.
        ASSERT_FALSE(forms::IsFormLoaded(frmCalendarEdit)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        ++written;
        // Closes the calendar after each case, so the next one begins with a window opened under
        // its own Units value.
        forms::Unload(calendar);
        forms_test::pumpFor(10);
    }
    Units = savedUnits;
    // The log book's file as a CSV reader sees it: distance and ascent in metres.
    const auto rows = testing_support::csvRows(tracks + "/MWLog.csv");
    // The first row holds the column headings, so case i is found in row i + 1.
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].distance);
        EXPECT_NEAR(std::stod(rows[i + 1].at(1)), cases[i].metres, 1e-6);
        EXPECT_NEAR(std::stod(rows[i + 1].at(3)), cases[i].climbed, 1e-6);
    }
}

// A text that cannot be read keeps the editor open with nothing stored, so the same form is used
// for one bad value after another and is finally accepted.
TEST_F(CalendarWindow, ADistanceOrClimbThatCannotBeReadIsRefusedAndNothingStored)
{
    // Covers a word for the number, an unknown unit, a unit without a number and a number with two
    // decimal points.
    const char* const distances[] = {"ten km", "12.5 furlongs", "km", "1.2.3 km"};
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly5, 1000);
    calendar.cmdNew_Click();
    frmCalendarEditForm& editor = *frmCalendarEdit;
    typeOver(editor.Text1, "walk");
    for (const char* typed : distances) {
        // Empties the list of boxes, so the count of 1 below refers to this attempt alone.
        boxes->clear();
        typeOver(editor.Text2, typed);
        editor.cmdOK.Click();
        ASSERT_EQ(boxes->asked().size(), 1u) << typed;
        EXPECT_EQ(boxes->asked()[0].prompt,
            std::string("Distance \"") + typed +
                "\" cannot be read: type a number, with or without its unit (km, mi, nm, m or ft).");
        EXPECT_TRUE(forms::IsFormLoaded(frmCalendarEdit));
        EXPECT_EQ(LogCount, 0);
    }
    // The distance is made valid first, so that the refusal that follows can only be about the
    // climb.
    typeOver(editor.Text2, "5");
    typeOver(editor.Text5, "lots");
    boxes->clear();
    editor.cmdOK.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "Total Climbing \"lots\" cannot be read: type a number, with or without its unit (m or ft).");
    EXPECT_EQ(LogCount, 0);
    typeOver(editor.Text5, "No Data");
    editor.cmdOK.Click();
    ASSERT_EQ(LogCount, 1);
    // "No Data" is the one text accepted in place of a number, and it is stored as -1, the mark
    // for not measured.
    EXPECT_EQ(LogBook[0].Climb, -1);
}

// The average speed is read like the distance: with its unit, or in the unit shown without one.
// Each entry is in the file as soon as OK returns, while the calendar stays open.
TEST_F(CalendarWindow, ANewEntrysSpeedIsReadWithItsUnitAndIsOnDiskWhenOkReturns)
{
    const int16_t savedUnits = Units;
    // Metres per mile and per nautical mile, about 1609.344 and 1852, written as quotients so that
    // they agree with the expected values to within 1e-6.
    constexpr double kMile = 1000 / 0.621371192, kNauticalMile = 1000 / 0.868976242 / 0.621371192;
    // Speeds are stored in metres per hour. A bare number takes its unit from Units: 0 is mph, 1
    // is kph and 2 is knots, so "12" under 0 is 12 * 1609.344 = 19312.128.
    const struct {
        int16_t units;
        const char* speed;
        double metresPerHour;
    } cases[] = {
        {0, "12.5 kph", 12500},
        {0, "9 kph", 9000},
        {0, "12.0 mph", 12 * kMile},
        {0, "12", 12 * kMile},
        {0, "20 km/h", 20000},
        {1, "20", 20000},
        {1, "8 MPH", 8 * kMile},
        {1, "6 knots", 6 * kNauticalMile},
        {2, "6", 6 * kNauticalMile},
        {2, "6.0 nts", 6 * kNauticalMile},
    };
    // Opened once for all the cases, so an entry found in the file cannot have been written by the
    // window closing.
    frmCalanderForm& calendar = calendarOnJuly2010();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].speed);
        Units = cases[i].units;
        press(calendar, kJuly5, now + 1000);
        calendar.cmdNew_Click();
        frmCalendarEditForm& editor = *frmCalendarEdit;
        forms_test::pumpFor(10);
        typeOver(editor.Text1, "ride " + std::to_string(i));
        typeOver(editor.Text7, cases[i].speed);
        editor.cmdOK.Click();
        ASSERT_FALSE(forms::IsFormLoaded(frmCalendarEdit)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        ASSERT_TRUE(forms::IsFormLoaded(frmCalander));
        const auto rows = testing_support::csvRows(tracks + "/MWLog.csv");
        // After case i the file holds the heading row and i + 1 entries, which makes i + 2 rows.
        ASSERT_EQ(rows.size(), i + 2) << "the new entry is in the file while the calendar is open";
        // csvRows leaves the quotes around a text field, so they are part of the expected value.
        EXPECT_EQ(rows.back().at(0), "\"ride " + std::to_string(i) + "\"");
        EXPECT_NEAR(std::stod(rows.back().at(4)), cases[i].metresPerHour, 1e-6);
    }
    Units = savedUnits;
}

TEST_F(CalendarWindow, ASpeedThatCannotBeReadIsRefusedNamingTheBox)
{
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly5, 1000);
    calendar.cmdNew_Click();
    frmCalendarEditForm& editor = *frmCalendarEdit;
    typeOver(editor.Text1, "ride");
    // "12 km" is a valid distance, but km is not a unit of speed, so it is refused along with the
    // unknown unit and the texts without a number.
    for (const char* typed : {"fast", "12 furlongs/h", "12 km", "mph"}) {
        boxes->clear();
        typeOver(editor.Text7, typed);
        editor.cmdOK.Click();
        ASSERT_EQ(boxes->asked().size(), 1u) << typed;
        EXPECT_EQ(boxes->asked()[0].prompt,
            std::string("Average Speed \"") + typed +
                "\" cannot be read: type a number, with or without its unit (kph, km/h, mph or knots).");
        EXPECT_TRUE(forms::IsFormLoaded(frmCalendarEdit));
        EXPECT_EQ(LogCount, 0);
    }
}

// Each figure box takes an outing's value and refuses, naming the box, one below zero or beyond
// any outing: nothing wrong reaches the table or the file.
TEST_F(CalendarWindow, AFigureBelowZeroOrBeyondAnyOutingIsRefusedNamingTheBox)
{
    const int16_t savedUnits = Units;
    // The values are the columns of the log book's file, so one constant picks both the box to
    // type into and the cell to check.
    enum Column { kDistance = 1, kClimb = 3, kSpeed = 4 };
    // The upper limits are 100000 km, 1000000 m and 2000 kph, and the message shows them in the
    // current units: 2000 kph is 1242.7 mph. The limit itself is accepted. A climb typed as "-1"
    // is refused although -1 is what "No Data" stores, so the mark cannot be entered as a number.
    const struct {
        int16_t units;
        Column column;
        const char* typed;
        double stored;       // metres (per hour) when taken
        const char* refusal; // the message when refused
    } cases[] = {
        {0, kSpeed, "-5", 0, "Average Speed \"-5\" cannot be stored: type a number from 0 to 1242.7 mph."},
        {1, kDistance, "-3 km", 0, "Distance \"-3 km\" cannot be stored: type a number from 0 to 100000.000 km."},
        {0, kDistance, "1e300", 0, "Distance \"1e300\" cannot be stored: type a number from 0 to 62137.12 mi."},
        {1, kClimb, "-100", 0, "Total Climbing \"-100\" cannot be stored: type a number from 0 to 1000000 m."},
        {1, kClimb, "-1", 0, "Total Climbing \"-1\" cannot be stored: type a number from 0 to 1000000 m."},
        {0, kClimb, "1e300", 0, "Total Climbing \"1e300\" cannot be stored: type a number from 0 to 3280800 ft."},
        {1, kSpeed, "1e300 kph", 0,
            "Average Speed \"1e300 kph\" cannot be stored: type a number from 0 to 2000.0 kph."},
        {1, kDistance, "100000 km", 1e8, nullptr},
        {1, kClimb, "8848", 8848, nullptr},
        {1, kSpeed, "2000", 2e6, nullptr},
        {1, kSpeed, "-0", 0, nullptr},
        {1, kClimb, "No Data", -1, nullptr},
    };
    frmCalanderForm& calendar = calendarOnJuly2010();
    // Counts the accepted cases; it is the expected LogCount throughout and also numbers the
    // entries' names.
    size_t stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Units = c.units;
        boxes->clear();
        press(calendar, kJuly5, now + 1000);
        calendar.cmdNew_Click();
        frmCalendarEditForm& editor = *frmCalendarEdit;
        forms_test::pumpFor(10);
        typeOver(editor.Text1, "outing " + std::to_string(stored));
        typeOver(c.column == kDistance ? editor.Text2 : c.column == kClimb ? editor.Text5 : editor.Text7, c.typed);
        editor.cmdOK.Click();
        if (c.refusal) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, c.refusal);
            EXPECT_EQ(boxes->asked()[0].icon(), forms::vbExclamation);
            EXPECT_TRUE(forms::IsFormLoaded(frmCalendarEdit));
            EXPECT_EQ(static_cast<size_t>(LogCount), stored) << "nothing stored";
            // A refusal leaves the editor open, so it is cancelled to let the next case start from
            // a new form.
            editor.cmdCancel.Click();
            continue;
        }
        ASSERT_FALSE(forms::IsFormLoaded(frmCalendarEdit)) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        ++stored;
        // The file as a CSV reader sees it: the figure in metres (per hour), never a negative zero.
        const auto rows = testing_support::csvRows(tracks + "/MWLog.csv");
        ASSERT_EQ(rows.size(), stored + 1);
        // Compared as text, since as numbers -0 and 0 are equal and a stored "-0" would go
        // unnoticed.
        EXPECT_EQ(rows.back().at(c.column), port::formatShortestFixed(c.stored));
    }
    Units = savedUnits;
    EXPECT_EQ(static_cast<size_t>(LogCount), stored);
}

// The first day pressed after the summary button becomes the start and the second the end, which
// brings the step back to 0 and clears the selection. A day without entries, such as July 1, can
// be a bound.
TEST_F(CalendarWindow, TheSummaryPicksTwoDaysAndShowsTheTotals)
{
    AppendLogEntry(entryOn("07-04-2010", "first"));
    AppendLogEntry(entryOn("07-05-2010", "second"));
    AppendLogEntry(entryOn("08-01-2010", "later"));
    frmCalanderForm& calendar = calendarOnJuly2010();
    calendar.cmdSum_Click();
    EXPECT_EQ(calendar.LayerStats.Text(), "Select starting date for summary");
    press(calendar, 4, 1000);
    EXPECT_EQ(calendar.starttext.Text(), "07-01-2010");
    press(calendar, kJuly5, 2000);
    EXPECT_EQ(calendar.endtext.Text(), "07-05-2010");
    EXPECT_EQ(calendar.summaryStep(), 0);
    EXPECT_EQ(CurrentLogEntry, -1);
    EXPECT_EQ(calendar.Frame1.Caption(), "Summary Data - 07-01-2010 to 07-05-2010 -  (0 points)");
    // The two July entries of 5000 m give 10000; the one of August 1 lies outside the range.
    EXPECT_TRUE(calendar.LayerStats.Text().starts_with(FormatDistance(10000)));
}

// A moving time typed with more hours than a number holds is kept as typed and counts nothing in a
// summary, which shows its totals rather than an error box.
TEST_F(CalendarWindow, AMovingTimeOfMoreHoursThanANumberHoldsCountsNothingInTheSummary)
{
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly5, 1000);
    testinput::click(calendar.cmdNew.widget());
    frmCalendarEditForm& editor = *frmCalendarEdit;
    // 400 nines are beyond the largest double, about 1.8e308, so the hours cannot be converted to
    // a number.
    const std::string hours = std::string(400, '9') + ":00:00";
    typeOver(editor.Text1, "endless");
    typeOver(editor.Text2, "5");
    typeOver(editor.Text3, hours);
    testinput::click(editor.cmdOK.widget());
    ASSERT_EQ(LogCount, 1) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
    EXPECT_EQ(LogBook[0].MovingTime, hours);
    boxes->clear();
    testinput::click(calendar.cmdSum.widget());
    press(calendar, 4, 2000);
    press(calendar, kJuly5, 3000);
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    EXPECT_EQ(calendar.Frame1.Caption(), "Summary Data - 07-01-2010 to 07-05-2010 -  (0 points)");
    // The total stays at 0:00, so the unreadable time is left out of the sum and does not spoil
    // it.
    EXPECT_NE(calendar.LayerStats.Text().find("(0:00 moving"), std::string::npos) << calendar.LayerStats.Text();
}

// The summary adds up only what the entries measured: an entry whose file gave no elevations adds
// to none of the climb, descent, distances by grade or grades, a level entry adds its 0, and a
// range without any measured elevation reads "No Data".
TEST_F(CalendarWindow, TheSummaryAddsOnlyTheElevationsTheEntriesMeasured)
{
    const int16_t savedUnits = Units;
    Units = 1;
    LayerRecord climbed = entryOn("07-04-2010", "climbed");
    climbed.Climb = 54.66;
    climbed.Descend = 50.2;
    climbed.UpDist = 1200;
    climbed.DownDist = 900;
    climbed.FlatDist = 3009;
    climbed.UpGrade = 0.05;
    climbed.DownGrade = 0.04;
    LayerRecord unmeasured = entryOn("07-05-2010", "unmeasured");
    // Adding these marks as if they were figures would lower the totals: a climb of 54.66 would
    // become 53.66 and show as 54 m instead of 55 m.
    unmeasured.Climb = unmeasured.Descend = unmeasured.UpDist = unmeasured.DownDist = unmeasured.FlatDist = -1;
    LayerRecord level = entryOn("07-06-2010", "level");
    // The other elevation figures stay at their default 0, so this entry counts as measured and
    // level.
    level.FlatDist = 5000;
    for (const LayerRecord& e : {climbed, unmeasured, level})
        AppendLogEntry(e);
    frmCalanderForm& calendar = calendarOnJuly2010();
    calendar.Show();
    struct Row {
        const char* start;
        const char* end;
        std::string distances, elevations;
    };
    // The ranges pair the unmeasured entry with the climbed one, then with the level one, and then
    // leave it alone. The first two must equal the measured entry's own figures.
    const Row rows[] = {
        {"07-04-2010", "07-05-2010",
            " (" + FormatDistance(1200) + " uphill, " + FormatDistance(900) + " downhill, " + FormatDistance(3009) +
                " flat)",
            "55 m  total ascent (50 m  descent) - 5.0 %  uphill grade, 4.0 %  downhill grade "},
        {"07-05-2010", "07-06-2010",
            " (" + FormatDistance(0) + " uphill, " + FormatDistance(0) + " downhill, " + FormatDistance(5000) +
                " flat)",
            "0 m  total ascent (0 m  descent) - 0.0 %  uphill grade, 0.0 %  downhill grade "},
        {"07-05-2010", "07-05-2010", " (No Data uphill, No Data downhill, No Data flat)",
            "No Data total ascent (No Data descent) - No Data uphill grade, No Data downhill grade "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " to " + row.end);
        // Types the dates as a user would: Ctrl+A selects the old text, so the first key typed
        // replaces it.
        for (auto [box, date] : {std::pair{&calendar.starttext, row.start}, std::pair{&calendar.endtext, row.end}}) {
            QTest::keyClick(box->widget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box->widget(), date);
        }
        QTest::mouseClick(calendar.cmdTotal.widget(), Qt::LeftButton);
        const std::string text = calendar.LayerStats.Text();
        EXPECT_NE(text.find(row.distances + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n" + row.elevations + "\r\n"), std::string::npos) << text;
    }
    Units = savedUnits;
}

// Checks that the menu items reach the log book code, and that adding a file from the right-click
// menu does so without bringing up the calendar.
TEST_F(CalendarWindow, TheLaunchersAreWired)
{
    EXPECT_TRUE(main->menus()[MenuId::cmdCalender].Enabled());
    EXPECT_TRUE(main->menus()[MenuId::mnuRightAddLog].Enabled());
    apptest::reportFile("/t/a.gpx");
    selectOnly(main, "/t/a.gpx");
    // The answer is set before the click, because the question is asked and answered while Click()
    // is still running.
    boxes->answer(forms::vbYes);
    main->menus()[MenuId::mnuRightAddLog].Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Add /t/a.gpx to Log Book?");
    EXPECT_EQ(LogCount, 1);
    EXPECT_FALSE(IsFormLoaded(frmCalander) && frmCalander->Visible());
}

} // namespace

namespace {

TEST_F(CalendarWindow, FileInfoOnAHandMadeEntryReportsTheFailedLoadAndOpensNothing)
{
    LayerRecord typed = entryOn("07-04-2010", "typed");
    typed.Path = "NULL";
    AppendLogEntry(typed);
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly4, 1000);
    // Makes the map control's addTrack report a failure, as for a path that names no file.
    apptest::scriptAnswer("addTrack", -1);
    calendar.cmdProp_Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error reading file: NULL");
    EXPECT_TRUE(TrackWindows.empty());
    EXPECT_EQ(LogCount, 1);
}

// The step reads 2 once the start is picked and the end is awaited. Asking for the totals then
// must leave it at 2, so the next press can still pick the end.
TEST_F(CalendarWindow, ComputeSummaryBeforeTheEndIsPickedKeepsPicking)
{
    AppendLogEntry(entryOn("07-04-2010", "first"));
    frmCalanderForm& calendar = calendarOnJuly2010();
    calendar.cmdSum_Click();
    press(calendar, kJuly4, 1000);
    EXPECT_EQ(calendar.starttext.Text(), "07-04-2010");
    EXPECT_EQ(calendar.summaryStep(), 2);
    calendar.cmdTotal_Click();
    EXPECT_EQ(calendar.summaryStep(), 2);
    // Only the beginning of the caption is checked, since no end day has been pressed yet.
    EXPECT_TRUE(calendar.Frame1.Caption().starts_with("Summary Data - 07-04-2010 to "));
}

// The notes are typed and nothing else is pressed, so closing the window has to take them from the
// box, store them in the entry and write the file.
TEST_F(CalendarWindow, NotesReachTheFileWhenTheWindowCloses)
{
    AppendLogEntry(entryOn("07-04-2010", "first"));
    frmCalanderForm& calendar = calendarOnJuly2010();
    press(calendar, kJuly4, 1000);
    calendar.dbox.Text("windy \"top\"");
    forms::Unload(calendar);
    forms_test::pumpFor(20);
    // Within a quoted CSV field each quote is doubled, so "top" appears as ""top"" inside the
    // outer quotes.
    EXPECT_NE(readFile(tracks + "/MWLog.csv").find("\"windy \"\"top\"\"\""), std::string::npos);
}

} // namespace

namespace {

// A line typed into the log book's file by hand, its quote never closed, is a broken line as any
// other: the log book window, opened from its menu, says it was left out and keeps the file as it
// was; the entry after it keeps its own name, in the window and in the file written at the close.
TEST_F(CalendarWindow, AStrayLineWithAQuoteNeverClosedIsLeftOutToldOfAndBackedUp)
{
    std::string edited = logbooktest::fixture("log-five-entries.csv");
    // The stray line goes right before the "Jan ride" entry, the one an unclosed quote would
    // swallow if it ran on past the line end. Should the fixture lose that entry, find() gives
    // npos and insert() throws.
    edited.insert(edited.find("\"Jan ride\","), "\"Rained all day\r\n");
    const std::string file = tracks + "/MWLog.csv";
    // Written before the window is opened, because opening it from the menu is what reads the
    // file.
    logbooktest::writeFile(file, edited);
    main->menus()[MenuId::cmdCalender].Click();
    ASSERT_TRUE(IsFormLoaded(frmCalander));
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt,
        "1 line of the log book without a date could not be read and was left out.  The log book file as it was "
        "is kept as \"" +
            file + ".bak\".");
    ASSERT_EQ(LogCount, 5);
    EXPECT_EQ(LogBook[4].Name, "Jan ride");
    // Compared in full, line ends included, as both helpers open files in binary mode.
    EXPECT_EQ(readFile(file + ".bak"), edited);

    forms::Unload(*frmCalander);
    forms_test::pumpFor(20);
    // What is written at the close equals the unedited fixture: the stray line is gone and the
    // five entries come back unchanged.
    EXPECT_EQ(readFile(file), logbooktest::fixture("log-five-entries.csv"));
}

} // namespace
