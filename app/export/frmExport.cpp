/*
 * Drives the window that sets up an export of the map view, up to the point where the Export
 * button reads its boxes. Loading fills the lists and takes the view's size; later view changes
 * arrive through viewResized, checkExportTiles and checkFor3D. The two size boxes feed each other
 * through keepProportion, and lockset marks text the code writes itself. A tiled KMZ turns the
 * ordinary picture options off and shows a map count obtained from the control. The progress and
 * status handlers let input through during an export, so other handlers here can run inside it.
 */
#include "app/export/frmExport.h"

#include <array>
#include <cmath>

#include "app/export/export_sides.h"
#include "app/export/export_view_call.h"
#include "app/files/tile_set_combo.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/builtin_tables.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Rows stand in the order of the sizecombo entries, because sizecombo_Click uses the list index to
// find its row. The zeros of the first row are never written to the boxes.
struct SizePreset {
    const char* caption;
    int width;
    int height;
};
// The first entry, "Current", stands for the view's own size.
constexpr std::array<SizePreset, 8> kSizePresets{
    {{"Current", 0, 0}, {"256x256", 256, 256}, {"800x600", 800, 600}, {"1024x768", 1024, 768},
        {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200}, {"2500x1875", 2500, 1875}, {"4000x3000", 4000, 3000}}};

// The position of an entry is the grid setting itself: Form_Load selects the entry at GridSetting
// and runExport sends the chosen index to the control. Reordering the list would change what a
// stored setting means.
constexpr std::array<const char*, 7> kGridChoices{
    "Off", "AUTO grid spacing", "5000m spacing", "1000m spacing", "100m spacing", "50m spacing", "25m spacing"};

// Tile-set families a tiled KMZ cannot be made of, and the family entry itself.
constexpr std::array<const char*, 4> kUntiledFamilies{"Topo", "Aerial", "Urban", "TIGER"};
constexpr const char* kComboEntry = "Combo";
// A stored choice among the built-in sets up to this one is found again by its name; any other
// opens the list on its second entry.
constexpr int32_t kLastRefoundTileSet = 37;

constexpr const char* kTileCountCaption = "Number of 1000x1000 maps = ";

// Rounds to the nearest pixel, so 9600 twips at 15 twips per pixel give 640. The result has to fit
// in 16 bits.
int16_t pixelsOf(float twips, double twipsPerPixel)
{
    return static_cast<int16_t>(std::nearbyint(twips / twipsPerPixel));
}

std::string wholeText(double value) { return forms::Format(value, "0"); }

} // namespace

// Gives 0 while there is no map control; keepProportion takes a view side of 0 as having no
// proportion to keep.
int16_t ViewWidthPixels()
{
    forms::ControlHost* map = MapControl();
    return map ? pixelsOf(map->Width(), forms::Screen.TwipsPerPixelX()) : 0;
}

int16_t ViewHeightPixels()
{
    forms::ControlHost* map = MapControl();
    return map ? pixelsOf(map->Height(), forms::Screen.TwipsPerPixelY()) : 0;
}

frmExportForm::frmExportForm() : Form("frmExport")
{
    Caption("Export Current View");
    BorderStyle(forms::vbFixedSingle);
    MinButton(false);
    Label1.Caption("Width:");
    Label2.Caption("pixels");
    Label3.Caption("Height:");
    Label4.Caption("pixels");
    chkLock.Caption("Constrain Proportions");
    Label5.Caption("Presets:");
    Label6.Caption("Tileset Preference:");
    Option1.Caption("Use current");
    Option2.Caption("Shrink lower maps");
    chkWorld.Caption("Include worldfile (.jgw or .bpw file)");
    profileCheck.Caption("Include profile (of currently profiled track)");
    logocheck.Caption("Include Mapwright logo");
    scalecheck.Caption("Scale fonts/icons/lines to export size");
    chkKMZ.Caption("Export KMZ to Garmin GPS");
    Label8.Caption("Draw order:");
    draworderbox.Text("50");
    Frame1.BorderStyle(0);
    chkExportTileSet.Caption("Tiled KMZ for specific map type:");
    Label7.Caption("UTM Grid:");
    OKButton.Caption("Export");
    CancelButton.Caption("Cancel");
    CancelButton.Cancel(true);
    cmdExplore.Caption("Open containing folder (last export)");
    // Locked against typing only; showStatus still writes the text.
    exportStatus.Locked(true);
    ProgressBar1.Min(0);
    ProgressBar1.Max(100);
    Option1.Value(true);

    boxWidth.Change = [this] { boxWidth_Change(); };
    boxHeight.Change = [this] { boxHeight_Change(); };
    sizecombo.Click = [this] { sizecombo_Click(); };
    chkKMZ.Click = [this] { chkKMZ_Click(); };
    chkExportTileSet.Click = [this] { chkExportTileSet_Click(); };
    cmbExportTile.Click = [this] { checkExportTiles(); };
    cmbExportTile.Change = [this] { checkExportTiles(); };
    OKButton.Click = [this] { OKButton_Click(); };
    CancelButton.Click = [this] { CancelButton_Click(); };
    cmdExplore.Click = [this] { cmdExplore_Click(); };
}

void frmExportForm::placeControls()
{
    Move(Left(), Top(), 6600, 6720);
    Label1.Move(240, 240, 720, 285);
    boxWidth.Move(1020, 200, 1000, 315);
    Label2.Move(2100, 240, 600, 285);
    Label3.Move(240, 640, 720, 285);
    boxHeight.Move(1020, 600, 1000, 315);
    Label4.Move(2100, 640, 600, 285);
    chkLock.Move(3000, 240, 3300, 285);
    Label5.Move(3000, 640, 900, 285);
    sizecombo.Move(3900, 600, 1600, 315);
    Label6.Move(240, 1080, 2000, 285);
    Option1.Move(2300, 1060, 1500, 285);
    Option2.Move(3900, 1060, 2200, 285);
    chkWorld.Move(240, 1460, 5800, 285);
    profileCheck.Move(240, 1780, 5800, 285);
    logocheck.Move(240, 2100, 5800, 285);
    scalecheck.Move(240, 2420, 5800, 285);
    Label7.Move(240, 2800, 1000, 285);
    gridcombo.Move(1300, 2760, 2400, 315);
    chkKMZ.Move(240, 3240, 5800, 285);
    Frame1.Move(480, 3560, 5800, 700);
    // Label8, draworderbox and numTilesLabel are children of Frame1, so their positions count from
    // its corner: 0, 40 here lies at 480, 3600 in the window.
    Label8.Move(0, 40, 1300, 285);
    draworderbox.Move(1400, 0, 700, 315);
    numTilesLabel.Move(0, 380, 5000, 285);
    chkExportTileSet.Move(480, 4300, 3500, 285);
    cmbExportTile.Move(4000, 4260, 2240, 315);
    ProgressBar1.Move(240, 4800, 6000, 300);
    exportStatus.Move(240, 5180, 6000, 315);
    cmdExplore.Move(240, 5680, 3400, 375);
    OKButton.Move(3800, 5680, 1160, 375);
    CancelButton.Move(5080, 5680, 1160, 375);
}

void frmExportForm::Form_Load()
{
    placeControls();
    for (const SizePreset& preset : kSizePresets)
        sizecombo.AddItem(preset.caption);
    for (const char* grid : kGridChoices)
        gridcombo.AddItem(grid);
    // A stored setting that the list refuses must not stop the window from loading. If no entry
    // ends up selected, runExport finds a negative index and leaves the grid as it is.
    forms::IgnoreErrors([&] { gridcombo.ListIndex(GridSetting); });
    // sizecombo_Click unticks chkLock, so the preset is chosen before the lock is ticked below.
    sizecombo.ListIndex(0);

    origWidth = ViewWidthPixels();
    origheight = ViewHeightPixels();
    draworderbox.Text(std::to_string(KMZdraworder));
    lockset = true;
    boxWidth.Text(std::to_string(origWidth));
    // Raised again for the second box, because the Change handler of the first one lowers the flag
    // when it sees it.
    lockset = true;
    boxHeight.Text(std::to_string(origheight));
    customMapsDir.clear();
    chkLock.Value(forms::vbChecked);
    // Lowered by hand in case a write raised no Change; a flag left up would swallow the user's
    // next edit.
    lockset = false;

    fillTileSetList();
    Label8.Enabled(false);
    draworderbox.Enabled(false);
    chkExportTileSet.Enabled(false);
    cmbExportTile.Enabled(false);
    numTilesLabel.Enabled(false);
    cmdExplore.Enabled(false);
    checkFor3D();
}

void frmExportForm::Form_Activate() { checkFor3D(); }

void frmExportForm::fillTileSetList()
{
    frmMainForm* main = MainWindow();
    if (!main)
        return;
    // Every level has an entry, unless the 3-D view names only the families.
    const TileSetNaming naming = main->viewSwitchOn(kToggle3d) ? TileSetNaming::Families : TileSetNaming::Levels;
    FillTileSetCombo(*this, cmbExportTile, naming, false);
    // Runs from the end, so that removing an entry does not shift those still to be looked at.
    for (int i = cmbExportTile.ListCount() - 1; i >= 0; --i) {
        const std::string name = cmbExportTile.List(i);
        bool untiled = name == kComboEntry;
        // Matches the start of the name, so an entry that only begins with Topo goes as well,
        // while Combo has to match in full.
        for (const char* family : kUntiledFamilies)
            untiled = untiled || name.rfind(family, 0) == 0;
        if (untiled)
            cmbExportTile.RemoveItem(i);
    }
    if (cmbExportTile.ListCount() < 2) {
        // Too few sets to choose the second: the first, or none.
        forms::IgnoreErrors([&] { cmbExportTile.ListIndex(cmbExportTile.ListCount() - 1); });
        return;
    }
    // The second entry exists, since shorter lists have returned above. It stays chosen when the
    // stored set's name is not in the list, for instance because its family was removed.
    int chosen = 1;
    // The lower bound comes before the cast to size_t, which would turn a negative id into a huge
    // index; the size test keeps the lookup inside the name table.
    if (KMZtileset >= 0 && KMZtileset <= kLastRefoundTileSet &&
        KMZtileset < static_cast<int32_t>(TileSetNames.size())) {
        const std::string& wanted = TileSetNames[static_cast<size_t>(KMZtileset)];
        for (int i = 0; i < cmbExportTile.ListCount(); ++i)
            if (cmbExportTile.List(i) == wanted)
                chosen = i;
    }
    cmbExportTile.ListIndex(chosen);
}

void frmExportForm::boxWidth_Change() { keepProportion(boxWidth, origWidth, boxHeight, origheight); }

void frmExportForm::boxHeight_Change() { keepProportion(boxHeight, origheight, boxWidth, origWidth); }

// With the proportion kept, the partner box takes the whole part of the typed side in the view's
// proportion, only while the typed side is one the export takes: for any other the partner keeps
// what it holds (a side past every picture would have no whole part worth showing).
void frmExportForm::keepProportion(
    forms::TextBox& typedBox, int16_t typedView, forms::TextBox& partner, int16_t partnerView)
{
    // A view side of 0 would be a division by zero below. A raised lockset means the code wrote
    // this text itself; it is used up here, so it covers one Change only.
    if (typedView == 0 || !forms::IsNumeric(typedBox.Text()) || lockset) {
        lockset = false;
        return;
    }
    const double typed = forms::Val(typedBox.Text());
    if (chkLock.Value() != forms::vbChecked || !ExportSideTaken(typed))
        return;
    // Writing the partner raises its own Change, which would write back into the box being typed
    // in. In a 1000 by 750 view, a typed 333 gives 249 (from 249.75), and 249 would come back as
    // 332.
    lockset = true;
    partner.Text(wholeText(std::floor(typed * partnerView / typedView)));
    lockset = false;
}

void frmExportForm::sizecombo_Click()
{
    // The lock goes off before the boxes are written. With it on in a 1000 by 700 view, the
    // 800x600 preset would end as 857 by 600, since the height written last would recompute the
    // width.
    chkLock.Value(forms::vbUnchecked);
    const int index = sizecombo.ListIndex();
    if (index < 0 || index >= static_cast<int>(kSizePresets.size()))
        return;
    const SizePreset& preset = kSizePresets[static_cast<size_t>(index)];
    const int width = index == 0 ? ViewWidthPixels() : preset.width;
    const int height = index == 0 ? ViewHeightPixels() : preset.height;
    boxWidth.Text(std::to_string(width));
    boxHeight.Text(std::to_string(height));
}

// scalecheck and gridcombo are not in the list, so they stay usable for a tiled KMZ.
void frmExportForm::setRegularExportControls(bool enabled)
{
    for (forms::Control* control : std::initializer_list<forms::Control*>{
             &boxWidth, &boxHeight, &chkLock, &sizecombo, &Option1, &Option2, &chkWorld, &profileCheck, &logocheck})
        control->Enabled(enabled);
}

// Unticking gives the ordinary options back but leaves chkExportTileSet ticked, so ticking again
// returns to the tiled state. tiledKmz needs both ticks, so the leftover one has no effect
// meanwhile.
void frmExportForm::chkKMZ_Click()
{
    const bool kmz = chkKMZ.Value() == forms::vbChecked;
    if (kmz) {
        if (chkExportTileSet.Value() == forms::vbChecked) {
            setRegularExportControls(false);
            cmbExportTile.Enabled(true);
        }
    } else {
        setRegularExportControls(true);
        cmbExportTile.Enabled(false);
    }
    Label8.Enabled(kmz);
    draworderbox.Enabled(kmz);
    chkExportTileSet.Enabled(kmz);
    numTilesLabel.Enabled(kmz);
}

void frmExportForm::chkExportTileSet_Click()
{
    const bool tiled = chkExportTileSet.Value() == forms::vbChecked;
    setRegularExportControls(!tiled);
    cmbExportTile.Enabled(tiled);
    numTilesLabel.Enabled(tiled);
    if (tiled)
        checkExportTiles();
}

// Without a main window the answer is -1, which checkExportTiles takes as nothing to count.
int16_t frmExportForm::exportTileSetId()
{
    frmMainForm* main = MainWindow();
    return main ? static_cast<int16_t>(TileSetIdOfName(cmbExportTile.Text())) : int16_t{-1};
}

int32_t frmExportForm::tileCount(int16_t tileSet) { return CountTiledExportMaps(tileSet); }

void frmExportForm::checkExportTiles()
{
    // The count is itself an exportView call. A view change can be handled during an export
    // through the DoEvents in showProgress, and without the exporting_ test it would send a second
    // call into the running one.
    if (chkExportTileSet.Value() != forms::vbChecked || exporting_)
        return;
    const int16_t tileSet = exportTileSetId();
    // A name the main window does not know (a family listed in the 3-D view) has nothing to count.
    if (tileSet < 0) {
        numTilesLabel.Caption(std::string(kTileCountCaption) + "0");
        return;
    }
    numTilesLabel.Caption(kTileCountCaption + std::to_string(tileCount(tileSet)));
}

// Without a main window the view is treated as 2-D.
void frmExportForm::checkFor3D()
{
    const frmMainForm* main = MainWindow();
    const bool threeD = main && main->viewSwitchOn(kToggle3d);
    if (threeD) {
        chkKMZ.Value(forms::vbUnchecked);
        // Called directly so that the dependent controls follow even if the tick did not change.
        // It enables chkWorld again, which is why that box is turned off only afterwards.
        chkKMZ_Click();
        chkKMZ.Enabled(false);
        chkWorld.Value(forms::vbUnchecked);
        chkWorld.Enabled(false);
        return;
    }
    for (forms::Control* control : std::initializer_list<forms::Control*>{
             &sizecombo, &Option2, &boxWidth, &boxHeight, &chkWorld, &profileCheck, &gridcombo, &chkKMZ})
        control->Enabled(true);
    // Has to follow the loop, which enables the size boxes unconditionally; with both KMZ boxes
    // ticked, this turns them off again.
    chkKMZ_Click();
}

// The new size becomes the base of the proportion in any case. The boxes follow only while the
// lock is ticked, which replaces a size typed there; with the lock off, the typed size stays.
void frmExportForm::viewResized(int16_t width, int16_t height)
{
    origWidth = width;
    origheight = height;
    if (chkLock.Value() == forms::vbChecked) {
        lockset = true;
        boxWidth.Text(std::to_string(width));
        lockset = true;
        boxHeight.Text(std::to_string(height));
        lockset = false;
    }
}

void frmExportForm::showProgress(int progress)
{
    ProgressBar1.Enabled(true);
    // A value outside 0 to 100 leaves the bar where it was.
    if (progress >= 0 && progress <= 100)
        ProgressBar1.Value(static_cast<float>(progress));
    Refresh();
    // Lets a click on Cancel through while exportView is still running. That click unloads the
    // window, so no control is touched after this call.
    forms::DoEvents();
}

void frmExportForm::showStatus(const std::string& status)
{
    exportStatus.Text(status);
    Refresh();
    forms::DoEvents();
}

void frmExportForm::CancelButton_Click()
{
    // Sent whether or not an export is running. An error from it is ignored so that the window
    // still closes; runExport then checks that the window is loaded before it enables the button
    // again.
    forms::IgnoreErrors([] { CancelViewExport(); });
    forms::Unload(*this);
}

void frmExportForm::cmdExplore_Click()
{
    // The name is stored as soon as the save dialog is answered, so this opens the chosen folder
    // even if the export itself failed.
    if (!lastExportFile.empty())
        forms::RevealInFolder(lastExportFile);
}

void mnuExport_Click()
{
    // Read before the window is fetched below. A window already showing keeps the size typed in
    // it.
    const bool wasVisible = forms::IsFormLoaded(frmExport) && frmExport->Visible();
    frmExportForm& window = *frmExport;
    if (!wasVisible) {
        // Both sides are stored before the boxes are written, because the Change handlers compute
        // with them. With the lock ticked, the full width then yields exactly the full height.
        window.origWidth = ViewWidthPixels();
        window.origheight = ViewHeightPixels();
        window.boxWidth.Text(std::to_string(window.origWidth));
        window.boxHeight.Text(std::to_string(window.origheight));
    }
    window.Show(forms::vbModeless, MainWindow());
    window.ZOrder(0);
}

} // namespace mapwright
