// The GPS windows' connections to the main window: their menu entries, the control's events
// that fill them, and the windows the closing questions and the settings wait for.
#include "app/gps/frmDLtrack.h"
#include "app/gps/frmGPSDialog.h"
#include "app/gps/frmLive.h"
#include "app/gps/frmSPOT.h"
#include "app/gps/gps_shared.h"
#include "app/main/frmMain.h"
#include "app/main/main_menus.h"
#include "app/main/main_rooms.h"

namespace mapwright {

// Empty until the control first names a drive; a later event overwrites it, and the end of a
// transfer does not clear it here.
std::string RemovableDrivePath;
bool GPSTransferActive = false;

// Without a main window there is no log book entry to pass the flag to, and the call does nothing.
void LogNextLoadedFile(bool log)
{
    if (frmMainForm* main = MainWindow())
        main->handOffs().logNextLoadedFile(log);
}

namespace {

// The downloaded-track list's own commands among its rows.
constexpr int16_t kRowsHaveHeartRate = -3;
constexpr int16_t kDisableList = -1;
constexpr int16_t kEnableList = -2;

// Argument 0 is either a track number from 0 up, which adds a row, or one of the negative commands
// above; other negative numbers are ignored.
void onDownloadedTrack(const EventArgs& a)
{
    const int16_t number = a.i2(0);
    if (number == kRowsHaveHeartRate) {
        frmDLtrack->saveToTCX = true;
    } else if (number == kDisableList) {
        frmDLtrack->dlTracks.Enabled(false);
    } else if (number == kEnableList) {
        frmDLtrack->dlTracks.Enabled(true);
        frmDLtrack->dlTracks.Refresh();
    } else if (number >= 0) {
        frmDLtrack->addTrackRow(number, a.text(1), a.text(2), a.number(3), a.i4(4), a.text(5), a.text(6));
    }
}

// Positions that arrive while the live window is not loaded are dropped. Arguments 4, 6, 7 and 11
// of the event are not read.
void onLivePosition(const EventArgs& a)
{
    if (!forms::IsFormLoaded(frmLive))
        return;
    frmLive->showFix(a.number(0), a.number(1), a.i2(2), a.r4(3), a.r4(5), a.r4(8), a.r4(9), a.r4(10), a.i2(12));
}

const RoomConnection kGpsRoom{[](frmMainForm& main) {
    main.menus().wire(MenuId::GPSxfer, [] { GPSxfer_Click(); });
    main.menus().wire(MenuId::mnuRSendToGPS, [] { mnuRSendToGPS_Click(); });
    main.menus().wire(MenuId::mnuTrack, [] { mnuTrack_Click(); });
    main.menus().wire(MenuId::mnuSPOT, [] { mnuSPOT_Click(); });
    main.events().on(ControlEvent::returnDLTrack, onDownloadedTrack);
    main.events().on(ControlEvent::ReturnLive, onLivePosition);
    // An error while adding the text to the window is swallowed here, so it does not travel back
    // to the event's sender.
    main.events().on(ControlEvent::returnSPOTEventString,
        [](const EventArgs& a) { forms::IgnoreErrors([&] { frmSPOT->addEvent(a.text(0)); }); });
    main.events().on(ControlEvent::returnSPOTRacerString, [](const EventArgs& a) {
        forms::IgnoreErrors([&] { frmSPOT->addRacer(a.text(0)); });
        forms::DoEvents();
    });
    main.events().on(
        ControlEvent::returnRemoveableDrivePath, [](const EventArgs& a) { RemovableDrivePath = a.text(0); });
    // The flag is a global that can outlive a main window, so a new connection starts with no
    // transfer under way.
    GPSTransferActive = false;
    // The lambda reads the flag when the question is asked; a value taken here would stay false.
    main.handOffs().receiverTransferUnderWay.set([] { return GPSTransferActive; });
    // The first function shows the window without blocking; the second yields null while it is not
    // loaded.
    main.handOffs().downloadedTrackMerge.set({[] { frmDLtrack->Show(forms::vbModeless); },
        []() -> forms::Form* { return forms::IsFormLoaded(frmDLtrack) ? &*frmDLtrack : nullptr; }});
    // Their unloading stores the receiver's port and baud and the playback choices.
    main.handOffs().unloadBeforeSettings.add("gps", [] {
        if (forms::IsFormLoaded(frmLive))
            forms::Unload(*frmLive);
        if (forms::IsFormLoaded(frmSPOT))
            forms::Unload(*frmSPOT);
    });
}};

} // namespace
} // namespace mapwright
