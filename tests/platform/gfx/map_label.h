#pragma once
// A map label as the overlay draws it: measured, a boxed background of two wide lines, shadow
// copies of the text at the given offsets, and the text. Shared by the frame fingerprint test
// and the graphics benchmark, so that both draw the same label.
#include <span>
#include <string>

#include "platform/gfx/font.h"
#include "platform/gfx/line.h"
#include "platform/gfx/sprite.h"

namespace gfx::test {

inline void drawMapLabel(
    Font& font, Sprite& sprite, Line& line, const std::string& text, Rect r, std::span<const Point> shadowOffsets)
{
    font.drawText(nullptr, text, r, TextCalcRect, 0);
    Vec2 bar[2] = {{r.left - 4.0f, (r.top + r.bottom) / 2.0f}, {r.right + 4.0f, (r.top + r.bottom) / 2.0f}};
    line.setWidth(static_cast<float>(r.height() + 2));
    line.draw(bar, 2, 0xFF000000);
    bar[0].x += 1;
    bar[1].x -= 1;
    line.setWidth(static_cast<float>(r.height() + 1));
    line.draw(bar, 2, 0xFFFFFFFF);
    for (const Point& o : shadowOffsets) {
        Rect shadow{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        font.drawText(&sprite, text, shadow, TextNoClip, 0xAFCCCCCC);
    }
    font.drawText(&sprite, text, r, TextNoClip, 0xFF1A1A1A);
}

} // namespace gfx::test
