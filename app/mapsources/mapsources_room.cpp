// The main window's entries and control events whose windows live in this room.
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"
#include "app/mapsources/frmDownload.h"
#include "app/mapsources/frmDownloadDisabled.h"
#include "app/mapsources/frmImage.h"
#include "app/mapsources/frmLayer.h"
#include "app/mapsources/frmNudge.h"
#include "app/mapsources/frmSearch.h"
#include "app/mapsources/frmUserMaps.h"
#include "app/mapsources/frmWMS.h"
#include "app/mapsources/user_map_calibration.h"

namespace mapwright {
namespace {

template <class F>
void showOwnedRestored(forms::DefaultInstance<F>& window, frmMainForm& main)
{
    window->Show(forms::vbModeless, &main);
    if (window->WindowState() == forms::vbMinimized)
        window->WindowState(forms::vbNormal);
}

void wireMenus(frmMainForm& main)
{
    main.menus().wire(MenuId::mnuBatchDownload, [] { frmDownload->Show(forms::vbModeless); });
    main.menus().wire(MenuId::mnuWMS, [&main] { showOwnedRestored(frmWMS, main); });
    main.menus().wire(MenuId::mnuUserMap, [&main] { showOwnedRestored(frmUserMaps, main); });
    main.menus().wire(MenuId::mnuNudge, [] { frmNudge->Show(forms::vbModeless); });
    main.menus().wire(MenuId::mnuCity, [] { frmSearch->Show(forms::vbModeless); });
    main.menus().wire(MenuId::mnuImageProps, [&main] { frmImage->Show(forms::vbModeless, &main); });
    main.menus().wire(MenuId::mnuComboOpts, [&main] { frmImage->Show(forms::vbModeless, &main); });
    main.menus().wire(MenuId::mnuLayers, [&main] { showOwnedRestored(frmLayer, main); });
}

void followBlend(frmMainForm& main)
{
    main.handOffs().blendChanged.add("mapsources", [] {
        if (frmImageForm* blending = frmImage.loaded())
            blending->setImageSliders();
    });
    // A visible blending window is opened anew, so that its lists show the new tile sets.
    main.handOffs().blendTileSetsChanged.add("mapsources", [&main] {
        frmImageForm* blending = frmImage.loaded();
        if (!blending || !blending->Visible())
            return;
        forms::Unload(*blending);
        frmImage->Show(forms::vbModeless, &main);
    });
}

void wireEvents(frmMainForm& main)
{
    main.events().on(ControlEvent::requestDLDialog, [](const EventArgs&) {
        frmDownload->enableAreaButtons();
        frmDownload->Show(forms::vbModeless);
    });
    main.events().on(ControlEvent::returnBatchStatus, [](const EventArgs& e) {
        frmDownloadForm* dialog = frmDownload.loaded();
        if (!dialog)
            return;
        if (e.i4(1) <= 0)
            dialog->addStatusText(e.text(0), false);
        else
            dialog->progressText.Text(e.text(0));
    });
    main.events().on(ControlEvent::returnSearchResult, [](const EventArgs& e) {
        if (frmSearchForm* search = frmSearch.loaded())
            search->addResult(e.text(0), e.number(1), e.number(2));
    });
    main.events().on(ControlEvent::GISDownloadProgress, [](const EventArgs& e) {
        if (frmLayerForm* layers = frmLayer.loaded())
            layers->showDownloadProgress(e.i2(0));
    });
    RearmDownloadDisabledNotice();
    main.handOffs().downloadingSwitchedOn.add("mapsources", RearmDownloadDisabledNotice);
    main.events().on(ControlEvent::openDLDisableDialog, [](const EventArgs&) { OpenDownloadDisabledNotice(); });
    main.events().on(ControlEvent::returnCalibrationPoint, [](const EventArgs& e) {
        if (frmUserMapsForm* library = frmUserMaps.loaded())
            library->resetCalibrateButtons();
        StoreCalibrationPoint(e.text(0), e.i2(1), e.i2(2), e.i2(3), e.number(4), e.number(5));
    });
}

const RoomConnection kMapSourcesRoom{[](frmMainForm& main) {
    // The search window keeps its recent searches in the settings when it unloads.
    main.handOffs().unloadBeforeSettings.add("frmSearch", [] {
        if (frmSearchForm* search = frmSearch.loaded())
            forms::Unload(*search);
    });
    // The offset window takes an offset still being typed when it unloads.
    main.handOffs().unloadBeforeSettings.add("frmNudge", [] {
        if (frmNudgeForm* offsets = frmNudge.loaded())
            forms::Unload(*offsets);
    });
    // The layers window keeps its rows and ticks in the settings when it unloads.
    main.handOffs().unloadBeforeSettings.add("frmLayer", [] {
        if (frmLayerForm* layers = frmLayer.loaded())
            forms::Unload(*layers);
    });
    // Loading the layers window reopens the reference layers the user left ticked.
    main.handOffs().loadAfterRestore.add("frmLayer", [] { frmLayer.get(); });
    wireMenus(main);
    followBlend(main);
    wireEvents(main);
}};

} // namespace
} // namespace mapwright
