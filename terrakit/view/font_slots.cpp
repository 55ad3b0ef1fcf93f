/*
 * Keeps what each font slot was asked for apart from the font object made from it, so that the
 * fonts can be made again on another device. createFontSlot records the request and calls
 * makeFont; recreateFontSlots runs makeFont over the recorded slots.
 */
#include "terrakit/view/font_slots.h"

#include <array>

#include "terrakit/core/log.h"
#include "terrakit/tiles/map_settings.h"
#include "terrakit/view/map_device.h"

namespace terrakit {

namespace {

// The screen's pixels per inch: font sizes in points become pixels through it.
constexpr int kLogPixelsY = 96;
constexpr size_t kPlaceSearchKeyLength = 35;

struct SlotDesc {
    std::string face;
    int sizePoints = 0;
    bool bold = false, italic = false;
};

std::array<SlotDesc, kFontSlots> slotDescs;

void makeFont(int index)
{
    const SlotDesc& desc = slotDescs[static_cast<size_t>(index)];
    gfx::FontDesc font;
    // 96 pixels to 72 points, cut to a whole pixel: 9 points give 12, 10 give 13.
    font.height = desc.sizePoints * kLogPixelsY / 72;
    font.weight = desc.bold ? 700 : 400;
    font.italic = desc.italic;
    font.faceName = desc.face;
    dx.labelFonts[static_cast<size_t>(index)].reset();
    if (!dx.d3dDevice)
        return;
    logDxResult("graphics", __LINE__, gfx::Font::create(dx.d3dDevice, font, dx.labelFonts[static_cast<size_t>(index)]));
}

} // namespace

int createFontSlot(int index, const std::string& face, int sizePoints, bool bold, bool italic, uint32_t colour)
{
    // Tested before the range check, which would turn this negative index away.
    if (index == kPlaceSearchKeySlot) {
        mapSettings.placeSearchKey = face.substr(0, kPlaceSearchKeyLength);
        return 0;
    }
    if (index < 0 || index >= kFontSlots)
        return 0;
    slotDescs[static_cast<size_t>(index)] = {face, sizePoints, bold, italic};
    makeFont(index);
    dx.fontColors[static_cast<size_t>(index)] = colour;
    return 0;
}

void recreateFontSlots()
{
    // A slot whose face is empty, as in one never filled, is skipped.
    for (int index = 0; index < kFontSlots; ++index)
        if (!slotDescs[static_cast<size_t>(index)].face.empty())
            makeFont(index);
}

} // namespace terrakit
