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
bool colorFormatKnown = false;

void makeFont(int index)
{
    const SlotDesc& desc = slotDescs[static_cast<size_t>(index)];
    gfx::FontDesc font;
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
    for (int index = 0; index < kFontSlots; ++index)
        if (!slotDescs[static_cast<size_t>(index)].face.empty())
            makeFont(index);
}

void setColorFormat(int /*displayFormat*/, bool /*convertible*/)
{
    // The device holds every colour surface as 32-bit 0xAARRGGBB: one layout whatever the display.
    logPrintf("Color Info : Sizes : R=%d, G=%d, B=%d\n", 8, 8, 8);
    logPrintf("Color Info : Shifts : R=%d, G=%d, B=%d\n", 16, 8, 0);
    colorFormatKnown = true;
}

uint32_t toDeviceColor(uint32_t colour)
{
    if (!colorFormatKnown)
        return 0;
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return r << 16 | g << 8 | b | (colour & 0xFF000000u);
}

} // namespace terrakit
