// The map's pop-up menus. The control decides what was right-clicked and asks for a menu from
// inside its own mouse handling; the request is kept and a one-shot window timer shows the menu
// once the control's handling has returned. Here too the menus' entries that act on the clicked
// object without a dialog of their own.
#include <string>

#include "app/files/layer_list.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/text/unit_text.h"

namespace mapwright {
namespace {

constexpr unsigned kPopupMenuDelayMs = 10;
constexpr int kChoiceEntries = 10;
// The highest choice index shows the choice menu.
constexpr int16_t kShowChoices = -1;
// The length of "view " before the photo's path in the picture menu's first entry.
constexpr size_t kViewPrefixLength = 5;

// requestPopup's menu kinds.
enum PopupKind : int16_t {
    kPopupProfileTarget = 0,
    kPopupTrack = 1,
    kPopupWaypoint = 2,
    kPopupMergeSegments = 3,
    kPopupDrawSegments = 4,
    kPopupPicture = 5,
    kPopupDownloadArea = 6,
    kPopupChoice = 7,
};

} // namespace

void frmMainForm::connectMapPopupEvents()
{
    events_.on(ControlEvent::requestPopup, [this](const EventArgs& a) {
        const int16_t kind = a.i2(0);
        RightClickLayer = a.text(1);
        RightClickTrack = a.i4(3);
        RightClickSegment = a.i4(4);
        // Kind 0 only retargets the profile chart, whose window keeps its own right-click target.
        if (kind == kPopupProfileTarget) {
            handOffs_.profileTrackChosen(a.text(1), a.i4(3));
            return;
        }
        switch (kind) {
        case kPopupTrack:
        case kPopupWaypoint: PopupMenuCaption = a.text(2); break;
        case kPopupMergeSegments: PopupMenuCaption = "Merge Tool Menu"; break;
        case kPopupDrawSegments: PopupMenuCaption = "Draw Track Menu"; break;
        case kPopupDownloadArea: PopupMenuCaption = "Select Save as.. to save download area"; break;
        default: break;
        }
        PopupMenuKind = kind;
        armPopupMenuTimer();
    });
    events_.on(ControlEvent::returnClickChoice, [this](const EventArgs& a) {
        const int16_t index = a.i2(1);
        if (index >= 0 && index < kChoiceEntries) {
            PopupChoiceCount = index;
            forms::Menu& entry = menus()(MenuId::mnuChoice, index);
            entry.Caption(a.text(0));
            entry.Visible(true);
        } else if (index == kShowChoices) {
            PopupMenuKind = kPopupChoice;
            PopupMenuCaption = "Choose desired object...";
            armPopupMenuTimer();
        }
    });
    events_.on(ControlEvent::requestPicPopup, [this](const EventArgs& a) {
        PopupMenuKind = kPopupPicture;
        PopupMenuCaption = "view " + a.text(1);
        armPopupMenuTimer();
    });
}

void frmMainForm::armPopupMenuTimer()
{
    forms::SetTimer(hWnd(), kPopupMenuTimerId, kPopupMenuDelayMs, [this] { PopupMenuTimer(); });
}

void frmMainForm::PopupMenuTimer()
{
    forms::KillTimer(hWnd(), kPopupMenuTimerId);
    MainMenus& m = menus();
    auto segmentMenu = [&](bool reverse, bool clearAndRemove) {
        m[MenuId::mnuName3].Caption(PopupMenuCaption);
        m[MenuId::mnuReverse].Visible(reverse);
        m[MenuId::mnuClearSeg].Visible(clearAndRemove);
        m[MenuId::mnuRemoveSeg].Visible(clearAndRemove);
        PopupMenu(m[MenuId::mnuRight3]);
    };
    switch (PopupMenuKind) {
    case kPopupTrack:
        m[MenuId::mnuName].Caption(PopupMenuCaption);
        PopupMenu(m[MenuId::mnuRight]);
        break;
    case kPopupWaypoint:
        m[MenuId::mnuName2].Caption(PopupMenuCaption);
        PopupMenu(m[MenuId::mnuRight2]);
        break;
    case kPopupMergeSegments: segmentMenu(true, true); break;
    case kPopupDrawSegments: segmentMenu(false, true); break;
    case kPopupDownloadArea: segmentMenu(false, false); break;
    case kPopupPicture:
        m[MenuId::mnuPicName].Caption(PopupMenuCaption);
        PopupMenu(m[MenuId::mnuPictureRightClick]);
        break;
    case kPopupChoice:
        for (int i = 0; i < kChoiceEntries; ++i)
            m(MenuId::mnuChoice, i).Visible(i <= PopupChoiceCount);
        PopupMenu(m[MenuId::mnuChoiceClick]);
        break;
    default: break;
    }
}

void frmMainForm::wireMapPopups()
{
    MainMenus& m = menus();
    auto segmentWork = [this](MergeCommand kind) {
        SendMergeCommand(kind);
        forms::IgnoreErrors([] { FocusMapControl(); });
    };
    // Delete Track, Compute Area and Delete Waypoint are wired with the track dialogs.
    // A negative index asks for the waypoint's photo or link rather than its dialog.
    m.wire(MenuId::mnuOpenPhoto, [this] {
        if (RequestWaypointDialog(RightClickLayer, -RightClickTrack) == -1)
            forms::MsgBox("Error opening URL / Photo for this waypoint.", forms::vbCritical);
    });
    m.wire(MenuId::mnuReverse, [segmentWork] { segmentWork(MergeCommand::ReverseLastPiece); });
    m.wire(MenuId::mnuRemoveSeg, [segmentWork] { segmentWork(MergeCommand::RemoveLastPiece); });
    m.wire(MenuId::mnuClearSeg, [segmentWork] { segmentWork(MergeCommand::ClearPieces); });
    // Only an existing picture file opens; any other text names nothing to open.
    m.wire(MenuId::mnuPicName, [this] {
        const std::string caption = menus()[MenuId::mnuPicName].Caption();
        if (caption.size() > kViewPrefixLength)
            forms::OpenPhotoFile(caption.substr(kViewPrefixLength));
    });
    m.wire(MenuId::mnuChoice, [this](int index) { CallControl("makeChoice", {I2Arg(index)}); });
}

} // namespace mapwright
