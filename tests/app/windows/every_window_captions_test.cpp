// Every window the program has, opened at its default size over the main window in statute and in
// metric units, the windows that show a file's numbers showing those of a 1,000,000-point file:
// every caption, label, frame title, list entry, header and cell shown whole in its control, and
// every control inside its window. MW_SCREENSHOT_DIR keeps a picture of each window.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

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
#include "app/trackwin/goto_dialog.h"
#include "app/trackwin/snakes_dialog.h"
#include "app/trackwin/spline_dialog.h"
#include "app/trackwin/track_property_editor.h"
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

class EveryWindow : public apptest::LoadedFiles {
protected:
    void TearDown() override
    {
        Units = statute;
        LoadedFiles::TearDown();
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
        QWidget* window = form.window();
        QImage shot;
        if (QGuiApplication::platformName() == "xcb" && window->screen()) {
            const QRect frame = window->frameGeometry();
            shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        } else {
            shot = window->grab().toImage();
        }
        shot.save(QString::fromStdString(folder + "/" + name + ".png"));
    }

    void expectWhole(forms::Form& form, const std::string& name)
    {
        forms_test::pumpFor(50);
        const apptest::CaptionFaults found = apptest::cutTexts(form.window());
        EXPECT_GT(found.looked, 0) << name;
        EXPECT_TRUE(found.faults.empty()) << name << ":\n" << found.listed();
        keep(form, name);
    }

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
    for (int16_t units : {statute, metric}) {
        Units = units;
        frmMainForm* main = start();
        ASSERT_TRUE(main && main->IsLoaded());
        main->Show();
        const std::string suffix = units == metric ? "-metric" : "-statute";
        expectWhole(*main, "main" + suffix);
        for (const Window& w : everyWindow()) {
            forms::Form* form = w.form();
            form->Show(forms::vbModeless, main);
            expectWhole(*form, w.name + suffix);
            forms::Unload(*form);
        }
        forms::Unload(*main);
        forms_test::pumpFor(20);
    }
}

} // namespace every_window_test
