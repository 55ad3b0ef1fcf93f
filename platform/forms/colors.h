#pragma once
// Colours stay the runtime's values: 0x00BBGGRR, or 0x80000000 | index for a system colour
// (the system's palette entry of that index, resolved through Qt's palette).
#include <QColor>
#include <cstdint>

namespace forms {

enum SystemColor : uint32_t {
    vbScrollBars = 0x80000000,
    vbDesktop = 0x80000001,
    vbActiveTitleBar = 0x80000002,
    vbMenuBar = 0x80000004,
    vbWindowBackground = 0x80000005,
    vbMenuText = 0x80000007,
    vbWindowText = 0x80000008,
    vbHighlight = 0x8000000D,
    vbHighlightText = 0x8000000E,
    vbButtonFace = 0x8000000F,
    vbButtonShadow = 0x80000010,
    vbGrayText = 0x80000011,
    vbButtonText = 0x80000012,
    vb3DHighlight = 0x80000014,
    vbInfoText = 0x80000017,
    vbInfoBackground = 0x80000018,
};

inline bool IsSystemColor(uint32_t color) { return (color & 0x80000000u) != 0; }
// The colour a value stands for; a system colour is looked up in the application palette.
QColor ToQColor(uint32_t color);
// 0x00BBGGRR of a Qt colour.
uint32_t FromQColor(const QColor& color);
// RGB(r, g, b) as the runtime builds it.
inline uint32_t RGB(int r, int g, int b)
{
    return static_cast<uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

} // namespace forms
