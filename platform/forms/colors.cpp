/*
 * Converts between QColor and colour numbers, which hold either 0x00BBGGRR or a system colour
 * whose low byte picks a palette role.
 */
#include "platform/forms/colors.h"

#include <QApplication>
#include <QPalette>

namespace forms {
namespace {

QPalette::ColorRole roleOf(uint32_t index)
{
    switch (index) {
    case 4:
    case 5: return QPalette::Base; // menu, window background
    case 7:
    case 8:
    case 18: return QPalette::Text; // menu, window and button text
    case 9:
    case 14: return QPalette::HighlightedText;
    case 2:
    case 13: return QPalette::Highlight;
    case 16:
    case 21: return QPalette::Dark;
    case 17: return QPalette::PlaceholderText;
    case 20:
    case 22: return QPalette::Light;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Button; // button face and the frame colours
    }
}

} // namespace

QColor ToQColor(uint32_t color)
{
    // The palette is asked at each call, so a changed palette shows at the next conversion.
    if (IsSystemColor(color))
        return QApplication::palette().color(roleOf(color & 0xFF));
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

uint32_t FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

} // namespace forms
