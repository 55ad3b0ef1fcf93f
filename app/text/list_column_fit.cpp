#include "app/text/list_column_fit.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTableView>

#include "platform/forms/app_screen.h"
#include "platform/forms/list_view.h"

namespace mapwright {
namespace {

// The room a cell takes beside its text: the style's margin on both sides and the grid line.
int cellPaddingPixels(const QTableView& view)
{
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return 2 * margin + 1;
}

} // namespace

void WidenColumnToText(forms::ListView& list, int column, const std::string& text)
{
    if (text.empty() || column < 1 || column > list.ColumnHeaders.Count())
        return;
    const QTableView* view = list.view();
    if (!view)
        return;
    const int pixels =
        QFontMetrics(view->font()).horizontalAdvance(QString::fromStdString(text)) + cellPaddingPixels(*view);
    const float needed = static_cast<float>(pixels * forms::Screen.TwipsPerPixelX());
    forms::ColumnHeader& header = list.ColumnHeaders(column);
    if (header.Width() < needed)
        header.Width(needed);
}

} // namespace mapwright
