// The File menu's Open and New, and the single-file menu's Reload and Open Containing Folder.
#include "platform/port/paths.h"

#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"
#include "app/text/path_helpers.h"
#include "app/text/text_split.h"

namespace mapwright {
namespace {

const char* const kOpenFilter = "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|"
                                "Google Earth (*.kmz)|*.kmz|Garmin FIT file (*.fit)|*.fit|"
                                "Garmin Course file (*.crs)|*.crs|Garmin Training Center History (*.tcx)|*.tcx|"
                                "Mapwright View File (*.mwv)|*.mwv|Explorist Track File (*.log)|*.log|"
                                "Explorist Waypoint File (*.upt)|*.upt|ESRI Shapefile (*.shp)|*.shp|"
                                "NMEA (Timex) file (*.txt)|*.txt|UTM Text file (*.txt)|*.txt|"
                                "MapTech TrackFile (*.txf)|*.txf|MapTech WaypointFile (*.mxf)|*.mxf";

const char* const kNewFilter = "GPS eXchange Format (*.gpx)|*.gpx|Google Earth (*.kml)|*.kml|"
                               "Garmin Course file (*.crs)|*.crs|Garmin Training Center History (*.tcx)|*.tcx|"
                               "Explorist Track File (*.log)|*.log|Explorist Waypoint File (*.upt)|*.upt|"
                               "ESRI Shapefile (*.shp)|*.shp|MapTech TrackFile (*.txf)|*.txf|"
                               "MapTech WaypointFile (*.mxf)|*.mxf";

constexpr long kOpenFlags = 530948; // Explorer, file and path must exist, several files, no read-only box
constexpr long kSaveFlags = 8194;   // ask before overwriting and before creating

com::Variant openText(const std::string& text) { return com::Variant::fromBstr(com::SysAllocString(text)); }

} // namespace

void frmMainForm::mnuOpen_Click()
{
    auto focusMap = [&] {
        forms::IgnoreErrors([&] { GPS.SetFocus(); });
        forms::IgnoreErrors([&] { callGPS("resetKeys"); });
    };
    comDlg.CancelError(true);
    comDlg.FileName("");
    comDlg.InitDir("");
    comDlg.DialogTitle("Open...");
    comDlg.Flags(kOpenFlags);
    comDlg.Filter(kOpenFilter);
    try {
        comDlg.ShowOpen();
    } catch (const forms::RuntimeError&) {
        focusMap();
        return;
    }
    try {
        const std::vector<std::string> parts = SplitText(comDlg.FileName(), '\0');
        auto open = [&](const std::string& path) {
            const double r = callGPS("addTrack", {openText(path), com::Variant::fromI2(0), com::Variant::fromI2(0)});
            if (r == -1)
                forms::MsgBox("Error reading file: " + path, forms::vbCritical);
            else if (r == -3)
                forms::MsgBox("Error downloading KML data from server", forms::vbExclamation);
        };
        if (parts.size() == 1)
            open(parts[0]);
        for (size_t i = 1; i < parts.size(); ++i)
            open(port::joinPath(parts[0], parts[i]));
        callGPS("forcepaint", {com::Variant::fromBool(false)});
    } catch (const forms::RuntimeError& e) {
        forms::ReportError("frmMain", "mnuOpen_Click", e);
    }
    focusMap();
}

void frmMainForm::mnuNew_Click()
{
    try {
        comDlg.CancelError(true);
        comDlg.FileName("Untitled.gpx");
        comDlg.Filter(kNewFilter);
        comDlg.Flags(kSaveFlags);
        comDlg.DialogTitle("Choose new empty file...");
        comDlg.InitDir(LastDialogDir);
        comDlg.ShowSave();
        const std::string path = comDlg.FileName();
        if (FindLayerIndex(path) != -1) {
            forms::MsgBox("Error: " + path + " is already loaded!", forms::vbCritical);
            return;
        }
        LastDialogDir = GetFilename(path, 1);
        callGPS("newLayer", {openText(path)});
    } catch (const forms::RuntimeError&) {
    }
    forms::IgnoreErrors([&] { GPS.SetFocus(); });
    forms::IgnoreErrors([&] { callGPS("resetKeys"); });
}

void frmMainForm::mnuReloadSingle_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (!row.Selected())
            continue;
        const std::string key = row.Key();
        callGPS("removeTrack", {openText(key)});
        callGPS("addTrack", {openText(key), com::Variant::fromI2(-1), com::Variant::fromI2(0)});
    }
}

void frmMainForm::mnuExplore_Click()
{
    for (int i = activeTracks.ListItems.Count(); i >= 1; --i) {
        forms::ListItem& row = activeTracks.ListItems(i);
        if (row.Selected())
            forms::RevealInFolder(row.Key());
    }
}

} // namespace mapwright
