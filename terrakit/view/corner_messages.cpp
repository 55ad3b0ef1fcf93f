/*
 * Draws text straight onto the back buffer: both public functions hand position, text and colours
 * to stamp, which does nothing without a font, a back buffer or any text.
 */
#include "terrakit/view/corner_messages.h"

#include "platform/gfx/font.h"

#include "terrakit/view/map_device.h"
#include "terrakit/view/master.h"

namespace terrakit {

namespace {

// The device context's own font: made once per device.
gfx::Font* stampFont()
{
    static gfx::FontPtr font;
    static const gfx::Device* madeFor = nullptr;
    // A font belongs to the device that made it, so a changed device pointer forces a new one. A
    // failed creation leaves font empty, and the next call tries again.
    if (!font || madeFor != dx.d3dDevice.get()) {
        font.reset();
        gfx::FontDesc desc;
        desc.height = 16;
        desc.faceName = "Arial";
        if (dx.d3dDevice && gfx::failed(gfx::Font::create(dx.d3dDevice, desc, font)))
            font.reset();
        madeFor = dx.d3dDevice.get();
    }
    return font.get();
}

void stamp(int x, int y, const std::string& text, gfx::Color colour, std::optional<gfx::Color> background)
{
    gfx::Font* font = stampFont();
    if (!font || !dx.backBuffer || text.empty())
        return;
    MW_DX_CHECK(font->drawTextOnSurface(*dx.backBuffer, x, y, text, colour, background));
}

} // namespace

void drawCornerMessage(const std::string& text) { stamp(5, 5, text, 0xFF000000u, std::nullopt); }

void drawProgressText() { stamp(0, 0, paintState.progressText, 0xFFFFFF00u, 0xFF000000u); }

} // namespace terrakit
