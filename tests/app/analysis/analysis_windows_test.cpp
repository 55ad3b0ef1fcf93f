// The analysis windows against the recording control: what each sends for the user's choices, the
// rows and lines the control's events put into them, and the faults they no longer have.
#include <QFontMetrics>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

#include "tests/app/support/list_rows.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/recording_control.h"
#include "tests/app/support/speed_presses.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

#include "app/analysis/frmAgent.h"
#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmGraph.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmNimbo.h"
#include "app/analysis/frmPower.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"
#include "app/windows/frm3d.h"

namespace {

using apptest::bstr;
using apptest::callsTo;
using apptest::LoadedFiles;
using apptest::raise;
using apptest::recordedCalls;
using apptest::reportFile;
using mapwright::frmMainForm;
using mapwright::MenuId;

// Event numbers handed to raise(), which plays the control's part. An event's argument list has to
// match the number in count, order and variant type, as the lists built in the tests below show.
// Two further events are raised by bare number, 31 in the playback test and 34 in the athlete
// test.
constexpr int kReturnLap = 28;
constexpr int kReturnMakeNetworkMessage = 38;
constexpr int kReturnMakeNimboMessage = 46;
constexpr int kReturnClimbingStats = 23;

// Shared ground for the window tests: a main form with files in its list, and a way to open a
// window through its menu entry. A test then works the window's controls and reads back what the
// recording control was asked to do.
class AnalysisWindows : public LoadedFiles {
protected:
    // Loads Ride.gpx before Run.gpx, and the order matters: tests that select no row expect the
    // windows to open on /t/Ride.gpx, so swapping the two lines would change their expected
    // arguments.
    frmMainForm* startWithTwoFiles()
    {
        frmMainForm* form = start();
        reportFile("/t/Ride.gpx");
        reportFile("/t/Run.gpx");
        // Forgets the calls made while starting and loading, so a later callsTo() sees what the
        // window under test sent and not the set-up.
        apptest::resetRecordingControl();
        return form;
    }
    // Goes through the menu action instead of showing the form directly, so the launcher's own
    // checks and its choice of file run as they do for a user.
    static void trigger(frmMainForm* form, MenuId id) { form->menus()[id].action()->trigger(); }
};

// Covers the launcher's two decisions: whether to open at all, and which file to open on when
// several rows are selected. The toolbar command and the row menu are expected to settle the
// second one differently.
TEST_F(AnalysisWindows, LaunchersRefuseWithoutAFileAndChooseTheLowestSelectedRow)
{
    frmMainForm* form = start();
    // With an empty list the launcher has to ask once and leave the form unloaded, which is why
    // the test looks at IsFormLoaded and not at the form's own controls.
    trigger(form, MenuId::cmdLap);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Please load a file before selecting Lap Analysis.");
    EXPECT_FALSE(forms::IsFormLoaded(mapwright::frmLap));

    reportFile("/t/A.gpx");
    reportFile("/t/B.gpx");
    reportFile("/t/C.gpx");
    // Rows 1 and 3 are selected and row 2 is not, so the two rules give different answers: the
    // command takes row 3, the lowest on the screen, and the row menu takes row 1.
    form->activeTracks.ListItems(1).Selected(true);
    form->activeTracks.ListItems(3).Selected(true);
    trigger(form, MenuId::cmdClimb);
    // The second trigger meets a form that is already loaded. A window that added the three files
    // again without emptying its list would show 6 entries here.
    trigger(form, MenuId::cmdClimb);
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmClimb));
    EXPECT_EQ(mapwright::frmClimb->LayerCombo.ListCount(), 3) << "a second opening lists each file once";
    EXPECT_EQ(mapwright::frmClimb->hiddenfilenames.Text(), form->activeTracks.ListItems(3).Key());
    EXPECT_EQ(mapwright::frmClimb->pathlabel.Caption(), "Path: " + form->activeTracks.ListItems(3).Key());

    // The file-row menu's twin lets the topmost selected row decide.
    trigger(form, MenuId::mnuRClimb);
    EXPECT_EQ(mapwright::frmClimb->hiddenfilenames.Text(), form->activeTracks.ListItems(1).Key());
}

// A preset is applied by setting one control after another, and some controls enable others, so
// the test checks the enabled states and the final request as well as the values.
TEST_F(AnalysisWindows, ClimbingPresetsSetTheirControlsInOrder)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::cmdClimb);
    mapwright::frmClimbForm& w = *mapwright::frmClimb;
    EXPECT_EQ(w.presetCombo.Text(), "Mapwright");
    EXPECT_EQ(w.filtertext.Text(), "5") << "the Mapwright preset filters with a half-width of 2";
    EXPECT_EQ(w.movingcheck.Value(), forms::vbChecked);

    apptest::resetRecordingControl();
    // From here the preset has to move the source to DEM, tick the spacing box and set 20 m, while
    // the filter slider goes dead. The distance box can be ticked only once the source allows it,
    // so a preset that set it first would leave it unticked.
    w.presetCombo.ListIndex(3); // TopoUSA
    EXPECT_EQ(w.sourceCombo.Text(), "DEM");
    EXPECT_TRUE(w.distcheck.Enabled()) << "the source comes first, so the check box could be ticked";
    EXPECT_EQ(w.distcheck.Value(), forms::vbChecked);
    EXPECT_TRUE(w.distslider.Enabled());
    EXPECT_EQ(w.dist.Text(), "20 m");
    EXPECT_FALSE(w.filterslider.Enabled());
    const auto calls = callsTo("requestClimbingStats");
    // Changing several controls may send several requests on the way. The last one is compared
    // because it has to carry the finished preset: source 1, spacing 20, filter 0 and subdivide 1.
    ASSERT_FALSE(calls.empty());
    // path, command, source, min gain, spacing, filter, moving, interpolation, subdivide
    EXPECT_EQ(calls.back().args, (std::vector<std::string>{"/t/Ride.gpx", "0", "1", "0", "20", "0", "0", "0", "1"}));

    // Going back to the first preset switches the spacing off but leaves the slider at 20, so the
    // slider's value alone does not tell whether spacing is in use; the check box does.
    w.presetCombo.ListIndex(0);
    EXPECT_EQ(w.distcheck.Value(), forms::vbUnchecked);
    EXPECT_FALSE(w.distslider.Enabled());
    EXPECT_EQ(w.distslider.Value(), 20) << "the spacing stays";

    // The box shows the full width for a half-width n, which is 2n + 1: 1 gives 3, 2 gives 5 and
    // 10 gives 21. Zero is the exception and shows 0, not 1.
    for (auto [value, shown] : {std::pair{0, "0"}, std::pair{1, "3"}, std::pair{2, "5"}, std::pair{10, "21"}}) {
        w.filterslider.Value(value);
        EXPECT_EQ(w.filtertext.Text(), shown) << value;
    }
}

// The boxes beside the climbing sliders show their slider and take no typing: what is typed into
// "Box Filter Width" is neither shown nor sent, as in "Minimum Gain" beside it.
TEST_F(AnalysisWindows, TheClimbingSliderBoxesTakeNoTyping)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::cmdClimb);
    mapwright::frmClimbForm& w = *mapwright::frmClimb;
    for (forms::TextBox* box : {&w.filtertext, &w.mingain}) {
        SCOPED_TRACE(box->Name());
        // The expected text is read from the box itself, so the test does not depend on which
        // preset the window opened with.
        const std::string shown = box->Text();
        apptest::resetRecordingControl();
        // Simulated keys are needed here. Assigning Text() from code would change the box whether
        // or not it accepts typing, and would prove nothing about the user's side.
        apptest::typeOver(*box, "7");
        EXPECT_EQ(box->Text(), shown);
        EXPECT_TRUE(callsTo("requestClimbingStats").empty());
    }
}

// The control's answer as it writes it ("label: <tab>%8.0f unit" per method, a warning above): on
// the screen every total ends at the same place, whatever the length of its method's name.
TEST_F(AnalysisWindows, TheClimbingTotalsStandInOneColumn)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::cmdClimb);
    mapwright::frmClimbForm& w = *mapwright::frmClimb;
    // Four method names of different length, with totals of two to five digits each padded to
    // eight characters. The leading warning line has no total and must not upset the column.
    raise(kReturnClimbingStats,
        {bstr("WARNING: Track covers missing DEM files!\r\nMapwright: \t     812 m\r\nStraight GPS: \t    1304 m\r\n"
              "TopoUSA: \t      97 m\r\nCustom Algorithm: \t   12745 m\r\n"),
            com::Variant::fromI2(1), com::Variant::fromR8(0), com::Variant::fromR8(0)});
    // Widths are measured in the font the widget really uses. In a proportional font equal numbers
    // of characters do not end at the same place, so counting characters would not do.
    const QFontMetrics shown(w.statstext.widget()->font());
    std::vector<int> ends;
    std::string text = w.statstext.Text();
    // The control separates name and number with a tab. The window is expected to have replaced
    // it, which also keeps the width measurement below free of tab stops.
    EXPECT_EQ(text.find('\t'), std::string::npos) << text;
    // Starts behind the first line break to skip the warning. Each round measures one line from
    // its start to just before " m" and then steps over the four characters of " m\r\n" to the
    // next line.
    for (size_t start = text.find("\r\n") + 2; start < text.size();) {
        const size_t end = text.find(" m\r\n", start);
        // This has to stop the test and not just record a failure: with npos as the end, start
        // would wrap round to 3 and the loop would begin again near the top of the text.
        ASSERT_NE(end, std::string::npos) << text;
        ends.push_back(shown.horizontalAdvance(QString::fromStdString(text.substr(start, end - start))));
        start = end + 4;
    }
    ASSERT_EQ(ends.size(), 4u) << text;
    for (int end : ends)
        EXPECT_EQ(end, ends.front()) << text;
}

// The second argument of the answer tells whether it is final: 0 means data is still missing, 1
// means complete. Re-asking needs both a downloading source and a 0, so the test walks through
// local with 0, download with 0 and download with 1.
TEST_F(AnalysisWindows, ClimbingAnswersReAskOnlyWhileDownloadingMissingData)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::cmdClimb);
    mapwright::frmClimbForm& w = *mapwright::frmClimb;
    w.cmbEleSource.ListIndex(0);
    raise(kReturnClimbingStats,
        {bstr("Total ascent 120 m"), com::Variant::fromI2(0), com::Variant::fromR8(0), com::Variant::fromR8(0)});
    EXPECT_EQ(w.statstext.Text(), "Total ascent 120 m");
    EXPECT_FALSE(w.Timer1.Enabled()) << "local files: no re-asking";
    w.cmbEleSource.ListIndex(1);
    raise(kReturnClimbingStats,
        {bstr("partial"), com::Variant::fromI2(0), com::Variant::fromR8(0), com::Variant::fromR8(0)});
    EXPECT_TRUE(w.Timer1.Enabled());
    // The complete answer has to stop the timer as well as fill the text; otherwise the window
    // would go on requesting statistics it already has.
    raise(kReturnClimbingStats,
        {bstr("complete"), com::Variant::fromI2(1), com::Variant::fromR8(0), com::Variant::fromR8(0)});
    EXPECT_FALSE(w.Timer1.Enabled());

    // No to the elevation-model question sends no assignment but recomputes.
    apptest::resetRecordingControl();
    // The answer is queued before the button is pressed, because the question comes up while the
    // press is being handled.
    boxes->answer(forms::vbNo);
    w.demButton.Value(true);
    const auto calls = callsTo("requestClimbingStats");
    // Exactly one request, with command 0 in the second argument: declining the assignment still
    // refreshes the statistics, once.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], "0");
}

// The elevation source chosen in Climbing Analysis is the one the 3-D view uses from then on:
// 3d Options, open beside it or opened again, shows it and sends it with its own changes; the
// stored choice stays as 3d Options last set it.
TEST_F(AnalysisWindows, TheClimbingDemSourceIsTheOne3dOptionsShowsAndSends)
{
    // ForceDownload is a global that the key press below sets to 0. Its value is kept here and put
    // back by the last line, so the tests that follow find what they would have found without this
    // one.
    const int16_t storedSource = mapwright::ForceDownload;
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::mnu3D);
    mapwright::frm3dForm& options = *mapwright::frm3d;
    ASSERT_TRUE(options.Visible());
    options.cmb3dSource.SetFocus();
    // Home selects the first entry by a real key event, the way a user changes the box. This fixes
    // both the shown source and the stored choice at 0 before the climbing window comes into play.
    QTest::keyClick(options.cmb3dSource.widget(), Qt::Key_Home);
    ASSERT_EQ(options.cmb3dSource.Text(), "Use local DEM files if available");
    ASSERT_EQ(mapwright::ForceDownload, 0);

    trigger(form, MenuId::cmdClimb);
    mapwright::frmClimbForm& climbing = *mapwright::frmClimb;
    ASSERT_EQ(climbing.cmbEleSource.Text(), "Use local DEM files if available");
    apptest::resetRecordingControl();
    climbing.cmbEleSource.SetFocus();
    // Down moves from entry 0 to entry 1. The expected effects are a set3dSettings call with
    // source 1 and a matching change in the 3d Options window that is still open.
    QTest::keyClick(climbing.cmbEleSource.widget(), Qt::Key_Down);
    ASSERT_EQ(climbing.cmbEleSource.Text(), "Download/Cache");
    // Position of the elevation source among the arguments of set3dSettings, counted from 0.
    constexpr size_t kSourceArg = 7;
    ASSERT_FALSE(callsTo("set3dSettings").empty());
    EXPECT_EQ(callsTo("set3dSettings").back().args[kSourceArg], "1");
    EXPECT_EQ(options.cmb3dSource.Text(), "Download/Cache") << "3d Options open beside it";

    apptest::resetRecordingControl();
    // Changes something unrelated to the source. 3d Options sends its settings together, so a
    // source it had not taken over from the climbing window would go out here as 0.
    testinput::click(options.chk3dBall, QPoint(7, options.chk3dBall.widget()->height() / 2));
    ASSERT_FALSE(callsTo("set3dSettings").empty());
    EXPECT_EQ(callsTo("set3dSettings").back().args[kSourceArg], "1") << "a change in 3d Options keeps the source";

    // Unloading forces the next opening to fill the box afresh. ForceDownload is still 0 at that
    // point, so a window filled from the stored choice would show the local files entry instead.
    forms::Unload(options);
    trigger(form, MenuId::mnu3D);
    EXPECT_EQ(mapwright::frm3d->cmb3dSource.Text(), "Download/Cache") << "3d Options opened again";
    EXPECT_EQ(mapwright::ForceDownload, 0) << "Climbing Analysis stores no source";
    forms::Unload(*mapwright::frm3d);
    mapwright::ForceDownload = storedSource;
}

// Follows laps in both directions: what the window asks for when value, unit or type changes, and
// how the control's lap events become numbered rows with a start, an end and a speed.
TEST_F(AnalysisWindows, LapRequestsConvertTheValueAndRowsNumberEachTrack)
{
    // Set before the window opens, because the first request already depends on it: one lap of 1
    // mile goes out as 1609.344 m.
    mapwright::Units = 0;
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::cmdLap);
    mapwright::frmLapForm& w = *mapwright::frmLap;
    auto calls = callsTo("requestLapAnalysis");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(
        calls.back().args, (std::vector<std::string>{"/t/Ride.gpx", "0", "0", "", "1609.344", "1609.344", "0", "0"}));
    w.unitcombo.ListIndex(1);
    // The fifth argument carries the lap value in metres, so the same 1 in the box becomes 1000
    // once the unit is kilometres.
    EXPECT_EQ(callsTo("requestLapAnalysis").back().args[4], "1000");
    // Laps by time: the value is 30 seconds and must pass through unconverted. With the kilometre
    // factor still applied it would go out as 30000.
    w.typecombo.ListIndex(2);
    EXPECT_EQ(w.distbox.Text(), "30");
    EXPECT_EQ(callsTo("requestLapAnalysis").back().args[4], "30") << "seconds, whatever the unit";
    EXPECT_TRUE(w.secondsbox.Visible());
    apptest::resetRecordingControl();
    // Empty, not a number, zero and negative: none of them is a usable lap length, so typing
    // through them must stay silent until the box holds a positive number again.
    for (const char* refused : {"", "abc", "0", "-2"})
        w.distbox.Text(refused);
    EXPECT_TRUE(callsTo("requestLapAnalysis").empty());

    // Raises one lap event. Distance is the running total in metres at the lap's end, not the
    // lap's own length; duration and stopped time are in seconds. The remaining arguments are
    // constants the same for every lap.
    auto lap = [](double dist, int duration, int stopped, int track) {
        raise(kReturnLap,
            {com::Variant::fromR8(dist), com::Variant::fromI4(duration), com::Variant::fromR8(10),
                com::Variant::fromR8(5), com::Variant::fromI4(0), com::Variant::fromI4(stopped),
                com::Variant::fromI4(track), com::Variant::fromI4(255), com::Variant::fromI4(255),
                com::Variant::fromI4(90), com::Variant::fromI4(100), com::Variant::fromI4(-1),
                com::Variant::fromI4(-1)});
    };
    // An event with -1 throughout is no lap but the signal to empty the list. The same call
    // further down takes the four rows away again.
    lap(-1, -1, -1, -1);
    // Running totals 1609, 3218 and 4827 on track 1 make three laps of 1609 m. The second one is
    // stopped for its whole 600 s, and the last event moves on to track 2.
    lap(1609, 600, 0, 1);
    lap(3218, 600, 600, 1);
    lap(4827, 600, 0, 1);
    lap(1000, 300, 0, 2);
    ASSERT_EQ(w.laps.ListItems.Count(), 4);
    EXPECT_EQ(w.laps.ListItems(1).Text(), "1");
    // A row keeps its bounds: the tag holds the start, which is the previous lap's total (1609),
    // and the tooltip the end (3218). The double press below needs both.
    EXPECT_EQ(w.laps.ListItems(2).Tag, "1609");
    EXPECT_EQ(w.laps.ListItems(2).ToolTipText(), "3218");
    // 600 s less 600 s stopped leaves 0 s of movement, and a speed from that would divide by zero,
    // so the cell stays empty.
    EXPECT_EQ(w.laps.ListItems(2).SubItems(3), "") << "no moving time, no speed";
    // 4827 less 3218 is 1609 m in 600 s, the same as lap 1. A speed worked out from the running
    // total would come out three times as high.
    EXPECT_EQ(w.laps.ListItems(3).SubItems(3), w.laps.ListItems(1).SubItems(3)) << "each lap's own 1609 m";
    EXPECT_EQ(w.laps.ListItems(4).Text(), "1") << "the second track starts again";
    // The new track starts at 0 as well. Carrying over 4827 from track 1 would give this 1000 m
    // lap a negative length.
    EXPECT_EQ(w.laps.ListItems(4).Tag, "0");
    EXPECT_EQ(w.laps.ListItems(4).SubItems(15), "2");
    EXPECT_EQ(w.laps.ListItems(1).SubItems(9), "No Data");
    EXPECT_EQ(w.laps.ListItems(1).SubItems(13), "No Data");
    lap(-1, -1, -1, -1);
    EXPECT_EQ(w.laps.ListItems.Count(), 0);

    lap(1609, 600, 0, 1);
    apptest::resetRecordingControl();
    w.Show();
    // The mouse events that follow need a window that is really on the screen, so the test waits
    // for it and stops if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
    apptest::doublePressRow(w.laps, 1);
    // The row's bounds, 0 to 1609, go to the control together with the file, so that stretch of
    // the track is shown.
    EXPECT_EQ(
        callsTo("showTrackInterval").back().args, (std::vector<std::string>{"/t/Ride.gpx", "0", "0", "1609", "-1"}));
    forms::Unload(w);
    // Closing the window withdraws the interval by sending an empty file name and -1 everywhere;
    // without this the last stretch would stay marked.
    EXPECT_EQ(callsTo("showTrackInterval").back().args, (std::vector<std::string>{"", "-1", "-1", "-1", "-1"}));
}

// A build runs inside the control while the window polls it by timer. The parameters are locked
// when the build starts and must come back when the progress reaches 100.
TEST_F(AnalysisWindows, NetworkProgressOf100ReEnablesTheParameters)
{
    frmMainForm* form = start();
    // Given without an ending on purpose: the build is expected to receive the path with ".gpx"
    // added.
    mapwright::NetworkLastFileName = dir.file("Trails");
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    w.cmdMakeNetwork.Value(true);
    const auto calls = callsTo("makeGraph");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"75", "75", "45", dir.file("Trails") + ".gpx", "1", "1"}));
    EXPECT_FALSE(w.cmdMakeNetwork.Enabled());
    EXPECT_FALSE(w.RSlider.Enabled());
    EXPECT_TRUE(w.timerGraphCreate.Enabled());
    raise(kReturnMakeNetworkMessage, {bstr("Found 3 intersections.  Building graph..."), com::Variant::fromR8(0)});
    EXPECT_EQ(w.statuswindow.List(0), "Found 3 intersections.  Building graph...");

    // The progress is scripted and the timer ticked by hand, so the test passes through 40 and 100
    // without waiting for real time.
    apptest::scriptAnswer("getGraphProgress", 40);
    w.timerGraphCreate.Tick();
    EXPECT_TRUE(w.ProgressBar1.Visible());
    EXPECT_FALSE(w.cmdMakeNetwork.Enabled());
    apptest::scriptAnswer("getGraphProgress", 100);
    w.timerGraphCreate.Tick();
    EXPECT_FALSE(w.timerGraphCreate.Enabled());
    EXPECT_FALSE(w.ProgressBar1.Visible());
    // Each control is checked by itself, and its name is printed on failure, since one forgotten
    // control would leave the user unable to start a second build with other settings.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &w.RSlider, &w.CSlider, &w.constcheck, &w.redcheck, &w.filename, &w.chooseButton, &w.cmdMakeNetwork})
        EXPECT_TRUE(c->Enabled()) << c->Name();
    EXPECT_TRUE(boxes->asked().empty());
}

// A failure reaches the window in two parts: the reason as a message event, then -1 as the
// progress. The window has to keep the message until the -1 arrives, because the progress value
// carries no text.
TEST_F(AnalysisWindows, AFailedNetworkBuildEndsWithItsReason)
{
    frmMainForm* form = start();
    mapwright::NetworkLastFileName = dir.file("Trails.gpx");
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    w.cmdMakeNetwork.Value(true);
    raise(kReturnMakeNetworkMessage,
        {bstr("Network: Error finding intersections -- out of memory error. "), com::Variant::fromR8(0)});
    apptest::scriptAnswer("getGraphProgress", -1);
    w.timerGraphCreate.Tick();
    // The order matters because a message box lets timer events through while it is open. A timer
    // still running would tick again, read -1 again and put up another box.
    EXPECT_FALSE(w.timerGraphCreate.Enabled()) << "stopped before the box";
    EXPECT_TRUE(w.cmdMakeNetwork.Enabled());
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_NE(boxes->asked()[0].prompt.find("out of memory"), std::string::npos) << boxes->asked()[0].prompt;
}

// The network's file chosen in the save dialog over a loaded file: refused before the dialog asks
// about replacing it.
TEST_F(AnalysisWindows, ANetworkFileChosenOntoALoadedFileIsRefusedBeforeAnyQuestion)
{
    frmMainForm* form = start();
    const std::string loaded = dir.file("Trails.gpx");
    // The file has to exist on disk as well as in the list; otherwise a dialog would have no
    // reason to ask about replacing it and the order of the two checks would go untested.
    std::ofstream(loaded) << "<gpx/>";
    reportFile(loaded);
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    boxes->clear();
    dialogs->files.push_back(forms::FileAnswer{{loaded}, 1});
    w.chooseButton.Click();
    // One box, and it is the refusal: a replace question before or after it would make two. The
    // name box must not take the refused path either.
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error: " + loaded + " is already loaded!");
    EXPECT_NE(w.filename.Text(), loaded);
}

// A path can reach the build without passing the dialog, so the checks for a loaded and for an
// existing file have to be made again when the build is started.
TEST_F(AnalysisWindows, ATypedNetworkPathIsCheckedLikeAChosenOne)
{
    frmMainForm* form = start();
    reportFile("/t/Trails.gpx");
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    apptest::resetRecordingControl();
    // Typed without its ending, the name matches no loaded file. It does so only after ".gpx" is
    // added, so the comparison has to be made on the completed path.
    w.filename.Text("/t/Trails");
    w.cmdMakeNetwork.Value(true);
    EXPECT_TRUE(callsTo("makeGraph").empty()) << "a loaded file is never replaced";
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Error: /t/Trails.gpx is already loaded!");

    // Exists on disk but is not loaded, so this one may be replaced after a question. No leaves
    // the button ready for another try, and Yes starts the build.
    const std::string existing = dir.file("Old.gpx");
    std::ofstream(existing) << "<gpx/>";
    w.filename.Text(existing);
    boxes->answer(forms::vbNo);
    w.cmdMakeNetwork.Value(true);
    EXPECT_TRUE(callsTo("makeGraph").empty());
    EXPECT_TRUE(w.cmdMakeNetwork.Enabled());
    boxes->answer(forms::vbYes);
    w.cmdMakeNetwork.Value(true);
    EXPECT_EQ(callsTo("makeGraph").size(), 1u);
    // One refusal for the loaded file and two replace questions for the existing one make three.
    EXPECT_EQ(boxes->asked().size(), 3u);

    // The endings .gpx and .tgf are kept, and anything else gets .gpx added. The comparison minds
    // upper and lower case, which is why Trails.GPX becomes Trails.GPX.gpx.
    for (auto [typed, path] : {std::pair{"Trails", "Trails.gpx"}, std::pair{"Trails.tgf", "Trails.tgf"},
             std::pair{"Trails.gpx", "Trails.gpx"}, std::pair{"Trails.GPX", "Trails.GPX.gpx"}})
        EXPECT_EQ(mapwright::NetworkOutputPath(typed), path);
}

// A name typed into "Filename for Network" that names no file of its own is refused before any
// build: never a hidden ".gpx" in the working folder, never such a path in the settings.
TEST_F(AnalysisWindows, ANetworkNameThatIsBlankIsRefusedBeforeAnyBuild)
{
    frmMainForm* form = start();
    trigger(form, MenuId::MakeNetwork);
    mapwright::frmGraphForm& w = *mapwright::frmGraph;
    const std::string refusal = "Filename for Network cannot be empty: type a file name or choose one with \"...\".";
    // The refused names are blank once folder and ending are set aside: nothing, spaces, a bare
    // folder, or an ending alone. The last row shows that spaces around a real name are kept and
    // not trimmed from the path.
    const struct {
        std::string typed;
        std::string built; // the path the build is asked for; empty when refused
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {dir.path() + "/", ""},
        {".gpx", ""},
        {dir.path() + "/.tgf", ""},
        {dir.file("Trails"), dir.file("Trails.gpx")},
        {dir.file(" Trails .gpx"), dir.file(" Trails .gpx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.typed + "\"");
        boxes->clear();
        apptest::resetRecordingControl();
        apptest::typeOver(w.filename, c.typed);
        QTest::mouseClick(w.cmdMakeNetwork.widget(), Qt::LeftButton);
        const auto builds = callsTo("makeGraph");
        if (c.built.empty()) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, refusal);
            EXPECT_EQ(boxes->asked()[0].icon(), forms::vbExclamation);
            EXPECT_TRUE(builds.empty());
            EXPECT_TRUE(w.cmdMakeNetwork.Enabled());
            continue;
        }
        ASSERT_EQ(builds.size(), 1u) << (boxes->asked().empty() ? "" : boxes->asked()[0].prompt);
        EXPECT_EQ(builds[0].args[3], c.built);
        // The setting remembers the text as typed, not the completed path, so "Trails" is stored
        // without the ending the build received.
        EXPECT_EQ(mapwright::NetworkLastFileName, c.typed);
        // Ends this build so that the window unlocks its controls. Otherwise the next case would
        // type into a disabled box and click a disabled button.
        apptest::scriptAnswer("getGraphProgress", 100);
        w.timerGraphCreate.Tick();
    }
}

// The first half checks the formatting alone, the second half the window: a total time that is no
// number must start nothing, while Pause, Start and Stop go on to work as usual.
TEST_F(AnalysisWindows, SimulationTotalsAndABadTotalTime)
{
    // With no agents and no trips the percentage and both averages would divide by zero, so plain
    // zeros are expected.
    const mapwright::SimulationTotals none = mapwright::FormatSimulationTotals(0, 0, 0, 0, 0);
    EXPECT_EQ(none.freeAgents, "0  (0%)");
    EXPECT_EQ(none.average, "0");
    EXPECT_EQ(none.encounters, "0");
    // The figures are easy to check by hand: 3725 s is 1:02:05, 5400 s shared by 3 is 1800 s or
    // 30:00, 1 of 3 is 33%, and 2 shared by 3 is 0.67.
    const mapwright::SimulationTotals three = mapwright::FormatSimulationTotals(3725, 2, 3, 1, 5400);
    EXPECT_EQ(three.time, "1:02:05");
    EXPECT_EQ(three.average, "30:00");
    EXPECT_EQ(three.freeAgents, "1  (33%)");
    EXPECT_EQ(three.encounters, "2  (00.67 / trip)");

    frmMainForm* form = start();
    trigger(form, MenuId::cmdSim);
    mapwright::frmAgentForm& w = *mapwright::frmAgent;
    w.TotalTime.Text("lots");
    w.CmdStart.Value(true);
    EXPECT_TRUE(callsTo("startSimulation").empty());
    EXPECT_FALSE(w.Timer1.Enabled()) << "nothing started, nothing to poll";
    ASSERT_EQ(boxes->asked().size(), 1u);
    w.CmdPause.Value(true);
    // Pause uses the same call as Start, with 1 in front and no total time, so it does not stumble
    // over the bad text still in the box.
    EXPECT_EQ(callsTo("startSimulation").back().args, (std::vector<std::string>{"1", "0"}));

    w.TotalTime.Text("3600");
    w.ChkAnim.Value(forms::vbUnchecked);
    EXPECT_EQ(callsTo("setSimAnimation").back().args, (std::vector<std::string>{"0", "10"}));
    w.CmdStart.Value(true);
    // Start sends 0 in front and the total time behind it. From here Timer1 runs until Stop ends
    // it.
    EXPECT_EQ(callsTo("startSimulation").back().args, (std::vector<std::string>{"0", "3600"}));
    EXPECT_TRUE(w.Timer1.Enabled());
    w.CmdStop.Value(true);
    EXPECT_FALSE(w.Timer1.Enabled());
}

// Records what would have reached the desktop.
class DesktopRecorder : public forms::ShellLauncher {
public:
    // Reports success without recording anything, so a URL opened this way would not show up in
    // runs.
    bool openUrl(const QUrl&) override { return true; }
    // Records each command before answering, refused ones included. A command starting with gdbus
    // is reported as failed and any other as run. The argument list must not be empty, since its
    // first entry is read.
    bool run(const std::vector<std::string>& argv, bool) override
    {
        runs.push_back(argv);
        return argv.front() != "gdbus";
    }
    std::vector<std::vector<std::string>> runs;
};

// Checks how the window fills its boxes, which box goes into which argument of its two commands,
// and that a folder is opened without its name being altered.
TEST_F(AnalysisWindows, StatisticsToolFillsFromTheSettingsAndRunsItsCommands)
{
    frmMainForm* form = startWithTwoFiles();
    // Both are globals that settings or an earlier test may have filled. They are set before the
    // window opens because its boxes take their first contents from them.
    mapwright::PolyDir.clear();
    mapwright::DefaultTrackDirectory = dir.path();
    trigger(form, MenuId::mnuNimbo);
    mapwright::frmNimboForm& w = *mapwright::frmNimbo;
    const std::string first = form->activeTracks.ListItems(1).Key();
    EXPECT_EQ(w.polygontext.Text(), first);
    EXPECT_EQ(w.origintext.Text(), first);
    EXPECT_EQ(w.networktext.Text(), first);
    EXPECT_EQ(w.gpxtext.Text(), dir.path());

    w.cmdstats.Value(true);
    // The first argument selects the work: 2 for the statistics and 1 for selecting files further
    // down. The two share one call but fill its paths from different boxes.
    EXPECT_EQ(callsTo("nimbo").back().args, (std::vector<std::string>{"2", first, dir.path(), first, first, "0", "0"}));
    w.filelisttext.Text("/l/list.txt");
    w.filesgpxdir.Text("/l/gpx");
    w.desttext.Text("/l/out");
    w.cmdSelectFiles.Value(true);
    EXPECT_EQ(callsTo("nimbo").back().args,
        (std::vector<std::string>{"1", "/l/list.txt", "/l/gpx", "/l/out", first, "0", "0"}));
    raise(kReturnMakeNimboMessage, {bstr("Error reading ../x.gpx."), com::Variant::fromR8(0)});
    raise(kReturnMakeNimboMessage, {bstr("second"), com::Variant::fromR8(0)});
    // Messages add up as rows; a second one must not overwrite the first.
    EXPECT_EQ(w.statuswindow.ListCount(), 2);

    // Stands in for the desktop so that no file manager opens. The test keeps its own pointer,
    // which lets it read the recorded commands after the launcher is taken out again.
    auto desktop = std::make_shared<DesktopRecorder>();
    forms::SetShellLauncher(desktop);
    // A quote, a space and $(x) would each be changed or split if the command passed through a
    // shell. The folder has to arrive as one untouched argument.
    const std::string folder = dir.file("it's $(x)");
    std::filesystem::create_directories(folder);
    w.gpxtext.Text(folder);
    w.cmdexplore2.Value(true);
    // Comes before the checks, so a failing assertion cannot leave the recorder installed for
    // later tests.
    forms::SetShellLauncher(nullptr);
    ASSERT_EQ(desktop->runs.size(), 1u);
    EXPECT_EQ(desktop->runs[0], (std::vector<std::string>{"xdg-open", folder}));
}

// Each step sent to the control is speed times the time since the last step, so the test drives a
// clock of its own and checks the product.
TEST_F(AnalysisWindows, MultiPlaybackStepsByTheElapsedTimeOfItsClock)
{
    frmMainForm* form = start();
    trigger(form, MenuId::cmdMultiPlay);
    mapwright::frmMultiPlayForm& w = *mapwright::frmMultiPlay;
    uint32_t now = 5000;
    // The window reads the variable through this function, so adding to now is the same as letting
    // time pass. A fixed clock makes the step sizes exact.
    w.tickCount = [&now] { return now; };
    apptest::resetRecordingControl();
    apptest::scriptTextAnswer("doMultiPlay", "0:00:32");
    w.PlayCmd.Value(true);
    EXPECT_EQ(w.PlayCmd.Caption(), "Pause Playback");
    EXPECT_FALSE(w.Option1.Enabled());
    now += 250;
    w.Timer1.Tick();
    EXPECT_EQ(callsTo("doMultiPlay").back().args, (std::vector<std::string>{"1", "8"})) << "32 x 0.25 s";
    EXPECT_EQ(w.timeBox.Text(), "0:00:32");
    EXPECT_TRUE(w.Timer1.Enabled());

    // No number: no step, and the next one covers all the time since the last.
    w.speedBox.Text("");
    now += 1000;
    w.Timer1.Tick();
    EXPECT_EQ(callsTo("doMultiPlay").size(), 1u);
    w.speedBox.Text("-2");
    // 1000 ms were skipped while the box was empty and 500 ms follow: 1.5 s at speed -2 gives -3.
    // Had the skipped tick moved the time mark, the step would be -1.
    now += 500;
    w.Timer1.Tick();
    EXPECT_EQ(callsTo("doMultiPlay").back().args, (std::vector<std::string>{"1", "-3"}));

    // Pausing and resuming adds no jump.
    w.PlayCmd.Value(true);
    EXPECT_EQ(w.PlayCmd.Caption(), "Resume Playback");
    // A minute goes by while paused. Resuming has to take a new time mark, so that the next 100 ms
    // at -2 give -0.2; counting the pause would give -120.2.
    now += 60000;
    w.PlayCmd.Value(true);
    now += 100;
    w.Timer1.Tick();
    EXPECT_EQ(callsTo("doMultiPlay").back().args, (std::vector<std::string>{"1", "-0.2"}));

    // The control's empty answer ends the playback; the options wait for Stop.
    apptest::scriptTextAnswer("doMultiPlay", "");
    // An empty text in place of a time tells the window that playback is over. The button returns
    // to its first caption, but the options stay locked until Stop sends 0 and 0.
    now += 10;
    w.Timer1.Tick();
    EXPECT_FALSE(w.Timer1.Enabled());
    EXPECT_EQ(w.PlayCmd.Caption(), "Begin Playback");
    EXPECT_FALSE(w.Option1.Enabled());
    w.StopCmd.Value(true);
    EXPECT_TRUE(w.Option1.Enabled());
    EXPECT_EQ(callsTo("doMultiPlay").back().args, (std::vector<std::string>{"0", "0"}));

    std::vector<std::string> seen;
    w.speedBox.Text("32");
    // Halves down to 1, then goes straight to -1 and doubles from there. The speed never becomes
    // 0, which would stall playback, nor a fraction below 1.
    for (int i = 0; i < 8; ++i) {
        w.minuscmd.Value(true);
        seen.push_back(w.speedBox.Text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"16", "8", "4", "2", "1", "-1", "-2", "-4"}));
    w.speedBox.Text("-1");
    w.pluscmd.Value(true);
    EXPECT_EQ(w.speedBox.Text(), "1");
    w.revCMD.Value(true);
    EXPECT_EQ(w.speedBox.Text(), "-1");

    // Real time disables the starting point and the skipping of stops.
    w.Option1.Value(true);
    EXPECT_FALSE(w.hud(9).Enabled());
    EXPECT_FALSE(w.cmdSetStart.Enabled());
    EXPECT_EQ(callsTo("setMultiOffset").back().args, (std::vector<std::string>{"0"}));
    w.Option2.Value(true);
    EXPECT_TRUE(w.hud(9).Enabled());
    apptest::resetRecordingControl();
    w.Option4.Value(true);
    EXPECT_TRUE(callsTo("setMultiPointClick").empty()) << "no point clicked yet";
    w.Option3.Value(true);
    // The event for a clicked point. Only now is there a point to use, so the caption changes and
    // setMultiPointClick goes out; choosing the option earlier sent nothing.
    raise(31, {com::Variant::fromR8(0)});
    EXPECT_EQ(w.cmdSetStart.Caption(), "Point Set");
    EXPECT_EQ(callsTo("setMultiPointClick").back().args, (std::vector<std::string>{"1"}));
}

// "+" and "-" pressed on a speed typed at the ends of the numbers: the box always holds a number it
// takes, the fastest each way where a doubling would pass it.
TEST_F(AnalysisWindows, MultiPlaybackSpeedButtonsKeepANumberTheBoxTakes)
{
    frmMainForm* form = start();
    trigger(form, MenuId::cmdMultiPlay);
    mapwright::frmMultiPlayForm& w = *mapwright::frmMultiPlay;
    ASSERT_TRUE(w.Visible());
    // About 1.797e308. Doubling 1e308, or even 9e307 to 1.8e308, goes past it and would turn into
    // infinity, so the speed has to stop here.
    constexpr double kFastest = std::numeric_limits<double>::max();
    // Each row gives a typed speed, the buttons pressed in order and the speed expected at the
    // end. The second row shows that the limit is an ordinary number: after two presses of "+",
    // one "-" halves it.
    apptest::expectSpeedsHeld(w.speedBox,
        {
            {"1e308", {&w.pluscmd}, kFastest},
            {"1e308", {&w.pluscmd, &w.pluscmd, &w.minuscmd}, kFastest / 2},
            {"-1e308", {&w.minuscmd, &w.minuscmd}, -kFastest},
            {"9e307", {&w.pluscmd}, kFastest},
        });
}

// Scoring and storing are separate steps: a failed check holds back the athlete's figures but not
// the score, which then uses the figures sent before.
TEST_F(AnalysisWindows, RunAnalysisChecksItsBoxesAndScoresAnyway)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::mnuAthlete);
    mapwright::frmAthleteForm& w = *mapwright::frmAthlete;
    EXPECT_EQ(w.namebox.Text(), "Mapwright User");
    EXPECT_EQ(w.timebox.Text(), "40:00");
    EXPECT_TRUE(w.Option1.Value());
    EXPECT_FALSE(w.calcbox.Enabled());

    w.Option2.Value(true);
    w.calcbox.Text("280");
    w.cmdCompute.Value(true);
    auto stats = callsTo("setAthleteStats");
    ASSERT_EQ(stats.size(), 1u);
    // Arguments 5 and 6 are the choice of a typed power and its value, and 9 is the test time in
    // seconds: the default 40:00 is 2400.
    EXPECT_EQ(stats[0].args[5], "1");
    EXPECT_EQ(stats[0].args[6], "280");
    EXPECT_EQ(stats[0].args[9], "2400");
    EXPECT_EQ(callsTo("computeGOVSS").back().args[0], "/t/Ride.gpx");
    raise(34, {bstr("GOVSS: 88"), com::Variant::fromR8(88), com::Variant::fromI2(0)});
    EXPECT_EQ(w.results.Text(), "GOVSS: 88");

    w.weightbox.Text("heavy");
    w.cmdCompute.Value(true);
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Weight must be numeric.");
    EXPECT_EQ(callsTo("setAthleteStats").size(), 1u) << "nothing sent after a failed check";
    EXPECT_EQ(callsTo("computeGOVSS").size(), 2u) << "scored with what the control holds";

    // A number before a space counts as days: one day is 86400 s, and ten more make 86410. Text
    // that is no time gives no value at all, not 0.
    for (auto [text, seconds] :
        {std::pair{"40:00", 2400.0}, std::pair{"1:02:05", 3725.0}, std::pair{"1 0:00:10", 86410.0}})
        EXPECT_EQ(mapwright::ElapsedTextSeconds(text), seconds) << text;
    EXPECT_FALSE(mapwright::ElapsedTextSeconds("soon"));
}

// Every box of Run Analysis typed into key by key, then "Compute GOVSS" pressed: a value in the
// box's range is stored and sent, any other refused naming the box, sending and storing nothing.
// The settings file, as an INI reader sees it, holds only the values taken.
TEST_F(AnalysisWindows, RunAnalysisTakesOnlyValuesInEachBoxsRange)
{
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::mnuAthlete);
    mapwright::frmAthleteForm& w = *mapwright::frmAthlete;
    using Box = forms::TextBox mapwright::frmAthleteForm::*;
    // More hours than a number holds: 400 nines.
    const std::string hoursBeyondANumber = std::string(400, '9') + ":00:00";
    // Points into the string above, so that string must stay alive and unchanged as long as the
    // table is used.
    const char* const kHoursBeyondANumber = hoursBeyondANumber.c_str();
    // The rows build on each other. The last row for each box is one that is taken, so by the end
    // the window holds a full set of good values, and the very last row must be a taken one
    // because its call is compared after the loop.
    const struct {
        Box box;
        bool input; // "Input:" chosen rather than "Estimate"
        const char* typed;
        const char* refusal; // nullptr: taken
    } cases[] = {
        {&mapwright::frmAthleteForm::weightbox, false, "0", "Weight must be a number from 20 to 300."},
        {&mapwright::frmAthleteForm::weightbox, false, "1e300", "Weight must be a number from 20 to 300."},
        {&mapwright::frmAthleteForm::weightbox, false, "heavy", "Weight must be numeric."},
        {&mapwright::frmAthleteForm::weightbox, false, "72.5", nullptr},
        {&mapwright::frmAthleteForm::agebox, false, "-5", "Age must be a number from 1 to 120."},
        {&mapwright::frmAthleteForm::agebox, false, "45", nullptr},
        {&mapwright::frmAthleteForm::heightbox, false, "17.5", "Height must be a number from 0.5 to 3."},
        {&mapwright::frmAthleteForm::heightbox, false, "1.75", nullptr},
        {&mapwright::frmAthleteForm::distbox, false, "-10", "Test distance must be a number from 0.1 to 200."},
        {&mapwright::frmAthleteForm::distbox, false, "21.5", nullptr},
        {&mapwright::frmAthleteForm::slopebox, false, "5", "Test slope must be a number from 0 to 0.5."},
        {&mapwright::frmAthleteForm::slopebox, false, "0.5", nullptr},
        {&mapwright::frmAthleteForm::timebox, false, "1:75:00", "Time must be an elapsed time (h:mm:ss)."},
        {&mapwright::frmAthleteForm::timebox, false, "1:5:00", "Time must be an elapsed time (h:mm:ss)."},
        {&mapwright::frmAthleteForm::timebox, false, "0:00", "Time must be an elapsed time from 0:01 to 23:59:59."},
        {&mapwright::frmAthleteForm::timebox, false, "1 0:00:10",
            "Time must be an elapsed time from 0:01 to 23:59:59."},
        {&mapwright::frmAthleteForm::timebox, false, kHoursBeyondANumber, "Time must be an elapsed time (h:mm:ss)."},
        {&mapwright::frmAthleteForm::timebox, false, "1:05:09", nullptr},
        {&mapwright::frmAthleteForm::calcbox, true, "0",
            "LT Power must be a number from 1 to 2000, or choose \"estimate\" option."},
        {&mapwright::frmAthleteForm::calcbox, true, "280", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        forms::TextBox& box = w.*c.box;
        (c.input ? w.Option2 : w.Option1).Value(true);
        // Kept so that a refused value can be typed back out. Left in place, it would be refused
        // again in the next case and hide what that case is testing.
        const std::string before = box.Text();
        boxes->clear();
        apptest::resetRecordingControl();
        apptest::typeOver(box, c.typed);
        QTest::mouseClick(w.cmdCompute.widget(), Qt::LeftButton);
        EXPECT_EQ(callsTo("computeGOVSS").size(), 1u) << "scored in any case";
        if (c.refusal) {
            ASSERT_EQ(boxes->asked().size(), 1u);
            EXPECT_EQ(boxes->asked()[0].prompt, c.refusal);
            EXPECT_TRUE(callsTo("setAthleteStats").empty()) << "nothing sent";
            apptest::typeOver(box, before);
            continue;
        }
        // The text after the check is evaluated only on failure, when there is a box to read; on
        // success asked() is empty and its first entry is not touched.
        EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
        ASSERT_EQ(callsTo("setAthleteStats").size(), 1u);
    }
    // Read from the last case alone, since the record is emptied at the start of each. It has to
    // contain the values taken in earlier cases too: 1:05:09 appears as 3909 s.
    const auto sent = callsTo("setAthleteStats")[0].args;
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.begin() + 10),
        (std::vector<std::string>{"45", "0", "1.75", "72.5", "1", "280", "21.5", "0.5", "3909"}));

    // The settings are read from the file after the main form is gone, so they are the ones it
    // leaves behind on closing.
    forms::Unload(*form);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    const std::pair<const char*, double> stored[] = {{"Athlete/Age", 45}, {"Athlete/Height", 1.75},
        {"Athlete/Weight", 72.5}, {"Athlete/ThresholdDist", 21.5}, {"Athlete/ThresholdSlope", 0.5},
        {"Athlete/ThresholdTime", 3909}};
    for (const auto& [key, value] : stored) {
        bool number = false;
        EXPECT_NEAR(saved.value(key).toString().toDouble(&number), value, 1e-5) << key;
        EXPECT_TRUE(number) << key << " = " << saved.value(key).toString().toStdString();
    }
    EXPECT_EQ(saved.value("Athlete/ThresholdFile").toString(), "280");
}

// A settings file whose athlete figures are no numbers or out of range: each is brought into its
// box's range as it is read, so the window shows numbers it takes back on closing.
TEST_F(AnalysisWindows, RunAnalysisSettingsOutOfRangeAreClampedWhenRead)
{
    // The folder and the file have to be there before the form starts, because the values are
    // brought into range as they are read. A file stream does not create missing folders.
    std::filesystem::create_directories(dir.file("data") + "/Mapwright");
    std::ofstream(iniPath) << "[Athlete]\r\nAge=-5\r\nHeight=nan\r\nWeight=inf\r\nThresholdDist=1e300\r\n"
                              "ThresholdSlope=5\r\nThresholdTime=-inf\r\n";
    frmMainForm* form = startWithTwoFiles();
    trigger(form, MenuId::mnuAthlete);
    mapwright::frmAthleteForm& w = *mapwright::frmAthlete;
    // The nearest end of the range is taken: -5 becomes 1, infinity 300, 1e300 becomes 200, 5
    // becomes 0.5 and minus infinity 0:01.
    EXPECT_EQ(w.agebox.Text(), "1");
    // NaN is neither above nor below a range, so clamping alone cannot place it. The height is
    // expected to be 1.903 instead, a value inside its range of 0.5 to 3.
    EXPECT_EQ(w.heightbox.Text(), "1.903");
    EXPECT_EQ(w.weightbox.Text(), "300");
    EXPECT_EQ(w.distbox.Text(), "200");
    EXPECT_EQ(w.slopebox.Text(), "0.5");
    EXPECT_EQ(w.timebox.Text(), "0:01");
    forms::Unload(w);
    // Closing must raise no complaint, which shows that the clamped values pass the same checks as
    // typed ones.
    EXPECT_TRUE(boxes->asked().empty()) << boxes->asked()[0].prompt;
    forms::Unload(*form);
    QSettings saved(QString::fromStdString(iniPath), QSettings::IniFormat);
    for (const char* key : {"Athlete/Age", "Athlete/Height", "Athlete/Weight", "Athlete/ThresholdDist",
             "Athlete/ThresholdSlope", "Athlete/ThresholdTime"}) {
        bool number = false;
        const double value = saved.value(key).toString().toDouble(&number);
        EXPECT_TRUE(number && std::isfinite(value)) << key << " = " << saved.value(key).toString().toStdString();
    }
    EXPECT_EQ(saved.value("Athlete/Weight").toString(), "300");
}

// Each window as it opens, saved where MW_SCREENSHOT_DIR says (else in the test's folder).
TEST_F(AnalysisWindows, EachWindowDrawsItsControls)
{
    frmMainForm* form = startWithTwoFiles();
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string folder = keep ? std::string(keep) : dir.path();
    // The window globals have different types, so each row brings a small function that returns
    // its loaded form as a plain forms::Form pointer. The functions capture nothing, which lets
    // them be stored as function pointers.
    struct Opened {
        MenuId menu;
        const char* name;
        forms::Form* (*loaded)();
    };
    const Opened windows[] = {
        {MenuId::cmdClimb, "frmClimb", []() -> forms::Form* { return mapwright::frmClimb.loaded(); }},
        {MenuId::cmdLap, "frmLap", []() -> forms::Form* { return mapwright::frmLap.loaded(); }},
        {MenuId::mnuAthlete, "frmAthlete", []() -> forms::Form* { return mapwright::frmAthlete.loaded(); }},
        {MenuId::mnuPower, "frmPower", []() -> forms::Form* { return mapwright::frmPower.loaded(); }},
        {MenuId::MakeNetwork, "frmGraph", []() -> forms::Form* { return mapwright::frmGraph.loaded(); }},
        {MenuId::cmdMultiPlay, "frmMultiPlay", []() -> forms::Form* { return mapwright::frmMultiPlay.loaded(); }},
        {MenuId::cmdSim, "frmAgent", []() -> forms::Form* { return mapwright::frmAgent.loaded(); }},
        {MenuId::mnuNimbo, "frmNimbo", []() -> forms::Form* { return mapwright::frmNimbo.loaded(); }}};
    for (const auto& [menu, name, loaded] : windows) {
        trigger(form, menu);
        forms::Form* shown = loaded();
        ASSERT_NE(shown, nullptr) << name;
        // Gives the event loop 50 ms, so that pending layout and painting are done before the
        // picture is taken.
        forms_test::pumpFor(50);
        const QImage picture = shown->window()->grab().toImage();
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/" + name + ".png"))) << name;
        // Counts sampled pixels, not colours: every fourth one in both directions that differs
        // from the top left corner. A window painted in one colour would give 0, so more than 100
        // means that something was drawn on it.
        int distinct = 0;
        const QRgb corner = picture.pixel(0, 0);
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                distinct += picture.pixel(x, y) != corner;
        EXPECT_GT(distinct, 100) << name << " shows its controls";
    }
}

} // namespace
