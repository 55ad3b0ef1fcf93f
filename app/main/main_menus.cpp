#include "app/main/main_menus.h"

#include <QPixmap>
#include <QString>

#include "platform/forms/form.h"

// The pictures are compiled into the program's static library, whose unreferenced objects the
// linker would leave out.
static void loadToolbarPictureResources() { Q_INIT_RESOURCE(toolbar_pictures); }

namespace mapwright {
namespace {

struct ToggleButtonText {
    const char* key;
    const char* toolTip;
};
const ToggleButtonText kToggleButtons[] = {
    {"ToggleTrack", "Toggle View Status (Tracks)"},
    {"ToggleWaypoints", "Toggle View Status (Waypoints)"},
    {"ToggleTrackNames", "Toggle View Staus (Track Names)"},
    {"ToggleMap", "Toggle View Status (Map)"},
    {"TogglePhotos", "Toggle View Status (Photos)"},
    {"ToggleShading", "Toggle Track Shading"},
    {"ToggleRelief", "Toggle Relief Shading"},
    {"ToggleDownloading", "Toggle Map Downloading"},
    {"ToggleArrows", "Toggle Directional Arrows"},
    {"Toggle3d", "Toggle 3D / 2D"},
};

const char* const kShadeCaptions[] = {
    "Shading OFF", "Elevation", "Speed", "Grade", "Heart Rate", "Cadence", "Power", "Temperature"};

} // namespace

MainMenus::MainMenus(forms::Form* form)
    : mnuFile(form, "mnuFile", "&File"), mnuNew(&mnuFile, "mnuNew", "&New"), mnuOpen(&mnuFile, "mnuOpen", "&Open"),
      mnuSaveSel(&mnuFile, "mnuSaveSel", "Save &Selected Files"),
      mnuSaveAs(&mnuFile, "mnuSaveAs", "Save Selected File &as..."),
      mnuSaveAll(&mnuFile, "mnuSaveAll", "Save &All Files"), mnuExit(&mnuFile, "mnuExit", "E&xit"),
      mnuMap(form, "mnuMap", "&Map"), mnuTiger(&mnuMap, "mnuTiger", "Switch to T&IGER [I]"),
      mnuToggles(form, "mnuToggles", "&Toggles"), mnuShowTracks(&mnuToggles, "mnuShowTracks", "Show Tracks"),
      mnuShowWaypoints(&mnuToggles, "mnuShowWaypoints", "Show Waypoints"),
      mnuShowTrackNames(&mnuToggles, "mnuShowTrackNames", "Show Track Names"),
      mnuShowTiles(&mnuToggles, "mnuShowTiles", "Show Maps"),
      mnuShowPhotos(&mnuToggles, "mnuShowPhotos", "Show Photos"),
      mnuShadeTracks(&mnuToggles, "mnuShadeTracks", "Track Shading"), mnuShade(&mnuShadeTracks, "mnuShade", 8),
      mnuShadeRelief(&mnuToggles, "mnuShadeRelief", "Shaded Relief"),
      mnuTogDownload(&mnuToggles, "mnuTogDownload", "Toggle Downloading"),
      mnuShowArrows(&mnuToggles, "mnuShowArrows", "Show Arrows"),
      mnuToggle3D(&mnuToggles, "mnuToggle3D", "Toggle 2D/&3D [3]"), mnuDebug(form, "mnuDebug", "&Debug"),
      mnuDebugDialog(&mnuDebug, "mnuDebugDialog", "Debug Dialog"),
      mnuSingleTrack(form, "mnuSingleTrack", "SingleTrack"),
      mnuCenter(&mnuSingleTrack, "mnuCenter", "Center Map on File"),
      mnuEnableSingle(&mnuSingleTrack, "mnuEnableSingle", "&Enable File"),
      mnuDisableSingle(&mnuSingleTrack, "mnuDisableSingle", "&Disable File"),
      mnuSaveSingle(&mnuSingleTrack, "mnuSaveSingle", "&Save File"),
      mnuSaveAsSingle(&mnuSingleTrack, "mnuSaveAsSingle", "Save As..."),
      mnuRemoveSingle(&mnuSingleTrack, "mnuRemoveSingle", "Unload File"),
      mnuExplore(&mnuSingleTrack, "mnuExplore", "&Open Containing Folder"),
      mnuReloadSingle(&mnuSingleTrack, "mnuReloadSingle", "Reload File"),
      mnuMultiTrack(form, "mnuMultiTrack", "MultiTrack"),
      mnuEnableMultiple(&mnuMultiTrack, "mnuEnableMultiple", "Enable Selected"),
      mnuDisableMultiple(&mnuMultiTrack, "mnuDisableMultiple", "Disable Selected"),
      mnuMergeFiles(&mnuMultiTrack, "mnuMergeFiles", "Merge Files and Save as..."),
      mnuSaveMultiple(&mnuMultiTrack, "mnuSaveMultiple", "Save All Selected Files"),
      mnuRemoveMultiple(&mnuMultiTrack, "mnuRemoveMultiple", "Unload All Selected Files"),
      mnuRight(form, "mnuRight", "mnuRight"), mnuName(&mnuRight, "mnuName", "mnuName"),
      mnuHighlightInActive(&mnuRight, "mnuHighlightInActive", "Highlight File in Active List"),
      mnuLayer(&mnuRight, "mnuLayer", "File Properties"), mnuRight2(form, "mnuRight2", "mnuRight2"),
      mnuName2(&mnuRight2, "mnuName2", "mnuName2"),
      mnuHighlightInActiveWP(&mnuRight2, "mnuHighlightInActiveWP", "Highlight File in Active List"),
      mnuLayer2(&mnuRight2, "mnuLayer2", "File Properties"), Toolbar1(form, "Toolbar1"),
      ToolbarSelectShow(form, "ToolbarSelectShow")
{
    // The design-time states: the view entries ticked, downloading and 3-D unticked, shading off.
    mnuTiger.Visible(false);
    for (forms::Menu* entry : {&mnuShowTracks, &mnuShowWaypoints, &mnuShowTrackNames, &mnuShowTiles, &mnuShowPhotos,
             &mnuShadeRelief, &mnuShowArrows})
        entry->Checked(true);
    for (int i = 0; i < 8; ++i)
        mnuShade(i).Caption(kShadeCaptions[i]);
    mnuShade(0).Checked(true);
    mnuDebug.Visible(false);
    mnuSingleTrack.Visible(false);
    mnuMultiTrack.Visible(false);
    mnuRight.Visible(false);
    mnuRight2.Visible(false);
    mnuOpen.Shortcut("Ctrl+O");
    mnuNew.Shortcut("Ctrl+N");
    mnuPrint.Shortcut("Ctrl+P");
    loadToolbarPictureResources();
    for (const ToggleButtonText& button : kToggleButtons) {
        forms::ToolbarButton& added = ToolbarSelectShow.AddButton(0, button.key, "", forms::tbrCheck);
        added.ToolTipText(button.toolTip);
        added.Image(toolbarPictures.Add(QPixmap(QString(":/toolbar/%1.png").arg(button.key)), button.key));
    }
    ToolbarSelectShow.ImageList(&toolbarPictures);
}

void setShadeCheck(MainMenus& menus, int index)
{
    for (int i = 0; i < 8; ++i)
        menus.mnuShade(i).Checked(i == index);
}

} // namespace mapwright
