#pragma once
// The file browser's lists: DriveListBox (the mounted volumes), DirListBox (a folder's
// sub-folders below the folder and its parents) and FileListBox (the files of a folder that
// match Pattern, such as "*.gpx;*.fit", compared without regard to case). Setting Path to a
// folder that does not exist is error 76 ("Path not found"); a DirListBox raises Change and a
// FileListBox PathChange or PatternChange when they change. Double-clicking a folder, or Enter on
// it, opens it; the arrow keys raise Click for the folder they reach, as a click does.
#include <string>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/event_rule.h"
#include "platform/forms/list_entries.h"

class QListWidget;
class QComboBox;

namespace forms {

class DriveListBox : public Control {
public:
    DriveListBox(ControlParent* parent, std::string name, int index = -1);
    // The chosen volume's mount point.
    std::string Drive() const;
    // A path on one of the volumes (the volume that holds it is chosen); error 68 ("Device
    // unavailable") when none does.
    void Drive(const std::string& path);
    int ListCount() const;
    std::string List(int index) const;

    std::function<void()> Change;

private:
    QComboBox* combo() const;
    std::vector<std::string> roots_;
    ValueEvent<int> changed_{-1};
};

class DirListBox : public Control, public ListEntries {
public:
    DirListBox(ControlParent* parent, std::string name, int index = -1);
    std::string Path() const { return path_; }
    void Path(const std::string& folder);
    // The sub-folders of Path, 0 to ListCount - 1 (full paths, sorted by name without regard
    // to case); List(-1) is Path itself, List(-2) its parent and so on.
    int ListCount() const { return static_cast<int>(folders_.size()); }
    std::string List(int index) const;
    // The highlighted entry: -1 (Path itself) or a sub-folder's index.
    int ListIndex() const;
    void ListIndex(int index);
    void Refresh();

    std::function<void()> Change;
    std::function<void()> Click;

private:
    class Keys;
    QListWidget* list() const;
    void fill();
    void chooseEntry(int entry) override;
    QAbstractItemView* entriesView() const override;
    void userOpened(int row);

    std::string path_;
    std::vector<std::string> parents_; // the root first
    std::vector<std::string> folders_;
};

class FileListBox : public Control, public ListEntries {
public:
    FileListBox(ControlParent* parent, std::string name, int index = -1);
    std::string Path() const { return path_; }
    void Path(const std::string& folder);
    std::string Pattern() const { return pattern_; }
    void Pattern(const std::string& pattern);
    int ListCount() const { return static_cast<int>(files_.size()); }
    // The file's name (without its folder).
    std::string List(int index) const;
    int ListIndex() const;
    void ListIndex(int index);
    // The selected file's name; empty when none.
    std::string FileName() const;
    void Refresh();
    void MultiSelect(bool on);
    bool Selected(int index) const;

    std::function<void()> PathChange;
    std::function<void()> PatternChange;
    std::function<void()> Click;

private:
    QListWidget* list() const;
    void fill();
    void chooseEntry(int entry) override;
    QAbstractItemView* entriesView() const override;

    std::string path_;
    std::string pattern_ = "*.*";
    std::vector<std::string> files_;
    ValueEvent<int> clicked_{-1};
};

// Whether a file name matches a pattern list ("*.gpx;*.fit"), ignoring case.
bool MatchesFilePattern(const std::string& fileName, const std::string& patterns);

} // namespace forms
