// The raster threads: frames drawn on 1, 2 and 7 threads are the same pixel for pixel, whatever
// crosses the bands' edges; the bands cover each row once; lines held back between begin and end
// land in drawing order; queues kept from frame to frame draw what fresh ones draw; the thread
// count follows its setting and environment switch. And the AVX2 forms of the loops draw what the
// four-pixel forms draw.
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault/exception_codes.h"
#include "platform/fault/translator.h"
#include "platform/gfx/bands.h"
#include "platform/gfx/vector_paths.h"

#include "tests/platform/gfx/frame_scenes.h"
#include "tests/platform/gfx/glyph_runs_scene.h"
#include "tests/platform/gfx/span_lengths_scene.h"

namespace gfx {
namespace {

using test::DeviceFixture;

// Sets the raster threads for one scope.
class ThreadCount {
public:
    // The old count is read before the new one is set, because member initialisers run ahead of
    // the constructor's body. Scopes can nest: destructors run in reverse order, so each puts back
    // the count that the scope around it had set.
    explicit ThreadCount(int count) : saved_(rasterThreads()) { setRasterThreads(count); }
    ~ThreadCount() { setRasterThreads(saved_); }

private:
    int saved_;
};

// Sets or clears an environment variable for one scope.
class EnvironmentValue {
public:
    // A null value removes the variable for the scope, which is a different case from an empty
    // string: the thread count test uses both.
    EnvironmentValue(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string because the pointer getenv gives may stop being
        // valid once setenv or unsetenv changes the same variable.
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue()
    {
        // A variable that was unset before is unset again here, while one that was set to an empty
        // string gets its empty string back.
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object; a
    // string literal does.
    const char* name_;
    // Empty when the variable did not exist at construction.
    std::optional<std::string> saved_;
};

// 157 x 211 (bands of uneven height): primitives that cross many band edges - a rotated,
// magnified sprite, a point-filtered tile added over the whole frame, a stretch, thin and thick,
// plain, patterned and antialiased lines at all angles held back between a begin and an end with
// a sprite flush in between, depth-tested translucent triangles over the whole frame, and large
// text.
void drawBandEdgeFrame(DeviceFixture& f)
{
    // 211 is a prime number, so neither 2 nor 7 bands can share the rows evenly.
    constexpr int W = 157, H = 211;
    Device& device = *f.device;
    SpritePtr sprite;
    LinePtr line;
    FontPtr font;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    ASSERT_EQ(Line::create(f.device, line), D3D_OK);
    ASSERT_EQ(Font::create(f.device, {40, 400, false, "Tahoma"}, font), D3D_OK);
    TexturePtr picture = test::patterned(device, 32, 32, 5), tile = test::patterned(device, 48, 48, 2);
    TexturePtr buffer;
    // A small target of one flat colour, cleared below before the back buffer is set again; it is
    // the source of the stretch further down.
    ASSERT_EQ(device.createTexture(64, 40, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, buffer), D3D_OK);

    device.beginScene();
    device.setRenderTarget(buffer->surfaceLevel(0));
    device.clear(ClearTarget, 0xFF304050, 1.0f);
    device.setRenderTarget(f.backBuffer);
    device.clear(ClearTarget | ClearZBuffer, 0xFF202020, 1.0f);
    // Left, top, right, bottom: this second clear covers rows 37 to 140, so it starts and stops
    // inside the frame rather than at its edges.
    Rect cleared{10, 37, 120, 141};
    device.clear(ClearTarget, 0xFF406080, 1.0f, &cleared);

    sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    // The picture is 32 x 32, so {16, 16} scales it about its own middle before the rotation by
    // 0.52 radians and the move.
    Vec2 scale{3.3f, 4.1f}, centre{16, 16}, move{70, 90};
    sprite->setTransform(Matrix::transformation2D(nullptr, &scale, &centre, 0.52f, &move));
    sprite->draw(picture, nullptr, nullptr, nullptr, 0xB0FFFFFF);
    // Flushed before the blend and filter states change below, so that the rotated picture is
    // drawn with the states it was queued under.
    sprite->flush();
    RenderStates& rs = device.renderStates();
    rs.srcBlend = Blend::One;
    rs.destBlend = Blend::One;
    rs.sampler.minFilter = rs.sampler.magFilter = TextureFilter::Point;
    // The tile is 48 x 48, so scaling by 157 / 48 and 211 / 48 makes one draw fill the frame
    // exactly.
    Vec2 stretch{W / 48.0f, H / 48.0f};
    sprite->setTransform(Matrix::transformation2D(nullptr, &stretch, nullptr, 0, nullptr));
    sprite->draw(tile, nullptr, nullptr, nullptr, 0x40FFFFFF);
    sprite->flush();
    // Ordinary alpha blending and linear filtering come back by hand, since the sprite was begun
    // with SpriteDoNotSaveState and the sprites and text below still rely on them.
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    rs.sampler.minFilter = rs.sampler.magFilter = TextureFilter::Linear;
    sprite->setTransform(Matrix::identity());
    // The 64 x 40 source is enlarged to 145 x 57 pixels, over rows 150 to 206.
    Rect into{5, 150, 150, 207};
    device.stretchRect(*buffer->surfaceLevel(0), nullptr, *f.backBuffer, &into, TextureFilter::Linear);

    line->begin();
    // 0.2618 radians is 15 degrees, so 24 steps go once round the circle. Each line starts well
    // beyond the frame and ends a little past the centre on the other side; the 20 and 30 there
    // differ, which tilts the line slightly off the exact angle.
    for (int i = 0; i < 24; ++i) {
        float a = i * 0.2618f;
        Vec2 ends[2] = {
            {78 + 150 * std::cos(a), 105 + 150 * std::sin(a)}, {78 - 20 * std::cos(a), 105 - 30 * std::sin(a)}};
        // Widths run through 0.5, 3.2, 5.9, 8.6 and 11.3. The width repeats after 5 lines,
        // antialiasing after 2 and the pattern after 3, so a combination of the three would first
        // return after 30 lines and the 24 here all differ.
        line->setWidth(0.5f + (i % 5) * 2.7f);
        line->setAntialias(i % 2 == 0);
        line->setPattern(i % 3 == 0 ? 0x0F0F0F0Fu : 0xFFFFFFFFu);
        // Half-transparent, so the order in which lines land shows in the pixels. The blue part
        // grows by 10 a line and ends at 230, which stays inside its byte.
        line->draw(ends, 2, 0x80000000u | (0x00FF3000u + i * 0x0000000Au));
        if (i == 12) {
            // A sprite flushed in the middle of the lines lands over the earlier ones only.
            Vec3 at{20, 20, 0};
            sprite->draw(picture, nullptr, nullptr, &at, 0xFFFFFFFF);
            sprite->flush();
        }
    }
    // One line nearly level and one nearly upright, both running past the frame at each end. They
    // keep the settings of the loop's last line, i = 23: no antialiasing and an unbroken pattern.
    Vec2 flat[2] = {{-5, 100.5f}, {170, 101.7f}}, upright[2] = {{77.5f, -10}, {78.2f, 230}};
    line->setWidth(6);
    line->draw(flat, 2, 0xC000FF00);
    line->draw(upright, 2, 0xC00000FF);
    line->end();

    // The text goes through the sprite that is still begun, after the line's end, so it has to lie
    // over all the lines.
    Rect text{3, 60, 150, 120};
    font->drawText(sprite.get(), "Band 42", text, TextNoClip, 0xE0FFFFFF);
    sprite->end();

    // Translucent, depth-tested triangles in screen-filling sizes.
    device.setTransform(TransformKind::World, Matrix::identity());
    device.setTransform(TransformKind::View, Matrix::identity());
    device.setTransform(TransformKind::Projection, Matrix::identity());
    rs.lighting = false;
    rs.zEnable = true;
    rs.cullMode = Cull::None;
    rs.alphaBlendEnable = true;
    // Corners beyond -1 and 1 make both triangles run off the frame. Their depths differ from
    // corner to corner, between 0.1 and 0.7, so where the two overlap the depth test decides pixel
    // by pixel.
    Vertex v[6] = {{{-1.2f, 0.9f, 0.3f}, {0, 0, 1}, 0, 0}, {{1.1f, 0.2f, 0.6f}, {0, 0, 1}, 1, 0},
        {{-0.3f, -1.3f, 0.2f}, {0, 0, 1}, 0, 1}, {{0.9f, 1.2f, 0.4f}, {0, 0, 1}, 0, 0},
        {{0.8f, -1.1f, 0.1f}, {0, 0, 1}, 1, 1}, {{-0.9f, -0.2f, 0.7f}, {0, 0, 1}, 1, 0}};
    Material m;
    m.diffuse = {1, 0.5f, 0.2f, 0.5f};
    device.setMaterial(m);
    rs.lighting = true;
    rs.ambient = 0xFFFFFFFF;
    m.ambient = {0.6f, 0.3f, 0.9f, 0.5f};
    device.setMaterial(m);
    device.setTexture(picture);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    device.drawIndexedPrimitive(PrimitiveType::TriangleList, v, 6, VertexFormat::PositionNormalTex1, indices, 6, 2);
    device.setTexture(nullptr);
    device.endScene();
}

// Vertices given in clip space: x and y -1..1 across the viewport.
void useClipSpace(Device& device)
{
    // With all three matrices set to identity a position passes through unchanged, so z is also
    // the depth as given, from 0 to 1. The transforms stay on the device after the call.
    device.setTransform(TransformKind::World, Matrix::identity());
    device.setTransform(TransformKind::View, Matrix::identity());
    device.setTransform(TransformKind::Projection, Matrix::identity());
}

// W x H: rows of small lit, specular, bilinear-textured, depth-tested triangles of every width
// from one pixel to `widths`, some reaching the right edge, texture coordinates running past the
// texture's edges, over a frame cleared to an uneven depth: spans shorter and longer than a group
// of four, eight or sixteen, groups cut short by the row's end, short rows paired with rows of
// every other length, edge texels clamped.
void drawTriangleSpans(DeviceFixture& f, int W, int H, int widths)
{
    Device& device = *f.device;
    TexturePtr picture = test::patterned(device, 33, 17, 3);
    device.beginScene();
    device.clear(ClearTarget | ClearZBuffer, 0xFF102030, 1.0f);
    // Columns 40 to 89 get depth 0.5 while the rest keeps 1. The triangles lie between about 0.17
    // and 0.76, so in this strip the farther ones are hidden and others are cut where they pass
    // 0.5, which stops and starts pixels inside a span. The colour argument has no effect in a
    // clear of depth alone.
    Rect nearer{40, 0, 90, H};
    device.clear(ClearZBuffer, 0, 0.5f, &nearer);
    useClipSpace(device);
    RenderStates& rs = device.renderStates();
    rs.lighting = true;
    rs.specularEnable = true;
    rs.zEnable = true;
    rs.cullMode = Cull::None;
    rs.ambient = 0xFF505050;
    rs.sampler = {TextureFilter::Linear, TextureFilter::Linear, TextureFilter::None};
    Light light;
    light.direction = normalize({0.3f, -0.4f, -0.8f});
    device.setLight(light);
    device.enableLight(true);
    Material m;
    m.diffuse = {0.9f, 0.8f, 0.7f, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {0.6f, 0.6f, 0.6f, 1};
    m.power = 8;
    device.setMaterial(m);
    device.setTexture(picture);
    std::vector<Vertex> v;
    std::vector<uint16_t> indices;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    // Takes a corner in pixels and turns it into clip space, with y flipped because rows count
    // downwards: x = 0 gives -1, x = W gives 1, y = 0 gives 1 and y = H gives -1. The normal
    // changes with the place, so the lighting differs between corners.
    auto at = [&](float x, float y, float z, float u, float tv) {
        Vec3 normal = normalize({std::sin(x * 0.1f), std::cos(y * 0.07f), 1.5f});
        v.push_back({{x / fw * 2 - 1, 1 - y / fh * 2, z}, normal, u, tv});
        // The size is read before the push, so the indices run 0, 1, 2 and so on, one for each
        // vertex. Sixteen bits are enough: even if all triangles had the smallest step of 1.6
        // pixels, a row 273 pixels long would take about 171 of them, or some 15,400 corners over
        // 30 rows.
        indices.push_back(static_cast<uint16_t>(indices.size()));
    };
    // The last row starts at y = 2.3 + 29 * 6.9 = 202.4 and triangles are at most 7 high, so they
    // end above the bottom of a frame 211 high. The start moves right by 0.3 a row, which gives
    // the left ends differing fractions of a pixel.
    for (int row = 0; row < 30; ++row) {
        float x = 0.3f * row;
        const float y = 2.3f + row * 6.9f;
        // Going on to W + 10 lets the last triangles of a row cross the right edge, so their spans
        // are cut there.
        for (int i = 0; x < W + 10; ++i) {
            // 7 shares no factor with 20 or 40, the two values of `widths` in use, so neighbours
            // step through differing whole widths before one returns. In row 0 with `widths` at 20
            // they are 1, 8, 15, 2, 9 and so on. Every third row keeps whole widths; the others
            // add 0.37 or 0.74.
            const float width = 1 + (i * 7 + row * 3) % widths + 0.37f * (row % 3);
            const float height = 3 + (i + row) % 5;
            const float z = 0.2f + 0.6f * static_cast<float>((i * 5 + row) % 7) / 7.0f;
            // Across the frame u goes from -0.3 to 1.4 and the other coordinate from about -0.2 to
            // 1.3, so samples are taken outside the texture on all four sides.
            const float u = -0.3f + 1.7f * x / fw, tv = -0.2f + 1.5f * y / fh;
            at(x, y, z, u, tv);
            at(x + width, y + 0.4f * height, z + 0.05f, u + 0.21f, tv + 0.03f);
            at(x + 0.2f * width, y + height, z - 0.03f, u + 0.02f, tv + 0.3f);
            x += width + 0.6f;
        }
    }
    // All triangles go in one call, so neighbours and rows are rasterised as parts of a single
    // list, three indices to a triangle.
    device.drawIndexedPrimitive(PrimitiveType::TriangleList, v.data(), v.size(), VertexFormat::PositionNormalTex1,
        indices.data(), indices.size(), static_cast<int>(indices.size() / 3));
    device.setTexture(nullptr);
    device.endScene();
}

// The pixels are copied out, so they can be compared after the fixture is gone. They come row
// after row, which the tests count on when they turn an index into x = index % width and y = index
// / width.
std::vector<uint32_t> framePixels(const Surface& s) { return test::pixelsOf(s, s.bounds()); }

// Sets whether the AVX2 forms run for one scope.
class Avx2Choice {
public:
    // The former choice is saved before the new one is made and put back at the end of the scope,
    // so a failed ASSERT that leaves the test early does not pass the choice on to the next test.
    explicit Avx2Choice(bool allowed) : saved_(avx2Paths()) { allowAvx2Paths(allowed); }
    ~Avx2Choice() { allowAvx2Paths(saved_); }

private:
    bool saved_;
};

// Sets whether the AVX-512 forms may run for one scope (they run only where the AVX2 forms do).
class Avx512Choice {
public:
    // What is saved is the permission, not whether the forms are running. While AVX2 is off,
    // avx512Paths() is false even when AVX-512 is allowed, so saving that answer would lose the
    // permission on the way out.
    explicit Avx512Choice(bool allowed) : saved_(avx512PathsAllowed()) { allowAvx512Paths(allowed); }
    ~Avx512Choice() { allowAvx512Paths(saved_); }

private:
    bool saved_;
};

// Fixes the size and the widest triangle, so that the scene has the plain signature which the
// table of scenes stores. The size here has to agree with the scene's entry in that table.
void drawTriangleSpansFrame(DeviceFixture& f) { drawTriangleSpans(f, 157, 211, 20); }

// Rows of one to forty pixels: one, two and three groups of sixteen, the last cut anywhere.
void drawLongTriangleSpansFrame(DeviceFixture& f) { drawTriangleSpans(f, 263, 211, 40); }

// Antialiased segments from the centre out at every 7.5 degrees, in both directions, short
// (their ends meet inside one group of pixels) and long (a group lies wholly between the ends),
// thin and wide, translucent over a mid grey: where rows start and stop and where the flat ends
// cut the coverage.
void drawLineFanFrame(DeviceFixture& f)
{
    LinePtr line;
    ASSERT_EQ(Line::create(f.device, line), D3D_OK);
    Device& device = *f.device;
    device.beginScene();
    device.clear(ClearTarget, 0xFF808080, 1.0f);
    // The antialias setting holds for all the segments below; only the width changes between them.
    line->setAntialias(true);
    line->begin();
    constexpr double kPi = 3.14159265358979;
    int cell = 0;
    // Four widths by three lengths make twelve fans, laid out four across and three down.
    for (float width : {1.0f, 2.5f, 4.0f, 7.0f})
        for (float length : {3.3f, 11.7f, 31.0f}) {
            // The largest fan reaches about 34.5 pixels from its centre, 31 of length and half of
            // a width of 7. Centres run from 40.5 to 269.25 across and from 36.25 to 173.25 down,
            // so the fans fit inside 320 x 210. The steps of 76.25 and 68.5 also give the centres
            // different fractions of a pixel.
            const float cx = 40.5f + (cell % 4) * 76.25f, cy = 36.25f + (cell / 4) * 68.5f;
            ++cell;
            for (int step = 0; step < 48; ++step) {
                // A step is 180 / 24 = 7.5 degrees, and 48 steps make the whole circle.
                const double angle = step * kPi / 24;
                Vec2 ends[2] = {{cx, cy},
                    {cx + length * static_cast<float>(std::cos(angle)),
                        cy + length * static_cast<float>(std::sin(angle))}};
                // Odd steps run from the rim to the centre, so the code that orders a segment's
                // ends meets both orders at many angles.
                if (step % 2)
                    std::swap(ends[0], ends[1]);
                line->setWidth(width);
                // The product is masked to the colour bytes before the alpha of 0x90 is joined on,
                // as & binds more tightly than |. At the last step it is 0x50A03 * 48 =
                // 15,851,664, still below 0xFFFFFF, so here the mask cuts nothing and each step
                // has a colour of its own.
                line->draw(ends, 2, 0x90000000u | (0x50A03u * static_cast<uint32_t>(step + 1) & 0xFFFFFFu));
            }
        }
    line->end();
    device.endScene();
}

// Pictures shrunk and enlarged by a range of factors, some mirrored, at fractional places,
// overlapping, added onto a cleared target (as tiles are) and then drawn over it unblended: the
// unrotated bilinear spans, whose eight-pixel form picks texel pairs by lane permutes while a
// group's pairs fit in sixteen texels (shrunk to about half) and loads them pair by pair beyond.
void drawScaledPicturesFrame(DeviceFixture& f)
{
    Device& device = *f.device;
    SpritePtr sprite;
    ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    const TexturePtr picture = test::patterned(device, 64, 48, 11);
    // x and y are where the picture's origin should land on the target, in pixels. A negative
    // scale mirrors the picture, which then extends to the left of that place.
    const struct {
        float scaleX, scaleY, x, y;
    } placed[] = {{0.3f, 0.3f, 3.25f, 2.5f}, {0.45f, 0.6f, 30.5f, 4.75f}, {0.5f, 0.5f, 62.0f, 3.0f},
        {0.55f, 0.7f, 100.3f, 2.2f}, {0.703f, 0.75f, 140.6f, 1.1f}, {1.0f, 1.0f, 190.5f, 0.5f},
        {-0.75f, 0.703f, 300.25f, 60.0f}, {-1.6f, 1.3f, 150.5f, 56.75f}, {2.1f, 1.9f, 160.0f, 100.0f},
        {0.999f, 1.5f, 4.0f, 70.0f}, {1.37f, 0.4f, 70.0f, 60.0f}};
    device.beginScene();
    device.clear(ClearTarget, 0xFF102030, 1.0f);
    // The first pass adds all eleven pictures; the second draws just the last three, from index 8,
    // unblended and 40 pixels lower.
    for (bool added : {true, false}) {
        test::beginSprites(device, *sprite, added);
        for (size_t i = added ? 0 : 8; i < std::size(placed); ++i) {
            Vec2 scale{placed[i].scaleX, placed[i].scaleY};
            sprite->setTransform(Matrix::transformation2D(nullptr, &scale, nullptr, 0, nullptr));
            // The transform scales the position as well, so it is divided by the scale first: 3.25
            // / 0.3 scaled by 0.3 lands at 3.25 again. For the mirrored picture, 300.25 / -0.75
            // times -0.75 gives 300.25, and its 64 columns, now 48 wide, reach left to 252.25.
            Vec3 at{placed[i].x / placed[i].scaleX, (placed[i].y + (added ? 0 : 40)) / placed[i].scaleY, 0};
            sprite->draw(picture, nullptr, nullptr, &at, 0xFFFFFFFF);
        }
        sprite->end();
    }
    RenderStates& rs = device.renderStates();
    rs.srcBlend = Blend::SrcAlpha;
    rs.destBlend = Blend::InvSrcAlpha;
    device.endScene();
}

// A scene added here is taken up by the thread test and by both tests of the vector forms. Each
// run builds a new fixture of this width and height, and the name is what a failure message
// prints.
const struct PinnedScene {
    const char* name;
    int width, height;
    void (*draw)(DeviceFixture&);
} kAllScenes[] = {
    {"map frame", 400, 260, test::drawMapFrame},
    {"terrain frame", 320, 180, test::drawTerrainFrame},
    {"band edges", 157, 211, drawBandEdgeFrame},
    {"triangle spans", 157, 211, drawTriangleSpansFrame},
    {"long triangle spans", 263, 211, drawLongTriangleSpansFrame},
    {"line fan", 320, 210, drawLineFanFrame},
    {"scaled pictures", 310, 200, drawScaledPicturesFrame},
    {"span lengths", test::kSpanLengthsWidth, test::kSpanLengthsHeight, test::drawSpanLengthsFrame},
    {"glyph runs", 160, 400, test::drawGlyphRunsFrame},
};

// The first pixel where two frames differ, or -1.
int firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Only the shared length is walked, so vectors of unequal size are never read past their ends.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    // When one frame is just a longer copy of the other, the place where the shorter one stops
    // counts as the difference: sizes 5 and 7 with the same first five pixels give 5.
    return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

// The two frames of the fingerprint test, with the fingerprints it pins.
void expectPinnedFingerprints()
{
    // Comparing two frames drawn now would miss a change that alters both alike; fixed
    // fingerprints catch it. The fixtures are made in here, after the caller has set its threads
    // or vector forms, so the whole drawing runs under that choice. The terrain value is also used
    // by the test that draws from several threads at once.
    DeviceFixture map(400, 260);
    test::drawMapFrame(map);
    EXPECT_EQ(test::fingerprint(*map.backBuffer), 5923037047804273068ull);
    DeviceFixture terrain(320, 180);
    test::drawTerrainFrame(terrain);
    EXPECT_EQ(test::fingerprint(*terrain.backBuffer), 9071478992907986175ull);
}

// One thread gives the reference. The bands' edges lie in different rows on 2 and on 7 threads, so
// a fault at an edge would not hide in the same place twice.
TEST(RasterThreads, FramesOnSeveralThreadsMatchOneThreadPixelForPixel)
{
    for (const PinnedScene& scene : kAllScenes) {
        std::vector<uint32_t> one;
        {
            // Declared ahead of the fixture, so the count holds from the device's creation until
            // after its destruction.
            ThreadCount threads(1);
            DeviceFixture f(scene.width, scene.height);
            scene.draw(f);
            one = framePixels(*f.backBuffer);
        }
        for (int count : {2, 7}) {
            ThreadCount threads(count);
            DeviceFixture f(scene.width, scene.height);
            scene.draw(f);
            const int first = firstDifference(framePixels(*f.backBuffer), one);
            EXPECT_EQ(first, -1) << scene.name << " on " << count
                                 << " threads differs first at x = " << first % scene.width
                                 << ", y = " << first / scene.width;
        }
    }
}

// Draws each scene twice on the current thread setting, so the vector form is the one thing that
// differs between the two frames.
TEST(RasterVectorPaths, EightPixelFormsDrawWhatTheFourPixelFormsDraw)
{
    if (!processorHasAvx2())
        GTEST_SKIP() << "no AVX2 forms on this processor or in this build";
    // Holds AVX-512 off through the whole loop. Otherwise, on a processor that has it, allowing
    // AVX2 would bring in the masked forms and the eight-pixel ones would go untested.
    Avx512Choice eightNotMasked(false);
    for (const PinnedScene& scene : kAllScenes) {
        std::vector<uint32_t> frames[2];
        for (bool avx2 : {false, true}) {
            Avx2Choice choice(avx2);
            // Checks that the switch took effect; if it did not, the test would compare a form
            // with itself and pass.
            EXPECT_EQ(avx2Paths(), avx2);
            DeviceFixture f(scene.width, scene.height);
            scene.draw(f);
            // The flag serves as the index: 0 holds the four-pixel frame and 1 the eight-pixel
            // one.
            frames[avx2] = framePixels(*f.backBuffer);
        }
        const int first = firstDifference(frames[0], frames[1]);
        EXPECT_EQ(first, -1) << scene.name << " differs first at x = " << first % scene.width
                             << ", y = " << first / scene.width;
    }
}

TEST(RasterVectorPaths, MaskedFormsDrawWhatTheFourAndEightPixelFormsDraw)
{
    if (!processorHasAvx512())
        GTEST_SKIP() << "no AVX-512 forms on this processor or in this build";
    for (const PinnedScene& scene : kAllScenes) {
        std::vector<uint32_t> frames[3];
        // Form 0 allows neither set, form 1 AVX2 alone, and form 2 both, which is where the masked
        // forms run.
        for (int form = 0; form < 3; ++form) {
            Avx2Choice avx2(form > 0);
            Avx512Choice avx512(form > 1);
            EXPECT_EQ(avx512Paths(), form > 1);
            DeviceFixture f(scene.width, scene.height);
            scene.draw(f);
            frames[form] = framePixels(*f.backBuffer);
        }
        // Both narrower forms are held against the masked frame, so the message can tell which of
        // them it departs from. The pixel values in it are looked up only for an index of 0 or
        // more, since -1 stands for no difference.
        for (int form : {0, 1}) {
            const int first = firstDifference(frames[form], frames[2]);
            EXPECT_EQ(first, -1) << scene.name << " differs from the " << (form ? "eight" : "four")
                                 << "-pixel forms first at x = " << first % scene.width
                                 << ", y = " << first / scene.width << ": " << (first >= 0 ? frames[form][first] : 0)
                                 << " against " << (first >= 0 ? frames[2][first] : 0);
        }
    }
}

TEST(RasterVectorPaths, AllowingAvx2AgainBringsBackTheAvx512Choice)
{
    if (!processorHasAvx512())
        GTEST_SKIP() << "no AVX-512 forms on this processor or in this build";
    // Both choices are set outright, so the test does not depend on what was allowed before it
    // ran.
    Avx2Choice avx2On(true);
    Avx512Choice avx512(true);
    {
        Avx2Choice avx2(false);
        EXPECT_FALSE(avx512Paths()); // AVX-512 only where the AVX2 forms run
    }
    // The inner scope touched AVX2 alone. The permission for AVX-512 stayed as it was, so the
    // masked forms run again without being allowed a second time.
    EXPECT_TRUE(avx512Paths());
    // Called directly rather than through a scope object; `avx512` still puts back the permission
    // it saved at the start.
    allowAvx512Paths(false);
    EXPECT_FALSE(avx512Paths());
    EXPECT_TRUE(avx2Paths());
}

// Needs no skip, since it compares the state with itself and holds whatever the processor offers.
TEST(RasterVectorPaths, ComparingTheFormsLeavesTheChoiceAsItWas)
{
    const bool avx2 = avx2Paths(), avx512 = avx512Paths(), allowed = avx512PathsAllowed();
    {
        // At the closing brace the AVX-512 permission returns first, while AVX2 is still off, and
        // AVX2 after it. That order works because the permission is stored apart from whether the
        // forms run.
        Avx2Choice noAvx2(false);
        Avx512Choice noAvx512(false);
    }
    EXPECT_EQ(avx2Paths(), avx2);
    EXPECT_EQ(avx512Paths(), avx512);
    EXPECT_EQ(avx512PathsAllowed(), allowed);
}

// Runs on processors without AVX2 as well, where the choice is already off; the four-pixel forms
// have to give the pinned values by themselves.
TEST(RasterVectorPaths, PinnedFramesKeepTheirFingerprintWithoutAvx2)
{
    Avx2Choice choice(false);
    EXPECT_FALSE(avx2Paths());
    expectPinnedFingerprints();
}

TEST(RasterThreads, PinnedFramesKeepTheirFingerprintOnSevenThreads)
{
    ThreadCount threads(7);
    expectPinnedFingerprints();
}

TEST(RasterThreads, BandsCoverEveryRowOnceWithTheirMinimumHeight)
{
    // The cases include seven rows under a minimum of eight, where a single band shorter than the
    // minimum is right, and an empty range from 10 to 10, where no row may be drawn.
    struct Case {
        int threads, top, bottom, minRows;
    } cases[] = {{1, 0, 100, 8}, {2, 3, 104, 8}, {7, 0, 1080, 16}, {7, 5, 12, 8}, {7, 0, 211, 8}, {3, 10, 10, 8}};
    for (const Case& c : cases) {
        ThreadCount threads(c.threads);
        // One counter more than the rows need, so that row `bottom`, just past the end, can be
        // checked as untouched. The counters are atomic because bands run on several threads, and
        // a row drawn twice must show as 2.
        std::vector<std::atomic<int>> drawn(static_cast<size_t>(c.bottom + 1));
        std::atomic<int> shortBands{0}, wrongColumns{0};
        // The counters are read as soon as this call returns, so the test also relies on its
        // returning after the last band has finished.
        raster::forEachBand({4, c.top, 40, c.bottom}, c.minRows, [&](const Rect& band) {
            // A band below the minimum is accepted only when it is the whole range: rows 5 to 11
            // with a minimum of 8 make one band of 7.
            if (band.height() < c.minRows && band.height() != c.bottom - c.top)
                ++shortBands;
            if (band.left != 4 || band.right != 40)
                ++wrongColumns;
            for (int y = band.top; y < band.bottom; ++y)
                ++drawn[static_cast<size_t>(y)];
        });
        // Rows above the range are checked too; with top = 3, rows 0 to 2 must stay at zero.
        for (int y = 0; y <= c.bottom; ++y)
            EXPECT_EQ(drawn[static_cast<size_t>(y)], y >= c.top && y < c.bottom ? 1 : 0)
                << c.threads << " threads, row " << y;
        EXPECT_EQ(shortBands, 0) << c.threads << " threads";
        EXPECT_EQ(wrongColumns, 0) << c.threads << " threads";
    }
}

// Banded draws from several threads at once (one device each) all finish and draw alike.
TEST(RasterThreads, DrawsFromSeveralThreadsAtOnceShareThePool)
{
    // The count is shared by all threads, so it is set once before the drawers start. Being
    // declared first, it is put back last, after they have been joined.
    ThreadCount threads(4);
    // Sized before the threads start and not resized after, so each thread can write its own
    // element without a lock; the joins make the results visible here.
    std::vector<uint64_t> prints(3);
    std::vector<std::thread> drawers;
    for (size_t i = 0; i < prints.size(); ++i)
        drawers.emplace_back([&prints, i] {
            DeviceFixture f(320, 180);
            test::drawTerrainFrame(f);
            prints[i] = test::fingerprint(*f.backBuffer);
        });
    for (std::thread& t : drawers)
        t.join();
    for (uint64_t print : prints)
        EXPECT_EQ(print, 9071478992907986175ull);
}

// Twelve doubles and an int take 100 bytes, which the alignment rounds up to 128, so each item
// spans two whole 64-byte lines.
struct alignas(64) StreamedWide {
    double values[12];
    int tag;
};
// Eight bytes, so several items share one 16-byte block.
struct StreamedPair {
    int first, end;
};
// Twelve bytes, which do not divide 16 or 64 evenly, so some items lie across the border between
// two blocks.
struct StreamedOdd {
    int a, b, c;
};

// Refills a queue as the sprite and the line do: cleared, then filled to fewer, then to more
// items than it holds, with every item read back as appended.
template <typename T, typename Make>
void expectStreamedRefills(Make make)
{
    // One queue serves all the fills, so a smaller one is written into memory that still holds the
    // larger one before it. `make` runs twice for each item, once to append and once to compare,
    // so it must give the same bytes for the same number.
    raster::StreamedQueue<T> queue;
    for (int count : {5, 300, 17, 300, 1000, 0, 64}) {
        queue.clear();
        // The number tells the fills apart. Counts are multiplied by 7919 and no fill has more
        // than 1000 items, so fills of different counts share no values: 5 starts at 39,595 and 17
        // at 134,623. An item left from another count would therefore fail the comparison.
        for (int i = 0; i < count; ++i)
            raster::streamAppend(queue, make(count * 7919 + i));
        // Comes between the last append and the first read: nothing appended is looked at before
        // this call.
        raster::streamedQueuesReady();
        ASSERT_EQ(queue.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const T expected = make(count * 7919 + i);
            // Compares raw bytes, padding included, so the queue has to carry an item over whole
            // and not just its members.
            ASSERT_EQ(std::memcmp(&queue[i], &expected, sizeof(T)), 0) << "item " << i << " of " << count;
        }
    }
}

TEST(RasterThreads, StreamedQueuesHoldWhatWasAppended)
{
    expectStreamedRefills<StreamedWide>([](int n) {
        StreamedWide w{};
        // Neighbouring values within one item differ, so a part of the item stored in the wrong
        // place would show.
        for (int k = 0; k < 12; ++k)
            w.values[k] = n * 0.5 + k;
        w.tag = n;
        return w;
    });
    expectStreamedRefills<StreamedPair>([](int n) { return StreamedPair{n, -n}; });
    expectStreamedRefills<StreamedOdd>([](int n) { return StreamedOdd{n, n + 1, n * 3}; });
}

// The objects drawRefillFrame draws with, kept from frame to frame as the engine
// keeps them, so that later frames queue into the memory earlier frames left.
struct RefillObjects {
    SpritePtr sprite;
    LinePtr line;
    FontPtr font;
    // EXPECT is used because ASSERT leaves by a plain return, which a constructor does not allow.
    explicit RefillObjects(DeviceFixture& f)
    {
        EXPECT_EQ(Sprite::create(f.device, sprite), D3D_OK);
        EXPECT_EQ(Line::create(f.device, line), D3D_OK);
        EXPECT_EQ(Font::create(f.device, {14, 700, false, "Tahoma"}, font), D3D_OK);
    }
};

// 97 x 83: sprites each on a texture of its own that only the sprite holds
// at the flush (more textures than the sprite's table of held ones takes), text, and a track;
// `size` scales how many, so that a frame queues more or fewer than the one before it.
void drawRefillFrame(DeviceFixture& f, RefillObjects& o, int size)
{
    Device& device = *f.device;
    device.beginScene();
    device.clear(ClearTarget, 0xFF203040, 1.0f);
    o.sprite->begin(SpriteAlphaBlend | SpriteDoNotSaveState);
    for (int i = 0; i < 40 * size; ++i) {
        // The product wraps modulo 2^32 and the shift keeps its upper 24 bits as the colour, with
        // an alpha of 0x80 joined on. For i = 1 that is 0x9E3779B1, then 0x9E3779, and 0x809E3779
        // in the end. Neighbouring sprites so get very different colours, and a texture mixed up
        // with another shows.
        const uint32_t colour = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        // `own` goes out of scope at the end of each pass, long before the sprite's end. Were the
        // sprite not to hold it, the queued draw would refer to a texture already gone.
        TexturePtr own = test::makeTexture(device, 2, 2, {colour, colour ^ 0xFF, colour ^ 0xFF00, colour});
        // Places stay at or below 94 across and 80 down, so each 2 x 2 sprite lies inside the 97 x
        // 83 frame.
        Vec3 at{static_cast<float>(i * 7 % 95), static_cast<float>(i * 13 % 81), 0};
        o.sprite->draw(own, nullptr, nullptr, &at, 0xFFFFFFFF);
    }
    Rect r{3, 5 + size, 0, 0};
    // With TextCalcRect the call measures the text and fills in the rectangle without drawing, so
    // it needs no sprite. The next call draws at that rectangle.
    o.font->drawText(nullptr, "Refill " + std::to_string(size), r, TextCalcRect, 0);
    o.font->drawText(o.sprite.get(), "Refill " + std::to_string(size), r, TextNoClip, 0xFFF0F0F0);
    o.sprite->end();
    // Width and antialiasing follow the size, so successive frames queue lines of differing shape
    // as well as number.
    o.line->setWidth(1.5f + size);
    o.line->setAntialias(size % 2 == 1);
    o.line->begin();
    for (int i = 0; i < 60 * size; ++i) {
        // The remainders keep both ends within the frame while spreading the segments over it, so
        // many of them cross. They are translucent and differ in colour, so a changed order shows.
        const Vec2 segment[2] = {{static_cast<float>(i * 11 % 97), static_cast<float>(i * 5 % 83)},
            {static_cast<float>(i * 17 % 97), static_cast<float>(i * 3 % 83) + 0.5f}};
        o.line->draw(segment, 2, 0xC0FF2020u + static_cast<uint32_t>(i));
    }
    o.line->end();
    device.endScene();
}

TEST(RasterThreads, RefilledQueuesDrawWhatFreshOnesDraw)
{
    // The sizes rise, fall and rise again: 80, 200, 40, 200 and 120 sprites. Queues have to grow,
    // then hold far less than their memory has room for, then fill up once more.
    const int sizes[] = {2, 5, 1, 5, 3};
    std::vector<std::vector<uint32_t>> fresh;
    {
        ThreadCount threads(1);
        // Each reference frame has a device and objects of its own, so nothing is reused in it.
        for (int size : sizes) {
            DeviceFixture f(97, 83);
            RefillObjects o(f);
            drawRefillFrame(f, o, size);
            fresh.push_back(framePixels(*f.backBuffer));
        }
    }
    // One thread is among the counts so that a fault in the reuse alone is told apart from one
    // that needs several threads.
    for (int count : {1, 2, 7}) {
        ThreadCount threads(count);
        DeviceFixture f(97, 83);
        // Made once for each count and used for all five frames; creating the objects inside the
        // loop would leave nothing to refill.
        RefillObjects o(f);
        for (size_t k = 0; k < std::size(sizes); ++k) {
            drawRefillFrame(f, o, sizes[k]);
            const int first = firstDifference(framePixels(*f.backBuffer), fresh[k]);
            EXPECT_EQ(first, -1) << "frame " << k << " on " << count << " threads differs first at x = " << first % 97
                                 << ", y = " << first / 97;
        }
    }
}

TEST(RasterThreads, HeldBackLinesLandBeforeWhateverComesNext)
{
    ThreadCount threads(3);
    const Vec2 across[2] = {{0, 8.5f}, {32, 8.5f}};
    // Draws a red line and runs `next` while that line is still begun, so whatever `next` does has
    // to come after a line that may not have reached the target yet. At width 3 about y = 8.5 the
    // line covers rows 7 to 9.
    auto lineThen = [](DeviceFixture& f, const std::function<void(Line&)>& next) {
        LinePtr line;
        ASSERT_EQ(Line::create(f.device, line), D3D_OK);
        f.device->beginScene();
        line->setWidth(3);
        line->begin();
        const Vec2 ends[2] = {{0, 8.5f}, {32, 8.5f}};
        line->draw(ends, 2, test::R);
        next(*line);
        line->end();
        f.device->endScene();
    };
    {
        SCOPED_TRACE("a sprite flushed before end covers the line");
        DeviceFixture f;
        auto white = test::makeTexture(*f.device, 1, 1, {test::W});
        SpritePtr sprite;
        ASSERT_EQ(Sprite::create(f.device, sprite), D3D_OK);
        lineThen(f, [&](Line&) {
            // The white texture is one pixel, so just (4, 8) changes; its neighbour (5, 8) stays
            // red and proves that the line was drawn beneath.
            sprite->begin(0);
            Vec3 at{4, 8, 0};
            sprite->draw(white, nullptr, nullptr, &at, 0xFFFFFFFF);
            sprite->end();
        });
        EXPECT_EQ(f.pixel(4, 8), test::W);
        EXPECT_EQ(f.pixel(5, 8), test::R);
    }
    {
        SCOPED_TRACE("a clear before end wipes the line");
        DeviceFixture f;
        // Were the line to wait until its end, it would land on top of the blue and the pixel
        // would be red.
        lineThen(f, [&](Line&) { f.device->clear(ClearTarget, test::B, 1.0f); });
        EXPECT_EQ(f.pixel(5, 8), test::B);
    }
    {
        SCOPED_TRACE("the render target asked for before end holds the line");
        DeviceFixture f;
        lineThen(f, [&](Line&) {
            SurfacePtr target;
            f.device->getRenderTarget(target);
            // Reads the surface's memory directly while the line is still begun, so asking for the
            // target must itself have landed the line.
            EXPECT_EQ(target->row(8)[5], test::R);
        });
    }
    {
        SCOPED_TRACE("a second line object's draws follow the first's");
        DeviceFixture f;
        LinePtr other;
        ASSERT_EQ(Line::create(f.device, other), D3D_OK);
        lineThen(f, [&](Line&) {
            // Drawn while the first line is still begun, so the two objects' held lines overlap in
            // time. The green line is one pixel wide: row 8 shows it on top, and row 7 still shows
            // the red one.
            other->setWidth(1);
            other->begin();
            other->draw(across, 2, test::G);
            other->end();
        });
        EXPECT_EQ(f.pixel(5, 8), test::G);
        EXPECT_EQ(f.pixel(5, 7), test::R);
    }
    {
        SCOPED_TRACE("a line dropped while begun still draws");
        DeviceFixture f;
        f.device->beginScene();
        {
            LinePtr line;
            ASSERT_EQ(Line::create(f.device, line), D3D_OK);
            // There is no end for this line: it goes out of scope still begun, and the pixel is
            // read before the scene ends.
            line->begin();
            line->draw(across, 2, test::R);
        }
        EXPECT_EQ(f.pixel(5, 8), test::R);
        f.device->endScene();
    }
    {
        SCOPED_TRACE("a draw outside begin and end lands at once");
        DeviceFixture f;
        LinePtr line;
        ASSERT_EQ(Line::create(f.device, line), D3D_OK);
        f.device->beginScene();
        // Without a begin there is nothing to hold the line back for, and the pixel is read while
        // the scene is still open.
        line->draw(across, 2, test::R);
        EXPECT_EQ(f.pixel(5, 8), test::R);
        f.device->endScene();
    }
}

// A textured triangle list covering the whole 32 x 32 frame (identity transforms, no lighting).
void drawCoveringTriangles(Device& device)
{
    // Two triangles meet along the diagonal from the top right corner to the bottom left. The
    // tests read (3, 3) in the first and (28, 29) in the second, so that both halves are checked.
    useClipSpace(device);
    RenderStates& rs = device.renderStates();
    rs.lighting = false;
    rs.cullMode = Cull::None;
    const Vertex v[6] = {{{-1, 1, 0.5f}, {0, 0, 1}, 0, 0}, {{1, 1, 0.5f}, {0, 0, 1}, 1, 0},
        {{-1, -1, 0.5f}, {0, 0, 1}, 0, 1}, {{1, 1, 0.5f}, {0, 0, 1}, 1, 0}, {{1, -1, 0.5f}, {0, 0, 1}, 1, 1},
        {{-1, -1, 0.5f}, {0, 0, 1}, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    device.drawIndexedPrimitive(PrimitiveType::TriangleList, v, 6, VertexFormat::PositionNormalTex1, indices, 6, 2);
}

TEST(RasterThreads, HeldBackTrianglesLandBeforeWhateverComesNext)
{
    ThreadCount threads(3);
    {
        SCOPED_TRACE("a texture released before the scene ends is still what the triangles show");
        DeviceFixture f;
        f.device->beginScene();
        {
            // The local pointer ends with the block and the device's binding is cleared inside it,
            // so by the end of the scene the held triangles themselves must have kept the texture.
            TexturePtr red = test::makeTexture(*f.device, 2, 2, {test::R, test::R, test::R, test::R});
            f.device->setTexture(red);
            drawCoveringTriangles(*f.device);
            f.device->setTexture(nullptr);
        }
        f.device->endScene();
        EXPECT_EQ(f.pixel(3, 3), test::R);
        EXPECT_EQ(f.pixel(28, 29), test::R);
    }
    // Red triangles over the frame, then next, in one scene.
    auto redThen = [](DeviceFixture& f, const std::function<void()>& next) {
        // Here `next` runs inside the scene, straight after the triangles, when they may still be
        // held back.
        f.device->beginScene();
        f.device->setTexture(test::makeTexture(*f.device, 1, 1, {test::R}));
        drawCoveringTriangles(*f.device);
        next();
        f.device->endScene();
    };
    {
        SCOPED_TRACE("a clear in the scene wipes the triangles drawn before it");
        DeviceFixture f;
        redThen(f, [&] { f.device->clear(ClearTarget, test::B, 1.0f); });
        EXPECT_EQ(f.pixel(3, 3), test::B);
    }
    {
        SCOPED_TRACE("a line drawn after the triangles lies over them");
        DeviceFixture f;
        LinePtr line;
        ASSERT_EQ(Line::create(f.device, line), D3D_OK);
        redThen(f, [&] {
            const Vec2 across[2] = {{0, 8.5f}, {32, 8.5f}};
            // Drawn outside a begin and end, the line lands at once, so the triangles queued
            // before it have to land first. Row 12 is away from the line and stays red.
            line->draw(across, 2, test::G);
        });
        EXPECT_EQ(f.pixel(5, 8), test::G);
        EXPECT_EQ(f.pixel(5, 12), test::R);
    }
    {
        SCOPED_TRACE("the frame presented holds the triangles");
        DeviceFixture f;
        // Nothing follows the triangles within the scene. The presented frame is 32 pixels wide,
        // so 5 * 32 + 5 is the pixel at (5, 5).
        redThen(f, [] {});
        ASSERT_EQ(f.device->present(), D3D_OK);
        EXPECT_EQ(f.sink.frame[5 * 32 + 5], test::R);
    }
}

// Textured triangles through the whole frame of any size (clip space), partly behind the
// depth of 0.45, some of them crossing every band edge, one of them entirely off the frame.
void drawTrianglesThroughFrame(Device& device, const TexturePtr& texture)
{
    useClipSpace(device);
    RenderStates& rs = device.renderStates();
    rs.lighting = false;
    rs.zEnable = true;
    rs.cullMode = Cull::None;
    // The second triangle is a thin sliver running nearly the full height, so its spans are short
    // in each band. The third has all its corners at 2 or beyond, outside the -1 to 1 that the
    // frame shows. The first goes from depth 0.3 to 0.6, on both sides of the 0.45 used by the
    // partial clear.
    const Vertex v[9] = {{{-1.1f, 1.0f, 0.3f}, {0, 0, 1}, 0, 0}, {{0.9f, 0.7f, 0.6f}, {0, 0, 1}, 1, 0},
        {{-0.2f, -1.2f, 0.5f}, {0, 0, 1}, 0, 1}, {{0.3f, 0.97f, 0.4f}, {0, 0, 1}, 0.2f, 0.1f},
        {{1.0f, -0.9f, 0.42f}, {0, 0, 1}, 1, 1}, {{0.31f, 0.93f, 0.48f}, {0, 0, 1}, 0.3f, 0.9f},
        {{2.0f, 2.0f, 0.5f}, {0, 0, 1}, 0, 0}, {{3.0f, 2.0f, 0.5f}, {0, 0, 1}, 1, 0},
        {{2.0f, 3.0f, 0.5f}, {0, 0, 1}, 0, 1}};
    device.setTexture(texture);
    device.drawPrimitive(PrimitiveType::TriangleList, 0, 0); // nothing to draw: the clear stays held
    const uint16_t indices[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    device.drawIndexedPrimitive(PrimitiveType::TriangleList, v, 9, VertexFormat::PositionNormalTex1, indices, 9, 3);
    device.setTexture(nullptr);
}

// What comes after the clears of a frame: the clears are held back for it.
using AfterClear = void (*)(DeviceFixture&, Sprite&, const TexturePtr& picture, const TexturePtr& targetTexture);

// The lambdas capture nothing, so they convert to the plain function pointer; what a case needs
// reaches it through the parameters. Each case runs after both clears and inside the open scene.
const struct HeldClearCase {
    const char* name;
    AfterClear after;
} kHeldClearCases[] = {
    {"triangles",
        [](DeviceFixture& f, Sprite&, const TexturePtr& picture, const TexturePtr&) {
            drawTrianglesThroughFrame(*f.device, picture);
        }},
    {"a sprite flush",
        [](DeviceFixture&, Sprite& sprite, const TexturePtr& picture, const TexturePtr&) {
            // Enlarged to roughly 138 x 163 pixels before the rotation, the picture crosses the
            // edges of the partly cleared area and of the bands.
            sprite.begin(SpriteAlphaBlend | SpriteDoNotSaveState);
            Vec2 scale{4.3f, 5.1f}, centre{16, 16}, move{60, 80};
            sprite.setTransform(Matrix::transformation2D(nullptr, &scale, &centre, 0.4f, &move));
            sprite.draw(picture, nullptr, nullptr, nullptr, 0xB0FFFFFF);
            sprite.end();
        }},
    {"a sprite reading its target",
        [](DeviceFixture& f, Sprite& sprite, const TexturePtr& picture, const TexturePtr& targetTexture) {
            // The target changes while the back buffer's clears may still be held, so they must
            // land on the surface they were meant for and not on the new one.
            f.device->setRenderTarget(targetTexture->surfaceLevel(0));
            f.device->clear(ClearTarget, 0xFF605040, 1.0f);
            sprite.begin(SpriteAlphaBlend | SpriteDoNotSaveState);
            Vec3 at{3, 5, 0};
            sprite.draw(picture, nullptr, nullptr, &at, 0xFFFFFFFF);
            // Reads the same surface that the clear and the first draw write to, so a clear still
            // held back at this point would change what is sampled.
            sprite.draw(targetTexture, nullptr, nullptr, &at, 0x80FFFFFF);
            sprite.end();
            // Puts the back buffer back as the target, so the scene ends on the surface it began
            // with.
            f.device->setRenderTarget(f.backBuffer);
        }},
    {"triangles sampling their own target",
        [](DeviceFixture& f, Sprite&, const TexturePtr&, const TexturePtr& targetTexture) {
            f.device->setRenderTarget(targetTexture->surfaceLevel(0));
            f.device->clear(ClearTarget, 0xFF605040, 1.0f);
            f.device->renderStates().zEnable = false;
            drawTrianglesThroughFrame(*f.device, targetTexture);
            f.device->setRenderTarget(f.backBuffer);
        }},
    {"a line",
        [](DeviceFixture& f, Sprite&, const TexturePtr&, const TexturePtr&) {
            LinePtr line;
            ASSERT_EQ(Line::create(f.device, line), D3D_OK);
            const Vec2 ends[2] = {{-3, 4.5f}, {170, 200.5f}};
            line->setWidth(5);
            // Drawn without a begin from beyond the left edge to beyond the right, so it has to
            // lie over both clears throughout.
            line->draw(ends, 2, test::G);
        }},
    {"nothing", [](DeviceFixture&, Sprite&, const TexturePtr&, const TexturePtr&) {}},
};

// 157 x 211: the target and the depth surface cleared whole, then in part, then what the case
// draws; at once, the held clears are made to land before anything else.
std::vector<uint32_t> drawAfterClears(const HeldClearCase& c, bool clearAtOnce)
{
    DeviceFixture f(157, 211);
    Device& device = *f.device;
    SpritePtr sprite;
    // EXPECT instead of ASSERT, because this function returns a value and ASSERT's plain return
    // would not compile.
    EXPECT_EQ(Sprite::create(f.device, sprite), D3D_OK);
    TexturePtr picture = test::patterned(device, 32, 32, 7), targetTexture;
    EXPECT_EQ(
        device.createTexture(64, 48, 1, UsageRenderTarget, Format::X8R8G8B8, Pool::Default, targetTexture), D3D_OK);
    device.beginScene();
    device.clear(ClearTarget | ClearZBuffer, 0xFF203040, 1.0f);
    // With `clearAtOnce` each clear lands separately, before the next call. Without it both are
    // still held when the case begins to draw, which is the situation under test.
    if (clearAtOnce)
        device.drawDeferred();
    Rect part{9, 33, 140, 177};
    // Depth 0.45 inside this rectangle hides the farther parts of the triangles, while outside it
    // they pass against 1. A clear landing late, or in the wrong order, so changes which pixels
    // are drawn.
    device.clear(ClearTarget | ClearZBuffer, 0xFF805020, 0.45f, &part);
    if (clearAtOnce)
        device.drawDeferred();
    c.after(f, *sprite, picture, targetTexture);
    device.endScene();
    std::vector<uint32_t> pixels = framePixels(*f.backBuffer);
    const std::vector<uint32_t> target = framePixels(*targetTexture->surfaceLevel(0));
    // One vector holds three surfaces in turn, so one comparison covers them all. The back buffer
    // takes 157 * 211 = 33,127 entries and the small target 64 * 48 = 3,072, so a difference
    // reported from index 36,199 on lies in the depth surface.
    pixels.insert(pixels.end(), target.begin(), target.end());
    SurfacePtr depth;
    device.getDepthStencilSurface(depth);
    for (int y = 0; y < depth->height(); ++y)
        for (int x = 0; x < depth->width(); ++x)
            pixels.push_back(depth->depth()[static_cast<size_t>(y) * depth->width() + x]);
    return pixels;
}

TEST(RasterThreads, HeldClearsLandAsTheyWouldAtOnceOnAnyThreads)
{
    for (const HeldClearCase& c : kHeldClearCases) {
        std::vector<uint32_t> atOnce;
        {
            ThreadCount threads(1);
            atOnce = drawAfterClears(c, true);
        }
        // One thread is tried as well, so holding the clears back is tested apart from sharing
        // them out among threads.
        for (int count : {1, 2, 7}) {
            ThreadCount threads(count);
            EXPECT_EQ(firstDifference(drawAfterClears(c, false), atOnce), -1)
                << c.name << " after the clears, on " << count << " threads";
        }
    }
}

TEST(RasterThreads, HeldClearLandsBeforeTheTargetIsHandedOutOrPresented)
{
    ThreadCount threads(3);
    DeviceFixture f;
    // No scene is open here: the clear has to land because the surface is handed out, not because
    // a scene ends.
    f.device->clear(ClearTarget, test::B, 1.0f);
    SurfacePtr target;
    f.device->getRenderTarget(target);
    EXPECT_EQ(target->row(5)[5], test::B);
    // This clear comes after the surface was handed out, and presenting has to land it.
    f.device->clear(ClearTarget, test::G, 1.0f);
    ASSERT_EQ(f.device->present(), D3D_OK);
    EXPECT_EQ(f.sink.frame[5 * 32 + 5], test::G);
}

TEST(RasterThreads, CountFollowsTheSettingAndTheEnvironmentSwitch)
{
    cpu_set_t allowed;
    // Counts the cores this process may run on, which can be fewer than the machine has, so the
    // expected number holds under a restricted affinity too.
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    const int cores = CPU_COUNT(&allowed);
    // A null environment means that the variable is unset. Zero, a negative number, text and an
    // empty string all fall back to the cores; "3" gives 3 however many cores there are.
    struct Case {
        const char* environment;
        int fromCores;
    } cases[] = {{nullptr, cores}, {"3", 3}, {"0", cores}, {"many", cores}, {"-2", cores}, {"", cores}};
    for (const Case& c : cases) {
        EnvironmentValue value("MW_GFX_THREADS", c.environment);
        EXPECT_EQ(rasterThreadsFromCores(), c.fromCores) << (c.environment ? c.environment : "(none)");
        // A count of 0 asks for the automatic number. This object is destroyed before `value`, so
        // the count is put back while the variable still has the case's value.
        ThreadCount threads(0);
        EXPECT_EQ(rasterThreads(), c.fromCores) << (c.environment ? c.environment : "(none)");
    }
    ThreadCount five(5);
    EXPECT_EQ(rasterThreads(), 5);
    // A negative setting acts as 0 does. By now the variable has its former value again, so both
    // sides of the comparison see the same environment.
    setRasterThreads(-4);
    EXPECT_EQ(rasterThreads(), rasterThreadsFromCores());
}

// The pointer itself is volatile, so it is loaded at run time and the compiler cannot work out
// that it is null and drop or replace the read.
int* volatile bandNullTarget = nullptr;
// Kept out of line so that the read stays a real one, and exempt from the undefined behaviour
// checks so that the null read faults instead of being reported by them.
__attribute__((noinline, no_sanitize("undefined"))) int readThroughNull() { return *bandNullTarget; }

// How a banded draw under a guard ended, as the engine's guards see it.
struct BandDrawOutcome {
    // Set for a hardware fault, whichever way it arrives; an ordinary exception leaves it false
    // and fills `error` instead.
    bool faulted = false;
    uint32_t code = 0;
    std::string error;
};

// A fault can come back in two ways, by a jump to the sigsetjmp below or as an SE_Exception, and
// both are recorded alike. The jump needs this function to be still running, so the guard and the
// draw are set up in the same function.
BandDrawOutcome drawBandsGuarded(const std::function<void(const Rect&)>& band)
{
    BandDrawOutcome outcome;
    fault::GuardFrame frame;
    // Returns 0 when first called and goes on to the draw; a fault that jumps back makes it return
    // again with another value. The second argument of 0 means that the signal mask is not saved.
    if (sigsetjmp(frame.jump, 0) != 0) {
        frame.leave();
        outcome.faulted = true;
        outcome.code = fault::lastFault().record.code;
        return outcome;
    }
    try {
        // With 400 rows and a minimum of one, there is ample room to split the work among all four
        // threads.
        raster::forEachBand(Rect{0, 0, 64, 400}, 1, band);
    } catch (const fault::SE_Exception& caught) {
        frame.leave();
        outcome.faulted = true;
        outcome.code = caught.code;
    } catch (const std::exception& caught) {
        frame.leave();
        outcome.error = caught.what();
    }
    return outcome;
}

TEST(RasterThreads, AFaultOrAnExceptionInABandReachesTheDrawingThreadsGuard)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the fault translator is left out under ThreadSanitizer";
#endif
    // Installed for this thread before the first guarded draw, since the test needs faults to be
    // turned into something a guard can catch.
    fault::installThreadTranslator();
    ThreadCount threads(4);
    std::atomic<int> rowsDrawn{0};
    // Finds the band that holds row 300 from its limits, so exactly one band faults however the
    // rows are split.
    const auto faultAtRow300 = [&](const Rect& r) {
        if (r.top <= 300 && 300 < r.bottom)
            rowsDrawn += readThroughNull();
        rowsDrawn += r.height();
    };
    const BandDrawOutcome faulted = drawBandsGuarded(faultAtRow300);
    EXPECT_TRUE(faulted.faulted);
    EXPECT_EQ(faulted.code, fault::EXCEPTION_ACCESS_VIOLATION);

    // The same check with an ordinary exception: its text must arrive unchanged, and it must not
    // be counted as a fault.
    const BandDrawOutcome thrown = drawBandsGuarded([](const Rect& r) {
        if (r.top <= 100 && 100 < r.bottom)
            throw std::runtime_error("band failed");
    });
    EXPECT_FALSE(thrown.faulted);
    EXPECT_EQ(thrown.error, "band failed");

    // The pool goes on drawing whole frames afterwards.
    rowsDrawn = 0;
    const BandDrawOutcome whole = drawBandsGuarded([&](const Rect& r) { rowsDrawn += r.height(); });
    EXPECT_FALSE(whole.faulted);
    EXPECT_TRUE(whole.error.empty());
    EXPECT_EQ(rowsDrawn.load(), 400);
}

} // namespace
} // namespace gfx
