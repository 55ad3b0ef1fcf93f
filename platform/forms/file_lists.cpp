/*
 * Shows drives, folders and files in three controls, each pairing a Qt list or combo with vectors
 * of the strings behind its rows. List answers from the vectors, so rows and vectors must be
 * filled together and in the same order. The controls do not call each other: a handler of Change
 * or PathChange has to pass a new drive or folder on. Drive and file choices go through a
 * ValueEvent, which drops repeats, while the folder list fires its events directly.
 */
#include "platform/forms/file_lists.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>

#include "platform/forms/errors.h"
#include "platform/forms/focused_wheel.h"
#include "platform/forms/keys.h"

namespace forms {
namespace {

constexpr int kDeviceUnavailable = 68;

// An existing folder's absolute, clean path; error 76 otherwise.
std::string existingFolder(const Control& list, const std::string& folder)
{
    QFileInfo info(QString::fromStdString(folder));
    if (folder.empty() || !info.isDir())
        Raise(vbErrPathNotFound, list.Name(), "Path not found: " + folder);
    // The clean absolute form lets Path compare folders as plain strings: "/tmp/" and "/tmp/."
    // both become "/tmp" and count as no change. Relative folders are taken from the process's
    // current directory.
    return QDir::cleanPath(info.absoluteFilePath()).toStdString();
}

bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
}

} // namespace

// The patterns are alternatives parted by semicolons, and one match is enough: "*.txt; *.md" takes
// both kinds. With no pattern left after the split, no file matches.
bool MatchesFilePattern(const std::string& fileName, const std::string& patterns)
{
    QString name = QString::fromStdString(fileName);
    for (const QString& pattern : QString::fromStdString(patterns).split(';', Qt::SkipEmptyParts)) {
        QString trimmed = pattern.trimmed();
        // "*.*" is every file, with or without an extension.
        if (trimmed == "*.*" || trimmed == "*")
            return true;
        // The converted expression is anchored at both ends, so "*.txt" accepts "NOTES.TXT" but
        // not "notes.txt.bak".
        QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(trimmed), QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// ---- DriveListBox ----------------------------------------------------------------------------

DriveListBox::DriveListBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new detail::WheelOnlyWithFocus)
{
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots_.push_back(volume.rootPath().toStdString());
    // std::unique removes only neighbours that are equal, so the sort has to come first.
    std::sort(roots_.begin(), roots_.end());
    roots_.erase(std::unique(roots_.begin(), roots_.end()), roots_.end());
    // Either way "/" ends up at index 0, since longer paths that begin with it sort after it, and
    // the list is never empty.
    if (std::find(roots_.begin(), roots_.end(), "/") == roots_.end())
        roots_.insert(roots_.begin(), "/");
    {
        QSignalBlocker quiet(combo());
        for (const std::string& root : roots_)
            combo()->addItem(QString::fromStdString(root));
        combo()->setCurrentIndex(0);
    }
    // The first drive counts as already reported, so building the control fires no Change.
    changed_.resync(0);
    // This serves the user's choices. Drive(path) blocks the signal and reports to the same
    // changed_, so one change cannot fire twice.
    QObject::connect(combo(), &QComboBox::currentIndexChanged,
        [this](int now) { changed_.report(now, [this] { fire("Change", Change); }); });
}

QComboBox* DriveListBox::combo() const { return static_cast<QComboBox*>(widget()); }
std::string DriveListBox::Drive() const { return combo()->currentText().toStdString(); }
int DriveListBox::ListCount() const { return static_cast<int>(roots_.size()); }

std::string DriveListBox::List(int index) const
{
    if (index < 0 || index >= ListCount())
        Raise(vbErrInvalidArrayIndex, Name());
    return roots_[static_cast<size_t>(index)];
}

void DriveListBox::Drive(const std::string& path)
{
    // The longest mount point that holds the path.
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < roots_.size(); ++i) {
        const std::string& root = roots_[i];
        // A root holds the path only at a folder boundary. With roots "/" and "/home", "/home/ann"
        // fits both and the longer one wins, while "/homework" fits only "/", because "w" follows
        // "/home" instead of a slash.
        bool holds = path == root ||
            (path.compare(0, root.size(), root) == 0 &&
                (root.back() == '/' || (path.size() > root.size() && path[root.size()] == '/')));
        if (holds && root.size() >= bestLength) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    // An empty or relative path fits no root and ends here, before the selection is touched.
    if (best < 0)
        Raise(kDeviceUnavailable, Name(), "Device unavailable");
    codeSet(
        combo(), changed_, [&] { combo()->setCurrentIndex(best); }, [this] { return combo()->currentIndex(); },
        [this] { fire("Change", Change); });
}

// ---- DirListBox ------------------------------------------------------------------------------

// The folder list's keys: Enter opens the highlighted folder, as a double click does, and a move
// of the highlight with the keys is a click on the folder it reaches.
class DirListBox::Keys : public QListWidget {
public:
    explicit Keys(DirListBox* owner) : owner_(owner) { }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter is not passed on to QListWidget, since opening a folder can already have refilled
        // the rows.
        if (IsEnterPressedAlone(*event) && currentRow() >= 0) {
            owner_->userOpened(currentRow());
            return;
        }
        // Comparing the row before and after keeps keys that move nothing silent, such as Down on
        // the last row. Click fires after the move, so its handler reads the new ListIndex.
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        if (currentRow() != before && currentRow() >= 0)
            owner_->fire("Click", owner_->Click);
    }

private:
    DirListBox* owner_;
};

// Keys gets this pointer before the DirListBox is fully built, so its constructor must do no more
// than store it.
DirListBox::DirListBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new Keys(this))
{
    watch(list()->viewport());
    path_ = QDir::currentPath().toStdString();
    fill();
    QObject::connect(
        list(), &QListWidget::itemDoubleClicked, [this](QListWidgetItem* item) { userOpened(list()->row(item)); });
    QObject::connect(list(), &QListWidget::itemClicked, [this] { fire("Click", Click); });
}

QListWidget* DirListBox::list() const { return static_cast<QListWidget*>(widget()); }

void DirListBox::chooseEntry(int entry)
{
    // Setting the row does not emit itemClicked, so Click is fired by hand below, even when the
    // row was current before.
    list()->setCurrentRow(entry, QItemSelectionModel::ClearAndSelect);
    fire("Click", Click);
}

QAbstractItemView* DirListBox::entriesView() const { return list(); }

void DirListBox::Path(const std::string& folder)
{
    // A bad folder raises here and leaves path_ and the rows as they were. Otherwise the rows are
    // rebuilt even for the same folder, and Change comes last so that its handler sees the new
    // list.
    std::string now = existingFolder(*this, folder);
    bool changed = now != path_;
    path_ = now;
    fill();
    if (changed)
        fire("Change", Change);
}

void DirListBox::Refresh() { fill(); }

// Lists the chain from the root down to Path, then the folders in it, two blanks deeper per level.
// For "/home/ann" holding "docs" the rows are "/", "home", "ann" and "docs"; parents_ has 3
// entries, so "docs" in row 3 is index 0 and "ann" in row 2 is index -1.
void DirListBox::fill()
{
    parents_.clear();
    // Going upwards and inserting at the front leaves the root first; cdUp answers false there and
    // ends the loop.
    for (QDir d(QString::fromStdString(path_));;) {
        parents_.insert(parents_.begin(), QDir::cleanPath(d.absolutePath()).toStdString());
        if (!d.cdUp())
            break;
    }
    folders_.clear();
    QDir here(QString::fromStdString(path_));
    for (const QFileInfo& entry : here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!entry.fileName().startsWith('.'))
            folders_.push_back(QDir::cleanPath(entry.absoluteFilePath()).toStdString());
    std::sort(folders_.begin(), folders_.end(), lessIgnoringCase);

    QSignalBlocker quiet(list());
    list()->clear();
    int depth = 0;
    for (const std::string& p : parents_) {
        // The root has no file name part, so the first row shows its whole path.
        QString name = depth == 0 ? QString::fromStdString(p) : QFileInfo(QString::fromStdString(p)).fileName();
        list()->addItem(QString(depth * 2, ' ') + name);
        ++depth;
    }
    for (const std::string& f : folders_)
        list()->addItem(QString(depth * 2, ' ') + QFileInfo(QString::fromStdString(f)).fileName());
    list()->setCurrentRow(static_cast<int>(parents_.size()) - 1);
}

std::string DirListBox::List(int index) const
{
    if (index >= 0 && index < ListCount())
        return folders_[static_cast<size_t>(index)];
    // With parents_ holding "/", "/home" and "/home/ann", List(-2) gives up = 1 and picks entry 3
    // - 1 - 1 = 1, "/home".
    int up = -index - 1; // -1 is Path itself
    if (index < 0 && up < static_cast<int>(parents_.size()))
        return parents_[parents_.size() - 1 - static_cast<size_t>(up)];
    Raise(vbErrInvalidArrayIndex, Name());
}

int DirListBox::ListIndex() const { return list()->currentRow() - static_cast<int>(parents_.size()); }

void DirListBox::ListIndex(int index)
{
    // Negative indexes reach the parents: with three of them, -3 is row 0 and anything lower is
    // refused.
    int row = index + static_cast<int>(parents_.size());
    if (row < 0 || row >= list()->count())
        Raise(vbErrInvalidProperty, Name());
    list()->setCurrentRow(row);
}

void DirListBox::userOpened(int row)
{
    int index = row - static_cast<int>(parents_.size());
    // List answers a copy, which the refill inside Path cannot invalidate. Opening the current
    // folder itself does nothing.
    std::string target = List(index);
    if (target != path_)
        Path(target);
}

// ---- FileListBox -----------------------------------------------------------------------------

FileListBox::FileListBox(ControlParent* parent, std::string name, int index)
    : Control(parent, std::move(name), index, new QListWidget)
{
    watch(list()->viewport());
    path_ = QDir::currentPath().toStdString();
    fill();
    // Row -1 is recorded without a Click, so choosing the earlier row again afterwards counts as a
    // change.
    QObject::connect(list(), &QListWidget::currentRowChanged, [this](int now) {
        clicked_.report(now, [this, now] {
            if (now >= 0)
                fire("Click", Click);
        });
    });
}

QListWidget* FileListBox::list() const { return static_cast<QListWidget*>(widget()); }

// Click comes from the currentRowChanged connection here, so choosing the row that is already
// current fires nothing.
void FileListBox::chooseEntry(int entry) { list()->setCurrentRow(entry, QItemSelectionModel::ClearAndSelect); }

QAbstractItemView* FileListBox::entriesView() const { return list(); }

void FileListBox::Path(const std::string& folder)
{
    std::string now = existingFolder(*this, folder);
    bool changed = now != path_;
    path_ = now;
    fill();
    if (changed)
        fire("PathChange", PathChange);
}

void FileListBox::Pattern(const std::string& pattern)
{
    // Patterns are compared as text: going from "*.txt" to "*.TXT" fires PatternChange although
    // the same files match.
    bool changed = pattern != pattern_;
    pattern_ = pattern;
    fill();
    if (changed)
        fire("PatternChange", PatternChange);
}

void FileListBox::Refresh() { fill(); }

void FileListBox::fill()
{
    files_.clear();
    QDir here(QString::fromStdString(path_));
    for (const QFileInfo& entry : here.entryInfoList(QDir::Files))
        if (MatchesFilePattern(entry.fileName().toStdString(), pattern_))
            files_.push_back(entry.fileName().toStdString());
    std::sort(files_.begin(), files_.end(), lessIgnoringCase);
    QSignalBlocker quiet(list());
    list()->clear();
    for (const std::string& f : files_)
        list()->addItem(QString::fromStdString(f));
    // The old selection went while signals were blocked. Without this, a reported row 2 would make
    // choosing row 2 of the new list look like no change.
    clicked_.resync(list()->currentRow());
}

std::string FileListBox::List(int index) const
{
    if (index < 0 || index >= ListCount())
        Raise(vbErrInvalidArrayIndex, Name());
    return files_[static_cast<size_t>(index)];
}

int FileListBox::ListIndex() const { return list()->currentRow(); }

void FileListBox::ListIndex(int index)
{
    // Index -1 is allowed and clears the choice; the handler below then fires no Click.
    if (index < -1 || index >= ListCount())
        Raise(vbErrInvalidProperty, Name());
    codeSet(
        list(), clicked_, [&] { list()->setCurrentRow(index); }, [this] { return list()->currentRow(); },
        [this, index] {
            if (index >= 0)
                fire("Click", Click);
        });
}

std::string FileListBox::FileName() const
{
    // With no current row the answer is an empty string; otherwise it is the bare name, without
    // Path.
    int row = list()->currentRow();
    return row >= 0 && row < ListCount() ? files_[static_cast<size_t>(row)] : std::string();
}

void FileListBox::MultiSelect(bool on)
{
    // With several rows selected, ListIndex and FileName still follow the current row alone;
    // Selected has to be asked row by row.
    list()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool FileListBox::Selected(int index) const
{
    if (index < 0 || index >= ListCount())
        Raise(vbErrInvalidArrayIndex, Name());
    return list()->item(index)->isSelected();
}

} // namespace forms
