// The main window's keys (it sees every key before the control that has the focus and never takes
// one away), the keys it hands the map itself, and the redraw timer that lets the control paint
// what its download threads brought in.
#include <algorithm>

#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_mouse_tools.h"
#include "app/shell/control_call.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Key codes of the window's shortcuts.
enum ShortcutKey : int {
    kKeyCtrl = 17,
    kKeySpace = 32,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKeyA = 65,
    kKeyD = 68,
    kKeyE = 69,
    kKeyF = 70,
    kKeyH = 72,
    kKeyP = 80,
    kKeyV = 86,
    kKeyW = 87,
    kKeySemicolon = 186,
    kKeyApostrophe = 222,
};

constexpr int kRedrawIntervalMs = 100;
constexpr float kExaggerationStep = 0.25f;
constexpr float kMaxExaggeration = 50.0f;

// mergeFunc's kinds of segment work.
constexpr int kReverseLastSegment = 0;
constexpr int kRemoveLastSegment = 1;

} // namespace

void frmMainForm::startRedrawTimer()
{
    TimerReDraw.Tick = [this] { forms::IgnoreErrors([&] { CallControl("checkDownloads"); }); };
    TimerReDraw.Interval(kRedrawIntervalMs);
    // The map's own focus: the control forgets a Ctrl it saw go down, and the list's edit is over.
    GPS.GotFocus = [this] {
        ListHasFocus = false;
        forms::IgnoreErrors([&] { CallControl("resetKeys"); });
    };
}

void frmMainForm::Sendkeys(const std::string& keys, bool wait)
{
    forms::KeySender sender;
    sender.SendKeys(keys, wait);
}

void frmMainForm::sendKeyToMap(const char* key, bool resetFirst)
{
    forms::IgnoreErrors([] { FocusMapControl(); });
    if (resetFirst)
        CallControl("resetKeys");
    Sendkeys(key, false);
}

void frmMainForm::send3dSettings()
{
    CallControl("set3dSettings",
        {I4Arg(NumberOfVertices), R4Arg(MinUnitSize), BoolArg(InvertMouse), I2Arg(Interpolation3d),
            R4Arg(VerticalExaggeration), BoolArg(ShowTracks3d), BoolArg(ShowWaypoints3d), I2Arg(ForceDownload),
            R4Arg(TextureRatio), I2Arg(ShowBall ? -1 : 0), I2Arg(ShowTrans ? -1 : 0)});
}

void frmMainForm::Form_KeyDown(int& KeyCode, int Shift)
{
    // A Ctrl released while another window had the keys (a dialog its shortcut opened) sent this
    // window no key-up: a key that comes without Ctrl says that it is up.
    if (bCtrlDown && KeyCode != kKeyCtrl && (Shift & forms::vbCtrlMask) == 0)
        bCtrlDown = false;
    if (bCtrlDown || ListHasFocus)
        return;
    auto segmentWork = [this](int kind) {
        CallControl("mergeFunc", {I2Arg(kind), TextArg("")});
        forms::IgnoreErrors([] { FocusMapControl(); });
    };
    switch (KeyCode) {
    case kKeyCtrl: bCtrlDown = true; break;
    case kKeySpace: cmdMinimize_Click(); break;
    case kKeyInsert: CallControl("insertPressed"); break;
    case kKeyDelete: CallControl("deletePressed"); break;
    case kKeyA: toggleLandOwnership(); break;
    case kKeyD: SetMouseTool(*this, "draw"); break;
    case kKeyE: segmentWork(kRemoveLastSegment); break;
    case kKeyF: SetMouseTool(*this, "graph"); break;
    case kKeyH: SetMouseTool(*this, "pan"); break;
    case kKeyP: SetMouseTool(*this, "point"); break;
    case kKeyV: segmentWork(kReverseLastSegment); break;
    case kKeyW: SetMouseTool(*this, "markwp"); break;
    case kKeySemicolon:
        VerticalExaggeration = std::max(0.0f, VerticalExaggeration - kExaggerationStep);
        send3dSettings();
        break;
    case kKeyApostrophe:
        VerticalExaggeration = std::min(kMaxExaggeration, VerticalExaggeration + kExaggerationStep);
        send3dSettings();
        break;
    default: break;
    }
}

void frmMainForm::Form_KeyUp(int& KeyCode, int /*Shift*/)
{
    if (KeyCode == kKeyCtrl)
        bCtrlDown = false;
}

} // namespace mapwright
