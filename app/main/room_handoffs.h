#pragma once
// What the rooms hand each other: window rooms include none of each other, so what one needs of
// another (a window it opens, an answer it gives, what it does when a loaded file or the view
// changes, what it adds to the main window's start and end) is an entry here, which the owning
// room sets in its RoomConnection and the others use. The main window owns one set of entries
// from its load until it unloads (`frmMainForm::handOffs`).
//
// Each entry has a name and is set once: a second setting is a fault of the program and throws
// std::logic_error naming the entry, so that two rooms never silently take one from each other.
// A list takes one entry per key (the room or the window adding it), in the order of the keys.
// `replace` is for a test that puts its own entry in place of the program's.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace forms {
class Form;
class PictureBox;
} // namespace forms

namespace mapwright {

template <typename T>
class RoomEntry {
public:
    explicit RoomEntry(const char* name) : name_(name) { }

    void set(T value)
    {
        if (set_)
            throw std::logic_error(std::string("the room entry ") + name_ + " is set twice");
        replace(std::move(value));
    }
    void replace(T value)
    {
        value_ = std::move(value);
        set_ = true;
    }
    bool isSet() const { return set_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    // Calls an entry that is a function.
    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return value_(std::forward<Args>(args)...);
    }

private:
    const char* name_;
    T value_{};
    bool set_ = false;
};

template <typename T>
class RoomList {
public:
    explicit RoomList(const char* name) : name_(name) { }

    void add(const std::string& key, T value)
    {
        if (!entries_.emplace(key, std::move(value)).second)
            throw std::logic_error(std::string("the room entry ") + name_ + " " + key + " is set twice");
    }
    void replace(const std::string& key, T value) { entries_[key] = std::move(value); }
    bool has(const std::string& key) const { return entries_.count(key) != 0; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    const char* name_;
    std::map<std::string, T> entries_;
};

using Action = std::function<void()>;

// A window one room owns and another shows or asks about.
struct RoomWindow {
    std::function<void()> show;
    // The window while it is loaded, else nullptr.
    std::function<forms::Form*()> loaded;
};

// The profile window while it is showing, and its chart; both null while none shows.
struct ShownProfile {
    forms::Form* window = nullptr;
    forms::PictureBox* chart = nullptr;
};

struct RoomHandOffs {
    // ---- Windows and answers ----
    // The downloaded-track merge dialog (the GPS room's): the maintenance panel shows it, the
    // closing questions ask whether it is open.
    RoomEntry<RoomWindow> downloadedTrackMerge{"downloadedTrackMerge"};
    // The track a profile's later requests name (the control's pop-up request of menu 0).
    RoomEntry<std::function<void(const std::string& layer, int32_t track)>> profileTrackChosen{"profileTrackChosen"};
    // The view export appends the profile's chart below the map; the profile room answers it.
    RoomEntry<std::function<ShownProfile()>> shownProfile{"shownProfile"};

    // ---- A loaded file changed (the files pane tells) ----
    // A file's summary arrived again (its property window may refresh).
    RoomEntry<std::function<void(const std::string& path)>> fileSummaryArrived{"fileSummaryArrived"};
    // A file is known by a new path from now on.
    RoomEntry<std::function<void(const std::string& oldPath, const std::string& newPath)>> fileRenamed{"fileRenamed"};
    // The file loaded last is to go into the training log book.
    RoomEntry<Action> addLastToLogBook{"addLastToLogBook"};
    // Opens or raises a file's property window.
    RoomEntry<std::function<void(const std::string& path, bool forceFill, int32_t trackNum)>> openFileProperties{
        "openFileProperties"};

    // ---- The view changed (the main window runs them after its own handling) ----
    RoomList<Action> mapResized{"mapResized"};
    RoomList<Action> zoomChanged{"zoomChanged"};
    RoomList<Action> shadingRangeChanged{"shadingRangeChanged"};
    RoomList<Action> viewModeChanged{"viewModeChanged"};
    // The blend values changed from the map's keys (already in the settings variables), and the
    // blend's tile sets changed by a command of the main window.
    RoomList<Action> blendChanged{"blendChanged"};
    RoomList<Action> blendTileSetsChanged{"blendTileSetsChanged"};

    // ---- The main window's start and end, keyed by the window ----
    // Windows whose unloading leaves values in the settings: unloaded before the settings are
    // written at exit.
    RoomList<Action> unloadBeforeSettings{"unloadBeforeSettings"};
    // Windows loaded hidden once the previous run's files are back, while the splash still shows.
    RoomList<Action> loadAfterRestore{"loadAfterRestore"};
    // What follows the user switching map downloading on (the toolbar toggle or its menu entry).
    RoomList<Action> downloadingSwitchedOn{"downloadingSwitchedOn"};
    // The windows over which a notice the user did not ask for (downloading disabled) does not
    // open: each answers itself while it is loaded, else nullptr.
    RoomList<std::function<forms::Form*()>> noticeHolders{"noticeHolders"};
};

// Runs each of a room's view hooks; one that fails does not stop the others.
void RunViewHooks(const RoomList<Action>& hooks);

// Whether one of the windows that hold notices back is showing now.
bool NoticesHeldBack();

} // namespace mapwright
