// The two bars the user drags in the lower pane: the horizontal one above it sets the pane's
// height (kept in ActiveListTop), the one right of the folder lists shares the room between the
// folder lists and the file list.
#include <algorithm>
#include <cmath>

#include "app/main/frmMain.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

constexpr uint32_t kDragGrey = 0x808080;

} // namespace

// Each bar follows the same course: a left press stores the start position and sets the dragging
// flag, moves shift only the bar, and the left release calls a drop method that lays out the
// controls around it.
void frmMainForm::wireSplitters()
{
    hsplitter.MousePointer(forms::vbSizeNS);
    v1splitter.MousePointer(forms::vbSizeWE);
    v2splitter.MousePointer(forms::vbSizeWE);
    hsplitter.MouseDown = [this](int Button, int, float, float) {
        if (Button != forms::vbLeftButton)
            return;
        forms::IgnoreErrors([&] { hsplitter.BackColor(kDragGrey); });
        hSplitterStartTop_ = hsplitter.Top();
        hSplitterDragging_ = true;
    };
    hsplitter.MouseMove = [this](int, int, float, float Y) {
        if (hSplitterDragging_)
            forms::IgnoreErrors([&] {
                // Y is measured from the bar's own top edge, so adding it to Top() gives the form
                // position: Top 4000 with Y 120 asks for 4120. Positions outside the limits are
                // ignored, leaving the bar where it was.
                const float candidate = hsplitter.Top() + Y;
                if (candidate > 50 && candidate < ScaleHeight())
                    hsplitter.Top(candidate);
            });
        setMinimizeImages();
    };
    hsplitter.MouseUp = [this](int Button, int, float, float) {
        if (Button == forms::vbLeftButton && hSplitterDragging_)
            forms::IgnoreErrors([&] { dropHSplitter(); });
    };
    v1splitter.MouseDown = [this](int Button, int, float, float) {
        if (Button != forms::vbLeftButton)
            return;
        forms::IgnoreErrors([&] { v1splitter.BackColor(kDragGrey); });
        v1SplitterStartLeft_ = v1splitter.Left();
        v1SplitterDragging_ = true;
    };
    v1splitter.MouseMove = [this](int, int, float X, float) {
        if (!v1SplitterDragging_)
            return;
        forms::IgnoreErrors([&] {
            const float candidate = v1splitter.Left() + X;
            // The 300 keeps the bar further from picAddRemove than the 225 that dropV1Splitter()
            // allows.
            if (candidate > 75 && candidate < picAddRemove.Left() - 300)
                v1splitter.Left(candidate);
        });
    };
    v1splitter.MouseUp = [this](int Button, int, float, float) {
        if (Button == forms::vbLeftButton && v1SplitterDragging_)
            forms::IgnoreErrors([&] { dropV1Splitter(); });
    };
    wireLeftPaneSplitter();
}

void frmMainForm::wireLeftPaneSplitter()
{
    v2splitter.MouseDown = [this](int Button, int, float, float) {
        if (Button != forms::vbLeftButton)
            return;
        forms::IgnoreErrors([&] { v2splitter.BackColor(kDragGrey); });
        v2SplitterStartLeft_ = v2splitter.Left();
        v2SplitterDragging_ = true;
    };
    v2splitter.MouseMove = [this](int, int, float X, float) {
        if (v2SplitterDragging_)
            forms::IgnoreErrors([&] {
                const float candidate = v2splitter.Left() + X;
                if (candidate > 0 && candidate < ScaleWidth())
                    v2splitter.Left(candidate);
            });
        setMinimizeImages();
    };
    v2splitter.MouseUp = [this](int Button, int, float, float) {
        if (Button == forms::vbLeftButton && v2SplitterDragging_)
            forms::IgnoreErrors([&] { dropV2Splitter(); });
    };
}

// Recomputes the left pane from the bar's new position. The order matters: the share for Dir1 uses
// the old widths, while the place and width of fileView are read from controls already moved.
void frmMainForm::dropV2Splitter()
{
    v2SplitterDragging_ = false;
    v2splitter.BackColor(BackColor());
    float left = v2splitter.Left();
    if (left == v2SplitterStartLeft_)
        return;
    // A drop this far left minimizes the pane, unless it already is, and parks the bar at 0.
    if (left < 2 * picAddRemove.Width()) {
        if (!bLeftMinimized)
            cmdMinimizeLeft_Click();
        v2splitter.Left(0);
        return;
    }
    left = std::min(left, ScaleWidth() - 100);
    v2splitter.Left(left);
    // With Dir1 3000 and fileView 5925 wide, total is 9000 and share one third; for left 7000 and
    // picAddRemove 395 wide, room is 6600 and Dir1 becomes 2200. A result of zero or less keeps
    // the old width.
    const float total = fileView.Width() + Dir1.Width() + 75;
    const float room = left - picAddRemove.Width() - 5;
    const float share = Dir1.Width() / total;
    if (share * room > 0)
        Dir1.Width(share * room);
    Drive1.Width(Dir1.Width());
    v1splitter.Left(Dir1.Width());
    fileView.Left(v1splitter.Left() + 75);
    picAddRemove.Left(left - picAddRemove.Width());
    // In that example fileView starts at 2275 and picAddRemove at 6605, giving a width of 4255.
    // The test prevents a zero or negative width.
    if (picAddRemove.Left() - 75 > fileView.Left()) {
        fileView.Width(picAddRemove.Left() - 75 - fileView.Left());
        forms::IgnoreErrors([&] { fileView.ColumnHeaders(1).Width(fileView.Width() - 330); });
    }
    activeTracks.Left(left + 75);
    if (activeTracks.Left() < ScaleWidth())
        activeTracks.Width(ScaleWidth() - activeTracks.Left() - 15);
    cmdMinimizeLeft.Left(left);
    if (bLeftMinimized)
        cmdMinimizeLeft_Click();
}

void frmMainForm::dropHSplitter()
{
    hSplitterDragging_ = false;
    hsplitter.BackColor(BackColor());
    if (hsplitter.Top() == hSplitterStartTop_)
        return;
    const auto top = static_cast<int16_t>(std::max(50.0f, hsplitter.Top()));
    const auto inner = static_cast<int32_t>(ScaleHeight());
    // A drop within 60 of the bottom edge, or below it, is taken back to the start position.
    if (top >= inner - 60) {
        hsplitter.Top(hSplitterStartTop_);
        layOut();
        return;
    }
    activeListHeight = inner - top;
    // At 15 twips per pixel the threshold is 1035. A height of exactly that triggers neither
    // branch below.
    const int32_t collapseBelow = 69 * twipsPerPixelY;
    if (activeListHeight < collapseBelow && !bMinimized) {
        cmdMinimize_Click();
        return;
    }
    if (activeListHeight > collapseBelow && bMinimized) {
        cmdMinimize_Click();
        // Set again after the click handler, so the dropped position holds whatever the click
        // left.
        hsplitter.Top(top);
        activeListHeight = inner - top;
        layOut();
        return;
    }
    // Stored in pixels: a height of 3000 twips at 15 per pixel gives 200.
    ActiveListTop = static_cast<int32_t>(std::lround(static_cast<double>(activeListHeight) / twipsPerPixelY));
    layOut();
}

void frmMainForm::dropV1Splitter()
{
    v1SplitterDragging_ = false;
    v1splitter.BackColor(BackColor());
    if (v1splitter.Left() == v1SplitterStartLeft_)
        return;
    // The upper bound leaves fileView at least 75 wide: its width below comes to
    // picAddRemove.Left() - left - 150, and left is at most picAddRemove.Left() - 225.
    const float left = std::clamp(v1splitter.Left(), 75.0f, picAddRemove.Left() - 225);
    v1splitter.Left(left);
    Drive1.Width(left);
    Dir1.Width(left);
    fileView.Left(left + 75);
    fileView.Width(picAddRemove.Left() - fileView.Left() - 75);
    forms::IgnoreErrors([&] { fileView.ColumnHeaders(1).Width(fileView.Width() - 330); });
}

} // namespace mapwright
