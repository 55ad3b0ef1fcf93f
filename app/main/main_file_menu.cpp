// The File menu and the loaded-file list's row menus: their entries run the files pane's commands
// on the selected files or the file clicked.
#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/text/form_helpers.h"

namespace mapwright {

// Ties menu entries to the files pane's commands. Each handler captures only the window, so the
// selection and the layer keys are read when an entry is chosen, not when it is wired.
void frmMainForm::wireFileMenu()
{
    MainMenus& m = menus();
    m.wire(MenuId::mnuOpen, [this] { mnuOpen_Click(); });
    m.wire(MenuId::mnuNew, [this] { mnuNew_Click(); });
    m.wire(MenuId::mnuSaveSel, [this] { mnuSaveSel_Click(); });
    // The File menu and the single-file row menu share this handler, so a change to it shows in
    // both.
    m.wire(MenuId::mnuSaveAs, [this] { mnuSaveAsSingle_Click(); });
    m.wire(MenuId::mnuSaveAll, [this] { mnuSaveAll_Click(); });
    m.wire(MenuId::mnuCenter, [this] { centerOnSelectedFiles(); });
    m.wire(MenuId::mnuEnableSingle, [this] { enableSelectedFiles(); });
    m.wire(MenuId::mnuDisableSingle, [this] { disableSelectedFiles(); });
    m.wire(MenuId::mnuSaveSingle, [this] { mnuSaveSel_Click(); });
    m.wire(MenuId::mnuSaveAsSingle, [this] { mnuSaveAsSingle_Click(); });
    // The same handler serves the "Unload File" button, so menu and button cannot drift apart.
    m.wire(MenuId::mnuRemoveSingle, [this] { cmdRemoveTrack_Click(); });
    m.wire(MenuId::mnuExplore, [this] { mnuExplore_Click(); });
    m.wire(MenuId::mnuReloadSingle, [this] { mnuReloadSingle_Click(); });
    m.wire(MenuId::mnuEnableMultiple, [this] { enableSelectedFiles(); });
    m.wire(MenuId::mnuDisableMultiple, [this] { disableSelectedFiles(); });
    m.wire(MenuId::mnuMergeFiles, [this] { mnuMergeFiles_Click(); });
    m.wire(MenuId::mnuSaveMultiple, [this] { mnuSaveSel_Click(); });
    m.wire(MenuId::mnuRemoveMultiple, [this] { cmdRemoveTrack_Click(); });
    // These four entries act on the layer last right-clicked, which need not be the selected one;
    // mnuPropertiesSingle below takes the selected layer's key instead.
    for (MenuId properties : {MenuId::mnuName, MenuId::mnuLayer, MenuId::mnuName2, MenuId::mnuLayer2})
        m.wire(properties, [this] { layerProperties(RightClickLayer, false, 0); });
    m.wire(MenuId::mnuPropertiesSingle, [this] { layerProperties(SelectedLayerKey, false, 0); });
    m.wire(MenuId::mnuSaveSegAs, [this] { mnuSaveSegAs_Click(); });
    m.wire(MenuId::mnuHighlightInActive, [this] { highlightInActiveList(); });
    m.wire(MenuId::mnuHighlightInActiveWP, [this] { highlightInActiveList(); });
}

// The caller decides which menu fits: true opens mnuMultiTrack, false mnuSingleTrack. Nothing here
// checks the selection itself.
void frmMainForm::showFileRowMenu(bool severalFiles)
{
    PopupMenu(menus()[severalFiles ? MenuId::mnuMultiTrack : MenuId::mnuSingleTrack]);
}

} // namespace mapwright
