/*
 * Cuts a segment to lineClipRect, shrunk by the insets of the chosen kind. clipLine writes the
 * segment as start plus t times (dx, dy) and runs clipTest for the left, right, top and bottom
 * sides; together they narrow the shared range t0 to t1. If a range is left, only the end points
 * that were cut are moved.
 */
#include "terrakit/view/clip_line.h"

namespace terrakit {

LineClipRect lineClipRect;

namespace {

struct Insets {
    int left, right, top, bottom;
};

Insets insetsOf(ClipInset kind)
{
    switch (kind) {
    // The insets are added to their sides, so right and bottom are negative to move inwards.
    case ClipInset::Shaded: return {2, -2, 2, -2};
    case ClipInset::Wide: return {3, -2, 3, -2};
    case ClipInset::Plain:
    default: return {1, -1, 2, -1};
    }
}

// One boundary of the Liang-Barsky test; false rejects the segment.
bool clipTest(double p, double q, double& t0, double& t1)
{
    if (p < 0) {
        // With xmin 1, a segment from x -9 to 11 gives p -20, q -10 and r 0.5, so it enters at x
        // 1.
        const double r = q / p;
        if (r > t1)
            return false;
        if (r > t0)
            t0 = r;
    } else if (p > 0) {
        const double r = q / p;
        if (r < t0)
            return false;
        if (r < t1)
            t1 = r;
    } else if (q < 0) {
        return false;
    }
    return true;
}

} // namespace

bool clipLine(int& x1, int& y1, int& x2, int& y2, ClipInset kind)
{
    const Insets in = insetsOf(kind);
    const double xmin = lineClipRect.left + in.left, xmax = lineClipRect.right + in.right;
    const double ymin = lineClipRect.top + in.top, ymax = lineClipRect.bottom + in.bottom;
    // Widening before subtracting keeps far-apart end points from overflowing int.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double t0 = 0, t1 = 1;
    if (!clipTest(-dx, x1 - xmin, t0, t1) || !clipTest(dx, xmax - x1, t0, t1) || !clipTest(-dy, y1 - ymin, t0, t1) ||
        !clipTest(dy, ymax - y1, t0, t1))
        return false;
    const int ox = x1, oy = y1;
    if (t1 < 1) {
        x2 = static_cast<int>(ox + t1 * dx);
        y2 = static_cast<int>(oy + t1 * dy);
    }
    if (t0 > 0) {
        x1 = static_cast<int>(ox + t0 * dx);
        y1 = static_cast<int>(oy + t0 * dy);
    }
    return true;
}

} // namespace terrakit
