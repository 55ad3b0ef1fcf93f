// The control window's input: each handler hands the message to the map interaction. The
// button handlers take their messages and do nothing yet.
#include "terrakit/control/TerrakitCtl.h"
#include "terrakit/control/guarded.h"
#include "terrakit/control/map_keys.h"
#include "terrakit/view/map_device.h"
#include "terrakit/view/navigation.h"

namespace terrakit {
namespace {

constexpr unsigned kPageUp = 33, kPageDown = 34, kArrowFirst = 37, kArrowLast = 40;

bool isNavigationKey(unsigned key)
{
    return key == kPageUp || key == kPageDown || (key >= kArrowFirst && key <= kArrowLast);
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

void CTerrakitCtrl::OnLButtonDown(int, int) { }
void CTerrakitCtrl::OnLButtonUp(int, int) { }
void CTerrakitCtrl::OnMouseMove(int, int) { }
void CTerrakitCtrl::OnRButtonDown(int, int) { }
void CTerrakitCtrl::OnMouseWheel(int delta) { zoomBySteps(delta); }

void CTerrakitCtrl::OnSize(int, int)
{
    guarded("CTerrakitCtrl::OnSize", 0, [] { return SizeChanged(); });
}
void CTerrakitCtrl::OnKeyDown(unsigned key, unsigned, unsigned) { mapKeyDown(key); }
void CTerrakitCtrl::OnKeyUp(unsigned key, unsigned, unsigned) { mapKeyUp(key); }

} // namespace terrakit
