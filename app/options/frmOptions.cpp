// The Options dialog: its tabs, loading the settings onto the pages, and switching pages.
#include "app/options/frmOptions.h"

#include <QTabBar>
#include <cstdlib>

#include "app/files/tile_set_check_list.h"
#include "app/main/frmMain.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/list_columns.h"
#include "app/shell/receiver_kinds.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Sizes and positions are in twips, 15 to a pixel, so the dialog is 472 by 465 pixels.
constexpr int kDialogWidth = 7080;
constexpr int kDialogHeight = 6975;
constexpr int kPageTop = 480;
constexpr int kPageLeft = 210;
// Pages that are not selected are moved this far to the left instead of being hidden.
constexpr int kPageOutOfSight = -20000;
constexpr int kKeyTab = 9;
// The Shift argument is a mask in which 2 is Ctrl; comparing for equality leaves out
// Ctrl+Shift+Tab.
constexpr int kShiftCtrlOnly = 2;
constexpr int kColumnListRows = 24;
// The column list's one header, 150 pixels wide.
constexpr float kColumnHeaderWidth = 150 * 15;

struct TabText {
    const char* caption;
    const char* key;
    const char* toolTip;
};
// The order is that of the pages: entry i belongs to PicOptions(i). The numbers in the keys do not
// follow it, so they cannot serve as page numbers.
constexpr TabText kTabs[kOptionsPageCount] = {
    {"General", "Group1", "General Options"},
    {"Units", "Group5", "Configure Units Display"},
    {"Fonts", "Group2", "Set Fonts and Colors"},
    {"Colors/Shading", "Group8", "Change colors and shading"},
    {"Configure File List", "Group3", "Configure File List"},
    {"GPS", "Group4", "Configure GPS"},
    {"Internet", "Group6", "Configure Internet Settings"},
    {"Tile Sets", "Group7", "Configure Tileset"},
};

const char* const kMemoryCaption = "Percent of Free Physical Memory to use : ";

void fillCombo(forms::ComboBox& combo, std::initializer_list<const char*> entries)
{
    combo.Clear();
    for (const char* entry : entries)
        combo.AddItem(entry);
}

// Selects an entry; a stored value with no entry selects nothing.
void selectEntry(forms::ComboBox& combo, int entry)
{
    combo.ListIndex(entry >= 0 && entry < combo.ListCount() ? entry : -1);
}

int checkValue(bool on) { return on ? forms::vbChecked : forms::vbUnchecked; }

} // namespace

// Builds and places the controls; copying the settings into them is left to Form_Load.
frmOptionsForm::frmOptionsForm() : Form("frmOptions")
{
    Caption("Options");
    BorderStyle(forms::vbFixedDialog);
    StartUpPosition(forms::vbStartUpScreen);
    // Lets Form_KeyDown see a key before the control with the focus does, which Ctrl+Tab needs.
    KeyPreview(true);
    buildTabs();
    // Set before the pages are filled, so that positions on them count in twips.
    for (int i = 0; i < kOptionsPageCount; ++i)
        PicOptions(i).ScaleMode(forms::vbTwips);
    placeGeneralPage();
    placeUnitsPage();
    placeFontsPage();
    placeColorsPage();
    placeFileListPage();
    placeGpsPage();
    placeInternetPage();
    placeTileSetsPage();
    connectHandlers();
}

void frmOptionsForm::buildTabs()
{
    tbsOptions.Move(30, 60, kDialogWidth - 60, 420);
    // Eight captions on a dialog this narrow: a little tighter than the style's own tabs, so that
    // every one shows whole.
    tbsOptions.tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 3px; font-size: 8pt; }"));
    for (const TabText& tab : kTabs) {
        const forms::Tab& added = tbsOptions.AddTab(0, tab.key, tab.caption);
        // Index() counts from 1, the Qt tab bar from 0.
        tbsOptions.tabBar()->setTabToolTip(added.Index() - 1, QString::fromUtf8(tab.toolTip));
    }
    cmdHelp.Caption("Help");
    cmdOK.Caption("OK");
    cmdOK.Default(true);
    cmdCancel.Caption("Cancel");
    cmdCancel.Cancel(true);
    cmdHelp.Move(kPageLeft, 5980, 1095, 375);
    cmdOK.Move(4440, 5980, 1095, 375);
    cmdCancel.Move(5640, 5980, 1095, 375);
}

void frmOptionsForm::connectHandlers()
{
    tbsOptions.Click = [this] { tbsOptions_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    connectDisplayHandlers();
    connectListHandlers();
}

void frmOptionsForm::fillShadingLists()
{
    fillCombo(ShadeCombo, {"Classic MW", "Hot/Cold", "Warm", "Cool", "Fire", "Weird", "Green", "Blue", "Custom"});
    // The place of an entry here is the value of ShadeBy, so reordering the list would change what
    // a stored setting means.
    fillCombo(ShadeOnCombo, {"Elevation", "Speed", "Grade", "Heart Rate", "Cadence", "Power", "Temperature"});
}

void frmOptionsForm::fillGridLists()
{
    // GridSetting and LLGridSetting are stored as places in these two lists, with 0 for "Off", so
    // new entries belong at the end.
    fillCombo(gridcombo,
        {"Off", "AUTO grid spacing", "5000m spacing", "1000m spacing", "100m spacing", "50m spacing", "25m spacing"});
    fillCombo(llgridcombo,
        {"Off", "AUTO grid spacing", "1\u00b0 spacing", "0.5\u00b0 spacing", "0.25\u00b0 spacing", "1' spacing",
            "0.5' spacing"});
}

// Filling the controls also runs some of their handlers, so isLoading stays true from before the
// first control is filled until the last one is done.
void frmOptionsForm::Form_Load()
{
    forms::ErrorTrap trap("frmOptions", "Load");
    trap([&] {
        Move(Left(), Top(), kDialogWidth, kDialogHeight);
        isLoading = true;
        // loadUnitsPage builds the minimum speed slider from this copy, so it has to be taken
        // before that page is loaded.
        loadedUnits_ = Units;
    });
    trap([&] { loadSettingChecks(); });
    trap([&] { loadSettingSliders(); });
    loadGeneralPage(trap);
    loadUnitsPage(trap);
    loadFontsPage(trap);
    loadColorsPage(trap);
    trap([&] { loadColumnList(); });
    loadGpsPage(trap);
    loadInternetPage(trap);
    loadTileSetsPage(trap);
    trap([&] {
        // The pages are placed directly, so the view is right whether or not selecting the first
        // tab below raises a Click.
        for (int i = 0; i < kOptionsPageCount; ++i)
            PicOptions(i).Move(i == 0 ? kPageLeft : kPageOutOfSight, kPageTop);
        PicOptions(0).Enabled(true);
        tbsOptions.SelectedItem(tbsOptions.Tabs(1));
    });
    // Cleared after the column list is filled, so that nothing done while loading counts as a
    // change by the user.
    columnsChanged = false;
    isLoading = false;
}

// Puts a slider at its position and records what that position stands for. settingAt turns any
// other position back into a setting once the slider is moved. Loading the dialog again replaces
// the earlier record.
void frmOptionsForm::loadSlider(
    forms::Slider& slider, double setting, int position, std::function<double(int)> settingAt)
{
    // Known before the slider moves: its change handler shows the setting it stands for.
    loadedSliders_[&slider] = {position, setting, std::move(settingAt)};
    slider.Value(position);
}

void frmOptionsForm::loadSlider(forms::Slider& slider, const SliderScale& scale, double setting)
{
    // The scale is captured by value because the stored function outlives this call.
    loadSlider(
        slider, setting, PositionOf(scale, setting), [scale](int position) { return SettingAt(scale, position); });
}

double frmOptionsForm::sliderSetting(const forms::Slider& slider) const
{
    const auto loaded = loadedSliders_.find(&slider);
    // A slider that was not loaded through loadSlider stands for its bare position.
    if (loaded == loadedSliders_.end())
        return slider.Value();
    const LoadedSlider& at = loaded->second;
    // If 47 was loaded at position 5, position 5 still gives 47 and position 6 gives settingAt(6).
    // A slider moved away and back to 5 gives 47 again.
    return slider.Value() == at.position ? at.setting : at.settingAt(slider.Value());
}

void frmOptionsForm::loadSettingChecks()
{
    // The visit lets one loop serve both bool and int16_t settings; any number other than 0 ticks
    // the box.
    for (const SettingCheckBox& check : settingChecks_)
        check.box->Value(checkValue(std::visit([](auto* setting) { return *setting != 0; }, check.setting)));
}

void frmOptionsForm::loadSettingSliders()
{
    for (size_t i = 0; i < settingSliders_.size(); ++i) {
        const SettingSlider& slider = settingSliders_[i];
        // The setting may be a double or a 16-bit or 32-bit integer; widening it to double loses
        // nothing.
        loadSlider(
            *slider.slider, slider.scale, std::visit([](auto* setting) { return double(*setting); }, slider.setting));
        // A setting at the slider's first position leaves the slider where it stood, which raises
        // no Change: the value text is written here whatever the position.
        showSliderValue(i);
    }
}

void frmOptionsForm::loadGeneralPage(forms::ErrorTrap& trap)
{
    trap([&] { lblMemory.Caption(kMemoryCaption); });
    trap([&] {
        txtMapData.Text(MapDataDirectory);
        txtTracksDir.Text(DefaultTrackDirectory);
        txtDEMDir.Text(DEMDirectory);
    });
    trap([&] {
        fillCombo(
            IconCombo, {"No Icon", "Hiker", "Cyclist", "Equestrian", "Runner", "Car", "Boat", "Plane", "Crosshair"});
        // The icon is stored as a code and not as a place in the list, so it is translated first.
        selectEntry(IconCombo, IconEntryOfCode(mapwright::Icon));
    });
    trap([&] {
        zoomInText.Text(KeyStr(ZoomInKey));
        zoomOutText.Text(KeyStr(ZoomOutKey));
    });
}

void frmOptionsForm::loadUnitsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        fillCombo(units, {"Standard", "Metric", "Nautical"});
        selectEntry(units, Units);
        fillCombo(coordcombo,
            {"UTM", "Latitude / Longitude Deg", "Latitude / Longitude Deg, Min", "Latitude / Longitude Deg, Min, Sec",
                "Latitude / Longitude Raw"});
        selectEntry(coordcombo, CoordinateType);
        fillCombo(datumcombo,
            {"WGS 84", "WGS 72", "NAD 27 United States", "NAD 27 Mexico", "NAD 27 Canada", "Ordnance Survey 1936",
                "Australian Geodetic 1966", "Australian Geodetic 1984", "Old Hawaiian", "NAD 1983", "European 1950",
                "European 1979", "Tokyo", "Indian"});
        // DatumIndex counts from 1 and the list from 0: a stored 5 selects entry 4, "NAD 27
        // Canada", and a stored 0 selects nothing.
        selectEntry(datumcombo, DatumIndex - 1);
    });
    trap([&] {
        fillGridLists();
        selectEntry(gridcombo, GridSetting);
        selectEntry(llgridcombo, LLGridSetting);
    });
    trap([&] {
        // The sign of SpeedLimit is the switch and its size is the limit: -50 leaves the box
        // unticked but still loads the slider for 50, so the limit survives being switched off.
        speedlimitcheck.Value(checkValue(SpeedLimit > 0));
        loadSlider(speedLimitSlider, kSpeedLimitScale, std::abs(SpeedLimit));
        // The positions of this slider depend on the unit system, so it brings its own conversion
        // in place of a SliderScale. The units are captured by value and stay as they were at
        // loading.
        loadSlider(minSpeedSlider, MinSpeed, MinSpeedPosition(MinSpeed, loadedUnits_),
            [units = loadedUnits_](int position) { return MinSpeedAt(position, units); });
        // Called directly because a slider that was already at its position has raised no Change
        // and written no text.
        speedLimitSlider_Change();
        minSpeedSlider_Change();
    });
}

void frmOptionsForm::loadFontsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        fillCombo(WPTextCombo, {"Name", "Comment", "Description", "Symbol"});
        selectEntry(WPTextCombo, WaypointDisplayField);
    });
    trap([&] {
        picWPFontColor.BackColor(static_cast<uint32_t>(WaypointFontColor));
        picWPFontShadowColor.BackColor(static_cast<uint32_t>(WaypointFontShadowColor));
        ComDlg.FontName(WaypointFontName);
        ComDlg.FontSize(WaypointFontSize);
        ComDlg.FontBold(WaypointFontBold);
        ComDlg.FontItalic(WaypointFontItalic);
        // Comes last, as the sample is drawn from the font and colours filled in above.
        picSample_Paint();
    });
}

void frmOptionsForm::loadColorsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        for (int i = 0; i < kOptionsColorTableBoxes; ++i)
            picColor(i).BackColor(static_cast<uint32_t>(Colors[i]));
        picColor(kOptionsArrowColorBox).BackColor(static_cast<uint32_t>(Colors[kOptionsArrowColorIndex]));
    });
    trap([&] {
        fillShadingLists();
        selectEntry(ShadeOnCombo, ShadeBy);
    });
    // ArrowInterval can be negative too; the box shows its size alone, so -25 reads 25.
    trap([&] { arrowIntervalText.Text(std::to_string(std::abs(ArrowInterval))); });
}

void frmOptionsForm::loadGpsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        PortCombo.Clear();
        for (int port = 1; port <= 16; ++port)
            PortCombo.AddItem(std::to_string(port));
        GPSCombo.Clear();
        // GPSType is the place of a receiver in kReceiverKinds, so the entries must keep the order
        // of that table.
        for (const ReceiverKind& kind : kReceiverKinds)
            GPSCombo.AddItem(kind.optionsCaption);
        // GPSBaud is stored as a place in this list, which is why 38400 has to stay ahead of
        // 19200: sorting the speeds would swap the meaning of stored settings.
        fillCombo(BaudCombo, {"1200", "4800", "9600", "38400", "19200", "57600", "115200"});
    });
    trap([&] {
        portChosen_ = false;
        // Set as text and not by entry, because the box accepts typing and a stored port above 16
        // has no entry to select.
        PortCombo.Text(std::to_string(GPSPort));
        selectEntry(GPSCombo, GPSType);
        selectEntry(BaudCombo, GPSBaud);
    });
    // Run by hand once the combos are filled, so that the page follows the receiver just selected.
    trap([&] { GPSCombo_Click(); });
}

void frmOptionsForm::loadInternetPage(forms::ErrorTrap& trap)
{
    trap([&] {
        chkProxy_Click();
        txtProxy.Text(Proxy);
        txtProxyPort.Text(std::to_string(ProxyPort));
        txtProxyPass.Text(ProxyPass);
        txtProxyName.Text(ProxyName);
    });
}

void frmOptionsForm::loadTileSetsPage(forms::ErrorTrap& trap)
{
    trap([&] {
        tilesetLV.ListItems.Clear();
        // The list is shown and filled only when UseMSRMaps is on; otherwise the label above it
        // becomes a plain heading for the rest of the page.
        tilesetLV.Visible(UseMSRMaps);
        if (UseMSRMaps)
            FillTilesetList(tilesetLV, ActiveTileSetsA, ActiveTileSetsA2, false, false);
        else
            Label27.Caption("Tile Options");
    });
    trap([&] { mapquestkeybox.Text(MapQuestKey); });
    trap([&] {
        cmbExpire.Clear();
        // NamedOnlineTileSet gives -1 past the last named set, which ends the loop. Entry i of the
        // combo is therefore set NamedOnlineTileSet(i), not set i.
        for (int i = 0; NamedOnlineTileSet(i) != -1; ++i)
            cmbExpire.AddItem(OnlineTileSetNames[static_cast<size_t>(NamedOnlineTileSet(i))]);
        // The combo has just been refilled and has no entry chosen, so there is no tile set to act
        // on yet.
        cmd_invalidateOSM.Enabled(false);
    });
}

void frmOptionsForm::loadColumnList()
{
    listCols.ColumnHeaders.Clear();
    listCols.ListItems.Clear();
    listCols.ColumnHeaders.Add(0, {}, "a", kColumnHeaderWidth);
    frmMainForm* main = MainWindow();
    // Adds the rows in display order by looking, for each row, for the column whose pos is that
    // row. A column 5 with pos 2 becomes the second row and gives colOrder[2] = 5. Columns with a
    // pos outside 1 to 24 get no row.
    for (int r = 1; r <= kColumnListRows; ++r)
        for (int c = 1; c <= kListColumnCount; ++c) {
            ListColumn& column = ListColumns[c];
            if (column.pos != r)
                continue;
            colOrder[static_cast<size_t>(r)] = static_cast<int16_t>(c);
            forms::ListItem& row = listCols.ListItems.Add(0, {}, column.Caption);
            if (column.show) {
                row.Checked(true);
                // A shown column takes its present width from the main window's list, where it may
                // differ from the stored one. The bounds test covers a realpos with no header
                // there. Since column is a reference, the width goes into ListColumns itself; a
                // column not shown keeps its stored width.
                if (main && column.realpos >= 1 && column.realpos <= main->activeTracks.ColumnHeaders.Count())
                    column.colwidth = RoundHalfEven(main->activeTracks.ColumnHeaders(column.realpos).Width());
            }
            colWidths[static_cast<size_t>(c)] = static_cast<int16_t>(column.colwidth);
        }
    // Rows count from 1, so an empty list has no row 1 to select.
    if (listCols.ListItems.Count() > 0) {
        listCols.ListItems(1).Selected(true);
        listCols.SelectedItem(&listCols.ListItems(1));
    }
    txtColWidth.Text(std::to_string(colWidths[1]));
}

void frmOptionsForm::tbsOptions_Click()
{
    const forms::Tab* selected = tbsOptions.SelectedItem();
    if (!selected)
        return;
    // Tabs count from 1 and pages from 0, so tab 3 shows PicOptions(2). Pages out of sight are
    // also disabled, which keeps the keyboard focus from moving to controls the user cannot see.
    for (int i = 0; i < tbsOptions.TabCount(); ++i) {
        const bool shown = i + 1 == selected->Index();
        PicOptions(i).Left(shown ? kPageLeft : kPageOutOfSight);
        PicOptions(i).Enabled(shown);
    }
}

void frmOptionsForm::Form_KeyDown(int& KeyCode, int Shift)
{
    if (KeyCode != kKeyTab || Shift != kShiftCtrlOnly)
        return;
    const forms::Tab* selected = tbsOptions.SelectedItem();
    // Goes round: from the last tab, or with none selected, the next one is tab 1.
    const int next = selected && selected->Index() < tbsOptions.TabCount() ? selected->Index() + 1 : 1;
    tbsOptions.SelectedItem(tbsOptions.Tabs(next));
}

// Being modal, the call returns only when the dialog has closed.
void ShowOptions() { frmOptions->Show(forms::vbModal, MainWindow()); }

} // namespace mapwright
