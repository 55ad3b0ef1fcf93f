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
#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace forms {
class Form;
} // namespace forms

namespace mapwright {

// Every entry of one set, so that the main window's load can check that each was set: an entry
// nobody sets is a room that forgot it, which must not pass unseen until a user reaches it.
class RoomEntryBase {
public:
    virtual ~RoomEntryBase() = default;
    virtual const char* name() const = 0;
    virtual bool isSet() const = 0;
};

class RoomEntries {
public:
    RoomEntries() = default;
    RoomEntries(const RoomEntries&) = delete;
    RoomEntries& operator=(const RoomEntries&) = delete;
    void add(const RoomEntryBase* entry) { entries_.push_back(entry); }
    // Throws std::logic_error naming the first entry that no room set.
    void requireEverySet() const
    {
        for (const RoomEntryBase* entry : entries_)
            if (!entry->isSet())
                throw std::logic_error(std::string("the room entry ") + entry->name() + " is never set");
    }

private:
    std::vector<const RoomEntryBase*> entries_;
};

template <typename T>
class RoomEntry : public RoomEntryBase {
public:
    RoomEntry(RoomEntries& all, const char* name) : name_(name) { all.add(this); }
    RoomEntry(const RoomEntry&) = delete;
    RoomEntry& operator=(const RoomEntry&) = delete;
    const char* name() const override { return name_; }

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
    bool isSet() const override { return set_; }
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

// A list counts as set once one room has added to it.
template <typename T>
class RoomList : public RoomEntryBase {
public:
    RoomList(RoomEntries& all, const char* name) : name_(name) { all.add(this); }
    RoomList(const RoomList&) = delete;
    RoomList& operator=(const RoomList&) = delete;
    const char* name() const override { return name_; }
    bool isSet() const override { return !entries_.empty(); }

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

struct RoomHandOffs {
    // Every entry below, in their order; each adds itself.
    RoomEntries entries;

    // ---- Windows and answers ----
    // The downloaded-track merge dialog (the GPS room's): the maintenance panel shows it, the
    // closing questions ask whether it is open.
    RoomEntry<RoomWindow> downloadedTrackMerge{entries, "downloadedTrackMerge"};
    // The track a profile's later requests name (the control's pop-up request of menu 0).
    RoomEntry<std::function<void(const std::string& layer, int32_t track)>> profileTrackChosen{
        entries, "profileTrackChosen"};
    // The shown profile's chart drawn about that many pixels wide, which the view export appends
    // below the map; a null picture while no profile shows. The profile room answers it.
    RoomEntry<std::function<QImage(int widthPixels)>> profileChartPicture{entries, "profileChartPicture"};
    // A call of the control that streams a profile returned (the photo page's): a stream cut short
    // still leaves every record the profile's readers index. The profile room answers it.
    RoomEntry<Action> profileStreamEnded{entries, "profileStreamEnded"};
    // Whether the training log book holds an entry of that day (its date text, "07-06-2010"): the
    // downloaded-track merge dialog marks the days not yet logged.
    RoomEntry<std::function<bool(const std::string& date)>> loggedOn{entries, "loggedOn"};
    // Whether a transfer with a receiver is under way (the GPS room's): the closing questions ask.
    RoomEntry<std::function<bool()>> receiverTransferUnderWay{entries, "receiverTransferUnderWay"};

    // ---- A loaded file changed (the files pane tells) ----
    // A file's summary arrived again (its property window may refresh).
    RoomEntry<std::function<void(const std::string& path)>> fileSummaryArrived{entries, "fileSummaryArrived"};
    // A file is known by a new path from now on.
    RoomEntry<std::function<void(const std::string& oldPath, const std::string& newPath)>> fileRenamed{
        entries, "fileRenamed"};
    // The second half of a file's summary arrived (the files pane's LastUpdatedLayer).
    RoomEntry<Action> fileFiguresArrived{entries, "fileFiguresArrived"};
    // Whether the next file whose figures arrive goes into the training log book (a saved download).
    RoomEntry<std::function<void(bool log)>> logNextLoadedFile{entries, "logNextLoadedFile"};
    // Opens or raises a file's property window.
    RoomEntry<std::function<void(const std::string& path, bool forceFill, int32_t trackNum)>> openFileProperties{
        entries, "openFileProperties"};

    // ---- The view changed (the main window runs them after its own handling) ----
    RoomList<Action> mapResized{entries, "mapResized"};
    RoomList<Action> zoomChanged{entries, "zoomChanged"};
    // The pointer moved over the map; a drag moves the view with it.
    RoomList<Action> pointerMoved{entries, "pointerMoved"};
    RoomList<Action> shadingRangeChanged{entries, "shadingRangeChanged"};
    RoomList<Action> viewModeChanged{entries, "viewModeChanged"};
    // The blend values changed from the map's keys (already in the settings variables), and the
    // blend's tile sets changed by a command of the main window.
    RoomList<Action> blendChanged{entries, "blendChanged"};
    RoomList<Action> blendTileSetsChanged{entries, "blendTileSetsChanged"};
    // The 3-D view's elevation source was chosen anew, by whichever window (ElevationSourceInEffect).
    RoomList<Action> elevationSourceChanged{entries, "elevationSourceChanged"};
    // The user's last edit was undone (the main window's Undo): windows that list what it changed
    // follow.
    RoomList<Action> editUndone{entries, "editUndone"};

    // ---- The main window's start and end, keyed by the window ----
    // Windows whose unloading leaves values in the settings: unloaded before the settings are
    // written at exit.
    RoomList<Action> unloadBeforeSettings{entries, "unloadBeforeSettings"};
    // Windows loaded hidden once the previous run's files are back, while the splash still shows.
    RoomList<Action> loadAfterRestore{entries, "loadAfterRestore"};
    // What follows the user switching map downloading on (the toolbar toggle or its menu entry).
    RoomList<Action> downloadingSwitchedOn{entries, "downloadingSwitchedOn"};
    // The windows over which a notice the user did not ask for (downloading disabled) does not
    // open: each answers itself while it is loaded, else nullptr.
    RoomList<std::function<forms::Form*()>> noticeHolders{entries, "noticeHolders"};
};

// Runs each of a room's view hooks; one that fails does not stop the others.
void RunViewHooks(const RoomList<Action>& hooks);

// Whether one of the windows that hold notices back is showing now.
bool NoticesHeldBack(const RoomHandOffs& handOffs);

} // namespace mapwright
