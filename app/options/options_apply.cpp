// Applying the Options dialog: the pages back into the settings, the settings the control keeps
// handed to it (through the same functions start-up uses), the main window's file list and
// tile-set list rebuilt, and OK's save.

#include "app/files/tile_set_check_list.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/room_handoffs.h"
#include "app/options/frmOptions.h"
#include "app/options/options_scales.h"
#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/list_columns.h"
#include "app/shell/setting_ports.h"
#include "app/shell/setting_receivers.h"
#include "app/shell/settings_lists.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Sets 0 to 25: at least one of them must stay offered.
constexpr int32_t kFirstMaskSets = (int32_t{1} << kFirstMaskSetCount) - 1;

bool checked(const forms::CheckBox& box) { return box.Value() == forms::vbChecked; }

} // namespace

bool frmOptionsForm::portTextAccepted() const
{
    return IsUsbKind(GPSCombo.ListIndex()) || TypedGpsPort(PortCombo.Text()).has_value();
}

bool frmOptionsForm::chosenTileSets(int32_t& mask1, int32_t& mask2)
{
    mask1 = ActiveTileSetsA;
    mask2 = ActiveTileSetsA2;
    if (UseMSRMaps) {
        int32_t wmsMask = 0;
        bool elevation = false;
        ReadTilesetList(tilesetLV, mask1, mask2, wmsMask, elevation, false);
    }
    return (mask1 & kFirstMaskSets) != 0;
}

void frmOptionsForm::warnWhenRestartNeeded()
{
    const bool changed = sliderSetting(sldMemory) != SystemMemoryUsage || sliderSetting(sldDEMCache) != DEMCacheSize ||
        txtDEMDir.Text() != DEMDirectory || txtTracksDir.Text() != DefaultTrackDirectory ||
        txtMapData.Text() != MapDataDirectory || dxt1check.Value() != UseDXT1;
    if (changed)
        forms::MsgBox("Memory and Directory settings will not take effect until Mapwright is restarted",
            forms::vbOKOnly | forms::vbExclamation);
}

int16_t frmOptionsForm::cmdApply_Click()
{
    forms::ErrorTrap trap("frmOptions", "cmdApply_Click");
    // The refusals come before anything is stored: a refused apply leaves every setting as it
    // was, so nothing half-applied reaches the settings file when the program later saves it. (An
    // interval still being typed is taken first, live, as leaving its box takes it.)
    if (!arrowIntervalAccepted())
        return -1;
    if (!portTextAccepted()) {
        forms::MsgBox(GpsPortRefusedMessage(), forms::vbExclamation);
        return -1;
    }
    int32_t mask1 = 0;
    int32_t mask2 = 0;
    if (!chosenTileSets(mask1, mask2)) {
        forms::MsgBox("At least one tileset must be active!  Re-enable one of the tilesets.", forms::vbCritical);
        return -1;
    }
    trap([&] { warnWhenRestartNeeded(); });
    // Every page is stored before anything is handed on, so that each setting the control is
    // given is already the new one. The units themselves are the file list's to store: changing
    // them rebuilds that list.
    paceBeforeApply = UsePace;
    const int16_t coordinatesBefore = CoordinateType;
    trap([&] { applySettingChecks(); });
    applyGeneralPage(trap);
    applyUnitsPage(trap);
    applyFontsPage(trap);
    applyColorsPage(trap);
    applyGpsPage(trap);
    applyInternetPage(trap);
    applyTileSetsPage(trap, mask1, mask2);
    sendAppliedSettings(trap);
    showAppliedSettings(trap, CoordinateType != coordinatesBefore);
    return 0;
}

void frmOptionsForm::applySettingChecks()
{
    for (const SettingCheckBox& check : settingChecks_) {
        const bool on = checked(*check.box);
        std::visit([on](auto* setting) { *setting = on; }, check.setting);
    }
}

void frmOptionsForm::applyGeneralPage(forms::ErrorTrap& trap)
{
    trap([&] {
        DefaultTrackDirectory = txtTracksDir.Text();
        MapDataDirectory = txtMapData.Text();
        DEMDirectory = txtDEMDir.Text();
        SystemMemoryUsage = static_cast<int16_t>(sliderSetting(sldMemory));
    });
    trap([&] { mapwright::Icon = static_cast<int16_t>(IconCodeOfEntry(IconCombo.ListIndex())); });
    trap([&] { DEMCacheSize = static_cast<int32_t>(sliderSetting(sldDEMCache)); });
}

void frmOptionsForm::applyUnitsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        GridSetting = static_cast<int16_t>(gridcombo.ListIndex());
        LLGridSetting = static_cast<int16_t>(llgridcombo.ListIndex());
        GridWidth = sliderSetting(gridWidthSlider);
        GridAlpha = static_cast<int16_t>(RoundHalfEven(sliderSetting(gridalphaslider)));
    });
    trap([&] {
        CoordinateType = static_cast<int16_t>(coordcombo.ListIndex());
        SavedCoordinateType = CoordinateType;
        DatumIndex = static_cast<int16_t>(datumcombo.ListIndex() + 1);
    });
    // The speeds are read in the units the page was filled in, which the file list changes later.
    trap([&] {
        SpeedLimit = sliderSetting(speedLimitSlider);
        MinSpeed = sliderSetting(minSpeedSlider);
        if (!checked(speedlimitcheck))
            SpeedLimit = -SpeedLimit;
    });
}

void frmOptionsForm::applyFontsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        WaypointFontColor = static_cast<int32_t>(picWPFontColor.BackColor());
        WaypointFontShadowColor = static_cast<int32_t>(picWPFontShadowColor.BackColor());
        WaypointFontName = ComDlg.FontName();
        WaypointFontSize = static_cast<int16_t>(RoundHalfEven(ComDlg.FontSize()));
        WaypointFontBold = ComDlg.FontBold();
        WaypointFontItalic = ComDlg.FontItalic();
        WaypointIconSize = sliderSetting(wpSizeSlider);
    });
    trap([&] { WaypointDisplayField = WPTextCombo.ListIndex(); });
}

void frmOptionsForm::applyColorsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        for (int i = 0; i < kOptionsColorTableBoxes; ++i)
            Colors[i] = static_cast<int32_t>(picColor(i).BackColor());
        Colors[kOptionsArrowColorIndex] = static_cast<int32_t>(picColor(kOptionsArrowColorBox).BackColor());
    });
    trap([&] {
        ArrowAlpha = static_cast<int16_t>(RoundHalfEven(sliderSetting(arrowAlphaSlider)));
        ArrowSize = sliderSetting(arrowSizeSlider);
    });
    // The slider holds the interval last taken: a box without a number leaves it as it was.
    trap([&] {
        const int interval = arrowIntervalSlider.Value();
        ArrowInterval = ArrowInterval < 0 ? -interval : interval;
    });
    trap([&] { ShadeBy = static_cast<int16_t>(ShadeOnCombo.ListIndex()); });
}

void frmOptionsForm::applyGpsPage(forms::ErrorTrap& trap)
{
    trap([&] { GPSType = static_cast<int16_t>(GPSCombo.ListIndex()); });
    if (!IsUsbKind(GPSType))
        if (const std::optional<int16_t> port = TypedGpsPort(PortCombo.Text())) {
            // A box the user left as loaded keeps the device the port was chosen with.
            if (portChosen_)
                ChooseGpsPortAsListed(*port);
            else
                ChooseGpsPort(*port);
        }
    trap([&] { GPSBaud = static_cast<int16_t>(BaudCombo.ListIndex()); });
}

void frmOptionsForm::applyInternetPage(forms::ErrorTrap& trap)
{
    trap([&] {
        Proxy = txtProxy.Text();
        if (const std::optional<int32_t> port = TypedProxyPort(txtProxyPort.Text()))
            ProxyPort = *port;
        ProxyPass = txtProxyPass.Text();
        ProxyName = txtProxyName.Text();
        NumThreads = static_cast<int32_t>(sliderSetting(sldNumThreads));
        Timeout = static_cast<int32_t>(sliderSetting(sldTimeout));
    });
}

void frmOptionsForm::applyTileSetsPage(forms::ErrorTrap& trap, int32_t mask1, int32_t mask2)
{
    trap([&] {
        ZoomLimit = sliderSetting(sldZoomLimit);
        ZoomAmount = sliderSetting(sldZoomAmount);
        ZoomSteps = static_cast<int16_t>(sliderSetting(zoomStepSlider));
    });
    trap([&] { MapQuestKey = mapquestkeybox.Text(); });
    trap([&] {
        ActiveTileSetsA = mask1;
        ActiveTileSetsA2 = mask2;
    });
}

// The stored settings handed to the control (through the functions start-up uses), and the main
// window's tile-set combo and file list rebuilt, in the order the control has always taken them.
void frmOptionsForm::sendAppliedSettings(forms::ErrorTrap& trap)
{
    SendMyTopo16(trap);
    SendBreakTrackSegs(trap);
    SendMouseWheel(trap);
    SendIcon(trap);
    SendShadeType(trap);
    SendZoomKeys(trap);
    SendNumZoomSteps(trap);
    SendZoomLimit(trap);
    if (frmMainForm* main = MainWindow()) {
        SendDefaultColors(trap);
        trap([&] { main->refillTileSetCombo(); });
    }
    SendActiveTileSets(trap);
    trap([] { ReselectActiveTileSets(); });
    SendWaypointLabels(trap);
    trap([&] { applyFileList(); });
    SendCoordType(trap);
    SendGridProps(trap);
    SendArrowProps(trap);
    SendInternetSettings(trap);
}

// What shows the settings follows them at once rather than at the next zoom or pointer move.
void frmOptionsForm::showAppliedSettings(forms::ErrorTrap& trap, bool coordinateFormChanged)
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    if (coordinateFormChanged)
        trap([&] { main->coordinateFormChanged(); });
    // The grid, the colours and the arrows are drawn on the map's next frame.
    trap([] { RepaintMap(); });
    // The shading legend writes its ends in the units just applied.
    trap([&] { RunViewHooks(main->handOffs().shadingRangeChanged); });
}

void frmOptionsForm::applyFileList()
{
    // The list's speeds are written in pace or speed as the setting says: switching it rewrites them.
    if (units.ListIndex() == Units && !columnsChanged && UsePace == paceBeforeApply)
        return;
    Units = static_cast<int16_t>(units.ListIndex());
    int shown = 0;
    for (int r = 1; r <= listCols.ListItems.Count(); ++r) {
        ListColumn& column = ListColumns[colOrder[static_cast<size_t>(r)]];
        column.show = listCols.ListItems(r).Checked();
        column.colwidth = colWidths[static_cast<size_t>(colOrder[static_cast<size_t>(r)])];
        column.pos = static_cast<int16_t>(r);
        if (column.show)
            column.realpos = static_cast<int16_t>(++shown);
    }
    if (frmMainForm* main = MainWindow())
        main->RebuildFileList();
}

void frmOptionsForm::cmdOK_Click()
{
    if (cmdApply_Click() == -1)
        return;
    ValidateSettings();
    if (frmMainForm* main = MainWindow()) {
        const ShownFileList shown = main->shownFileList();
        SaveSettings(&shown);
    } else {
        SaveSettings();
    }
    forms::Unload(*this);
}

} // namespace mapwright
