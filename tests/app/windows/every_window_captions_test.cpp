// Every window the program has, opened at its default size over the main window in statute and in
// metric units, the windows that show a file's numbers (the log book's day of it among them)
// showing those of a 1,000,000-point file of weeks and tens of thousands of kilometres, their clocks
// on every weekday: every caption, label, frame title, list entry, header and cell shown whole in
// its control, every control inside its window and below its frame's caption. MW_SCREENSHOT_DIR
// keeps a picture of each window.
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iomanip>
#include <locale>
#include <set>
#include <sstream>

#include "tests/app/profile/profile_fixture.h"
#include "tests/app/support/caption_fit.h"
#include "tests/app/support/loaded_files_fixture.h"
#include "tests/app/support/scripted_dialogs.h"
#include "tests/app/windows/every_window.h"
#include "tests/support/user_input.h"

#include "app/analysis/frmAgent.h"
#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmGraph.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmNimbo.h"
#include "app/analysis/frmPower.h"
#include "app/export/frmExport.h"
#include "app/files/layer_list.h"
#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/frmSPOT.h"
#include "app/logbook/frmCalander.h"
#include "app/logbook/frmCalendarEdit.h"
#include "app/logbook/log_entries.h"
#include "app/logbook/log_file.h"
#include "app/main/main_menus.h"
#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/mapsources/frmImage.h"
#include "app/mapsources/frmLayer.h"
#include "app/mapsources/frmNudge.h"
#include "app/mapsources/frmSearch.h"
#include "app/mapsources/frmUserMaps.h"
#include "app/mapsources/frmWMS.h"
#include "app/options/frmOptions.h"
#include "app/photos/frmExifTool.h"
#include "app/photos/frmGeosnap.h"
#include "app/profile/frmProfile.h"
#include "app/profile/frmScale.h"
#include "app/text/text_style.h"
#include "app/trackwin/advanced_tracks.h"
#include "app/trackwin/frmTrack.h"
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_property_editor.h"
#include "app/trackwin/track_windows.h"
#include "app/trackwin/wp_dialog.h"
#include "app/windows/frm3d.h"
#include "app/windows/frmAbout.h"
#include "app/windows/frmCrashReport.h"
#include "app/windows/frmDebug.h"
#include "app/windows/frmRelief.h"

namespace every_window_test {

using namespace mapwright;

enum : int16_t { statute = 0, metric = 1 };

// A journey of 1,000,000 points 30 m and about 7 s apart: 30,000 km over 83 days 17:22:33 from
// Thursday 2 May 2024, 09:00 UTC, the numbers such a file shows.
constexpr int32_t kMillionPoints = 1000000;
constexpr double kMillionPointMetres = 30.0 * kMillionPoints;
constexpr int32_t kJourneyStart = 1714640400;
constexpr int32_t kJourneySeconds = ((83 * 24 + 17) * 60 + 22) * 60 + 33;
constexpr const char* kJourneyTotal = "83 days 17:22:33";
constexpr int kProfileSamples = 2000;
// Every how many of the journey's points the per-file window is sent one.
constexpr int32_t kJourneyPointStep = 1;
constexpr int kReturnTrackPoint = 17;
constexpr int kReturnTracks = 49;
constexpr int kRequestWPDialog = 21;
constexpr int kReturnClimbingStats = 23;
constexpr int kReturnLap = 28;
// The journey's laps: as many as take lap numbers and distances to two and five digits.
constexpr int kJourneyLaps = 20;
constexpr int kDaysAWeek = 7;
// Only for the pictures taken under a window manager: time for it to frame and draw the window.
constexpr int kWindowManagerSettlesMs = 400;

class EveryWindow : public apptest::WithScriptedDialogs<apptest::ProfileWindowTest> {
protected:
    void SetUp() override
    {
        WithScriptedDialogs::SetUp();
        TrackWindows.clear();
    }
    void TearDown() override
    {
        Units = statute;
        TrackWindows.clear();
        CurrentTrackWindow = -1;
        WithScriptedDialogs::TearDown();
    }
    static std::string shotsFolder()
    {
        const char* keep = std::getenv("MW_SCREENSHOT_DIR");
        return keep ? keep : "";
    }
    // The window with its frame where the window manager framed it, when one did.
    static void keep(forms::Form& form, const std::string& name)
    {
        const std::string folder = shotsFolder();
        if (folder.empty())
            return;
        std::string file = name;
        std::replace_if(
            file.begin(), file.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; },
            '-');
        QWidget* window = form.window();
        QImage shot;
        if (QGuiApplication::platformName() == "xcb" && window->screen()) {
            forms_test::pumpFor(kWindowManagerSettlesMs);
            const QImage screen = window->screen()->grabWindow(0).toImage();
            screen.save(QString::fromStdString(folder + "/screen-" + file + ".png"));
            shot = screen.copy(window->frameGeometry());
        } else {
            shot = window->grab().toImage();
        }
        shot.save(QString::fromStdString(folder + "/" + file + ".png"));
    }

    // The window as it opens, then each page of its tab strips as the user picks it.
    void expectWhole(forms::Form& form, const std::string& name)
    {
        expectPageWhole(form, name);
        for (QTabBar* tabs : form.window()->findChildren<QTabBar*>()) {
            if (!tabs->isVisibleTo(form.window()))
                continue;
            const int opened = tabs->currentIndex();
            for (int page = 0; page < tabs->count(); ++page) {
                if (page == opened)
                    continue;
                tabs->setCurrentIndex(page);
                expectPageWhole(form, name + "-" + tabs->tabText(page).toStdString());
            }
            tabs->setCurrentIndex(opened);
        }
    }
    void expectPageWhole(forms::Form& form, const std::string& name)
    {
        forms_test::pumpFor(50);
        const apptest::CaptionFaults found = apptest::cutTexts(form.window());
        EXPECT_GT(found.looked, 0) << name;
        EXPECT_TRUE(found.faults.empty()) << name << ":\n" << found.listed();
        keep(form, name);
    }

    static void reportMillionPointFile(const std::string& path)
    {
        apptest::Summary big;
        big.length = kMillionPointMetres;
        big.points = kMillionPoints;
        big.total = kJourneyTotal;
        big.moving = "11 days 13:46:40";
        big.stopped = "72 days 3:35:53";
        big.up = "27 days 19:07:31";
        big.down = "19 days 23:59:59";
        big.flat = "36 days 22:22:22";
        big.upDist = 5208211;
        big.downDist = 5207666;
        big.flatDist = 19584123;
        apptest::reportFile(path, big);
    }
    // The C library's time text of a moment (UTC), as the engine writes a point's time, with its
    // milliseconds when it has any.
    static std::string pointTimeText(int32_t seconds, int64_t milliseconds = 0)
    {
        const std::time_t t = seconds;
        std::tm utc{};
        gmtime_r(&t, &utc);
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << std::put_time(&utc, "%a %b %e %H:%M:%S");
        if (milliseconds != 0)
            text << '.' << std::setw(3) << std::setfill('0') << milliseconds;
        text << std::put_time(&utc, " %Y");
        return text.str();
    }
    // The profile of the million-point journey, its samples spread so that its totals are the
    // journey's.
    static void sendMillionPointProfile()
    {
        std::vector<apptest::Sample> samples;
        const int spread = kMillionPoints / kProfileSamples;
        for (int i = 0; i < kProfileSamples; ++i) {
            const auto time =
                static_cast<int32_t>(kJourneyStart + int64_t{kJourneySeconds} * i / (kProfileSamples - 1));
            samples.push_back({100 + 450 * std::sin(i * 6.28318 / kProfileSamples), 30.0 * spread * i, time,
                120 + i % 60, pointTimeText(time)});
        }
        sendProfile(samples, {true, true, true}, "Million");
        testinput::pointerTo(frmProfile->picProfile, {static_cast<int>(frmProfile->picProfile.ScaleWidth()) - 2, 10});
    }
    // The cursor moved over every column of the chart: the texts it writes, the clock's among
    // them, are whole at every step; the weekdays the clock showed.
    static std::set<std::string> expectWholeAlongTheChart(const std::string& name)
    {
        std::set<std::string> weekdays;
        const int columns = static_cast<int>(frmProfile->picProfile.ScaleWidth());
        for (int x = 0; x < columns; ++x) {
            testinput::pointerTo(frmProfile->picProfile, {x, 10});
            QWidget* window = frmProfile->window();
            apptest::CaptionFaults found = apptest::cutTexts(window);
            const apptest::CaptionFaults boxes = apptest::cutTextBoxes(window);
            found.faults.insert(found.faults.end(), boxes.faults.begin(), boxes.faults.end());
            EXPECT_TRUE(found.faults.empty()) << name << " at column " << x << ":\n" << found.listed();
            if (!found.faults.empty())
                break;
            weekdays.insert(frmProfile->timelabel.Text().substr(0, 3));
        }
        return weekdays;
    }
    // Laps of 1,500 km over the journey, each four days long, in a window opened on it.
    static void sendJourneyLaps()
    {
        using V = com::Variant;
        auto lap = [](double dist, int32_t duration, int32_t stopped) {
            apptest::raise(kReturnLap,
                {V::fromR8(dist), V::fromI4(duration), V::fromR8(123456.7), V::fromR8(123456.7), V::fromI4(duration),
                    V::fromI4(stopped), V::fromI4(1), V::fromI4(188), V::fromI4(199), V::fromI4(110), V::fromI4(180),
                    V::fromI4(1234), V::fromI4(2345)});
        };
        lap(-1, -1, -1);
        for (int k = 1; k <= kJourneyLaps; ++k)
            lap(kMillionPointMetres / kJourneyLaps * k, kJourneySeconds / kJourneyLaps, 3 * 86400 + 12345);
    }
    // The playback clock of a journey's every weekday in the window's time box, each as the control
    // answers a step of the playback.
    void expectPlaybackClockWhole(frmMainForm* main, const std::string& name)
    {
        const char* const clocks[kDaysAWeek] = {"Sun Sep 29 2024 12:58:58 PM", "Mon May 27 2024 10:58:58 PM",
            "Tue Jul 30 2024 08:48:08 AM", "Wed Sep 25 2024 11:58:58 PM", "Thu May 02 2024 09:00:00 AM",
            "Fri Mar 08 2024 10:08:08 PM", "Sat Dec 28 2024 10:58:58 PM"};
        frmMultiPlay->Show(forms::vbModeless, main);
        frmMultiPlay->PlayCmd.Click();
        for (const char* clock : clocks) {
            apptest::scriptTextAnswer("doMultiPlay", clock);
            ASSERT_TRUE(forms_test::pumpUntil([&] { return frmMultiPlay->timeBox.Text() == clock; }, 5000)) << clock;
            const apptest::CaptionFaults found = apptest::cutTextBoxes(frmMultiPlay->window());
            EXPECT_TRUE(found.faults.empty()) << name << ":\n" << found.listed();
        }
        frmMultiPlay->StopCmd.Click();
        keep(*frmMultiPlay, name);
        forms::Unload(*frmMultiPlay);
    }
    static frmTrackForm* openMillionPointFileWindow(frmMainForm* main, const std::string& path)
    {
        SelectedLayerKey = path;
        main->menus()[MenuId::mnuPropertiesSingle].Click();
        const int i = FindTrackWindow(path);
        auto* window = i < 0 ? nullptr : dynamic_cast<frmTrackForm*>(TrackWindows[static_cast<size_t>(i)].window.get());
        if (!window)
            return nullptr;
        CurrentTrackWindow = i;
        using V = com::Variant;
        apptest::raise(kReturnTracks,
            {apptest::bstr("Million"), V::fromR8(kMillionPointMetres), V::fromI4(kMillionPoints), V::fromI4(0xFF),
                apptest::bstr(kJourneyTotal), V::fromR8(0), V::fromR8(0), V::fromR8(0), apptest::bstr("07-04-2010"),
                V::fromI2(0), V::fromI2(0), V::fromI2(0)});
        sendJourneyPoints();
        return window;
    }
    // The journey's points as the control sends them, the list's markers around them: its times to
    // the millisecond over every day of it, and every seventh point without an elevation.
    static void sendJourneyPoints()
    {
        using V = com::Variant;
        const auto marker = [](int32_t which) {
            apptest::raise(kReturnTrackPoint,
                {V::fromI4(which), V::fromI4(which), V::fromR8(0), V::fromR8(0), V::fromR8(0), V::fromI2(0),
                    apptest::bstr(""), V::fromI2(0), V::fromI2(0), V::fromR8(0), V::fromR4(0)});
        };
        marker(-1);
        for (int32_t point = 1; point <= kMillionPoints; point += kJourneyPointStep) {
            const int64_t millis = int64_t{kJourneySeconds} * 1000 * (point - 1) / (kMillionPoints - 1);
            const double elevation = point % 7 == 0 ? -1.0 : static_cast<double>(1411.8f);
            apptest::raise(kReturnTrackPoint,
                {V::fromI4(1), V::fromI4(point), V::fromR8(-112.123456789), V::fromR8(42.987654321),
                    V::fromR8(elevation), V::fromI2(12),
                    apptest::bstr(pointTimeText(static_cast<int32_t>(kJourneyStart + millis / 1000), millis % 1000)),
                    V::fromI2(188), V::fromI2(110), V::fromR8(1234.5), V::fromR4(-12.5f)});
        }
        marker(-2);
    }
    static void requestMillionPointWaypoint()
    {
        using V = com::Variant;
        apptest::raise(kRequestWPDialog,
            {V::fromR8(423333.12), V::fromR8(4522232.5), V::fromR8(static_cast<double>(78.6f)), V::fromI2(12),
                apptest::bstr("Summit"), apptest::bstr("a comment"), apptest::bstr("a description"),
                apptest::bstr("a type"), apptest::bstr("http://example.org/"), apptest::bstr("link"),
                apptest::bstr("Waypoint"), apptest::bstr("2026-12-30 23:59:58"), apptest::bstr("/t/million.gpx")});
    }
    static void answerClimbing()
    {
        using V = com::Variant;
        apptest::raise(kReturnClimbingStats,
            {apptest::bstr("WARNING: Track covers missing DEM files!\r\nMapwright: \t  981234 ft\r\n"
                           "Custom Algorithm: \t 1012345 ft\r\n"),
                V::fromI2(1), V::fromR8(0), V::fromR8(0)});
    }

    // The log book on the month the journey began, the journey's day showing its long name, its
    // distance and a moving time of weeks; the day pressed, so that the panel shows it too.
    static void showJourneyInLogBook(frmMainForm* main)
    {
        frmCalander->Show(forms::vbModeless, main);
        LayerRecord journey;
        journey.Name = "Million points across the continent";
        journey.Date = "05-02-2024";
        journey.Path = "/t/million.gpx";
        journey.ActivityType = "Cycling";
        journey.Length = kMillionPointMetres;
        journey.MovingTime = "38 days 12:49:18";
        journey.TotalTime = kJourneyTotal;
        AppendLogEntry(journey);
        frmCalander->showMonth({2024, 5});
        constexpr int kMay2 = 4; // May 2024 begins on a Wednesday
        frmCalander->Command1_Click(kMay2);
        EXPECT_EQ(CurrentLogEntry, LogCount - 1);
    }
};

TEST_F(EveryWindow, ShowsEveryTextWholeAtItsDefaultSizeInBothUnitSystems)
{
    const std::string path = "/t/million.gpx";
    for (int16_t units : {statute, metric}) {
        const std::string suffix = units == metric ? "-metric" : "-statute";
        frmMainForm* main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        Units = units; // after the start, which reads the settings
        main->Show();
        reportMillionPointFile(path);
        expectWhole(*main, "main" + suffix);
        for (const apptest::Window& w : apptest::EveryWindow()) {
            forms::Form* form = w.form();
            form->Show(forms::vbModeless, main);
            expectWhole(*form, w.name + suffix);
            forms::Unload(*form);
        }

        // The windows that show a file's numbers, with those of the million-point file.
        sendMillionPointProfile();
        expectWhole(*frmProfile, "profile-filled" + suffix);
        EXPECT_EQ(expectWholeAlongTheChart("profile-filled" + suffix).size(), static_cast<size_t>(kDaysAWeek))
            << "the cursor crosses every weekday of the journey";
        forms::Unload(*frmProfile);
        frmLap->Show(forms::vbModeless, main);
        sendJourneyLaps();
        EXPECT_EQ(frmLap->laps.ListItems.Count(), kJourneyLaps);
        expectWhole(*frmLap, "laps-filled" + suffix);
        forms::Unload(*frmLap);
        expectPlaybackClockWhole(main, "multi-play-playing" + suffix);
        frmTrackForm* perFile = openMillionPointFileWindow(main, path);
        ASSERT_NE(perFile, nullptr);
        expectWhole(*perFile, "per-file" + suffix);
        forms::Unload(*perFile);
        requestMillionPointWaypoint();
        expectWhole(*WPDialog, "waypoint-filled" + suffix);
        EXPECT_EQ(WPDialog->EleBox.Text(), units == metric ? "78.6" : "257.808");
        forms::Unload(*WPDialog);
        main->menus()[MenuId::cmdClimb].action()->trigger();
        answerClimbing();
        expectWhole(*frmClimb, "climbing-filled" + suffix);
        forms::Unload(*frmClimb);
        showJourneyInLogBook(main);
        expectWhole(*frmCalander, "log-book-filled" + suffix);
        forms::Unload(*frmCalander);
        LogCount = 0;
        std::filesystem::remove(LogFilePath());

        forms::Unload(*main);
        forms_test::pumpFor(20);
    }
}

} // namespace every_window_test
