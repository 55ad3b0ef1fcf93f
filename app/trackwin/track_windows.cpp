/*
 * Keeps the list of open per-file windows and carries main-window events to them. The public
 * functions drop dead entries first, so an index they return holds only until the next call that
 * prunes or removes. connectTrackWindows ties a file's renaming, its arriving summary and an
 * undone edit to the functions below.
 */
#include "app/trackwin/track_windows.h"

#include "app/main/frmMain.h"
#include "app/main/main_rooms.h"
#include "app/text/path_helpers.h"

namespace mapwright {

std::vector<TrackWindowEntry> TrackWindows;
int CurrentTrackWindow = -1;

namespace {

// Drops entries whose window has gone, so indexes only ever name open windows.
void pruneTrackWindows()
{
    std::erase_if(TrackWindows, [](const TrackWindowEntry& e) { return !e.window; });
}

void connectTrackWindows(frmMainForm& main)
{
    main.handOffs().fileRenamed.set(
        [](const std::string& oldPath, const std::string& newPath) { MoveTrackWindows(oldPath, newPath); });
    main.handOffs().fileSummaryArrived.set([](const std::string& path) { EnableTrackWindowRefresh(path); });
    main.handOffs().editUndone.add("track windows", [] { TellTrackWindowsEditUndone(); });
}

const RoomConnection kTrackWindowsRoom{&connectTrackWindows};

} // namespace

int AddTrackWindow(const std::string& path, TrackWindowBase* window)
{
    pruneTrackWindows();
    TrackWindows.push_back({path, forms::FormPtr<TrackWindowBase>(window)});
    return static_cast<int>(TrackWindows.size()) - 1;
}

int FindTrackWindow(const std::string& path)
{
    pruneTrackWindows();
    for (size_t i = 0; i < TrackWindows.size(); ++i)
        if (TrackWindows[i].key == path)
            return static_cast<int>(i);
    return -1;
}

void RemoveTrackWindow(const std::string& path)
{
    const int i = FindTrackWindow(path);
    if (i < 0)
        return;
    // Later entries slide down one place, so the current index has to follow: removing 1 while 3
    // is current makes it 2, and removing 3 itself makes it -1.
    TrackWindows.erase(TrackWindows.begin() + i);
    if (CurrentTrackWindow == i)
        CurrentTrackWindow = -1;
    else if (CurrentTrackWindow > i)
        --CurrentTrackWindow;
}

int TrackWindowCount()
{
    pruneTrackWindows();
    return static_cast<int>(TrackWindows.size());
}

void MoveTrackWindows(const std::string& oldPath, const std::string& newPath)
{
    pruneTrackWindows();
    for (TrackWindowEntry& entry : TrackWindows) {
        // The loop goes on after a match, because AddTrackWindow does not refuse a second window
        // for the same path.
        if (entry.key != oldPath)
            continue;
        entry.key = newPath;
        TrackWindowBase& window = *entry.window.get();
        // Each caption is set under its own guard, so one that fails does not keep the others from
        // changing.
        forms::IgnoreErrors([&] { window.Caption(newPath); });
        forms::IgnoreErrors([&] { window.pathLabel().Caption(newPath); });
        forms::IgnoreErrors([&] { window.nameLabel().Caption(GetFilename(newPath, 2)); });
    }
}

void EnableTrackWindowRefresh(const std::string& path)
{
    const int i = FindTrackWindow(path);
    if (i >= 0)
        forms::IgnoreErrors([&] { TrackWindows[static_cast<size_t>(i)].window->refreshButton().Enabled(true); });
}

void TellTrackWindowsEditUndone()
{
    pruneTrackWindows();
    // A window may unload the entries while it refills: each is taken from a copy.
    std::vector<TrackWindowEntry> windows = TrackWindows;
    // The pointer is tested again at each step, since one window's handler may unload a window
    // later in the copy.
    for (TrackWindowEntry& entry : windows)
        if (entry.window)
            entry.window->editUndone();
}

} // namespace mapwright
