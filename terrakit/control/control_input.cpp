// The control window's input: each handler hands the message to the map interaction, and the
// automation methods of the map's edit menus.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/map_keys.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/map_edits.h"
#include "terrakit/view/map_mouse.h"
#include "terrakit/view/navigation.h"

namespace terrakit {
namespace {

constexpr unsigned kPageUp = 33, kPageDown = 34, kArrowFirst = 37, kArrowLast = 40;

bool isNavigationKey(unsigned key)
{
    return key == kPageUp || key == kPageDown || (key >= kArrowFirst && key <= kArrowLast);
}

void passToMap(const char* context, void (*handler)(int, int), int x, int y)
{
    guarded(context, false, [&] {
        handler(x, y);
        return true;
    });
}

} // namespace

// Page Up, Page Down and the arrows reach the map instead of the host's dialog navigation.
bool CTerrakitCtrl::PreTranslateMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    auto key = static_cast<unsigned>(wParam);
    if ((message != win::WM_KEYDOWN && message != win::WM_KEYUP) || !isNavigationKey(key))
        return false;
    unsigned repeat = lParam & 0xFFFF, flags = (lParam >> 16) & 0xFFFF;
    if (message == win::WM_KEYDOWN)
        OnKeyDown(key, repeat, flags);
    else
        OnKeyUp(key, repeat, flags);
    return true;
}

// A press takes the mouse so that its release reaches this window even off its edge.
void CTerrakitCtrl::OnLButtonDown(int x, int y)
{
    win::SetCapture(window_);
    passToMap("CTerrakitCtrl::OnLButtonDown", handleLeftPress, x, y);
}

void CTerrakitCtrl::OnLButtonUp(int x, int y) { passToMap("CTerrakitCtrl::OnLButtonUp", handleLeftRelease, x, y); }

void CTerrakitCtrl::OnMouseMove(int x, int y) { passToMap("CTerrakitCtrl::OnMouseMove", handleMouseMove, x, y); }

void CTerrakitCtrl::OnRButtonDown(int x, int y)
{
    win::SetCapture(window_);
    passToMap("CTerrakitCtrl::OnRButtonDown", handleRightPress, x, y);
}

int16_t CTerrakitCtrl::m_mergeFunc(int16_t typ, const char* filename)
{
    return static_cast<int16_t>(applyMergeFunction(typ, filename ? filename : ""));
}

int16_t CTerrakitCtrl::m_makeChoice(int16_t choice) { return static_cast<int16_t>(applyClickChoice(choice)); }
void CTerrakitCtrl::OnMouseWheel(int delta)
{
    zoomBySteps(delta);
    reportPointerPosition();
}

void CTerrakitCtrl::OnSize(int, int)
{
    guarded("CTerrakitCtrl::OnSize", 0, [] { return SizeChanged(); });
}
void CTerrakitCtrl::OnKeyDown(unsigned key, unsigned, unsigned) { mapKeyDown(key); }
void CTerrakitCtrl::OnKeyUp(unsigned key, unsigned, unsigned) { mapKeyUp(key); }

} // namespace terrakit
