// The profile window on the recording control: a profile arriving as the control sends it, the
// cursor cross and the map marker, zooming, playback under a clock the test moves, export to
// picture files, and the shading-scale legend.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>

#include "platform/port/safe_file.h"

#include "tests/app/profile/profile_fixture.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/support/speed_presses.h"
#include "tests/app/support/typed_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_input.h"
#include "tests/support/without_permission_override.h"

#include "app/export/frmExport.h"
#include "app/main/main_menus.h"
#include "app/profile/frmScale.h"
#include "app/profile/profile_chart.h"
#include "app/profile/profile_data.h"
#include "app/profile/profile_state.h"
#include "app/shell/color_helpers.h"
#include "app/text/unit_text.h"

namespace {

using apptest::ProfileWindowTest;
using mapwright::frmProfile;
using mapwright::ProfilePointCount;
using mapwright::ProfilePoints;

// What `file` says of a file.
std::string fileKind(const std::string& path)
{
    // The -b option leaves the file's name out of the answer, so a kind the caller searches for
    // cannot be matched by the path itself.
    std::string command = "file -b '" + path + "'";
    std::string out;
    // If the command cannot be started the answer stays empty, and a test that looks for a kind in
    // it fails instead of passing unseen.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // fgets hands over at most 255 characters at a time, so a longer answer is joined from
        // several pieces until the pipe ends.
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The dialogs here answer from a script: a test queues the save dialog's answer in dialogs->files
// before it clicks, then reads from boxes->asked() which message boxes came up and in what order.
class ProfileWindow : public apptest::WithScriptedDialogs<ProfileWindowTest> { };

// One heart rate is sent as 255, the control's mark for no reading, to see that the running values
// pass over it while the rest of the profile stays valid.
TEST_F(ProfileWindow, AProfileArrivesAndOpensTheWindowWithItsRunningValues)
{
    start();
    std::vector<apptest::Sample> samples = ride(50);
    samples[3].hr = 255;
    sendProfile(samples, {true, true, true}, "Morning ride");
    ASSERT_EQ(ProfilePointCount, 50);
    // The list holds one spare record past the last point, so its size is the point count plus
    // one.
    ASSERT_EQ(ProfilePoints.size(), 51u);
    EXPECT_TRUE(frmProfile->Visible());
    EXPECT_EQ(frmProfile->Caption(), "Profile - Morning ride");
    EXPECT_TRUE(mapwright::ProfileReady);
    // The 50 samples lie 10 m apart, which makes 49 steps and 490 m at the last one.
    EXPECT_DOUBLE_EQ(ProfilePoints[49].Dist, 490);
    EXPECT_EQ(ProfilePoints[3].HeartRate, 0); // no reading
    // A point without a reading must not pull the average down: it carries on the average of the
    // point before it, although its own heart rate is kept as 0.
    EXPECT_EQ(ProfilePoints[3].AvgHeartRate, ProfilePoints[2].AvgHeartRate);
    EXPECT_GT(ProfilePoints[49].ClimbSoFar, 0);
    // Samples come 2 s apart, so 49 steps give 98 s. At 10 m in 2 s, or 18 km/h, no step counts as
    // stopped.
    EXPECT_DOUBLE_EQ(ProfilePoints[49].MovingTimeSoFar, 98);
    EXPECT_TRUE(frmProfile->timevalid);
    EXPECT_TRUE(frmProfile->hrvalid);
    EXPECT_TRUE(frmProfile->playbutton.Enabled());
    EXPECT_DOUBLE_EQ(mapwright::ProfileZoom, 1.0);
}

// File > Export View with "include profile" finds the profile window the profile room shows (no
// window looked up by name) and puts its chart on the clipboard, below which the control draws
// the map; without a profile showing it asks for one and exports nothing.
TEST_F(ProfileWindow, TheViewExportTakesTheShownProfilesChart)
{
    mapwright::frmMainForm* form = start();
    form->Show();
    // The menu click comes first because it brings up the export window that frmExport is then
    // read for.
    form->menus()[mapwright::MenuId::mnuExport].Click();
    mapwright::frmExportForm& exporter = *mapwright::frmExport;
    exporter.profileCheck.Value(forms::vbChecked);
    exporter.OKButton.Click();
    ASSERT_EQ(boxes->asked().size(), 1u);
    EXPECT_EQ(boxes->asked()[0].prompt, "Please select and profile a track to include with the exported image first.");
    EXPECT_TRUE(apptest::callsTo("exportView").empty());

    sendProfile(ride(200), {true, true, true});
    ASSERT_TRUE(frmProfile->Visible());
    // The clipboard is emptied so that a picture found there afterwards can only have come from
    // this export.
    forms::Clipboard.Clear();
    forms::FileAnswer answer;
    answer.files = {dir.file("with-profile.png")};
    answer.filterIndex = 2;
    dialogs->files.push_back(answer);
    exporter.OKButton.Click();
    // The recorded calls are not reset between the two clicks on OK, so a single call also shows
    // that the first click exported nothing.
    ASSERT_EQ(apptest::callsTo("exportView").size(), 1u);
    const QImage chart = QGuiApplication::clipboard()->image();
    EXPECT_FALSE(chart.isNull()) << "the chart waits on the clipboard for the control";
    EXPECT_GT(chart.width(), 0);
    forms::Unload(exporter);
}

// Two edge cases in one ride: all elevations negative, which must still count as valid elevation
// data, and all equal, which gives a grade of 0 throughout.
TEST_F(ProfileWindow, ATrackBelowSeaLevelKeepsItsElevationAndAFlatOneAGradeRange)
{
    start();
    std::vector<apptest::Sample> samples = ride(20);
    for (apptest::Sample& s : samples)
        s.ele = -30; // a flat walk by the Dead Sea
    // Grade is chosen before the profile arrives, so the arrival itself has to keep the choice and
    // work out the range for it.
    frmProfile->YCombo.ListIndex(mapwright::kQuantityGrade);
    sendProfile(samples);
    EXPECT_TRUE(frmProfile->elevvalid);
    EXPECT_EQ(mapwright::ProfileYAxis, mapwright::kQuantityGrade);
    // With no slope at all the lowest grade is 0, and the highest must still lie above it, or the
    // vertical axis would have no span to draw over.
    EXPECT_DOUBLE_EQ(mapwright::ProfileGradeMin, 0);
    EXPECT_GT(mapwright::ProfileGradeMax, mapwright::ProfileGradeMin);
}

// The cross is its own eraser: a second call at the same place gives back the pixels the first one
// changed, as an inverting pen does. Callers must therefore pair the calls at the same position,
// or a stray cross stays on the chart.
TEST_F(ProfileWindow, TheCursorCrossDrawnTwiceRestoresEveryPixel)
{
    start();
    sendProfile(ride(200), {true, true, true});
    const QImage before = frmProfile->picProfile.Image().copy();
    const double at = 700;
    frmProfile->drawProfileLines(at);
    // Without this check the test would also pass if no cross were drawn at all.
    EXPECT_NE(frmProfile->picProfile.Image(), before);
    frmProfile->drawProfileLines(at);
    EXPECT_EQ(frmProfile->picProfile.Image(), before);
}

// Follows one mouse position from the chart's pixel column to the distance in the call to the
// control, the cursor variable and the distance field, and then the way back to no cursor when the
// mouse leaves the chart.
TEST_F(ProfileWindow, TheMouseOnTheChartMovesTheMarkerOnTheMap)
{
    start();
    // The call that moves the marker names a layer and a track, so both are set before the mouse
    // moves and are looked for again in the call's first two arguments.
    frmProfile->StaticRightClick_Layer = "/tracks/ride.gpx";
    frmProfile->StaticRightClick_track = 2;
    sendProfile(ride(100));
    // Calls made while the profile arrived are dropped, so that the one counted below is the
    // mouse's own.
    apptest::resetRecordingControl();
    frmProfile->Show();
    // The pointer events go to a real window, which has to be on the screen before it can receive
    // them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmProfile->window()));
    const int column = 50;
    testinput::pointerTo(frmProfile->picProfile, {column, 10});
    const auto calls = apptest::callsTo("showProfilePosition");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], "/tracks/ride.gpx");
    EXPECT_EQ(calls[0].args[1], "2");
    // ProfileXScale is metres per pixel column: at 2 m a column, column 50 would stand for 100 m.
    // The call's argument is recorded as text, so it is compared with a small tolerance, the
    // cursor variable exactly.
    const double x = column * mapwright::ProfileXScale;
    // The control places the marker by metres along the track.
    EXPECT_NEAR(std::stod(calls[0].args[2]), x, 1e-6);
    EXPECT_EQ(mapwright::ProfileCursor, x);
    EXPECT_EQ(frmProfile->distlabel.Caption(), mapwright::FormatDistance(x));

    // On from the chart to the frame below it, where no control of the frame lies: the cross goes
    // and the marker is hidden.
    QWidget* frame = frmProfile->Frame1.widget();
    // Looks over the frame in steps of 4 pixels for a spot where childAt finds no control; (-1,
    // -1) means none found yet and ends the test at the check below.
    QPoint bare(-1, -1);
    for (int y = 2; y < frame->height() && bare.x() < 0; y += 4)
        for (int x = 2; x < frame->width() && bare.x() < 0; x += 4)
            if (!frame->childAt(x, y))
                bare = {x, y};
    ASSERT_GE(bare.x(), 0);
    testinput::pointerTo(frmProfile->Frame1, bare);
    // -1 stands for no cursor, since 0 is a real place at the start of the track. The same value
    // goes to the control to hide the marker.
    EXPECT_EQ(mapwright::ProfileCursor, -1);
    EXPECT_EQ(apptest::callsTo("showProfilePosition").back().args[2], "-1");
}

// A missing heart rate is kept as 0 in the records, so the fields have to tell it apart from a
// reading and show the no-data text. The second ride shows that they recover once readings arrive.
TEST_F(ProfileWindow, ARideWithoutHeartRateShowsNoDataForItsHeartRate)
{
    start();
    std::vector<apptest::Sample> noReadings = ride(100);
    for (apptest::Sample& sample : noReadings)
        sample.hr = 255; // the control's "no reading"
    sendProfile(noReadings);
    frmProfile->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmProfile->window()));
    testinput::pointerTo(frmProfile->picProfile, {50, 10});
    EXPECT_EQ(frmProfile->hrlabel.Caption(), mapwright::kNoData);
    EXPECT_EQ(frmProfile->avhrlabel.Caption(), mapwright::kNoData);
    EXPECT_EQ(frmProfile->maxhrlabel.Caption(), mapwright::kNoData);

    std::vector<apptest::Sample> samples = ride(100);
    for (apptest::Sample& sample : samples)
        sample.hr = 140;
    sendProfile(samples, {true, true, true});
    // One column further than before, so that the pointer really moves and the fields are filled
    // again from the new ride.
    testinput::pointerTo(frmProfile->picProfile, {51, 10});
    EXPECT_EQ(frmProfile->hrlabel.Caption(), "140 BPM");
}

// The zoomed chart follows the scroll bar's thumb while it is held, not only once it is let go.
TEST_F(ProfileWindow, TheZoomedChartScrollsWhileTheThumbIsDragged)
{
    start();
    sendProfile(ride(500));
    frmProfile->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmProfile->window()));
    // At zoom 1 the whole track is in view and there is nothing to scroll; one left click zooms in
    // and gives the thumb room to move.
    testinput::click(frmProfile->picProfile, {frmProfile->plotWidth() / 2, 10});
    ASSERT_GT(mapwright::ProfileZoom, 1.0);
    auto* bar = static_cast<QAbstractSlider*>(frmProfile->PScroll.widget());
    const double offsetBefore = mapwright::ProfileOffset;
    QWindow* window = testinput::windowOf(bar);
    const QPoint held = testinput::inWindow(bar, testinput::thumbOf(bar));
    // Press, moves and release are sent one by one so that the offset can be read while the button
    // is still down.
    QTest::mousePress(window, Qt::LeftButton, {}, held);
    QTest::mouseMove(window, held + QPoint(40, 0));
    QTest::mouseMove(window, held + QPoint(80, 0));
    EXPECT_GT(mapwright::ProfileOffset, offsetBefore) << "the chart moved with the held thumb";
    const double whileHeld = mapwright::ProfileOffset;
    QTest::mouseRelease(window, Qt::LeftButton, {}, held + QPoint(80, 0));
    // Letting go adds no scrolling of its own: the offset stays where the last move left it.
    EXPECT_DOUBLE_EQ(mapwright::ProfileOffset, whileHeld);
}

// A left click doubles the zoom and a right click halves it, between 1 and 524288, which is 2 to
// the power of 19. Both ends are tried with one click too many.
TEST_F(ProfileWindow, NineteenLeftClicksReachTheDeepestZoom)
{
    start();
    sendProfile(ride(500));
    frmProfile->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmProfile->window()));
    const QPoint middle(frmProfile->plotWidth() / 2, 10);
    // Already at zoom 1, a right click must change nothing; the count of 19 doublings starts from
    // here.
    testinput::click(frmProfile->picProfile, middle, Qt::RightButton);
    EXPECT_DOUBLE_EQ(mapwright::ProfileZoom, 1.0);
    for (int click = 0; click < 19; ++click)
        testinput::click(frmProfile->picProfile, middle);
    EXPECT_DOUBLE_EQ(mapwright::ProfileZoom, 524288);
    testinput::click(frmProfile->picProfile, middle);
    EXPECT_DOUBLE_EQ(mapwright::ProfileZoom, 524288);
    testinput::click(frmProfile->picProfile, middle, Qt::RightButton);
    EXPECT_DOUBLE_EQ(mapwright::ProfileZoom, 262144);
    // Zooming about the middle of the plot must not push the view past the start of the track.
    EXPECT_GE(mapwright::ProfileOffset, 0);
}

// The test calls the timer's handler itself with a clock it sets, so each expected time is exact:
// track time moves on by the real time passed multiplied by the speed in the box.
TEST_F(ProfileWindow, PlaybackStepsWithTheClockAndEndsPastTheLastPoint)
{
    start();
    // Times past 2038 arrive as negative 32-bit values and stay in order.
    const int32_t after2038 = static_cast<int32_t>(2200000000u);
    // 2200000000 does not fit a signed 32-bit number and arrives as -2094967296; the record must
    // hold the positive time again.
    sendProfile(ride(100, after2038));
    ASSERT_EQ(ProfilePoints[0].Time, 2200000000);
    // The clock counts milliseconds. The function given to tickCount refers to this variable, so
    // adding to it is all it takes to let time pass.
    int64_t now = 5000;
    frmProfile->tickCount = [&now] { return now; };
    frmProfile->speedBox.Text("32");
    frmProfile->playbutton_Click();
    EXPECT_EQ(frmProfile->playbutton.Caption(), "Pause");
    EXPECT_TRUE(frmProfile->Timer1.Enabled());

    apptest::resetRecordingControl();
    now += 1000; // one second: 32 s of track time, the 16th step
    frmProfile->Timer1_Timer();
    EXPECT_DOUBLE_EQ(frmProfile->PlaybackTime, 2200000000.0 + 32);
    // 32 s at 2 s a sample is 16 steps, and 16 steps of 10 m put the cursor at 160 m.
    EXPECT_DOUBLE_EQ(mapwright::ProfileCursor, 160);
    EXPECT_EQ(frmProfile->playbar.Value(), 16); // 32 of 198 s
    EXPECT_EQ(apptest::callsTo("showProfilePosition").back().args[2], "160");

    // Paused for a minute, then on: the pause does not count.
    frmProfile->playbutton_Click();
    EXPECT_EQ(frmProfile->playbutton.Caption(), "Begin Playback");
    now += 60000;
    frmProfile->playbutton_Click();
    // Half a second at speed 32 is 16 s, so the clock goes from 32 to 48. Had the minute's pause
    // counted, it would have run 1920 s further and past the end.
    now += 500;
    frmProfile->Timer1_Timer();
    EXPECT_DOUBLE_EQ(frmProfile->PlaybackTime, 2200000000.0 + 48);

    // No number for a while, then 10: the whole wait is applied at once.
    frmProfile->speedBox.Text("fast");
    // A tick without a usable speed leaves the playback time alone and does not use up the time
    // that has passed. The next tick with a number therefore takes all 5 s at speed 10: 48 + 50 =
    // 98.
    now += 5000;
    frmProfile->Timer1_Timer();
    EXPECT_DOUBLE_EQ(frmProfile->PlaybackTime, 2200000000.0 + 48);
    frmProfile->speedBox.Text("10");
    frmProfile->Timer1_Timer();
    EXPECT_DOUBLE_EQ(frmProfile->PlaybackTime, 2200000000.0 + 98);

    // Past the last point: stopped and rewound.
    now += 100000;
    // 100 s at speed 10 is 1000 s of track time, far beyond the 198 s the ride lasts.
    frmProfile->Timer1_Timer();
    EXPECT_FALSE(frmProfile->PlaybackActive);
    EXPECT_FALSE(frmProfile->Timer1.Enabled());
    EXPECT_EQ(frmProfile->playbutton.Caption(), "Begin Playback");
    EXPECT_DOUBLE_EQ(frmProfile->PlaybackTime, 2200000000.0);
    EXPECT_EQ(frmProfile->playbar.Value(), 0);
}

// Playback started with the button, its clock stepped a second at a time: on either axis the
// statistics show the point the cursor stands on, the first at or after the clock, also when the
// clock stands exactly on a point.
TEST_F(ProfileWindow, PlaybackFieldsShowThePointTheCursorStandsOn)
{
    // Each point has its own elevation, time and moving time, so a field filled from a
    // neighbouring record shows up as a difference.
    constexpr int kPoints = 6;
    constexpr int32_t kSecondsApart = 8;
    constexpr int32_t kStart = 1700000000;
    std::vector<apptest::Sample> samples;
    for (int i = 0; i < kPoints; ++i)
        samples.push_back({100.0 + 7 * i, 25.0 * i, kStart + kSecondsApart * i});
    start();
    sendProfile(samples);
    ASSERT_TRUE(frmProfile->Visible());
    int64_t now = 5000;
    frmProfile->tickCount = [&now] { return now; };
    // At speed 1 a second on the test's clock is a second on the track.
    apptest::typeOver(frmProfile->speedBox, "1");
    for (const int16_t axis : {mapwright::kAxisDistance, mapwright::kAxisTime}) {
        SCOPED_TRACE(axis == mapwright::kAxisTime ? "time axis" : "distance axis");
        // The distance axis is the one in use at first; one press of the down key in the list
        // moves on to the time axis.
        if (axis == mapwright::kAxisTime)
            QTest::keyClick(frmProfile->XCombo.widget(), Qt::Key_Down);
        ASSERT_EQ(mapwright::ProfileXAxis, axis);
        testinput::click(frmProfile->playbutton, testinput::centreOf(frmProfile->playbutton.widget()));
        ASSERT_EQ(frmProfile->playbutton.Caption(), "Pause");
        // Runs to 40 s, exactly the last point's time. One second more would end the playback by
        // itself.
        for (int second = 1; second <= kSecondsApart * (kPoints - 1); ++second) {
            now += 1000;
            const double clock = static_cast<double>(kStart) + second;
            // Here the window's own timer does the ticking, so the test runs the event loop until
            // a tick has seen the new clock.
            ASSERT_TRUE(forms_test::pumpUntil([&] { return frmProfile->PlaybackTime == clock; }))
                << "no tick took the clock to " << second << " s";
            // Division rounded up to the first point at or after the clock: 1 s gives 8 / 8 = 1, 8
            // s gives 15 / 8 = 1, and 9 s gives 16 / 8 = 2.
            const size_t on = static_cast<size_t>((second + kSecondsApart - 1) / kSecondsApart);
            SCOPED_TRACE("at " + std::to_string(second) + " s, on point " + std::to_string(on));
            EXPECT_EQ(frmProfile->elevlabel.Caption(), mapwright::FormatElevation(ProfilePoints[on].Ele));
            EXPECT_EQ(frmProfile->movelabel.Caption(), mapwright::FormatDuration(ProfilePoints[on].MovingTimeSoFar));
            EXPECT_EQ(frmProfile->timelabel.Text(), mapwright::ProfileTimeText(on));
        }
        // Stop takes the playback back to the start, which the second axis relies on: its first
        // expected time is again one second after the first point.
        testinput::click(frmProfile->stopbutton, testinput::centreOf(frmProfile->stopbutton.widget()));
    }
}

TEST_F(ProfileWindow, EveryShadingAndQuantityDrawsTheRide)
{
    start();
    sendProfile(ride(300), {true, true, true});
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    for (int shading = 0; shading < 5; ++shading) {
        for (int quantity : {0, 1, 2, 3, 4}) {
            frmProfile->TypeCombo.ListIndex(shading);
            frmProfile->YCombo.ListIndex(quantity);
            const QImage chart = frmProfile->picProfile.Image();
            // Every second pixel each way is enough to tell a drawn chart from an empty one, which
            // would show hardly more than its background.
            std::set<QRgb> colours;
            for (int y = 0; y < chart.height(); y += 2)
                for (int x = 0; x < chart.width(); x += 2)
                    colours.insert(chart.pixel(x, y));
            EXPECT_GT(colours.size(), 3u) << "shading " << shading << " quantity " << quantity;
            if (keep)
                chart.save(QString::fromStdString(std::string(keep) + "/profile_shading" + std::to_string(shading) +
                    "_quantity" + std::to_string(quantity) + ".png"));
        }
    }
}

// The buttons walk along one scale of speeds on which 1 and -1 are neighbours: a step down from 1
// turns to -1, and the next goes on to -2 and -4. Zero and text that is no number come back
// unchanged.
TEST_F(ProfileWindow, TheSpeedButtonsDoubleAndHalveThroughOne)
{
    const std::vector<std::pair<std::string, std::string>> doubled = {
        {"32", "64"}, {"-1", "1"}, {"-4", "-2"}, {"0.5", "1"}, {"0", "0"}, {"x", "x"}};
    for (const auto& [from, to] : doubled)
        EXPECT_EQ(mapwright::DoubledSpeed(from), to) << from;
    // Halving turns to backward play at 1 itself; 1.5 simply becomes 0.75.
    const std::vector<std::pair<std::string, std::string>> halved = {
        {"32", "16"}, {"1", "-1"}, {"-1", "-2"}, {"-2", "-4"}, {"1.5", "0.75"}, {"0", "0"}};
    for (const auto& [from, to] : halved)
        EXPECT_EQ(mapwright::HalvedSpeed(from), to) << from;
}

// "+" and "-" pressed on a speed typed at the ends of the numbers: the box always holds a number it
// takes, the fastest each way where a doubling would pass it, and playback goes on with it.
TEST_F(ProfileWindow, TheSpeedButtonsKeepANumberTheBoxTakesAtTheEndsOfTheNumbers)
{
    start();
    sendProfile(ride(100));
    ASSERT_TRUE(frmProfile->Visible());
    constexpr double kFastest = std::numeric_limits<double>::max();
    // The largest double is about 1.798e308, so doubling 1e308, or even 9e307, would overflow to
    // infinity and is held at the largest number instead. A press the other way then halves that:
    // plus, plus, minus on 1e308 ends at half the largest.
    apptest::expectSpeedsHeld(frmProfile->speedBox,
        {
            {"1e308", {&frmProfile->pluscmd}, kFastest},
            {"1e308", {&frmProfile->pluscmd, &frmProfile->pluscmd, &frmProfile->minuscmd}, kFastest / 2},
            {"-1e308", {&frmProfile->minuscmd}, -kFastest},
            {"-1e308", {&frmProfile->minuscmd, &frmProfile->minuscmd, &frmProfile->pluscmd}, -kFastest / 2},
            {"9e307", {&frmProfile->pluscmd}, kFastest},
        });
}

// The picture's format follows the extension typed. A name without one takes the chosen filter's,
// and one with an extension that is not a picture format of the export, such as .gif, has the
// filter's added after it.
TEST_F(ProfileWindow, ExportWritesThePictureInTheChosenFormatAndLeavesTheClipboard)
{
    start();
    sendProfile(ride(100));
    // Some text is put on the clipboard first, to show that this export, unlike the view export,
    // does not pass its picture through it.
    QGuiApplication::clipboard()->setText("kept");
    struct Case {
        std::string typed;
        int filter;
        std::string written;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"chart.png", 1, "chart.png", "PNG image data"},
        {"chart.bmp", 2, "chart.bmp", "PC bitmap"},
        {"chart.jpg", 3, "chart.jpg", "JPEG image data"},
        {"chart", 2, "chart.bmp", "PC bitmap"},
        {"chart.gif", 1, "chart.gif.png", "PNG image data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The answer has to be waiting before the click, since the save dialog is asked for during
        // the call.
        dialogs->files.push_back(forms::FileAnswer{{dir.file(c.typed)}, c.filter});
        frmProfile->cmdExport_Click();
        EXPECT_NE(fileKind(dir.file(c.written)).find(c.kind), std::string::npos) << fileKind(dir.file(c.written));
    }
    // The file went to chart.gif.png, so nothing may stand under the name as typed.
    EXPECT_FALSE(std::filesystem::exists(dir.file("chart.gif")));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
    ASSERT_FALSE(dialogs->fileRequests.empty());
    EXPECT_EQ(dialogs->fileRequests[0].title, "Save current map view to...");
}

// An export that cannot be written leaves the picture already there whole, and says why: a file the
// user may not write (as root, this thread gives up its override of the permissions), a folder
// that is a file, a disk that fills in the middle of the picture. Nothing is left beside it.
TEST_F(ProfileWindow, AnExportThatCannotBeWrittenKeepsTheOldPictureAndSaysWhy)
{
    start();
    sendProfile(ride(100));
    const std::string old = "the picture exported before", out = dir.file("exports");
    std::filesystem::create_directories(out);
    testing_support::writeFile(out + "/notafolder", "a file");
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
    struct Case {
        const char* what;
        std::string path;
        bool hasOld;
        // The first function brings the trouble about just before the export, the second takes it
        // away again afterwards.
        std::function<void()> failure, after;
        std::string reason;
    };
    const Case cases[] = {
        {"a read-only file", out + "/readonly.png", true,
            [&] { std::filesystem::permissions(out + "/readonly.png", readOnly); }, [] {},
            "the file is read-only: Permission denied"},
        {"a folder that is a file", out + "/notafolder/chart.png", false, [] {}, [] {}, "Not a directory"},
        {"a disk that fills", out + "/full.png", true, [] { port::SafeFileWriter::injectFailureAfterBytes(64); },
            [] { port::SafeFileWriter::injectFailureAfterBytes(-1); }, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hasOld)
            testing_support::writeFile(c.path, old);
        boxes->clear();
        dialogs->files.push_back(forms::FileAnswer{{c.path}, 1});
        // Only now, with the old picture in place: a read-only file or a full disk set up earlier
        // could have stopped the test's own writing of it.
        c.failure();
        {
            testing_support::WithoutPermissionOverride unprivileged;
            frmProfile->cmdExport_Click();
        }
        // The simulated full disk is switched off by -1, so it cannot reach later writes.
        c.after();
        std::vector<std::string> asked;
        for (const auto& box : boxes->asked())
            asked.push_back(box.prompt);
        std::vector<std::string> expected;
        // The question about replacing comes only where a file exists, and before the error, since
        // the write is tried after the user has agreed.
        if (c.hasOld)
            expected.push_back(
                std::filesystem::path(c.path).filename().string() + " already exists.\r\nDo you want to replace it?");
        expected.push_back("Error: the profile could not be written to " + c.path + "\r\nError writing to \"" + c.path +
            "\": " + c.reason);
        EXPECT_EQ(asked, expected);
        if (c.hasOld) {
            EXPECT_EQ(testing_support::readFile(c.path), old);
        }
    }
    // The folder is listed in full, so a half-written or temporary file left beside the pictures
    // would be found. chart.png is not expected, as its folder could not exist.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"full.png", "notafolder", "readonly.png"}));
}

// A file on disk that is loaded is refused before the save dialog asks about replacing it.
TEST_F(ProfileWindow, ExportOntoALoadedFileIsRefusedBeforeAnyQuestionAboutReplacingIt)
{
    start();
    sendProfile(ride(100));
    const std::string loaded = dir.file("loaded.gpx");
    testing_support::writeFile(loaded, "<gpx/>");
    // Makes the program count the file as loaded; being on disk alone would only bring the
    // question about replacing it.
    apptest::reportFile(loaded);
    boxes->clear();
    dialogs->files.push_back(forms::FileAnswer{{loaded}, 1});
    frmProfile->cmdExport_Click();
    std::vector<std::string> asked;
    for (const auto& box : boxes->asked())
        asked.push_back(box.prompt);
    EXPECT_EQ(asked, std::vector<std::string>{"Error: " + loaded + " is already loaded!"});
    EXPECT_EQ(testing_support::readFile(loaded), "<gpx/>");
    // Filter 1 adds .png to a name with another extension, so the test also looks for a picture
    // written beside the loaded file under that longer name.
    EXPECT_FALSE(std::filesystem::exists(loaded + ".png"));
}

// The control asks for the picture by an event, with the file to write as its first argument. The
// window the profile had opened is hidden again once the picture is made.
TEST_F(ProfileWindow, ThePhotoPageGetsABitmapOfTheChart)
{
    start();
    sendProfile(ride(100));
    apptest::raise(apptest::kExportProfile,
        {apptest::bstr(dir.file("profile.bmp")), com::Variant::fromI4(400), com::Variant::fromI4(0),
            com::Variant::fromI4(0)});
    EXPECT_NE(fileKind(dir.file("profile.bmp")).find("PC bitmap"), std::string::npos);
    EXPECT_FALSE(frmProfile->Visible());
}

// A request that cannot be met is passed over without a file. Both ways are tried: before any
// profile has loaded the window, and with the window loaded but hidden.
TEST_F(ProfileWindow, ThePhotoPageGetsNoPictureOfAChartThatIsHiddenOrNotLoaded)
{
    start();
    auto askForPicture = [&](const std::string& name) {
        apptest::raise(apptest::kExportProfile,
            {apptest::bstr(dir.file(name)), com::Variant::fromI4(400), com::Variant::fromI4(0),
                com::Variant::fromI4(0)});
    };
    askForPicture("never-loaded.bmp");
    EXPECT_FALSE(std::filesystem::exists(dir.file("never-loaded.bmp")));
    EXPECT_FALSE(forms::IsFormLoaded(frmProfile)) << "the request loads no chart window";

    sendProfile(ride(100));
    frmProfile->Hide();
    askForPicture("hidden.bmp");
    EXPECT_FALSE(std::filesystem::exists(dir.file("hidden.bmp")));
}

// Playback is begun so that a cursor stands on the chart, then the exported file is compared pixel
// by pixel with the chart as it was before. The screen must look the same after the export as just
// before it.
TEST_F(ProfileWindow, ExportedPicturesShowTheChartWithoutThePlaybackCursor)
{
    start();
    sendProfile(ride(100));
    const QImage chart = frmProfile->picProfile.Image().copy();
    int64_t now = 5000;
    frmProfile->tickCount = [&now] { return now; };
    frmProfile->speedBox.Text("32");
    frmProfile->playbutton_Click();
    now += 1000;
    frmProfile->Timer1_Timer();
    // Both checks make sure there is a cursor to leave out; otherwise the comparison below would
    // prove nothing.
    ASSERT_NE(mapwright::ProfileCursor, -1);
    ASSERT_NE(frmProfile->picProfile.Image(), chart) << "the playback cursor is on the chart";
    const QImage withCursor = frmProfile->picProfile.Image().copy();

    dialogs->files.push_back(forms::FileAnswer{{dir.file("chart.png")}, 1});
    frmProfile->cmdExport_Click();
    // Images in different pixel formats do not compare as equal, so the one read from the file is
    // first brought to the chart's format. PNG loses no colour, which allows an exact match.
    const QImage exported = QImage(QString::fromStdString(dir.file("chart.png"))).convertToFormat(chart.format());
    EXPECT_EQ(exported, chart);
    EXPECT_EQ(frmProfile->picProfile.Image(), withCursor) << "the cursor is back on the screen";
    // Pauses the playback before the local clock that tickCount refers to goes out of scope.
    frmProfile->playbutton_Click();
}

TEST_F(ProfileWindow, TheLegendShowsTheShadingRangeAndTheMapScale)
{
    mapwright::frmMainForm* main = start();
    main->menus()[mapwright::MenuId::mnuScale].Click();
    ASSERT_TRUE(forms::IsFormLoaded(mapwright::frmScale));
    EXPECT_EQ(mapwright::frmScale->Caption(), "Scale");
    // With this shading the two ends of the range are labelled as elevations.
    mapwright::ShadeBy = 0;
    apptest::raise(apptest::kUpdateScale, {com::Variant::fromR8(120), com::Variant::fromR8(840)});
    apptest::raise(apptest::kUpdateZoom, {com::Variant::fromR8(10)});
    // The labels are not expected to be ready when the events return, so the event loop runs until
    // the upper one shows its new value; the others are read after that.
    ASSERT_TRUE(forms_test::pumpUntil(
        [] { return mapwright::frmScale->maxLabel.Caption() == mapwright::FormatElevation(840); }));
    EXPECT_EQ(mapwright::frmScale->minLabel.Caption(), mapwright::FormatElevation(120));
    // The map scale is 10 m a pixel and the scale line is 10 pixels narrower than the window: a
    // width of 110 would read as 1000 m.
    EXPECT_EQ(mapwright::frmScale->scalelabel.Caption(),
        mapwright::FormatDistance((mapwright::frmScale->ScaleWidth() - 10) * 10));
    if (const char* keep = std::getenv("MW_SCREENSHOT_DIR"))
        mapwright::frmScale->window()->grab().save(QString::fromStdString(std::string(keep) + "/shading_scale.png"));
    // The bar runs from the top colour down to the bottom one.
    const QImage bar = mapwright::frmScale->escale.Image();
    if (bar.height() > 4) {
        // Row 1 lies one row below the top, so its place on the ramp is 1 - 1 / height, or 0.99
        // for a bar 100 pixels high. The mask drops the alpha byte and compares the colour alone.
        EXPECT_EQ(bar.pixel(5, 1) & 0xFFFFFFu,
            mapwright::PixelOf(static_cast<uint32_t>(mapwright::ColorRamp(1.0 - 1.0 / bar.height()))) & 0xFFFFFFu);
    }
}

} // namespace
