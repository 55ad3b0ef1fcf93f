// The control window's input: each handler hands the message to the map interaction, which
// is not built yet; until it is, the messages are taken and nothing moves.
#include "terrakit/control/TerrakitCtl.h"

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
void CTerrakitCtrl::OnMouseWheel(int) { }
void CTerrakitCtrl::OnSize(int, int) { }
void CTerrakitCtrl::OnKeyDown(unsigned, unsigned, unsigned) { }
void CTerrakitCtrl::OnKeyUp(unsigned, unsigned, unsigned) { }

} // namespace terrakit
