// The Export button: checks the typed values, asks for the file and makes the one exportView call.
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/port/safe_file.h"

#include "app/export/export_sides.h"
#include "app/export/export_view_call.h"
#include "app/export/frmExport.h"
#include "app/files/file_question.h"
#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"
#include "app/text/text_style.h"

namespace mapwright {
namespace {

constexpr const char* kExportKmzFilter = "KMZ overlay (*.kmz)|*.kmz";
constexpr const char* kExportPictureFilter =
    "Jpeg (*.jpg)|*.jpg|PNG File (*.png)|*.png|Bitmap (*.bmp)|*.bmp|KMZ overlay (*.kmz)|*.kmz";
// Ask before overwriting, ask before creating.
constexpr long kExportSaveFlags = 8194;
// The file kinds the control writes; a name ending otherwise gets the chosen filter's extension.
constexpr std::array<const char*, 5> kExportSuffixes{"jpg", "jpeg", "png", "bmp", "kmz"};
constexpr int kExportTileCountWarning = 100;
// The draw orders the settings keep.
constexpr double kLowestDrawOrder = std::numeric_limits<int16_t>::min();
constexpr double kHighestDrawOrder = std::numeric_limits<int16_t>::max();

bool within(double typed, double low, double high)
{
    const double sent = SentExportValue(typed);
    return sent >= low && sent <= high;
}

std::string whole(double value) { return std::to_string(static_cast<long>(value)); }

bool hasExportSuffix(const std::string& path)
{
    const std::string suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
    return std::find(kExportSuffixes.begin(), kExportSuffixes.end(), suffix) != kExportSuffixes.end();
}

// The first extension of the chosen filter entry ("*.png" gives ".png").
std::string filterExtension(const std::string& filter, int index)
{
    const std::vector<forms::FileFilter> filters = forms::ParseFilter(filter);
    if (index < 1 || index > static_cast<int>(filters.size()))
        return {};
    return forms::DefaultExtensionOf(filters[static_cast<size_t>(index - 1)].patterns);
}

// The shown profile's chart at about the export width; null while no profile shows.
QImage shownProfileChart(int exportWidthPixels)
{
    const frmMainForm* main = MainWindow();
    return main ? main->handOffs().profileChartPicture(exportWidthPixels) : QImage();
}

// The control takes the chart from the clipboard and appends it below the map.
void putChartOnClipboard(const QImage& chart)
{
    forms::Clipboard.Clear();
    forms::Clipboard.SetData(chart);
}

} // namespace

bool frmExportForm::tiledKmz() const
{
    return chkKMZ.Value() == forms::vbChecked && chkExportTileSet.Value() == forms::vbChecked;
}

bool frmExportForm::chooseExportFile()
{
    const bool kmz = chkKMZ.Value() == forms::vbChecked;
    // A KMZ goes where the receiver keeps its custom maps, when one is attached.
    if (kmz) {
        customMapsDir.clear();
        forms::IgnoreErrors([&] { customMapsDir = CustomMapsFolder(); });
    }
    const std::string filter = kmz ? kExportKmzFilter : kExportPictureFilter;
    const std::optional<ChosenFile> chosen = AskForFile({.kind = FileQuestion::Kind::Save,
        .fileName = "Export",
        .filter = filter,
        .flags = kExportSaveFlags,
        .initDir = kmz ? customMapsDir : std::string(),
        .title = "Save current map view to..."});
    if (!chosen)
        return false;
    lastExportFile =
        hasExportSuffix(chosen->name) ? chosen->name : chosen->name + filterExtension(filter, chosen->filterIndex);
    cmdExplore.Enabled(true);
    ZOrder(0);
    return true;
}

std::optional<frmExportForm::TypedExport> frmExportForm::checkedInput()
{
    if (!forms::IsNumeric(draworderbox.Text())) {
        forms::MsgBox("Draw Order must be numeric!");
        return std::nullopt;
    }
    const bool viewSizeByText = boxHeight.Text() == "Current";
    if (!viewSizeByText && (!forms::IsNumeric(boxWidth.Text()) || !forms::IsNumeric(boxHeight.Text()))) {
        forms::MsgBox("Height and Width must be numeric values.");
        return std::nullopt;
    }
    // Out of range values are refused before the file is asked for, naming the range.
    TypedExport typed;
    typed.drawOrder = forms::Val(draworderbox.Text());
    if (!within(typed.drawOrder, kLowestDrawOrder, kHighestDrawOrder)) {
        forms::MsgBox(
            "Draw Order must be a number from " + whole(kLowestDrawOrder) + " to " + whole(kHighestDrawOrder) + "!");
        return std::nullopt;
    }
    if (!viewSizeByText) {
        typed.width = forms::Val(boxWidth.Text());
        typed.height = forms::Val(boxHeight.Text());
        const bool sized = !tiledKmz();
        if (sized && !(ExportSideTaken(typed.width) && ExportSideTaken(typed.height))) {
            forms::MsgBox("Height and Width must be from " + whole(kSmallestExportSide) + " to " +
                whole(kLargestExportSide) + " pixels.");
            return std::nullopt;
        }
        if (typed.width == origWidth && typed.height == origheight)
            typed.width = typed.height = 0;
    }
    if (profileCheck.Value() == forms::vbChecked) {
        typed.chart = shownProfileChart(typed.width == 0 ? origWidth : static_cast<int>(SentExportValue(typed.width)));
        if (typed.chart.isNull()) {
            forms::MsgBox("Please select and profile a track to include with the exported image first.");
            return std::nullopt;
        }
    }
    return typed;
}

void frmExportForm::OKButton_Click()
{
    // A second export must not start inside the first, whose progress lets input through.
    if (exporting_)
        return;
    const std::optional<TypedExport> typed = checkedInput();
    if (!typed)
        return;
    KMZdraworder = static_cast<int16_t>(SentExportValue(typed->drawOrder));

    int16_t tileSet = -1;
    if (tiledKmz()) {
        KMZtileset = exportTileSetId();
        if (tileCount(static_cast<int16_t>(KMZtileset)) > kExportTileCountWarning)
            forms::MsgBox("Warning: resulting map will be over 100 tiles (sized maximally at 1000x1000).  100 tiles is "
                          "the current maximum for Oregon/Dakota/Colorado units.");
        tileSet = static_cast<int16_t>(KMZtileset);
    }
    if (!chooseExportFile())
        return;
    if (!typed->chart.isNull())
        putChartOnClipboard(typed->chart);
    runExport(*typed, tileSet);
}

void frmExportForm::runExport(const TypedExport& typed, int16_t tileSet)
{
    const int grid = gridcombo.ListIndex();
    const bool ownGrid = grid >= 0 && grid != GridSetting;
    auto setGrid = [](int gridSetting) { SendCoordTypeWith(CoordinateType, gridSetting); };
    if (ownGrid)
        setGrid(grid);
    double status = -1;
    exporting_ = true;
    OKButton.Enabled(false);
    port::forgetLastSaveFailure();
    forms::IgnoreErrors([&] {
        status = ExportView({.file = lastExportFile,
            .width = static_cast<int32_t>(SentExportValue(typed.width)),
            .height = static_cast<int32_t>(SentExportValue(typed.height)),
            .worldFile = chkWorld.Value() == forms::vbChecked,
            .profile = profileCheck.Value() == forms::vbChecked,
            .tiles = Option1.Value() ? ExportTileLevel::AsShown : ExportTileLevel::ShrinkLowerLevels,
            .logo = logocheck.Value() == forms::vbChecked,
            .drawOrder = KMZdraworder,
            .tiledSet = tileSet,
            .scaledToSize = scalecheck.Value() == forms::vbChecked});
    });
    exporting_ = false;
    // A Cancel during the export unloaded the window; its controls are gone with it.
    if (forms::IsFormLoaded(this))
        OKButton.Enabled(true);
    if (ownGrid)
        forms::IgnoreErrors([&] { setGrid(GridSetting); });
    // A file the engine could not write it names itself, with the reason; an answer other than 0
    // is an export that broke off (a tiled KMZ that could not be written), said with the save's
    // reason when it gave one.
    if (status != 0)
        forms::MsgBox(port::writeFailureMessage(lastExportFile, port::lastSaveFailure()), forms::vbCritical);
}

} // namespace mapwright
