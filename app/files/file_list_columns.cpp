// The loaded-file list built whole from the column table and the loaded files: at start-up and
// whenever the user changes the columns or the unit system.
#include <QFontMetrics>

#include "app/files/files_pane.h"
#include "app/shell/app_records.h"
#include "app/shell/list_columns.h"
#include "app/text/list_column_fit.h"

namespace mapwright {

namespace {

// Room around a column header's caption (the sort mark and the separator), in pixels.
constexpr int kHeaderCaptionPaddingPixels = 18;

} // namespace

float FilesPaneForm::shownColumnWidth(int id)
{
    const int caption =
        QFontMetrics(activeTracks.widget()->font()).horizontalAdvance(QString::fromStdString(ListColumns[id].Caption));
    const double twipsPerPixel = forms::Screen.TwipsPerPixelX();
    return ListColumnWidthToShow(id, static_cast<float>((caption + kHeaderCaptionPaddingPixels) * twipsPerPixel));
}

void FilesPaneForm::showValueCell(forms::ListItem& row, int id, const std::string& text)
{
    const ListColumn& c = ListColumns[id];
    row.SubItems(c.realpos - 1, text);
    WidenColumnToText(activeTracks, c.realpos, text);
}

void FilesPaneForm::RebuildFileList()
{
    forms::ErrorTrap trap("modMain", "RebuildFileList");
    trap([&] { activeTracks.ListItems.Clear(); });
    trap([&] { activeTracks.ColumnHeaders.Clear(); });
    for (int position = 1; position <= kListColumnCount; ++position)
        for (int id = 1; id <= kListColumnCount; ++id)
            if (ListColumns[id].show && ListColumns[id].realpos == position)
                trap([&] {
                    activeTracks.ColumnHeaders.Add(
                        0, "c" + std::to_string(id), ListColumns[id].Caption, shownColumnWidth(id));
                });
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
        const LayerRecord& layer = Layers[static_cast<size_t>(i)];
        trap([&] { activeTracks.ListItems.Add(0, layer.Path, layer.Name); });
        updateRow(static_cast<int16_t>(i));
    }
}

} // namespace mapwright
