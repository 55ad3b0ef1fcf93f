#pragma once
// Cutting pixel segments to the drawing area before they are drawn.
namespace terrakit {

// The window rectangle lines are clipped to, in window pixels; the overlay pass sets it before
// it draws. Guarded by sceneLock.
struct LineClipRect {
    int top = 0, bottom = 0, right = 0, left = 0;
};
extern LineClipRect lineClipRect;

// Insets of the clip rectangle: 1 plain tracks, 2 shaded tracks, 3 the widest lines.
enum class ClipInset : int { Plain = 1, Shaded = 2, Wide = 3 };

// Liang-Barsky against lineClipRect shrunk by the inset: false when the segment lies wholly
// outside, otherwise the end points are moved onto the rectangle as needed.
bool clipLine(int& x1, int& y1, int& x2, int& y2, ClipInset kind);

} // namespace terrakit
