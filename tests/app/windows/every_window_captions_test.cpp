// Every window the program has, opened at its default size over the main window in statute and in
// metric units, the windows that show a file's numbers showing those of a 1,000,000-point file:
// every caption, label, frame title, list entry, header and cell shown whole in its control, and
// every control inside its window. MW_SCREENSHOT_DIR keeps a picture of each window.
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

#include "tests/app/profile/profile_fixture.h"
#include "tests/app/support/caption_fit.h"
#include "tests/app/support/loaded_files_fixture.h"

#include "app/analysis/frmAgent.h"
#include "app/analysis/frmAthlete.h"
#include "app/analysis/frmClimb.h"
#include "app/analysis/frmGraph.h"
#include "app/analysis/frmLap.h"
#include "app/analysis/frmMultiPlay.h"
#include "app/analysis/frmNimbo.h"
#include "app/analysis/frmPower.h"
#include "app/export/frmExport.h"
#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/frmSPOT.h"
#include "app/logbook/frmCalander.h"
#include "app/logbook/frmCalendarEdit.h"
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

struct Window {
    const char* name;
    std::function<forms::Form*()> form;
};

// A ride of 1,000,000 points 10 m and 2 s apart: 10,000 km over 23 days, the numbers such a
// file shows.
constexpr int32_t kMillionPoints = 1000000;
constexpr double kMillionPointMetres = 10.0 * kMillionPoints;
constexpr int kProfileSamples = 2000;
constexpr int kReturnTrackPoint = 17;
constexpr int kReturnTracks = 49;
constexpr int kRequestWPDialog = 21;
constexpr int kReturnClimbingStats = 23;
// Only for the pictures taken under a window manager: time for it to frame and draw the window.
constexpr int kWindowManagerSettlesMs = 400;

class EveryWindow : public apptest::ProfileWindowTest {
protected:
    void SetUp() override
    {
        ProfileWindowTest::SetUp();
        dialogs = std::make_shared<forms::ScriptedDialogs>();
        forms::SetDialogService(dialogs);
        TrackWindows.clear();
    }
    void TearDown() override
    {
        Units = statute;
        TrackWindows.clear();
        CurrentTrackWindow = -1;
        ProfileWindowTest::TearDown();
        forms::SetDialogService(nullptr);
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
        big.total = "555:33:18";
        apptest::reportFile(path, big);
    }
    // The profile of the million-point ride, its samples spread so that its totals are the ride's.
    static void sendMillionPointProfile()
    {
        std::vector<apptest::Sample> samples;
        const int spread = kMillionPoints / kProfileSamples;
        for (int i = 0; i < kProfileSamples; ++i)
            samples.push_back({100 + 450 * std::sin(i * 6.28318 / kProfileSamples), 10.0 * spread * i,
                1700000000 + 2 * spread * i, 120 + i % 60});
        sendProfile(samples, {true, true, true}, "Million");
        frmProfile->picProfile_MouseMove(0, 0, static_cast<float>(frmProfile->picProfile.ScaleWidth() - 2), 10);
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
                apptest::bstr("555:33:18"), V::fromR8(0), V::fromR8(0), V::fromR8(0), apptest::bstr("07-04-2010"),
                V::fromI2(0), V::fromI2(0), V::fromI2(0)});
        for (int32_t point = 0; point < 40; ++point)
            apptest::raise(kReturnTrackPoint,
                {V::fromI4(0), V::fromI4(kMillionPoints - 40 + point), V::fromR8(-112.123456789),
                    V::fromR8(42.987654321), V::fromR8(static_cast<double>(1411.8f)), V::fromI2(12),
                    apptest::bstr("Wed Dec 30 23:59:58 2026"), V::fromI2(188), V::fromI2(110), V::fromR8(1234.5),
                    V::fromR4(-12.5f)});
        return window;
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

    std::shared_ptr<forms::ScriptedDialogs> dialogs;

    static std::vector<Window> everyWindow()
    {
        return {
            {"options", [] { return &*frmOptions; }},
            {"profile", [] { return &*frmProfile; }},
            {"shading-scale", [] { return &*frmScale; }},
            {"view-export", [] { return &*frmExport; }},
            {"blending", [] { return &*frmImage; }},
            {"gis-layers", [] { return &*frmLayer; }},
            {"batch-download", [] { return &*frmDownload; }},
            {"download-disabled", [] { return &*frmDownloadDisabled; }},
            {"map-offset", [] { return &*frmNudge; }},
            {"user-maps", [] { return &*frmUserMaps; }},
            {"wms", [] { return &*frmWMS; }},
            {"place-search", [] { return &*frmSearch; }},
            {"gps-merge", [] { return &*frmDLtrack; }},
            {"live-tracking", [] { return &*frmLive; }},
            {"race-replay", [] { return &*frmSPOT; }},
            {"gps-transfer", [] { return &*GPSDialog; }},
            {"advanced-tracks", [] { return &*frmAdvancedTrack; }},
            {"spline", [] { return &*frmSpline; }},
            {"track-properties", [] { return &*frmEditTrack; }},
            {"active-contour", [] { return &*frmSnakes; }},
            {"waypoint", [] { return &*WPDialog; }},
            {"goto", [] { return &*frmGoto; }},
            {"log-entry", [] { return &*frmCalendarEdit; }},
            {"log-book", [] { return &*frmCalander; }},
            {"about", [] { return &*frmAbout; }},
            {"3d-options", [] { return &*frm3d; }},
            {"crash-report", [] { return &*frmCrashReport; }},
            {"relief", [] { return &*frmRelief; }},
            {"maintenance", [] { return &*frmDebug; }},
            {"graph", [] { return &*frmGraph; }},
            {"trail-simulation", [] { return &*frmNimbo; }},
            {"laps", [] { return &*frmLap; }},
            {"multi-play", [] { return &*frmMultiPlay; }},
            {"run-analysis", [] { return &*frmAthlete; }},
            {"climbing", [] { return &*frmClimb; }},
            {"power", [] { return &*frmPower; }},
            {"batch-statistics", [] { return &*frmAgent; }},
            {"exiftool", [] { return &*frmExifTool; }},
            {"geotagging", [] { return &*frmGeosnap; }},
        };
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
        for (const Window& w : everyWindow()) {
            forms::Form* form = w.form();
            form->Show(forms::vbModeless, main);
            expectWhole(*form, w.name + suffix);
            forms::Unload(*form);
        }

        // The windows that show a file's numbers, with those of the million-point file.
        sendMillionPointProfile();
        expectWhole(*frmProfile, "profile-filled" + suffix);
        forms::Unload(*frmProfile);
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

        forms::Unload(*main);
        forms_test::pumpFor(20);
    }
}

} // namespace every_window_test
