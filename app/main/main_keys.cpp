// The main window's keys (it sees every key before the control that has the focus and never takes
// one away), the keys it hands the map itself, and the redraw timer that lets the control paint
// what its download threads brought in.
#include <algorithm>

#include "platform/port/taken_keys.h"

#include "app/main/control_settings.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_mouse_tools.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/settings_vars.h"

namespace mapwright {
namespace {

// Key codes of the window's shortcuts; its letters are rows of the keys taken, which no tile
// server may take.
enum ShortcutKey : int {
    kKeyCtrl = 17,
    kKeySpace = 32,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKeyA = port::TakenKey('A', port::KeyTaker::MainWindow),
    kKeyD = port::TakenKey('D', port::KeyTaker::MainWindow),
    kKeyE = port::TakenKey('E', port::KeyTaker::MainWindow),
    kKeyF = port::TakenKey('F', port::KeyTaker::MainWindow),
    kKeyH = port::TakenKey('H', port::KeyTaker::MainWindow),
    kKeyP = port::TakenKey('P', port::KeyTaker::MainWindow),
    kKeyV = port::TakenKey('V', port::KeyTaker::MainWindow),
    kKeyW = port::TakenKey('W', port::KeyTaker::MainWindow),
    kKeySemicolon = 186,
    kKeyApostrophe = 222,
};

constexpr int kRedrawIntervalMs = 100;
constexpr float kExaggerationStep = 0.25f;
constexpr float kMaxExaggeration = 50.0f;

} // namespace

void frmMainForm::startRedrawTimer()
{
    TimerReDraw.Tick = [this] { forms::IgnoreErrors([&] { CallControl("checkDownloads"); }); };
    TimerReDraw.Interval(kRedrawIntervalMs);
    // The map's own focus: the control forgets a Ctrl it saw go down, and the list's edit is over.
    GPS.GotFocus = [this] {
        ListHasFocus = false;
        forms::IgnoreErrors([&] { ResetKeys(); });
    };
    // Back from any other window (a shortcut's dialog, a message box, a window of the program or
    // another) or a closed menu: a Ctrl let go there left the map in its Ctrl state.
    GPS.FocusRegained = [] { forms::IgnoreErrors([&] { ResetKeys(); }); };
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
        ResetKeys();
    Sendkeys(key, false);
}

void frmMainForm::Form_KeyDown(int& KeyCode, int Shift)
{
    // A Ctrl released while another window had the keys (a dialog its shortcut opened) sent this
    // window no key-up: a key that comes without Ctrl says that it is up.
    if (bCtrlDown && KeyCode != kKeyCtrl && (Shift & forms::vbCtrlMask) == 0)
        bCtrlDown = false;
    if (bCtrlDown || ListHasFocus)
        return;
    auto segmentWork = [this](MergeCommand kind) {
        SendMergeCommand(kind);
        forms::IgnoreErrors([] { FocusMapControl(); });
    };
    switch (KeyCode) {
    case kKeyCtrl: bCtrlDown = true; break;
    case kKeySpace: cmdMinimize_Click(); break;
    case kKeyInsert: CallControl("insertPressed"); break;
    case kKeyDelete: DeletePressed(); break;
    case kKeyA: toggleLandOwnership(); break;
    case kKeyD: SetMouseTool(*this, "draw"); break;
    case kKeyE: segmentWork(MergeCommand::RemoveLastPiece); break;
    case kKeyF: SetMouseTool(*this, "graph"); break;
    case kKeyH: SetMouseTool(*this, "pan"); break;
    case kKeyP: SetMouseTool(*this, "point"); break;
    case kKeyV: segmentWork(MergeCommand::ReverseLastPiece); break;
    case kKeyW: SetMouseTool(*this, "markwp"); break;
    case kKeySemicolon:
        VerticalExaggeration = std::max(0.0f, VerticalExaggeration - kExaggerationStep);
        Send3dSettings();
        break;
    case kKeyApostrophe:
        VerticalExaggeration = std::min(kMaxExaggeration, VerticalExaggeration + kExaggerationStep);
        Send3dSettings();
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
