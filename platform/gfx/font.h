#pragma once
// Fonts through FreeType: made by face name, height and weight (the Windows faces the engine
// names map to DejaVu), glyphs rendered once and cached as small textures, text laid out in lines
// split at "\n" and drawn through a sprite batch, measured without drawing. A font (and its glyph
// cache) is used by one thread at a time, as the engine draws under its scene lock.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gfx/sprite.h"

namespace gfx {

// Text-drawing flags with the D3DX/GDI values: horizontal and vertical placement in the
// rectangle, single line, no clipping, and rectangle calculation without drawing.
enum TextFormat : uint32_t {
    TextTop = 0x0,
    TextLeft = 0x0,
    TextCenter = 0x1,
    TextRight = 0x2,
    TextVCenter = 0x4,
    TextBottom = 0x8,
    TextSingleLine = 0x20,
    TextNoClip = 0x100,
    TextCalcRect = 0x400,
};

struct FontDesc {
    // Positive: cell height in pixels (ascent + descent); negative: character (em) height.
    int height = 16;
    int weight = 400; // 700 bold; 600 and above take the bold face
    bool italic = false;
    std::string faceName = "Arial";
};

// The DejaVu file standing in for a face name, weight and slant.
std::string fontFileFor(std::string_view faceName, int weight, bool italic);
// Where the DejaVu files are looked for (fonts-dejavu-core).
inline constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu";

class Font {
public:
    // E_FAIL when the face file cannot be opened.
    static HResult create(DevicePtr device, const FontDesc& desc, std::shared_ptr<Font>& out);
    ~Font();

    const FontDesc& desc() const { return desc_; }
    int lineHeight() const { return lineHeight_; }
    int ascent() const { return ascent_; }

    // Width and height of one line of text (no line breaks), as GDI's text extent gives them.
    Point textExtent(std::string_view line);
    // Draws text into rect (see TextFormat) through the sprite, which must be begun; with a null
    // sprite the font draws at once with its own. With TextCalcRect nothing is drawn and rect's
    // right and bottom (left for TextRight, both sides for TextCenter) are fitted to the text.
    // Returns the height of the text; 0 for empty text.
    int drawText(Sprite* sprite, std::string_view text, Rect& rect, uint32_t format, Color color);
    // Text straight onto a surface, outside any scene, as a GDI device context of the surface
    // would write it: top-left at (x, y), over an opaque background box when one is given.
    // Colours are 0x..RRGGBB; their alpha is ignored, the text is written opaque.
    HResult drawTextOnSurface(Surface& surface, int x, int y, std::string_view text, Color color,
        std::optional<Color> background = std::nullopt);

    HResult onLostDevice() { return D3D_OK; }
    HResult onResetDevice() { return D3D_OK; }

private:
    struct Glyph {
        std::shared_ptr<const Texture> texture; // null for blank glyphs
        int left = 0, top = 0, advance = 0;
    };
    struct Face;
    // The glyphs point into glyphs_, whose entries stay where they are for the font's life.
    struct LaidLine {
        std::vector<const Glyph*> glyphs;
        int width;
    };

    Font(DevicePtr device, const FontDesc& desc);
    const Glyph& glyph(char32_t code);
    // Valid until the next call. A label is drawn several times over (measured, shadows, the
    // text), so the last text's lines are kept and handed out again.
    const std::vector<LaidLine>& layout(std::string_view text, bool singleLine);
    int lineWidth(const std::u32string& line);
    // Calls place(glyph, x, y) for each visible glyph of the lines placed in rect.
    template <typename Place>
    void placeGlyphs(const std::vector<LaidLine>& lines, const Rect& rect, uint32_t format, Place place);

    DevicePtr device_;
    FontDesc desc_;
    std::unique_ptr<Face> face_;
    int lineHeight_ = 0, ascent_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::vector<LaidLine> laid_; // of laidText_
    std::string laidText_;
    bool laidSingleLine_ = false, laidValid_ = false;
    SpritePtr ownSprite_;
};

using FontPtr = std::shared_ptr<Font>;

// UTF-8 to code points; a byte that does not start a valid sequence stands for itself
// (Latin-1), so texts that escaped transcoding still show.
std::u32string decodeUtf8(std::string_view text);

} // namespace gfx
