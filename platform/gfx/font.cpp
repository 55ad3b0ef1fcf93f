/*
 * Turns text into placed glyph images: FreeType opens and sizes the face, glyph() renders a
 * character when it is first asked for, layout() splits text into lines of glyph pointers, and
 * placeGlyphs() walks those lines and hands positions to a callback. Drawing through a sprite and
 * writing straight onto a surface share that path and differ in the callback. The lines point into
 * the glyph cache and are themselves kept for the last text, so a repeated string is neither
 * decoded nor measured again.
 */
#include "platform/gfx/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace gfx {

// Owns the two FreeType handles. Either may still be null when create() gives up halfway, which is
// why the destructor tests them separately.
struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        // The face goes before its library: FT_Done_FreeType also destroys the faces still open in
        // it, so the other order would release the face twice.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

Font::Font(DevicePtr device, const FontDesc& desc) : device_(std::move(device)), desc_(desc) { }
Font::~Font() = default;

HResult Font::create(DevicePtr device, const FontDesc& desc, std::shared_ptr<Font>& out)
{
    // Emptied first, so a caller that reuses its pointer holds null after a failure, not the
    // previous font.
    out.reset();
    if (!device || desc.height == 0)
        return D3DERR_INVALIDCALL;
    std::shared_ptr<Font> font(new Font(device, desc));
    font->face_ = std::make_unique<Face>();
    Face& f = *font->face_;
    if (FT_Init_FreeType(&f.library) != 0)
        return E_FAIL;
    std::string file = fontFileFor(desc.faceName, desc.weight, desc.italic);
    if (FT_New_Face(f.library, file.c_str(), 0, &f.face) != 0)
        return E_FAIL;
    // Sizes are in 1/64 pixel, so height 16 asks for a cell of 1024 and height -12 for an em of
    // 768. The width stays 0, which makes FreeType scale it with the height.
    FT_Size_RequestRec request{};
    // A positive height is the whole cell (ascender to descender), as Windows fonts are asked for.
    request.type = desc.height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = static_cast<FT_Long>(std::abs(desc.height)) * 64;
    if (FT_Request_Size(f.face, &request) != 0)
        return E_FAIL;
    const FT_Size_Metrics& m = f.face->size->metrics;
    // Adding 32 before the shift rounds 1/64 pixels to the nearest pixel. The descender is
    // negative below the baseline, hence the sign change: 950 and -200 give an ascent of 15 and a
    // line height of 15 + 3 = 18.
    font->ascent_ = static_cast<int>((m.ascender + 32) >> 6);
    font->lineHeight_ = font->ascent_ + static_cast<int>((-m.descender + 32) >> 6);
    if (HResult r = Sprite::create(device, font->ownSprite_); failed(r))
        return r;
    out = std::move(font);
    return D3D_OK;
}

const Font::Glyph& Font::glyph(char32_t code)
{
    auto found = glyphs_.find(code);
    if (found != glyphs_.end())
        return found->second;
    // A character that fails to load is cached as well, blank and with no advance, so it is not
    // tried again at each draw.
    Glyph g;
    FT_Face face = face_->face;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot slot = face->glyph;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        const FT_Bitmap& bm = slot->bitmap;
        // A space renders to an empty bitmap: it gets no texture, but keeps its advance.
        if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // White texels whose alpha is the coverage: the sprite's colour modulation tints them.
            auto texture = Texture::create(
                static_cast<int>(bm.width), static_cast<int>(bm.rows), 1, UsageNone, Format::A8R8G8B8, Pool::Managed);
            if (texture) {
                Surface& s = *texture->surfaceLevel(0);
                for (unsigned y = 0; y < bm.rows; ++y) {
                    // The pitch is signed and in bytes. Widening y to a signed type first keeps
                    // the product signed, where unsigned times a negative pitch would wrap.
                    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                    uint32_t* dst = s.row(static_cast<int>(y));
                    for (unsigned x = 0; x < bm.width; ++x)
                        dst[x] = static_cast<uint32_t>(src[x]) << 24 | 0x00FFFFFFu;
                }
                g.texture = std::move(texture);
            }
        }
    }
    // References to unordered_map elements survive later insertions, even a rehash. The laid lines
    // depend on that, so entries must not be erased while laid_ points at them.
    return glyphs_.emplace(code, std::move(g)).first->second;
}

// Sums the advances without kerning. Characters are looked up as they are, so a tab or line break
// is not replaced by a space as layout() does.
int Font::lineWidth(const std::u32string& line)
{
    int width = 0;
    for (char32_t c : line)
        width += glyph(c).advance;
    return width;
}

const std::vector<Font::LaidLine>& Font::layout(std::string_view text, bool singleLine)
{
    if (laidValid_ && singleLine == laidSingleLine_ && text == laidText_)
        return laid_;
    // Cleared until the rebuild is complete, so an exception on the way cannot leave half-built
    // lines to be handed out as a match for the old text.
    laidValid_ = false;
    laid_.clear();
    // One line exists from the start, so back() below is valid even for empty text. A trailing
    // break leaves an empty last line: "a\n" counts as two.
    laid_.push_back({{}, 0});
    for (char32_t c : decodeUtf8(text)) {
        if (c == U'\r')
            continue;
        if (c == U'\n' && !singleLine) {
            laid_.push_back({{}, 0});
            continue;
        }
        // A tab becomes one space, and so does a break in single-line mode: "ab\r\nc" is laid out
        // there as "ab c".
        const Glyph& g = glyph(c == U'\n' || c == U'\t' ? U' ' : c);
        laid_.back().glyphs.push_back(&g);
        laid_.back().width += g.advance;
    }
    laidText_.assign(text);
    laidSingleLine_ = singleLine;
    laidValid_ = true;
    return laid_;
}

Point Font::textExtent(std::string_view line) { return {lineWidth(decodeUtf8(line)), lineHeight_}; }

template <typename Place>
void Font::placeGlyphs(const std::vector<LaidLine>& lines, const Rect& rect, uint32_t format, Place place)
{
    int textHeight = static_cast<int>(lines.size()) * lineHeight_;
    int y = rect.top;
    // Bottom wins over centre when both flags are set. Two lines of 15 in a rectangle from 0 to 40
    // start at 10 with TextBottom and at 5 with TextVCenter; text taller than the rectangle starts
    // above its top.
    if (format & TextBottom)
        y = rect.bottom - textHeight;
    else if (format & TextVCenter)
        y = rect.top + (rect.height() - textHeight) / 2;
    for (const LaidLine& line : lines) {
        int x = rect.left;
        if (format & TextRight)
            x = rect.right - line.width;
        else if (format & TextCenter)
            x = rect.left + (rect.width() - line.width) / 2;
        for (const Glyph* laid : line.glyphs) {
            const Glyph& g = *laid;
            // x is the pen position and y + ascent_ the baseline; g.top counts upwards from the
            // baseline to the bitmap's first row. With y 10, ascent 15 and top 11 the bitmap
            // starts at row 14.
            if (g.texture)
                place(g, x + g.left, y + ascent_ - g.top);
            x += g.advance;
        }
        y += lineHeight_;
    }
}

int Font::drawText(Sprite* sprite, std::string_view text, Rect& rect, uint32_t format, Color color)
{
    if (text.empty())
        return 0;
    const std::vector<LaidLine>& lines = layout(text, (format & TextSingleLine) != 0);
    int height = static_cast<int>(lines.size()) * lineHeight_;
    if (format & TextCalcRect) {
        int width = 0;
        for (const LaidLine& l : lines)
            width = std::max(width, l.width);
        if (format & TextRight)
            rect.left = rect.right - width;
        else if (format & TextCenter) {
            // The middle stays where it was: 10 to 110 with a width of 41 has its centre at 60 and
            // becomes 40 to 81.
            int centre = rect.left + rect.width() / 2;
            rect.left = centre - width / 2;
            rect.right = rect.left + width;
        } else
            rect.right = rect.left + width;
        if (format & TextBottom)
            rect.top = rect.bottom - height;
        else
            rect.bottom = rect.top + height;
        return height;
    }
    Sprite* target = sprite;
    bool own = !target;
    if (own) {
        target = ownSprite_.get();
        if (failed(target->begin(SpriteAlphaBlend)))
            return 0;
    } else if (!target->begun()) {
        return 0;
    }
    std::optional<Rect> clip;
    if (!(format & TextNoClip))
        clip = rect;
    placeGlyphs(lines, rect, format, [&](const Glyph& g, int x, int y) {
        Rect source{0, 0, g.texture->width(), g.texture->height()};
        target->drawClipped(g.texture, source, static_cast<float>(x), static_cast<float>(y), color, clip);
    });
    // Ends just the batch begun above; the caller's sprite stays begun for further drawing.
    if (own)
        target->end();
    return height;
}

HResult Font::drawTextOnSurface(
    Surface& surface, int x, int y, std::string_view text, Color color, std::optional<Color> background)
{
    if (surface.isDepth())
        return D3DERR_INVALIDCALL;
    device_->drawDeferred();
    const std::vector<LaidLine>& lines = layout(text, false);
    // Starts with no width and grows to the longest line: at x 5, widths of 30 and 42 give a right
    // edge of 47.
    Rect rect{x, y, x, y + static_cast<int>(lines.size()) * lineHeight_};
    for (const LaidLine& l : lines)
        rect.right = std::max(rect.right, x + l.width);
    if (background)
        surface.fill(rect, *background | 0xFF000000u);
    pixel::BlendMode over = pixel::BlendMode::sourceOver();
    placeGlyphs(lines, rect, TextLeft, [&](const Glyph& g, int gx, int gy) {
        raster::TexturedQuad quad;
        quad.texture = g.texture->levelSurface(0);
        quad.source = {0, 0, g.texture->width(), g.texture->height()};
        quad.toTarget.e = gx;
        quad.toTarget.f = gy;
        quad.modulate = color | 0xFF000000u;
        // Clipped to the surface, not to rect, so a glyph reaching past its advance is not cut at
        // the background box.
        raster::drawTexturedQuad(surface, surface.bounds(), quad, over, TextureFilter::Point);
    });
    return D3D_OK;
}

} // namespace gfx
