#include "app/text/path_helpers.h"

#include <algorithm>

#include "platform/forms/errors.h"
#include "platform/forms/text_controls.h"

#include "app/shell/app_records.h"

namespace mapwright {

std::vector<TrackWindowEntry> TrackWindows;
int CurrentTrackWindow = -1;

namespace {

constexpr char kSeparator = '/';

struct PathParts {
    std::string drive, folder, name, extension;
};

PathParts splitPath(const std::string& path)
{
    PathParts parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    bool extensionTaken = false;
    for (size_t i = rest.size(); i-- > 0;) {
        if (rest[i] == '.' && !extensionTaken) {
            extensionTaken = true;
            if (i + 1 < rest.size())
                parts.extension = rest.substr(i);
            rest.resize(i);
        } else if (rest[i] == kSeparator && i + 1 < rest.size()) {
            parts.name = rest.substr(i + 1);
            parts.folder = rest.substr(0, i + 1);
            return parts;
        }
    }
    parts.name = rest;
    return parts;
}

// Drops entries whose window has gone, so indexes only ever name open windows.
void pruneTrackWindows()
{
    std::erase_if(TrackWindows, [](const TrackWindowEntry& e) { return !e.window; });
}

void setCaptionOf(forms::Form& window, const char* control, const std::string& caption)
{
    if (auto* label = dynamic_cast<forms::Label*>(window.ControlByName(control)))
        label->Caption(caption);
}

} // namespace

std::string GetFilename(const std::string& path, int part)
{
    forms::ErrorTrap trap("modMain", "GetFilename");
    std::string result;
    trap([&] {
        if (part < 0 || part > 3)
            forms::Raise(1, "modMain", "Application-defined or object-defined error");
        const PathParts parts = splitPath(path);
        const std::string* pick[] = {&parts.drive, &parts.folder, &parts.name, &parts.extension};
        result = *pick[part];
    });
    return result;
}

int FindLayerIndex(const std::string& path)
{
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i)
        if (Layers[static_cast<size_t>(i)].Path == path)
            return i;
    return -1;
}

void RemoveLayerRecord(const std::string& path)
{
    const int count = LayerCount;
    for (int i = 0; i < count && i < LayerCount; ++i) {
        if (Layers[static_cast<size_t>(i)].Path == path) {
            Layers[static_cast<size_t>(i)] = Layers[static_cast<size_t>(LayerCount - 1)];
            --LayerCount;
        }
    }
}

int AddTrackWindow(const std::string& path, forms::Form* window)
{
    pruneTrackWindows();
    TrackWindows.push_back({path, forms::FormPtr<forms::Form>(window)});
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
        if (entry.key != oldPath)
            continue;
        entry.key = newPath;
        forms::Form& window = *entry.window.get();
        forms::IgnoreErrors([&] { window.Caption(newPath); });
        forms::IgnoreErrors([&] { setCaptionOf(window, "lblPath", newPath); });
        forms::IgnoreErrors([&] { setCaptionOf(window, "lblName", GetFilename(newPath, 2)); });
    }
}

} // namespace mapwright
