// Bringing back what was on the map when Mapwright last closed.
#include "app/main/main_restore.h"

#include "app/files/settings_lists.h"
#include "app/main/frmMain.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"

namespace mapwright {

void frmMainForm::GetInitState()
{
    forms::ErrorTrap trap("modMain", "GetInitState");
    std::vector<SavedTrack> tracks;
    trap([&] { tracks = ReadActiveTracks(SettingsStore()); });
    for (const SavedTrack& track : tracks) {
        // The splash window's status line shows "Loading " + path once that window exists.
        auto text = [](const std::string& s) { return com::Variant::fromBstr(com::SysAllocString(s)); };
        // A file that cannot be read or is already loaded is skipped without a message.
        trap([&] { callGPS("addTrack", {text(track.path), com::Variant::fromI2(0), com::Variant::fromI2(0)}); });
        if (!track.enabled)
            trap([&] { callGPS("toggleTrack", {text(track.path)}); });
    }
    trap([&] { ReadUserMaps(SettingsStore()); });
    // The GIS layers window, loaded hidden, reopens the chosen reference layers once it exists.
}

} // namespace mapwright
