#pragma once
// The main window's menu entries and toolbars: the menu bar, the loaded files' pop-up menus, the
// command toolbar and the view-toggle toolbar whose ticks start-up sets from the restored switches.
// The layout places the toolbars; the commands behind the entries belong to the rooms that own
// them and are connected there.
#include "platform/forms/common_controls.h"
#include "platform/forms/control_array.h"
#include "platform/forms/image_list.h"
#include "platform/forms/menus.h"

namespace mapwright {

struct MainMenus {
    explicit MainMenus(forms::Form* form);

    forms::Menu mnuFile;
    forms::Menu mnuNew;
    forms::Menu mnuOpen;
    forms::Menu mnuSaveSel;
    forms::Menu mnuSaveAs;
    forms::Menu mnuSaveAll;
    forms::Menu mnuPrint{&mnuFile, "mnuPrint", "&Print"};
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

    // The pop-up menus of the loaded-file list, never in the menu bar.
    forms::Menu mnuSingleTrack;
    forms::Menu mnuCenter;
    forms::Menu mnuEnableSingle;
    forms::Menu mnuDisableSingle;
    forms::Menu mnuSaveSingle;
    forms::Menu mnuSaveAsSingle;
    forms::Menu mnuRemoveSingle;
    forms::Menu mnuExplore;
    forms::Menu mnuReloadSingle;
    forms::Menu mnuMultiTrack;
    forms::Menu mnuEnableMultiple;
    forms::Menu mnuDisableMultiple;
    forms::Menu mnuMergeFiles;
    forms::Menu mnuSaveMultiple;
    forms::Menu mnuRemoveMultiple;

    // The map's pop-up menus for a track (mnuRight) and a waypoint (mnuRight2); the first entry
    // is the clicked object's name. Never in the menu bar.
    forms::Menu mnuRight;
    forms::Menu mnuName;
    forms::Menu mnuHighlightInActive;
    forms::Menu mnuLayer;
    forms::Menu mnuRight2;
    forms::Menu mnuName2;
    forms::Menu mnuHighlightInActiveWP;
    forms::Menu mnuLayer2;

    // The view-toggle buttons' pictures, by button key (the program's resources).
    forms::ImageList toolbarPictures;
    forms::Toolbar Toolbar1;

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
