// Lines: exact flat-capped rectangles, antialiasing, patterns with their scale, polylines and
// drawing through a 4 x 4 transform.
#include "platform/gfx/line.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "platform/gfx/bands.h"
#include "platform/gfx/vector_paths.h"

#include "tests/platform/gfx/gfx_test_support.h"

namespace gfx {
namespace {

using test::K, test::R;

struct LineScene : test::DeviceFixture {
    LineScene(int w, int h) : DeviceFixture(w, h)
    {
        Line::create(device, line);
        device->clear(ClearTarget, K, 1.0f);
        device->beginScene();
    }
    ~LineScene() { device->endScene(); }
    // Pixels differing from the background, as a rectangle; empty when none.
    Rect touched() const
    {
        Rect r{1 << 20, 1 << 20, -1, -1};
        for (int y = 0; y < backBuffer->height(); ++y)
            for (int x = 0; x < backBuffer->width(); ++x)
                if (pixel(x, y) != K)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r.right < 0 ? Rect{} : r;
    }
    bool allInside(const Rect& r, uint32_t color) const
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(x, y) != color)
                    return false;
        return true;
    }
    LinePtr line;
};

TEST(Line, ThickAxisLinesAreExactRectangles)
{
    struct Case {
        const char* name;
        Vec2 from, to;
        float width;
        bool antialias;
        Rect expected;
    } cases[] = {
        {"width 10 horizontal, antialiased", {2, 10}, {12, 10}, 10, true, {2, 5, 12, 15}},
        {"width 10 horizontal, drawn backwards", {12, 10}, {2, 10}, 10, true, {2, 5, 12, 15}},
        {"width 10 horizontal, aliased", {2, 10}, {12, 10}, 10, false, {2, 5, 12, 15}},
        {"width 4 vertical", {8, 1}, {8, 19}, 4, true, {6, 1, 10, 19}},
        {"width 1 along pixel centres", {1, 3.5f}, {9, 3.5f}, 1, true, {1, 3, 9, 4}},
    };
    for (const Case& c : cases) {
        LineScene s(20, 20);
        s.line->setWidth(c.width);
        s.line->setAntialias(c.antialias);
        Vec2 points[2] = {c.from, c.to};
        ASSERT_EQ(s.line->draw(points, 2, R), D3D_OK) << c.name;
        EXPECT_EQ(s.touched(), c.expected) << c.name;
        EXPECT_TRUE(s.allInside(c.expected, R)) << c.name;
    }
}

TEST(Line, DashPatternAtScaleTwoGivesFourOnFourOff)
{
    LineScene s(32, 4);
    s.line->setWidth(1);
    s.line->setPattern(0xCCCCCCCC); // bits from 0: off, off, on, on, ...
    s.line->setPatternScale(2);
    Vec2 points[2] = {{0, 1.5f}, {32, 1.5f}};
    ASSERT_EQ(s.line->draw(points, 2, R), D3D_OK);
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(s.pixel(x, 1), (x / 4) % 2 ? R : K) << "x = " << x;
}

TEST(Line, PatternRunsOnAcrossThePolyline)
{
    LineScene s(16, 4);
    s.line->setPattern(0x0000FF00); // off for 8 pixels, on for 8, at scale 1
    Vec2 points[3] = {{0, 1.5f}, {4, 1.5f}, {16, 1.5f}};
    ASSERT_EQ(s.line->draw(points, 3, R), D3D_OK);
    EXPECT_EQ(s.touched(), (Rect{8, 1, 16, 2}));
}

TEST(Line, AntialiasingWeighsPartlyCoveredPixels)
{
    LineScene s(8, 8);
    s.line->setAntialias(true);
    s.line->setWidth(2);
    Vec2 points[2] = {{0, 4.5f}, {8, 4.5f}}; // rows 3.5 .. 5.5: row 4 full, rows 3 and 5 half
    ASSERT_EQ(s.line->draw(points, 2, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(s.pixel(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(3, 3), 0xFF808080u);
    EXPECT_EQ(s.pixel(3, 5), 0xFF808080u);
    EXPECT_EQ(s.pixel(3, 2), K);

    LineScene thin(8, 8);
    thin.line->setAntialias(true);
    thin.line->setWidth(0.5f);
    ASSERT_EQ(thin.line->draw(points, 2, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(thin.pixel(3, 4), 0xFF808080u);
    EXPECT_EQ(thin.pixel(3, 3), K);
}

TEST(Line, DiagonalAntialiasedLineIsSymmetric)
{
    LineScene s(16, 16);
    s.line->setAntialias(true);
    s.line->setWidth(3);
    Vec2 points[2] = {{2, 2}, {14, 14}};
    ASSERT_EQ(s.line->draw(points, 2, 0xFFFFFFFF), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(s.pixel(x, y), s.pixel(y, x)) << x << "," << y;
    EXPECT_EQ(s.pixel(8, 8), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(13, 2), K);
}

TEST(Line, HundredsOfPixelsWideCoversTheTarget)
{
    LineScene s(16, 16);
    s.line->setWidth(300);
    Vec2 points[2] = {{-50, 8}, {60, 8}};
    ASSERT_EQ(s.line->draw(points, 2, R), D3D_OK);
    EXPECT_TRUE(s.allInside({0, 0, 16, 16}, R));
}

TEST(Line, DrawTransformMapsThroughTheMatrixToTheViewport)
{
    LineScene s(8, 8);
    s.line->setWidth(2);
    // Normalised device coordinates straight through: y = 0 is the middle of the target.
    Vec3 points[3] = {{-1, 0, 0.5f}, {1, 0, 0.5f}, {1, 0, -5}};
    ASSERT_EQ(s.line->drawTransform(points, 2, Matrix::identity(), R), D3D_OK);
    EXPECT_EQ(s.touched(), (Rect{0, 3, 8, 5}));
    // A point behind the eye (w < 0) cuts the segment instead of folding it back.
    LineScene behind(8, 8);
    behind.line->setWidth(2);
    Matrix m;
    m.m[2][3] = 1; // w = z
    m.m[3][3] = 0;
    Vec3 through[2] = {{-0.5f, 0, 1}, {-0.5f, 0, -1}};
    ASSERT_EQ(behind.line->drawTransform(through, 2, m, R), D3D_OK);
    Rect r = behind.touched();
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_LE(r.right, 2);
}

// Which forms draw, for one scope: 0 the four-pixel (or portable) forms, 1 the eight-pixel AVX2
// forms, 2 the sixteen-pixel masked AVX-512 forms.
class LineForm {
public:
    explicit LineForm(int form) : avx2_(avx2Paths()), avx512_(avx512PathsAllowed())
    {
        allowAvx2Paths(form > 0);
        allowAvx512Paths(form > 1);
    }
    ~LineForm()
    {
        allowAvx512Paths(avx512_);
        allowAvx2Paths(avx2_);
    }

private:
    bool avx2_, avx512_;
};

// Antialiased translucent segments, overlapping one another, whose rows run from one pixel to
// forty and past: near-flat ones of every length from 1 to 40 pixels, those of odd length from
// the surface's left edge and the others up to its right edge (61 pixels, so groups of eight or
// sixteen end anywhere there), steep ones of one to three pixels a row over more rows than a
// batch, a vertical one, a wide diagonal one and one across the whole surface.
constexpr int kRowLengthsWidth = 61, kRowLengthsHeight = 200;

std::vector<uint32_t> drawRowLengths(int form)
{
    LineForm chosen(form);
    constexpr int kWidth = kRowLengthsWidth, kHeight = kRowLengthsHeight;
    LineScene s(kWidth, kHeight);
    s.device->clear(ClearTarget, 0xFF808080, 1.0f);
    s.line->setAntialias(true);
    s.line->begin();
    auto segment = [&](Vec2 from, Vec2 to, float width, uint32_t color) {
        s.line->setWidth(width);
        Vec2 ends[2] = {from, to};
        ASSERT_EQ(s.line->draw(ends, 2, color), D3D_OK);
    };
    for (int length = 1; length <= 40; ++length) {
        const float y = 3.25f + 4.5f * static_cast<float>(length);
        const float x = length % 2 ? 0.3f : kWidth + 0.4f - static_cast<float>(length);
        segment({x, y}, {x + static_cast<float>(length) - 0.5f, y + 0.6f}, 1.2f + 0.1f * static_cast<float>(length % 7),
            0x90000000u | (0x3050A7u * static_cast<uint32_t>(length) & 0xFFFFFFu));
    }
    segment({10.0f, 2.0f}, {14.0f, 190.0f}, 3.0f, 0xC0FF2040u);
    segment({50.5f, 190.0f}, {47.0f, 3.0f}, 6.0f, 0xA040FF20u);
    segment({30.5f, 5.0f}, {30.5f, 150.0f}, 2.5f, 0xB02020FFu);
    segment({-5.0f, 100.0f}, {70.0f, 160.0f}, 25.0f, 0x70FFFF00u);
    segment({-10.0f, 170.0f}, {80.0f, 175.0f}, 4.0f, 0xFF00A0A0u);
    segment({kWidth - 0.5f, 20.0f}, {kWidth + 3.0f, 60.0f}, 3.5f, 0xE0FF00FFu);
    s.line->end();
    return test::pixelsOf(*s.backBuffer, s.backBuffer->bounds());
}

TEST(Line, EveryFormDrawsRowsOfAnyLengthAlike)
{
    const std::vector<uint32_t> four = drawRowLengths(0);
    EXPECT_GT(std::count_if(four.begin(), four.end(), [](uint32_t p) { return p != 0xFF808080u; }), 3000);
    for (int form : {1, 2}) {
        if (form == 1 && !processorHasAvx2())
            continue;
        if (form == 2 && !processorHasAvx512())
            continue;
        const std::vector<uint32_t> other = drawRowLengths(form);
        const auto differs = std::mismatch(four.begin(), four.end(), other.begin());
        const int at = static_cast<int>(differs.first - four.begin());
        EXPECT_EQ(differs.first, four.end()) << "form " << form << " differs first at x = " << at % kRowLengthsWidth
                                             << ", y = " << at / kRowLengthsWidth;
    }
}

// One segment of a mixed run: where it goes and how it looks.
struct MixedSegment {
    Vec2 from, to;
    float width;
    bool antialias;
    uint32_t pattern, color;
};

// Segments that draw and segments that draw nothing (outside the target, of no length,
// transparent, with an empty pattern) in turn, in looks that change from one to the next.
const std::vector<MixedSegment>& mixedSegments()
{
    static const std::vector<MixedSegment> segments = {
        {{3.5f, 4.0f}, {40.0f, 30.0f}, 4.0f, true, 0xFFFFFFFFu, 0xC0FF2020u},
        {{-300.0f, -50.0f}, {-200.0f, -40.0f}, 3.0f, true, 0xFFFFFFFFu, 0xFF00FF00u},
        {{40.0f, 30.0f}, {12.0f, 55.5f}, 2.5f, true, 0xFFFFFFFFu, 0x80FFFFFFu},
        {{12.0f, 55.5f}, {12.0f, 55.5f}, 4.0f, true, 0xFFFFFFFFu, 0xFF0000FFu},
        {{12.0f, 55.5f}, {58.0f, 57.0f}, 1.5f, false, 0xFFFFFFFFu, 0xFF2040C0u},
        {{58.0f, 57.0f}, {30.0f, 2.0f}, 6.0f, true, 0x0F0F0F0Fu, 0xA0A0FF40u},
        {{30.0f, 2.0f}, {5.0f, 40.0f}, 3.0f, true, 0xFFFFFFFFu, 0x00FFFFFFu},
        {{5.0f, 40.0f}, {70.0f, 20.0f}, 3.0f, true, 0u, 0xFFFFFFFFu},
        {{-5.0f, 20.0f}, {61.0f, 45.0f}, 4.0f, true, 0xFFFFFFFFu, 0xE02080FFu},
        {{50.5f, 63.0f}, {50.5f, 1.0f}, 2.0f, true, 0xFFFFFFFFu, 0x90FF8000u},
        {{1.0f, 60.0f}, {59.0f, 61.0f}, 5.0f, true, 0xFFFFFFFFu, 0xB0004080u},
    };
    return segments;
}

// The first count mixed segments drawn onto a 61 x 64 target by the given form, one draw at a
// time or held back together between begin and end, on the given raster threads.
std::vector<uint32_t> drawMixed(int form, size_t count, bool heldBack, int threads)
{
    LineForm chosen(form);
    const int savedThreads = rasterThreads();
    setRasterThreads(threads);
    std::vector<uint32_t> pixels;
    {
        LineScene s(61, 64);
        s.device->clear(ClearTarget, 0xFF808080, 1.0f);
        if (heldBack)
            s.line->begin();
        for (size_t i = 0; i < count; ++i) {
            const MixedSegment& m = mixedSegments()[i];
            s.line->setWidth(m.width);
            s.line->setAntialias(m.antialias);
            s.line->setPattern(m.pattern);
            Vec2 ends[2] = {m.from, m.to};
            EXPECT_EQ(s.line->draw(ends, 2, m.color), D3D_OK);
        }
        if (heldBack)
            s.line->end();
        pixels = test::pixelsOf(*s.backBuffer, s.backBuffer->bounds());
    }
    setRasterThreads(savedThreads);
    return pixels;
}

// Held-back segments are set up a few ahead of their pixels: every run length (shorter than
// that distance, up to past it), with segments that draw nothing among them and looks that change
// between them, must give the pixels of drawing each segment at once, with every form, on one
// raster thread and on several.
TEST(Line, HeldBackSegmentsDrawAsOneAtATime)
{
    for (int form : {0, 1, 2}) {
        if ((form == 1 && !processorHasAvx2()) || (form == 2 && !processorHasAvx512()))
            continue;
        for (size_t count = 1; count <= mixedSegments().size(); ++count) {
            const std::vector<uint32_t> atOnce = drawMixed(form, count, false, 1);
            for (int threads : {1, 3}) {
                const std::vector<uint32_t> held = drawMixed(form, count, true, threads);
                EXPECT_TRUE(held == atOnce)
                    << "form " << form << ", " << count << " segments, " << threads << " threads";
            }
        }
    }
    const std::vector<uint32_t> all = drawMixed(0, mixedSegments().size(), false, 1);
    EXPECT_GT(std::count_if(all.begin(), all.end(), [](uint32_t p) { return p != 0xFF808080u; }), 500);
}

} // namespace
} // namespace gfx
