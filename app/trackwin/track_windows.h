#pragma once
// The open per-file property windows, held by the path of the file each shows. A window is held
// by a guarded pointer, so an entry whose window has unloaded is dropped and never used, and no
// slot is reused. Paths compare exactly (letter case counts).
#include <string>
#include <vector>

#include "platform/forms/form_instance.h"
#include "platform/forms/forms.h"

namespace mapwright {

// What every per-file window offers the registry: the labels that name its file and the button
// that refreshes it. The per-file window derives from it.
class TrackWindowBase : public forms::Form {
public:
    using forms::Form::Form;
    virtual forms::Label& pathLabel() = 0;
    virtual forms::Label& nameLabel() = 0;
    virtual forms::CommandButton& refreshButton() = 0;
    // The user's last edit was undone (the main window's Undo).
    virtual void editUndone() { }
};

struct TrackWindowEntry {
    std::string key;
    forms::FormPtr<TrackWindowBase> window;
};
extern std::vector<TrackWindowEntry> TrackWindows;
// The entry that the next per-file results belong to; -1 none.
extern int CurrentTrackWindow;

// Registers a window for a path and answers its index.
int AddTrackWindow(const std::string& path, TrackWindowBase* window);
// The index of the open window of that path, -1 if none.
int FindTrackWindow(const std::string& path);
void RemoveTrackWindow(const std::string& path);
// The entries that still hold a loaded window.
int TrackWindowCount();
// Moves every open window of a file to its new path: the entry's key, the window's caption, its
// path label and its name label (the name without folder and extension).
void MoveTrackWindows(const std::string& oldPath, const std::string& newPath);
// A file's summary arrived again: its open window may refresh.
void EnableTrackWindowRefresh(const std::string& path);
// The user's last edit was undone: every open window hears it.
void TellTrackWindowsEditUndone();

} // namespace mapwright
