// The four GPS windows drawn as the user sees them, each saved for a look, with what a glance
// must find: every caption whole inside its window.
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/app/support/loaded_files_fixture.h"

#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/frmSPOT.h"
#include "app/gps/gps_shared.h"

namespace {

// Pairs two independent checks: keep() saves a picture for a person to look at and compares it
// with nothing, while expectInside() measures the controls and can fail the test on their
// placement.
class GpsWindowShots : public apptest::LoadedFiles {
protected:
    std::string out()
    {
        const char* keep = std::getenv("MW_SCREENSHOT_DIR");
        return keep ? keep : dir.path();
    }
    void keep(forms::Form& form, const std::string& name)
    {
        // Runs the event loop for 100 ms first, so that pending layout and painting can land
        // before the grab.
        forms_test::pumpFor(100);
        const QImage shot = form.window()->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString::fromStdString(out() + "/" + name + ".png")));
    }
    // Every visible control lies wholly inside the window's inner area.
    static void expectInside(forms::Form& form)
    {
        const QRect inner = form.clientWidget()->rect();
        for (forms::Control* control : form.Controls()) {
            QWidget* widget = control->widget();
            // geometry() is in the parent's coordinates, so only direct children of the client
            // area can be compared with inner; nested controls are skipped. Hidden ones are
            // skipped too, so a window not yet shown would pass with nothing checked.
            if (!widget || !widget->isVisible() || widget->parentWidget() != form.clientWidget())
                continue;
            // Touching the edge passes: in an area 400 wide, a control at x 350 may be 50 wide but
            // not 51.
            EXPECT_TRUE(inner.contains(widget->geometry())) << form.Name() << "." << control->Name();
        }
    }
};

TEST_F(GpsWindowShots, EachWindowDrawsWithItsControlsInside)
{
    start();
    apptest::reportFile("/t/boulder-loop.gpx");
    mapwright::GPSxfer_Click();
    keep(*mapwright::GPSDialog, "gps_transfer");
    // The controls are measured with the configuration part open, so those it reveals are checked
    // too.
    mapwright::GPSDialog->cmdShowConfig.Value(true);
    EXPECT_EQ(mapwright::GPSDialog->cmdShowConfig.Caption(), "<<< Hide Config");
    expectInside(*mapwright::GPSDialog);
    keep(*mapwright::GPSDialog, "gps_transfer_config");

    mapwright::RemovableDrivePath = "/media/user/GARMIN/Garmin";
    mapwright::frmDLtrack->Show();
    mapwright::frmDLtrack->pathText.Text(mapwright::RemovableDrivePath);
    mapwright::frmDLtrack->addTrackRow(
        0, "Mon Jul  5 10:00:00 2010", "1:02:03", 21000, 1345, "Active Log", "2010-07-05");
    mapwright::frmDLtrack->addTrackRow(
        1, "Mon Jul  5 17:30:00 2010", "0:45:10", 12000, 802, "Saved Tracks", "2010-07-05");
    expectInside(*mapwright::frmDLtrack);
    keep(*mapwright::frmDLtrack, "gps_merge_dialog");
    // The path is a global that outlives the window, so it is emptied for whatever runs next.
    mapwright::RemovableDrivePath.clear();

    mapwright::mnuTrack_Click();
    expectInside(*mapwright::frmLive);
    keep(*mapwright::frmLive, "gps_live_tracking");

    mapwright::mnuSPOT_Click();
    // Sample rows are put straight into the list so that the picture shows it filled.
    mapwright::frmSPOT->addEvent("tdr14, Tour Divide 2014, 2014-06-20");
    mapwright::frmSPOT->addEvent("az300, AZT 300, 2014-04-10");
    expectInside(*mapwright::frmSPOT);
    keep(*mapwright::frmSPOT, "gps_race_replay");
}

} // namespace
