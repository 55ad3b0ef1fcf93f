/*
 * Checks clipLine, which cuts a segment to the global lineClipRect, shrunk by an inset that
 * depends on the line kind, and reports whether any of it is visible. The endpoints are changed in
 * place and keep their direction.
 */
#include "terrakit/view/clip_line.h"

#include <gtest/gtest.h>

namespace terrakit {
namespace {

TEST(ClipLine, SegmentsAgainstTheInsetRectangle)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        ClipInset kind;
        bool visible;
        int ex1, ey1, ex2, ey2;
    };
    // With edges at 0, 399 and 299, a plain line stops one pixel inside the left, right and bottom
    // (1, 398, 298) but two inside the top. Shaded lines stop two inside, so the right edge gives
    // 397, and the widest inset starts at 3 on the left.
    const Case cases[] = {
        {"inside stays", 10, 10, 300, 200, ClipInset::Plain, true, 10, 10, 300, 200},
        {"wholly left", -10, 50, -5, 60, ClipInset::Plain, false, 0, 0, 0, 0},
        {"wholly below", 10, 400, 300, 350, ClipInset::Plain, false, 0, 0, 0, 0},
        {"parallel above the top", 10, -5, 300, -5, ClipInset::Plain, false, 0, 0, 0, 0},
        {"across the left edge", -100, 100, 100, 100, ClipInset::Plain, true, 1, 100, 100, 100},
        {"across the right edge", 100, 100, 500, 100, ClipInset::Plain, true, 100, 100, 398, 100},
        {"right edge, shaded inset", 100, 100, 500, 100, ClipInset::Shaded, true, 100, 100, 397, 100},
        {"left edge, widest inset", -100, 100, 100, 100, ClipInset::Wide, true, 3, 100, 100, 100},
        {"across the top, plain inset", 50, -50, 50, 50, ClipInset::Plain, true, 50, 2, 50, 50},
        {"across the bottom", 50, 250, 50, 350, ClipInset::Plain, true, 50, 250, 50, 298},
        {"both ends cut on a diagonal", -50, -50, 450, 450, ClipInset::Shaded, true, 2, 2, 297, 297},
        {"ends swapped", 500, 100, 100, 100, ClipInset::Plain, true, 398, 100, 100, 100},
    };
    lineClipRect = {0, 299, 399, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(clipLine(x1, y1, x2, y2, c.kind), c.visible);
        // Endpoints of an invisible segment are not checked, so callers should not use them.
        if (!c.visible)
            continue;
        EXPECT_EQ(x1, c.ex1);
        EXPECT_EQ(y1, c.ey1);
        EXPECT_EQ(x2, c.ex2);
        EXPECT_EQ(y2, c.ey2);
    }
    // The rectangle is global, so it is cleared for later tests.
    lineClipRect = {};
}

} // namespace
} // namespace terrakit
