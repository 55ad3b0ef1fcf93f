// The file types every dialog offers, made from the format rows: each dialog offers what it always
// offered, caption for caption and in its order, whatever table it now comes from; the File menu's
// Open and New ask with them.
#include "app/files/open_formats.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "tests/app/support/loaded_files_fixture.h"
#include "tests/support/user_input.h"

#include "app/files/save_formats.h"
#include "app/main/main_menus.h"
#include "app/text/text_split.h"

namespace {

using namespace mapwright;

// Captions and patterns alternate, separated by "|", and the list is compared as one string, so a
// changed caption, a moved entry or a missing one fails the test. Two entries share *.txt, so only
// the caption tells them apart.
constexpr const char* kOpenOffers =
    "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|Google Earth (*.kmz)|*.kmz|Garmin FIT file "
    "(*.fit)|*.fit|Garmin Course file (*.crs)|*.crs|Garmin Training Center History (*.tcx)|*.tcx|Mapwright View File "
    "(*.mwv)|*.mwv|Explorist Track File (*.log)|*.log|Explorist Waypoint File (*.upt)|*.upt|ESRI Shapefile "
    "(*.shp)|*.shp|NMEA (Timex) file (*.txt)|*.txt|UTM Text file (*.txt)|*.txt|MapTech TrackFile (*.txf)|*.txf|MapTech "
    "WaypointFile (*.mxf)|*.mxf";
// Open's list in the same order without *.kmz, *.fit, *.mwv and the two *.txt entries: 14 less 5
// leaves 9.
constexpr const char* kNewOffers =
    "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|Garmin Course file (*.crs)|*.crs|Garmin Training "
    "Center History (*.tcx)|*.tcx|Explorist Track File (*.log)|*.log|Explorist Waypoint File (*.upt)|*.upt|ESRI "
    "Shapefile (*.shp)|*.shp|MapTech TrackFile (*.txf)|*.txf|MapTech WaypointFile (*.mxf)|*.mxf";
constexpr const char* kOverlayOffers =
    "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|Explorist Track File (*.log)|*.log|Explorist "
    "Waypoint File (*.upt)|*.upt|NMEA (Timex) file (*.txt)|*.txt|UTM Text file (*.txt)|*.txt|MapTech TrackFile "
    "(*.txf)|*.txf|MapTech WaypointFile (*.mxf)|*.mxf";
// Not a subset of Open's list: the shapefile comes third, and the captions for *.log, *.upt and
// *.mxf are worded differently. It has to be spelled out by itself.
constexpr const char* kWaypointFileOffers =
    "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|ESRI Shapefile (*.shp)|*.shp|Garmin Course file "
    "(*.crs)|*.crs|Garmin Training Center History (*.tcx)|*.tcx|eXplorist Tracks (*.log)|*.log|eXplorist Waypoints "
    "(*.upt)|*.upt|UTM Text file (*.txt)|*.txt|MapTech TrackFile (*.txf)|*.txf|MapTech Waypoint File (*.mxf)|*.mxf";
constexpr const char* kGpx = "GPS eXchange Format (*.gpx)|*.gpx";
constexpr const char* kTcx = "Garmin Training Center History (*.tcx)|*.tcx";

// The file browser's patterns are one string joined by semicolons, without captions, unlike the
// "|" lists above.
std::vector<std::string> patternsOf(const std::string& list) { return SplitText(list, ';'); }

TEST(FileTypes, EveryDialogOffersTheFileTypesItAlwaysOffered)
{
    const struct {
        const char* dialog;
        std::string offered;
        // A std::string because two rows join kGpx and kTcx into a temporary, which a plain
        // pointer would outlive. It also makes EXPECT_EQ compare text and not addresses.
        std::string expected;
    } cases[] = {
        {"File > Open", OpenFilterOf(kOpenDialog), kOpenOffers},
        {"File > New", OpenFilterOf(kNewDialog), kNewOffers},
        {"the GIS layers' file and the batch analyses' track files", OpenFilterOf(kOverlayDialog), kOverlayOffers},
        {"the waypoint dialog's new file", SaveFilterOf(kWaypointFileDialog), kWaypointFileOffers},
        {"the live track's file, the network's", SaveFilterOf({".gpx", ".tcx"}), std::string(kGpx) + "|" + kTcx},
        {"a downloaded track saved as TCX", SaveFilterOf({".tcx", ".gpx"}), std::string(kTcx) + "|" + kGpx},
        {"the transfer window's download", SaveFilterOf({".gpx"}), kGpx},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the dialog's name tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.offered, c.expected) << c.dialog;

    // The file browser lists the same kinds of file; the order of its patterns changes nothing.
    const std::vector<std::string> browsed = patternsOf(OpenPatternOf(kFileBrowser));
    // Sets make the comparison independent of order. The parentheses around the expected set keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(std::set<std::string>(browsed.begin(), browsed.end()),
        (std::set<std::string>{"*.fit", "*.txt", "*.txf", "*.tgf", "*.gpx", "*.mxf", "*.kml", "*.kmz", "*.upt", "*.shp",
            "*.crs", "*.tcx"}));
    // The set above hides repeats: a second *.txt would still compare equal there, but would make
    // 13 patterns here.
    EXPECT_EQ(browsed.size(), 12u) << "each pattern once";
}

class FileMenuTypes : public apptest::LoadedFiles { };

// File > Open and File > New, chosen in the opened File menu, ask with the filters they always had.
TEST_F(FileMenuTypes, OpenAndNewAskWithTheirFileTypes)
{
    frmMainForm* form = start();
    form->Show();
    // The clicks below are aimed by on-screen geometry, so the window has to be up and active
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    auto* bar = form->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const struct {
        MenuId entry;
        const char* expected;
    } cases[] = {{MenuId::mnuOpen, kOpenOffers}, {MenuId::mnuNew, kNewOffers}};
    for (const auto& c : cases) {
        // Without this, New's wait would end at once on Open's request, and fileRequests[0] would
        // still hold Open's filters.
        dialogs->fileRequests.clear();
        testinput::click(bar, bar->actionGeometry(form->menus()[MenuId::mnuFile].action()).center());
        QMenu* menu = form->menus()[MenuId::mnuFile].submenu();
        // The entry's position is taken from the opened menu, so the click on it waits until the
        // menu is visible.
        ASSERT_TRUE(forms_test::pumpUntil([&] { return menu->isVisible(); })) << c.expected;
        testinput::click(menu, menu->actionGeometry(form->menus()[c.entry].action()).center());
        // This also guards the fileRequests[0] below, which needs at least one request.
        ASSERT_TRUE(forms_test::pumpUntil([&] { return !dialogs->fileRequests.empty(); })) << c.expected;
        std::string asked;
        // Puts the filters back into the constants' form: "|" goes before each filter but the
        // first, and between its description and its patterns.
        for (const forms::FileFilter& filter : dialogs->fileRequests[0].filters)
            asked += (asked.empty() ? "" : "|") + filter.description + "|" + filter.patterns;
        EXPECT_EQ(asked, c.expected);
    }
}

} // namespace
