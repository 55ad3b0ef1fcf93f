/*
 * Pairs a text label with a callable that fetches one window, and hands the pairs out as a freshly
 * built vector. Building the vector touches no window, since each lambda reaches its global form
 * object only when called. The caption test calls the entries one at a time once the main window
 * is up: it fetches the form, shows it over the main window, checks it and unloads it before going
 * on. Nothing here shows or unloads a form, so both are left to the caller.
 */
#pragma once
// Every window the program opens over its main window, by a short name: the tests that walk them
// all (every text shown whole, Enter and Escape on their buttons) walk this one list.
#include <functional>
#include <vector>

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

namespace apptest {

// Both members only refer to things that live elsewhere: a string literal and a global form
// object. Copying an entry therefore copies no window, and the pointer it yields must not be
// deleted.
struct Window {
    // Must not be null and should be unique. The caption test appends the unit system and uses the
    // result as a picture's file name, so "laps" becomes "laps-statute.png" and then
    // "laps-metric.png"; a second "laps" would overwrite both.
    const char* name;
    // The window's instance, loaded by the asking.
    std::function<forms::Form*()> form;
};

// It is inline so that several test sources can include this header without defining the function
// twice at link time.
inline std::vector<Window> EveryWindow()
{
    using namespace mapwright;
    // A row added here, along with its form's header above, is walked by the caption test with no
    // change there.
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

} // namespace apptest
