#pragma once
// The main window's menu entries and view-toggle toolbar that start-up sets from the restored
// switches. The layout places the toolbar; the commands behind the entries belong to the rooms
// that own them.
#include "platform/forms/common_controls.h"
#include "platform/forms/control_array.h"
#include "platform/forms/menus.h"

namespace mapwright {

struct MainMenus {
    explicit MainMenus(forms::Form* form);

    forms::Menu mnuFile;
    forms::Menu mnuExit;
    forms::Menu mnuMap;
    forms::Menu mnuTiger;
    forms::Menu mnuToggles;
    forms::Menu mnuShowTracks;
    forms::Menu mnuShowWaypoints;
    forms::Menu mnuShowTrackNames;
    forms::Menu mnuShowTiles;
    forms::Menu mnuShowPhotos;
    forms::Menu mnuShadeTracks;
    forms::ControlArray<forms::Menu> mnuShade;
    forms::Menu mnuShadeRelief;
    forms::Menu mnuTogDownload;
    forms::Menu mnuShowArrows;
    forms::Menu mnuToggle3D;
    forms::Menu mnuDebug;
    forms::Menu mnuDebugDialog;

    // Buttons 1 to 10: "ToggleTrack", "ToggleWaypoints", "ToggleTrackNames", "ToggleMap",
    // "TogglePhotos", "ToggleShading", "ToggleRelief", "ToggleDownloading", "ToggleArrows",
    // "Toggle3d".
    forms::Toolbar ToolbarSelectShow;
};

// The toolbar's buttons by index.
enum ToggleButton : int {
    kToggleTrack = 1,
    kToggleWaypoints,
    kToggleTrackNames,
    kToggleMap,
    kTogglePhotos,
    kToggleShading,
    kToggleRelief,
    kToggleDownloading,
    kToggleArrows,
    kToggle3d,
};

// Ticks shading entry `index` (0 "Shading OFF", 1 to 7 the quantities) and unticks the others.
void setShadeCheck(MainMenus& menus, int index);

} // namespace mapwright
