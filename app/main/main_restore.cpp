// Bringing back what was on the map when Mapwright last closed.
#include "app/main/main_restore.h"

#include "app/main/frmMain.h"
#include "app/shell/control_call.h"
#include "app/shell/engine_calls.h"
#include "app/shell/frmSplash.h"
#include "app/shell/settings_lists.h"
#include "app/shell/settings_store.h"
#include "app/shell/settings_vars.h"
#include "app/shell/status_line.h"

namespace mapwright {

void frmMainForm::GetInitState()
{
    forms::ErrorTrap trap("modMain", "GetInitState");
    std::vector<SavedTrack> tracks;
    trap([&] { tracks = ReadActiveTracks(SettingsStore()); });
    for (const SavedTrack& track : tracks) {
        // The splash says which file is being read, painted before the reading starts.
        forms::IgnoreErrors([&] {
            if (forms::IsFormLoaded(frmSplash)) {
                frmSplash->Label1.Caption("Loading " + track.path);
                forms::DoEvents();
            }
        });
        // A file that cannot be read or is already loaded is skipped without a message.
        trap([&] { LoadFileSaying(track.path, {}); });
        if (!track.enabled)
            trap([&] { ToggleTrack(track.path); });
    }
    // Each reopened file reports the view it was opened in (its zoom, its tile set): the map
    // state the control is given next is the one the last run kept.
    trap([] { ReadSettingsSection("Map State"); });
    trap([&] { ReadUserMaps(SettingsStore()); });
    for (const auto& [window, load] : handOffs_.loadAfterRestore)
        trap([&] { load(); });
}

} // namespace mapwright
