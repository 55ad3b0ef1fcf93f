// Fonts: faces mapped to DejaVu, line metrics, measuring, alignment, clipping, drawing through
// the sprite batch and straight onto a surface.
#include "platform/gfx/font.h"

#include <gtest/gtest.h>

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx {
namespace {

using test::K;

// Bold is chosen at weight 600 as well as 700 and not at 400. A face that is not known falls back
// to the sans family but keeps its weight and slant.
TEST(Font, FaceNamesMapToDejaVu)
{
    struct Case {
        const char* face;
        int weight;
        bool italic;
        const char* file;
    } cases[] = {
        {"Verdana", 400, false, "DejaVuSans.ttf"},
        {"Tahoma", 700, false, "DejaVuSans-Bold.ttf"},
        {"Arial", 700, false, "DejaVuSans-Bold.ttf"},
        {"Courier New", 400, false, "DejaVuSansMono.ttf"},
        {"Times New Roman", 400, true, "DejaVuSerif-Italic.ttf"},
        {"MS Sans Serif", 400, true, "DejaVuSans-Oblique.ttf"},
        {"Some Unknown Face", 600, true, "DejaVuSans-BoldOblique.ttf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontFileFor(c.face, c.weight, c.italic), std::string(kFontDirectory) + "/" + c.file) << c.face;
}

TEST(Font, Utf8DecodingFallsBackToLatin1ForStrayBytes)
{
    // Two bytes make one character: the low five bits of C3 are 3, and 3 * 64 + 0x29 gives 0xE9.
    EXPECT_EQ(decodeUtf8("a\xC3\xA9z"), U"a\u00E9z");
    EXPECT_EQ(decodeUtf8("\xE2\x82\xAC"), U"\u20AC");
    // FC cannot start a UTF-8 sequence, so the byte itself becomes the code point and decoding
    // goes on with the next byte.
    EXPECT_EQ(decodeUtf8("Z\xFCrich"), U"Z\u00FCrich"); // ISO-8859-1 text
    // Read as a pair, these bytes would give 0x2F, a slash, which has a one-byte form. Each byte
    // is therefore taken by itself.
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\u00C0\u00AF"); // overlong form refused
    EXPECT_EQ(decodeUtf8("\xE2\x82"), U"\u00E2\u0082"); // cut short
}

// A device with a font, a sprite and a back buffer cleared to opaque black, so whatever is not K
// afterwards was put there by text.
struct FontScene : test::DeviceFixture {
    FontScene(int w, int h, FontDesc desc = {}) : DeviceFixture(w, h)
    {
        EXPECT_EQ(Font::create(device, desc, font), D3D_OK);
        Sprite::create(device, sprite);
        device->clear(ClearTarget, K, 1.0f);
    }
    // The smallest rectangle around all pixels that are not K, with right and bottom exclusive
    // like other rectangles here.
    Rect inked() const
    {
        // The bounds start inside out, so the first inked pixel sets all four. If none is found,
        // right is still -1 and an empty rectangle is returned.
        Rect r{1 << 20, 1 << 20, -1, -1};
        for (int y = 0; y < backBuffer->height(); ++y)
            for (int x = 0; x < backBuffer->width(); ++x)
                if (pixel(x, y) != K)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r.right < 0 ? Rect{} : r;
    }
    // The rectangle is taken by value because drawText wants one it can write to, and so callers
    // can pass a literal. The batch has to end before the scene does, since end flushes and a
    // flush outside a scene is refused.
    void draw(std::string_view text, Rect rect, uint32_t format, Color color = 0xFFFFFFFF)
    {
        device->beginScene();
        sprite->begin(SpriteAlphaBlend);
        font->drawText(sprite.get(), text, rect, format, color);
        sprite->end();
        device->endScene();
    }
    FontPtr font;
    SpritePtr sprite;
};

TEST(Font, CellHeightIsTheLineHeight)
{
    for (int height : {12, 16, 27}) {
        FontScene s(8, 8, {height, 400, false, "Verdana"});
        // The line may come out one pixel taller than the height asked for, but never shorter.
        EXPECT_GE(s.font->lineHeight(), height);
        EXPECT_LE(s.font->lineHeight(), height + 1);
        EXPECT_GT(s.font->ascent(), s.font->lineHeight() / 2);
    }
}

TEST(Font, TwoLineBlockMeasuresTwoLinesAndTheWiderWidth)
{
    FontScene s(8, 8, {16, 700, false, "Tahoma"});
    // The width starts at 0 and the height at 200, both wrong on purpose: measuring keeps left and
    // top and moves right and bottom to fit the text. It needs no sprite.
    Rect r{10, 20, 10, 220};
    int height = s.font->drawText(nullptr, "Short\nA longer line", r, TextCalcRect, 0xFFFFFFFF);
    EXPECT_EQ(height, 2 * s.font->lineHeight());
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.width(), s.font->textExtent("A longer line").x);
    EXPECT_GT(s.font->textExtent("A longer line").x, s.font->textExtent("Short").x);
    EXPECT_EQ(s.font->textExtent("Short").y, s.font->lineHeight());
    Rect single{0, 0, 0, 0};
    // With TextSingleLine the break starts no new line, so the block is one line high. Empty text
    // has height 0.
    EXPECT_EQ(s.font->drawText(nullptr, "a\nb", single, TextCalcRect | TextSingleLine, 0), s.font->lineHeight());
    EXPECT_EQ(s.font->drawText(nullptr, "", single, TextCalcRect, 0), 0);
    EXPECT_EQ(s.inked(), Rect{}) << "measuring draws nothing";
}

TEST(Font, MeasuresFollowEachTextWhateverWasMeasuredBefore)
{
    // One font measuring texts in turn, the same text again, one text as one line and as two:
    // each must measure as it does on a font that measured nothing before.
    struct Case {
        const char* text;
        uint32_t format;
    } cases[] = {
        {"Short\nA longer line", TextCalcRect},
        {"Short\nA longer line", TextCalcRect | TextSingleLine},
        {"Short\nA longer line", TextCalcRect},
        {"Short", TextCalcRect},
        {"Short\nA longer line", TextCalcRect},
        {"Short\nA longer line plus", TextCalcRect},
        {"\n\n", TextCalcRect},
        {"Short", TextCalcRect | TextSingleLine},
    };
    // The shared font goes through all cases in order while a fresh one measures each case alone.
    // Anything the font remembers must therefore depend on both the text and the format; the same
    // text with and without TextSingleLine would reveal a result kept by text only.
    FontScene shared(8, 8, {16, 700, false, "Tahoma"});
    for (const Case& c : cases) {
        FontScene fresh(8, 8, {16, 700, false, "Tahoma"});
        Rect expected{10, 20, 10, 220}, got = expected;
        const int expectedHeight = fresh.font->drawText(nullptr, c.text, expected, c.format, 0);
        EXPECT_EQ(shared.font->drawText(nullptr, c.text, got, c.format, 0), expectedHeight) << c.text;
        EXPECT_EQ(got, expected) << c.text << " format " << c.format;
    }
}

TEST(Font, DrawnTextLiesInItsRectangleInItsColour)
{
    FontScene s(64, 32);
    Rect r{4, 6, 64, 32};
    s.draw("Hg", r, TextNoClip, 0xFF00FF00);
    Rect ink = s.inked();
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 4);
    EXPECT_GE(ink.top, 6);
    EXPECT_LE(ink.bottom, 6 + s.font->lineHeight());
    bool solid = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) {
            uint32_t p = s.pixel(x, y);
            // Green blended over black at any coverage leaves red and blue at 0, so antialiased
            // edges pass too. At least one pixel must be fully covered, or the colour was weakened
            // on the way.
            EXPECT_EQ(p & 0x00FF00FFu, 0u) << "only green is written";
            solid = solid || p == 0xFF00FF00u;
        }
    EXPECT_TRUE(solid);
}

TEST(Font, CentredAndRightAlignedLines)
{
    FontScene left(80, 20), centre(80, 20), right(80, 20);
    left.draw("Mid", {0, 0, 80, 20}, TextLeft);
    centre.draw("Mid", {0, 0, 80, 20}, TextCenter);
    right.draw("Mid", {0, 0, 80, 20}, TextRight);
    int width = left.font->textExtent("Mid").x;
    // Ink does not start exactly at the line's origin, so the positions are compared with the
    // left-aligned line: the glyph's own offset cancels out and only the alignment shift remains.
    EXPECT_EQ(centre.inked().left - left.inked().left, (80 - width) / 2);
    EXPECT_EQ(right.inked().left - left.inked().left, 80 - width);
}

TEST(Font, ClipsToTheRectangleUnlessNoClip)
{
    FontScene clipped(64, 32), free(64, 32);
    clipped.draw("Wide text", {2, 2, 20, 10}, TextLeft);
    free.draw("Wide text", {2, 2, 20, 10}, TextNoClip);
    Rect c = clipped.inked();
    EXPECT_LE(c.right, 20);
    EXPECT_LE(c.bottom, 10);
    // The unclipped text must pass x = 20, or the clipped half would prove nothing.
    EXPECT_GT(free.inked().right, 20);
}

TEST(Font, DrawsOnASurfaceOverAnOpaqueBox)
{
    FontScene s(8, 8);
    auto surface = Surface::create(200, 40, Format::X8R8G8B8, Pool::Managed, UsageNone);
    surface->fill(surface->bounds(), 0xFF808080);
    // Both colours have alpha 0, yet text and box come out opaque: drawing straight onto a surface
    // does not take them as transparent.
    ASSERT_EQ(s.font->drawTextOnSurface(*surface, 30, 10, "Downloading Disabled", 0x00FFFF00, 0x00000000), D3D_OK);
    int width = s.font->textExtent("Downloading Disabled").x;
    EXPECT_EQ(surface->row(10)[30], 0xFF000000u) << "box corner is black";
    // The box is exactly as wide as the text extent and one line high. Its last row and column are
    // black, while the pixels one above and one to the right keep the grey.
    EXPECT_EQ(surface->row(10 + s.font->lineHeight() - 1)[30 + width - 1], 0xFF000000u);
    EXPECT_EQ(surface->row(9)[30], 0xFF808080u);
    EXPECT_EQ(surface->row(10)[30 + width], 0xFF808080u);
    bool yellow = false;
    for (int y = 10; y < 10 + s.font->lineHeight(); ++y)
        for (int x = 30; x < 30 + width; ++x)
            yellow = yellow || surface->row(y)[x] == 0xFFFFFF00u;
    EXPECT_TRUE(yellow);
}

TEST(Font, TextThroughATransformedSpriteFollowsTheTransform)
{
    FontScene plain(64, 64), moved(64, 64);
    plain.draw("X", {0, 0, 64, 64}, TextNoClip);
    moved.device->beginScene();
    moved.sprite->begin(SpriteAlphaBlend);
    // The text rectangle stays the same and only the batch's transform moves the glyphs.
    // TextNoClip keeps the rectangle from cutting them, so the ink must shift by exactly the
    // translation.
    moved.sprite->setTransform(Matrix::translation(20, 30, 0));
    Rect r{0, 0, 64, 64};
    moved.font->drawText(moved.sprite.get(), "X", r, TextNoClip, 0xFFFFFFFF);
    moved.sprite->end();
    moved.device->endScene();
    Rect a = plain.inked(), b = moved.inked();
    EXPECT_EQ(b.left - a.left, 20);
    EXPECT_EQ(b.top - a.top, 30);
}

} // namespace
} // namespace gfx
